// What the user is told when the system refuses a file: the reasons in Chinese, the sentences
// that name the file, and the kind of failure (Status::Code) callers decide on. Every platform's
// seam words its errors here, so that a reason reads the same whichever system gave it.
#pragma once

#include <QString>

#include "base/status.h"

namespace gm {

// The reason for a system error number as the user is told it: Chinese for the common ones
// (permission, missing, no space, read-only, folder or not, name too long, busy, I/O), the
// system's own text otherwise.
QString SystemReasonText(int error);
// The same for a reason that Qt's file classes gave as the system's text.
QString SystemText(const QString& text);
// The kind of failure an error number stands for (missing, taken, permission, space...).
Status::Code CodeOf(int error);

// The same for the error codes of Windows (GetLastError()): a reason in Chinese for the ones
// users meet (access denied, a file another program holds, a full disk, a missing path...), the
// system's own text, or at least the number, for the rest. Plain numbers, so that every build
// knows them.
QString WindowsReasonText(unsigned long error);
Status::Code CodeOfWindowsError(unsigned long error);

// "无法读取文件“name”：reason" and "无法写入文件“name”：reason", the file named by its last part.
Status ReadFileError(const QString& path, const QString& reason);
Status WriteFileError(const QString& path, const QString& reason);

// ---- the program's own files ----
// How a file below root is named to the user: from root's own name down ("SCript/备份/x.txt").
QString OwnShown(const QString& root, const QString& relative);
// A write of an own file that the system refused, with the kind of failure the error is.
Status OwnWriteError(const QString& shown, int error);
// An entry below root that is not what this program writes (a link, a FIFO...): refused by name.
Status NotOwnEntry(const QString& shown, const QString& what);
// What NotOwnEntry says of a symbolic link.
QString LinkText();

}  // namespace gm

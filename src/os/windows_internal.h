// What the Windows files of the system seam share (env_windows.cpp, folderlock_windows.cpp,
// groupwrite_windows.cpp): paths as the wide-character calls take them, handles, the refusals of
// what is not a regular file, the retry while another program holds a file, and the real Env.
// Not for use outside src/os (and the Windows tests of the seam).
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <QByteArrayView>
#include <QString>

#include <string>
#include <vector>

#include "os/env.h"

namespace gm::win {

// How long a file another program holds open (a sharing violation: the server, an editor, a
// sync client or a virus scanner that has it for a moment) is waited for before giving up.
inline constexpr int kShareRetryMs = 2000;

// The folder lock's file, hidden: in the program's own folder SCript of dir; a SCript folder's
// own lock is a file of another name in it.
QString LockFilePath(const QString& dir);

// A path as the wide-character calls take it: absolute, backslashes, with the \\?\ prefix, so
// that long paths work and a name is taken as it is (no "NUL" turned into the device, no
// trailing dot or space dropped): reserved names are refused by ReservedPart instead.
std::wstring Wide(const QString& path);

// The first part of path that Windows reserves (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or
// without an extension) or cannot keep (a name ending in a dot or a space, or holding one of
// < > : " | ? * or a control character); empty when none.
QString ReservedPart(const QString& path);
// What the user is told of such a part.
QString ReservedText(const QString& part);

class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : h_(other.h_) { other.h_ = INVALID_HANDLE_VALUE; }
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset(other.h_);
      other.h_ = INVALID_HANDLE_VALUE;
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  void reset(HANDLE h = INVALID_HANDLE_VALUE) {
    if (valid()) ::CloseHandle(h_);
    h_ = h;
  }
  // Closes now and says whether the close went well.
  bool close() {
    const HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h == INVALID_HANDLE_VALUE || h == nullptr || ::CloseHandle(h) != 0;
  }

 private:
  HANDLE h_;
};

// Whether an error is another program holding the file for a moment.
bool Transient(DWORD error);

// CreateFileW, tried again for kShareRetryMs while another program holds the file; *error set
// on failure.
Handle OpenRetrying(const QString& path, DWORD access, DWORD share, DWORD disposition,
                    DWORD flags, DWORD* error);

// What a handle is: the system's information and (when opened with FILE_FLAG_OPEN_REPARSE_POINT)
// the reparse tag.
struct Info {
  BY_HANDLE_FILE_INFORMATION file{};
  DWORD type = FILE_TYPE_UNKNOWN;
  DWORD reparseTag = 0;
  bool directory() const { return file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY; }
  bool readOnly() const { return file.dwFileAttributes & FILE_ATTRIBUTE_READONLY; }
  // A symbolic link, a junction, a mount point: an entry that names another place.
  bool link() const {
    return (file.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(reparseTag);
  }
  qint64 size() const { return (qint64(file.nFileSizeHigh) << 32) | file.nFileSizeLow; }
  DWORD links() const { return file.nNumberOfLinks; }
};
bool GetInfo(HANDLE h, Info* info, DWORD* error);
// Why an entry is not a regular file ("这是一个文件夹", a device...), empty when it is one.
QString KindOf(const Info& info);

// The reason for an error after OpenRetrying or RenameOver gave up: a file held by another
// program is said to have been waited for.
QString Reason(DWORD error);
Status ReadError(const QString& path, DWORD error);
Status WriteError(const QString& path, DWORD error);

// The file a write must change: a symbolic link is followed, so that the link stays a link and
// the file it names gets the new bytes.
QString WriteTarget(const QString& path);

// Writes the pieces into a new file at tmp (which must not exist), flushed to the disk and
// closed; on failure nothing is left there. shown names the file in messages.
Status WriteNewFile(const QString& shown, const QString& tmp,
                    const std::vector<QByteArrayView>& pieces, DWORD attributes = FILE_ATTRIBUTE_NORMAL);

// Puts from in the place of to: ReplaceFileW when to exists (it keeps the file's ACL, its
// attributes and its creation time), MoveFileExW with write-through otherwise; tried again while
// another program holds the file. shown names the file in messages.
Status RenameOver(const QString& from, const QString& to, const QString& shown);

// A name beside target for a temporary file: ".<name>.gmscribe-<pid>-<n><suffix>".
QString TemporaryName(const QString& target, const QString& suffix = QString());

class WindowsEnv final : public Env {
 public:
  bool Exists(const QString& path) override;
  bool IsDir(const QString& path) override;
  QStringList EntryNames(const QString& dir) override;
  QString ResolvedPath(const QString& path) override;
  [[nodiscard]] Status ReadAll(const QString& path, QByteArray* out) override;
  [[nodiscard]] Status ReadPieces(
      const QString& path, qsizetype pieceSize,
      const std::function<bool(QByteArrayView piece)>& consume) override;
  [[nodiscard]] Status WriteAtomic(const QString& path, const QByteArray& data) override;
  [[nodiscard]] Status OpenSource(const QString& path, std::unique_ptr<Source>* out) override;
  [[nodiscard]] Status ReadSourceAt(Source* source, qint64 offset, char* out, qsizetype size,
                                    qsizetype* got) override;
  [[nodiscard]] Status WriteAtomicPieces(const QString& path,
                                         const std::vector<QByteArrayView>& pieces,
                                         Source* source) override;
  [[nodiscard]] Status Append(const QString& path, const QByteArray& data) override;
  // groupwrite_windows.cpp (its order and note: groupwrite.cpp)
  [[nodiscard]] Status WriteAtomicGroup(const std::vector<Replacement>& files) override;
  [[nodiscard]] Status CompleteGroupWrites(const QString& dir) override;
  // folderlock_windows.cpp
  [[nodiscard]] Status LockFolder(const QString& dir, std::unique_ptr<Lock>* out) override;
  [[nodiscard]] Status MakeDir(const QString& path) override;
  [[nodiscard]] Status Remove(const QString& path) override;
  [[nodiscard]] Status OwnMakeFolders(const QString& root, const QString& relativeDir,
                                      QStringList* made = nullptr) override;
  [[nodiscard]] Status OwnRemoveFolder(const QString& root, const QString& relativeDir) override;
  [[nodiscard]] Status OwnRead(const OwnFile& file, QByteArray* out) override;
  [[nodiscard]] Status OwnCreate(const OwnFile& file, const QByteArray& data,
                                 unsigned mode) override;
  [[nodiscard]] Status OwnReplace(const OwnFile& file,
                                  const std::vector<QByteArrayView>& pieces) override;
  [[nodiscard]] Status OwnAppend(const OwnFile& file, const QByteArray& data) override;
  [[nodiscard]] Status OwnRemove(const OwnFile& file) override;
  [[nodiscard]] Status OwnList(const QString& root, const QString& relativeDir,
                               QStringList* names) override;
};

}  // namespace gm::win

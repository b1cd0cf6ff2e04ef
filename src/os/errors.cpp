// The system's reasons in the users' language, and the sentences every seam words its errors in.
#include "os/errors.h"

#include <QByteArray>

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#endif

#include "os/paths.h"

namespace gm {

namespace {

// The reasons users meet most, in their language; the system's own text (English on most
// machines) for the rest, so that nothing is lost for the rarer ones.
struct KnownReason {
  // An errno value. SystemReasonText matches it directly, while SystemText matches the text Qt
  // gives for it.
  int error;
  // Must end in a null, as string literals do: fromUtf16 is called without a length and reads up
  // to it.
  const char16_t* text;
};
// Searched from the top, so the first match wins; this matters in SystemText if the system words
// two errors alike. Entries inside #ifdef are for errors that some platforms do not define.
constexpr KnownReason kKnownReasons[] = {
    {EACCES, u"没有权限"},
    {EPERM, u"没有权限（操作不被允许）"},
    {ENOENT, u"文件或文件夹不存在"},
    {ENOSPC, u"磁盘空间不足"},
#ifdef EDQUOT
    {EDQUOT, u"磁盘配额已用完"},
#endif
    {EROFS, u"文件系统是只读的"},
    {EISDIR, u"这是一个文件夹"},
    {ENOTDIR, u"路径中的某一项不是文件夹"},
    {ENAMETOOLONG, u"文件名太长"},
    {EBUSY, u"文件或设备正被占用"},
    {EEXIST, u"已有同名的文件或文件夹"},
    {EMFILE, u"本程序打开的文件太多，已达到系统允许的上限"},
    {ENFILE, u"系统中打开的文件太多，已达到上限"},
#ifdef ELOOP
    {ELOOP, u"路径中有符号链接，本程序不跟随它"},
#endif
#ifdef ETXTBSY
    {ETXTBSY, u"文件正被占用"},
#endif
    {EIO, u"读写出错（I/O错误，磁盘或设备可能有问题）"},
};

}  // namespace

QString SystemReasonText(int error) {
  for (const KnownReason& known : kKnownReasons) {
    if (known.error == error) return QString::fromUtf16(known.text);
  }
  // Zero is errno's "no error", so the system has no reason to give for it.
  if (error == 0) return QStringLiteral("未知错误");
  return qt_error_string(error);
}

// Works backwards from text to reason, because the number is no longer at hand: each known error
// is turned into the system's text and compared. If text is what qt_error_string gives for ENOENT,
// the result is "文件或文件夹不存在"; a text that matches no entry comes back unchanged.
QString SystemText(const QString& text) {
  // Qt's file classes give the system's text for errno; the same text means the same reason.
  for (const KnownReason& known : kKnownReasons) {
    // The whole string has to be equal, so a reason with a file name or prefix around it is not
    // recognised.
    if (text == qt_error_string(known.error)) return QString::fromUtf16(known.text);
  }
  // "Unknown error" is what Qt's devices report when no particular error was set.
  if (text.isEmpty() || text == QLatin1String("Unknown error")) return QStringLiteral("未知错误");
  return text;
}

// Separate from kKnownReasons: an error added there still gives Failed until it also has a case
// here.
Status::Code CodeOf(int error) {
  switch (error) {
    case ENOENT:
      return Status::Code::NotFound;
    case EEXIST:
      return Status::Code::Exists;
    case EACCES:
    case EPERM:
    case EROFS:
      return Status::Code::Permission;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return Status::Code::NoSpace;
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
      return Status::Code::Busy;
    case EIO:
      return Status::Code::Io;
    // Also reached by errors that have a text of their own, such as EISDIR, ENOTDIR and EMFILE,
    // and by zero.
    default:
      return Status::Code::Failed;
  }
}

namespace {

// Windows' error codes by number (winerror.h).
struct KnownWindowsError {
  // The type behind Windows' DWORD, usable without windows.h, since this table is compiled on
  // every platform.
  unsigned long error;
  // Kept beside the text, so one entry settles both what the user reads and what callers decide
  // on.
  Status::Code code;
  const char16_t* text;
};
constexpr KnownWindowsError kKnownWindowsErrors[] = {
    {2, Status::Code::NotFound, u"文件不存在"},                         // ERROR_FILE_NOT_FOUND
    {3, Status::Code::NotFound, u"路径中的文件夹不存在"},               // ERROR_PATH_NOT_FOUND
    {4, Status::Code::Failed, u"本程序打开的文件太多，已达到系统允许的上限"},  // TOO_MANY_OPEN_FILES
    {5, Status::Code::Permission, u"没有权限（拒绝访问）"},             // ERROR_ACCESS_DENIED
    {8, Status::Code::Failed, u"内存不足"},                             // ERROR_NOT_ENOUGH_MEMORY
    {14, Status::Code::Failed, u"内存不足"},                            // ERROR_OUTOFMEMORY
    {15, Status::Code::NotFound, u"驱动器不存在"},                      // ERROR_INVALID_DRIVE
    {17, Status::Code::Failed, u"不能移到另一个磁盘上"},                // ERROR_NOT_SAME_DEVICE
    {19, Status::Code::Permission, u"磁盘有写保护"},                    // ERROR_WRITE_PROTECT
    {21, Status::Code::Io, u"设备未就绪"},                              // ERROR_NOT_READY
    {23, Status::Code::Io, u"数据错误（CRC校验失败，磁盘可能有问题）"},  // ERROR_CRC
    {32, Status::Code::Busy, u"文件正被其他程序占用（例如服务器、编辑器或同步软件）"},  // SHARING_VIOLATION
    {33, Status::Code::Busy, u"文件的一部分被其他程序锁定"},            // ERROR_LOCK_VIOLATION
    {39, Status::Code::NoSpace, u"磁盘空间不足"},                       // ERROR_HANDLE_DISK_FULL
    {53, Status::Code::NotFound, u"找不到网络路径"},                    // ERROR_BAD_NETPATH
    {55, Status::Code::Io, u"网络资源或设备已不存在"},                  // ERROR_DEV_NOT_EXIST
    {64, Status::Code::Io, u"网络连接已断开"},                          // ERROR_NETNAME_DELETED
    {65, Status::Code::Permission, u"网络访问被拒绝"},                  // ERROR_NETWORK_ACCESS_DENIED
    {67, Status::Code::NotFound, u"找不到网络名"},                      // ERROR_BAD_NET_NAME
    {80, Status::Code::Exists, u"已有同名的文件或文件夹"},              // ERROR_FILE_EXISTS
    {112, Status::Code::NoSpace, u"磁盘空间不足"},                      // ERROR_DISK_FULL
    {123, Status::Code::Invalid, u"文件名、文件夹名或卷标的写法不正确"},  // ERROR_INVALID_NAME
    {145, Status::Code::Failed, u"文件夹不是空的"},                     // ERROR_DIR_NOT_EMPTY
    {170, Status::Code::Busy, u"文件或设备正被占用"},                   // ERROR_BUSY
    {183, Status::Code::Exists, u"已有同名的文件或文件夹"},             // ERROR_ALREADY_EXISTS
    {206, Status::Code::Invalid, u"文件名或路径太长"},                  // ERROR_FILENAME_EXCED_RANGE
    {225, Status::Code::Permission, u"杀毒软件认为文件含有病毒或不需要的软件，拒绝了访问"},  // VIRUS_INFECTED
    {267, Status::Code::Failed, u"路径中的某一项不是文件夹"},          // ERROR_DIRECTORY
    {303, Status::Code::Busy, u"文件正在被删除"},                       // ERROR_DELETE_PENDING
    {1117, Status::Code::Io, u"读写出错（I/O错误，磁盘或设备可能有问题）"},  // ERROR_IO_DEVICE
    {1175, Status::Code::Busy, u"原文件无法被替换，它可能正被其他程序占用"},  // UNABLE_TO_REMOVE_REPLACED
    {1176, Status::Code::Busy, u"新文件无法改名为原文件的名字"},        // UNABLE_TO_MOVE_REPLACEMENT
    {1177, Status::Code::Busy, u"新文件无法改名为原文件的名字"},        // UNABLE_TO_MOVE_REPLACEMENT_2
    {1224, Status::Code::Busy, u"文件已被其他程序映射到内存，无法改写"},  // ERROR_USER_MAPPED_FILE
    {1295, Status::Code::NoSpace, u"磁盘配额已用完"},                   // ERROR_DISK_QUOTA_EXCEEDED
    {1920, Status::Code::Permission, u"系统无法访问这个文件"},          // ERROR_CANT_ACCESS_FILE
    {1921, Status::Code::Invalid, u"路径中的链接太多，无法找到文件"},   // CANT_RESOLVE_FILENAME
};

// The result points into the constant table, so it stays valid and is not to be freed. Null means
// an unlisted number, zero included.
const KnownWindowsError* FindWindowsError(unsigned long error) {
  for (const KnownWindowsError& known : kKnownWindowsErrors) {
    if (known.error == error) return &known;
  }
  return nullptr;
}

}  // namespace

QString WindowsReasonText(unsigned long error) {
  if (const KnownWindowsError* known = FindWindowsError(error)) return QString::fromUtf16(known->text);
  if (error == 0) return QStringLiteral("未知错误");
  QString text;
#ifdef _WIN32
  // Allocated by FormatMessageW itself, which is why the address of this pointer is passed, cast
  // to the type of an ordinary buffer.
  wchar_t* buffer = nullptr;
  // IGNORE_INSERTS is needed because some system messages contain placeholders such as %1 and no
  // arguments are given for them. Language 0 leaves the choice of language to the system.
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, DWORD(error), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // System messages usually end in a line break, which would split the sentence before the number
  // is added.
  if (n > 0 && buffer) text = QString::fromWCharArray(buffer, int(n)).trimmed();
  // Memory from ALLOCATE_BUFFER belongs to the caller and has to go back through LocalFree.
  if (buffer) ::LocalFree(buffer);
#endif
  // The number too: the system's text alone may be empty, or in a language the user cannot read.
  const QString number = QStringLiteral("Windows错误代码%1").arg(error);
  // For the unlisted error 6 this gives the system's text followed by "（Windows错误代码6）", or
  // "Windows错误代码6" alone when there is no text, as on builds for other systems.
  return text.isEmpty() ? number : text + QStringLiteral("（") + number + QStringLiteral("）");
}

Status::Code CodeOfWindowsError(unsigned long error) {
  const KnownWindowsError* known = FindWindowsError(error);
  return known ? known->code : Status::Code::Failed;
}

Status ReadFileError(const QString& path, const QString& reason) {
  // Both values go into one arg call, so a file name that itself contains "%2" is left as it is;
  // with chained calls the reason would be inserted into the name.
  return Status::Error(QStringLiteral("无法读取文件“%1”：%2").arg(DisplayName(path), reason));
}

Status WriteFileError(const QString& path, const QString& reason) {
  return Status::Error(QStringLiteral("无法写入文件“%1”：%2").arg(DisplayName(path), reason));
}

QString OwnShown(const QString& root, const QString& relative) {
  // An empty relative means root itself, named without a trailing slash. Otherwise relative is
  // appended as given, so it should not begin with one.
  return relative.isEmpty() ? DisplayName(root) : DisplayName(root) + u'/' + relative;
}

// Text and code come from the same number, so they agree: ENOSPC gives "磁盘空间不足" and NoSpace.
Status OwnWriteError(const QString& shown, int error) {
  return Status::Error(QStringLiteral("无法写入文件“%1”：%2")
                           .arg(DisplayName(shown), SystemReasonText(error)),
                       CodeOf(error));
}

// what follows the closing quote directly and a full stop comes after it, so it must be a
// predicate without punctuation at its end, as LinkText is. shown appears whole, not cut down by
// DisplayName as in OwnWriteError.
Status NotOwnEntry(const QString& shown, const QString& what) {
  return Status::Error(
      QStringLiteral("“%1”%2。本程序只在自己的文件夹里写自己的文件，不会写到别处，所以没有写入。")
          .arg(shown, what),
      Status::Code::Invalid);
}

QString LinkText() { return QStringLiteral("是一个符号链接，不是本程序自己的文件或文件夹"); }

}  // namespace gm

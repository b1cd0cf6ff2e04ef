// The system's reasons in the users' language, and the sentences every seam words its errors in.
#include "os/errors.h"

#include <QByteArray>

#include <cerrno>

#include "os/paths.h"

namespace gm {

namespace {

// The reasons users meet most, in their language; the system's own text (English on most
// machines) for the rest, so that nothing is lost for the rarer ones.
struct KnownReason {
  int error;
  const char16_t* text;
};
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
  if (error == 0) return QStringLiteral("未知错误");
  return qt_error_string(error);
}

QString SystemText(const QString& text) {
  // Qt's file classes give the system's text for errno; the same text means the same reason.
  for (const KnownReason& known : kKnownReasons) {
    if (text == qt_error_string(known.error)) return QString::fromUtf16(known.text);
  }
  if (text.isEmpty() || text == QLatin1String("Unknown error")) return QStringLiteral("未知错误");
  return text;
}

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
    default:
      return Status::Code::Failed;
  }
}

Status ReadFileError(const QString& path, const QString& reason) {
  return Status::Error(QStringLiteral("无法读取文件“%1”：%2").arg(DisplayName(path), reason));
}

Status WriteFileError(const QString& path, const QString& reason) {
  return Status::Error(QStringLiteral("无法写入文件“%1”：%2").arg(DisplayName(path), reason));
}

QString OwnShown(const QString& root, const QString& relative) {
  return relative.isEmpty() ? DisplayName(root) : DisplayName(root) + u'/' + relative;
}

Status OwnWriteError(const QString& shown, int error) {
  return Status::Error(QStringLiteral("无法写入文件“%1”：%2")
                           .arg(DisplayName(shown), SystemReasonText(error)),
                       CodeOf(error));
}

Status NotOwnEntry(const QString& shown, const QString& what) {
  return Status::Error(
      QStringLiteral("“%1”%2。本程序只在自己的文件夹里写自己的文件，不会写到别处，所以没有写入。")
          .arg(shown, what),
      Status::Code::Invalid);
}

QString LinkText() { return QStringLiteral("是一个符号链接，不是本程序自己的文件或文件夹"); }

}  // namespace gm

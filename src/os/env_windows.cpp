// The real file system of Windows behind Env, with the guarantees of the POSIX seam in Windows
// terms, through the wide-character calls: reads of regular files only (a folder, a device, a
// pipe or a reserved name such as NUL is refused by name, and so is a file beyond the size
// limit); the replace through a temporary file in the same folder, flushed, then put in place by
// ReplaceFileW (which keeps the file's ACL and attributes) or MoveFileExW with write-through;
// the check that the compared file is unchanged (its size and last-write time through the
// handle held open, and that its path still names the same file ID) before the write and again
// right before the replace; a file another program holds open waited for a moment, then refused
// with a message that names it; the program's own files walked folder by folder, each folder
// held open without delete sharing (so that it cannot be renamed or swapped for a link while it
// is used) and no link below SCript followed. The folder lock and the group write have files of
// their own.
//
// What differs from POSIX, and why:
// - Mode bits: Windows has ACLs. ReplaceFileW keeps the old file's ACL, owner and attributes; a
//   new file (and a file replaced where the file system has no ReplaceFileW) gets the folder's
//   inherited ACL, as any editor's save gives it. The mode given to OwnCreate is not applied.
//   A file with the read-only attribute is refused, as POSIX refuses one without write bits.
// - Hard links: NTFS has them; a table with more than one is written in place after a copy of
//   its old bytes is on disk beside it, as on POSIX (the "other owner" reason for writing in
//   place does not arise: the replace keeps the ACL).
// - O_NOFOLLOW: a link is recognised by its reparse tag (a name surrogate: symbolic link,
//   junction, mount point) on a handle opened with FILE_FLAG_OPEN_REPARSE_POINT; other reparse
//   points (cloud placeholders, deduplicated files) are ordinary files to the user and read as
//   such. A link of a table's own name is followed, as on POSIX.
// - No openat: each folder below SCript stays open without FILE_SHARE_DELETE while the step
//   works on the path through it, which keeps the same folders in place.
// - No directory fsync: MOVEFILE_WRITE_THROUGH and FlushFileBuffers are what Windows offers.
#include "os/windows_internal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>

#include "os/errors.h"
#include "os/paths.h"
#include "os/readwhole.h"

namespace gm {

Env* Env::Platform() {
  static win::WindowsEnv real;
  return &real;
}

}  // namespace gm

namespace gm::win {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr int kRetryPollMs = 50;
// The largest piece handed to one ReadFile or WriteFile (their sizes are 32-bit).
constexpr qint64 kIoPiece = qint64(16) << 20;

bool Missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

Status ReadOnlyRefusal(const QString& path) {
  return Status::Error(
      WriteFileError(path, QStringLiteral("文件是只读的（它的属性里勾选了“只读”）")).message(),
      Status::Code::Permission);
}

// Reads up to size bytes at the handle's position (offset < 0) or at offset; -1 on failure.
qint64 ReadSome(HANDLE h, char* data, qint64 size, qint64 offset, DWORD* error) {
  DWORD got = 0;
  OVERLAPPED at{};
  if (offset >= 0) {
    at.Offset = DWORD(offset & 0xffffffff);
    at.OffsetHigh = DWORD(quint64(offset) >> 32);
  }
  if (!::ReadFile(h, data, DWORD(std::min(size, kIoPiece)), &got, offset >= 0 ? &at : nullptr)) {
    const DWORD e = ::GetLastError();
    if (e == ERROR_HANDLE_EOF) return 0;
    *error = e;
    return -1;
  }
  return qint64(got);
}

bool WriteAll(HANDLE h, const char* data, qint64 size, DWORD* error) {
  qint64 done = 0;
  while (done < size) {
    DWORD put = 0;
    if (!::WriteFile(h, data + done, DWORD(std::min(size - done, kIoPiece)), &put, nullptr)) {
      *error = ::GetLastError();
      return false;
    }
    if (put == 0) {
      *error = ERROR_DISK_FULL;
      return false;
    }
    done += put;
  }
  return true;
}

bool SetSize(HANDLE h, qint64 size) {
  LARGE_INTEGER at;
  at.QuadPart = size;
  return ::SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(h);
}

bool SeekTo(HANDLE h, qint64 offset, DWORD how) {
  LARGE_INTEGER at;
  at.QuadPart = offset;
  return ::SetFilePointerEx(h, at, nullptr, how) != 0;
}

// The whole of an open regular file of the given size; path names it in messages.
Status ReadWhole(HANDLE h, qint64 size, const QString& path, QByteArray* out) {
  return gm::ReadWhole(size, path, out, [&](char* data, qint64 room, Status* failure) {
    DWORD error = 0;
    const qint64 n = ReadSome(h, data, room, -1, &error);
    if (n < 0) *failure = ReadError(path, error);
    return n;
  });
}

// Opens a regular file for reading, sharing it with every other program.
Status OpenRegular(const QString& path, Handle* h, Info* info) {
  const QString reserved = ReservedPart(path);
  if (!reserved.isEmpty()) return ReadFileError(path, ReservedText(reserved));
  DWORD error = 0;
  *h = OpenRetrying(path, GENERIC_READ, kShareAll, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, &error);
  if (!h->valid()) return ReadError(path, error);
  if (!GetInfo(h->get(), info, &error)) return ReadError(path, error);
  const QString kind = KindOf(*info);
  if (!kind.isEmpty()) return ReadFileError(path, kind);
  return Status::Ok();
}

// What an entry at path is, without opening it for its content; *exists false when missing.
Status Look(const QString& path, const QString& shown, bool followLink, bool* exists, Info* info) {
  *exists = false;
  DWORD error = 0;
  Handle h(::CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                         nullptr));
  if (!h.valid()) {
    error = ::GetLastError();
    if (Missing(error)) return Status::Ok();
    return WriteError(shown, error);
  }
  if (!GetInfo(h.get(), info, &error)) return WriteError(shown, error);
  *exists = true;
  return Status::Ok();
}

class FileSource : public Env::Source {
 public:
  Handle h;
  Info info;
  QString path;
};

bool SameFile(const Info& a, const Info& b) {
  return a.file.dwVolumeSerialNumber == b.file.dwVolumeSerialNumber &&
         a.file.nFileIndexHigh == b.file.nFileIndexHigh && a.file.nFileIndexLow == b.file.nFileIndexLow;
}

// Whether the source still is as it was when opened, and still is the file at target: nobody
// wrote into it, and no other file was renamed over its path.
bool SourceUnchanged(const FileSource& source, const QString& target) {
  Info now;
  DWORD error = 0;
  if (!GetInfo(source.h.get(), &now, &error)) return false;
  if (now.size() != source.info.size() ||
      CompareFileTime(&now.file.ftLastWriteTime, &source.info.file.ftLastWriteTime) != 0) {
    return false;
  }
  bool exists = false;
  Info there;
  return Look(target, target, true, &exists, &there).ok() && exists && SameFile(there, source.info);
}

Status SourceChanged(const QString& path, const FileSource& source) {
  return WriteFileError(path, QStringLiteral("“%1”在保存期间被其他程序改动了").arg(DisplayName(source.path)));
}

Status Join(const QString& path, const std::vector<QByteArrayView>& pieces, QByteArray* out) {
  try {
    qsizetype size = 0;
    for (const QByteArrayView piece : pieces) size += piece.size();
    out->reserve(size);
    for (const QByteArrayView piece : pieces) out->append(piece);
  } catch (const std::bad_alloc&) {
    return WriteFileError(path, QStringLiteral("内存不足"));
  }
  return Status::Ok();
}

// Writes data over the file itself, keeping its file ID and so its other hard links. A copy of
// the old bytes goes to disk beside it first: if this process dies midway, the copy
// (".name.gmscribe-…-old") still holds every byte the file had.
Status WriteInPlace(const QString& target, const QByteArray& data) {
  DWORD error = 0;
  Handle h = OpenRetrying(target, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, 0, &error);
  if (!h.valid()) return WriteError(target, error);
  Info info;
  if (!GetInfo(h.get(), &info, &error)) return WriteError(target, error);
  error = 0;
  QByteArray old;
  const Status read = ReadWhole(h.get(), info.size(), target, &old);
  if (!read.ok()) return Status::Error(WriteFileError(target, read.message()).message(), read.code());
  const QString copy = TemporaryName(target, QStringLiteral("-old"));
  const Status copied = WriteNewFile(target, copy, {QByteArrayView(old)}, FILE_ATTRIBUTE_HIDDEN);
  if (!copied.ok()) {
    return Status::Error(
        copied.message() +
        QStringLiteral("\n这个文件有多个硬链接，只能在原处改写；改写前须先在同一文件夹里保存一份原内容的"
                       "副本，而副本没能保存，所以没有改写。"));
  }
  if (SeekTo(h.get(), 0, FILE_BEGIN) && WriteAll(h.get(), data.constData(), data.size(), &error) &&
      SetSize(h.get(), data.size()) && ::FlushFileBuffers(h.get())) {
    ::DeleteFileW(Wide(copy).c_str());
    return Status::Ok();
  }
  if (error == 0) error = ::GetLastError();
  // The old bytes fit where they were; put them back.
  DWORD ignored = 0;
  if (SeekTo(h.get(), 0, FILE_BEGIN) && WriteAll(h.get(), old.constData(), old.size(), &ignored) &&
      SetSize(h.get(), old.size()) && ::FlushFileBuffers(h.get())) {
    ::DeleteFileW(Wide(copy).c_str());
    return WriteError(target, error);
  }
  return Status::Error(WriteError(target, error).message() +
                       QStringLiteral("\n原内容未能写回，其副本保存在“%1”。").arg(NameOf(copy)));
}

// What WriteAtomic does, for the pieces; source, when given, must be as it was when opened,
// before the write and again before the replace.
Status ReplaceTable(const QString& path, const std::vector<QByteArrayView>& pieces,
                    const FileSource* source) {
  const QString reserved = ReservedPart(path);
  if (!reserved.isEmpty()) return WriteFileError(path, ReservedText(reserved));
  const QString target = WriteTarget(path);
  bool existed = false;
  Info old;
  Status status = Look(target, path, true, &existed, &old);
  if (!status.ok()) return status;
  if (existed) {
    const QString kind = KindOf(old);
    if (!kind.isEmpty()) return WriteFileError(path, kind);
    // A replaced file would take a read-only one's place just as well: refuse what the owner forbade.
    if (old.readOnly()) return ReadOnlyRefusal(path);
  }
  if (source && !SourceUnchanged(*source, target)) return SourceChanged(path, *source);
  if (existed && old.links() > 1) {
    QByteArray joined;
    status = Join(path, pieces, &joined);
    if (!status.ok()) return status;
    return WriteInPlace(target, joined);
  }
  const QString tmp = TemporaryName(target);
  // The attributes the user gave the table (hidden, system, archive) go with the new bytes,
  // whichever call puts them in place.
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD attributes = existed ? old.file.dwFileAttributes & kKept : 0;
  status = WriteNewFile(path, tmp, pieces, attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
  if (!status.ok()) return status;
  // Nobody may have written into the compared file while the new one was written.
  if (source && !SourceUnchanged(*source, target)) {
    ::DeleteFileW(Wide(tmp).c_str());
    return SourceChanged(path, *source);
  }
  status = RenameOver(tmp, target, path);
  if (!status.ok()) ::DeleteFileW(Wide(tmp).c_str());
  return status;
}

}  // namespace

// ---- what the Windows files share ----

std::wstring Wide(const QString& path) {
  // The device namespace (\\.\NUL, \\.\pipe\…) as it is: such a path is refused once opened.
  if (path.startsWith(QLatin1String("\\\\.\\")) || path.startsWith(QLatin1String("//./"))) {
    return QDir::toNativeSeparators(path).toStdWString();
  }
  QString native = QDir::toNativeSeparators(
      QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path)));
  if (native.startsWith(QLatin1String("\\\\?\\"))) return native.toStdWString();
  if (native.size() >= 2 && native.at(1) == u':') {
    if (native.size() == 2) native += u'\\';
    native = QStringLiteral("\\\\?\\") + native;
  } else if (native.startsWith(QLatin1String("\\\\"))) {
    native = QStringLiteral("\\\\?\\UNC\\") + native.mid(2);
  }
  return native.toStdWString();
}

QString ReservedPart(const QString& path) {
  static const QStringList kDevices = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  QString rest = path;
  if (rest.startsWith(QLatin1String("\\\\?\\")) || rest.startsWith(QLatin1String("//?/"))) rest = rest.mid(4);
  // No QRegularExpression: freeing its per-thread stack at a worker thread's end crashed the
  // mingw-w64 build (under Wine) after a wait for the folder lock on that thread.
  rest.replace(u'\\', u'/');
  const QStringList parts = rest.split(u'/', Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QString& part = parts.at(i);
    if (part == QLatin1String(".") || part == QLatin1String("..") || part == QLatin1String("?")) continue;
    if (i == 0 && part.size() == 2 && part.at(1) == u':') continue;  // the drive
    if (part.endsWith(u'.') || part.endsWith(u' ')) return part;
    // Characters no Windows name may hold: with the \\?\ prefix a ':' would write into an
    // alternate stream of another file, reported as saved but nowhere to be seen.
    for (const QChar c : part) {
      if (c.unicode() < 32 || QStringView(u"<>:\"|?*").contains(c)) return part;
    }
    const QString base = part.left(part.indexOf(u'.') < 0 ? part.size() : part.indexOf(u'.')).trimmed().toUpper();
    if (kDevices.contains(base)) return part;
    if (base.size() == 4 && (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT")))) {
      const QChar n = base.at(3);
      if ((n >= u'0' && n <= u'9') || n == QChar(0xB9) || n == QChar(0xB2) || n == QChar(0xB3)) return part;
    }
  }
  return QString();
}

QString ReservedText(const QString& part) {
  for (const QChar c : part) {
    if (c.unicode() < 32 || QStringView(u"<>:\"|?*").contains(c)) {
      return QStringLiteral("名字“%1”含有Windows文件名里不能用的字符（< > : \" | ? * 或控制字符）").arg(part);
    }
  }
  if (part.endsWith(u'.') || part.endsWith(u' ')) {
    return QStringLiteral("名字“%1”以句点或空格结尾，Windows无法正常使用这样的文件").arg(part);
  }
  return QStringLiteral("“%1”是Windows保留的设备名，不是普通文件").arg(part);
}

bool Transient(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

Handle OpenRetrying(const QString& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                    DWORD* error) {
  const std::wstring wide = Wide(path);
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    Handle h(::CreateFileW(wide.c_str(), access, share, nullptr, disposition, flags, nullptr));
    *error = ::GetLastError();  // on success too: ERROR_ALREADY_EXISTS tells OPEN_ALWAYS found one
    if (h.valid()) return h;
    if (!Transient(*error) || clock.elapsed() >= kShareRetryMs) return Handle();
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPollMs));
  }
}

bool GetInfo(HANDLE h, Info* info, DWORD* error) {
  *info = Info();
  info->type = ::GetFileType(h);
  if (info->type != FILE_TYPE_DISK) return true;  // a device or a pipe has no more to tell
  if (!::GetFileInformationByHandle(h, &info->file)) {
    *error = ::GetLastError();
    return false;
  }
  if (info->file.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) {
      info->reparseTag = tag.ReparseTag;
    }
  }
  return true;
}

QString KindOf(const Info& info) {
  if (info.type == FILE_TYPE_PIPE) return QStringLiteral("这是一个管道，不是普通文件");
  if (info.type != FILE_TYPE_DISK) return QStringLiteral("这是一个设备，不是普通文件");
  if (info.directory()) return QStringLiteral("这是一个文件夹");
  return QString();
}

QString Reason(DWORD error) {
  QString reason = WindowsReasonText(error);
  if (Transient(error) || error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_USER_MAPPED_FILE) {
    reason += QStringLiteral("，等了%1秒仍未释放。请关闭占用它的程序后再试").arg(kShareRetryMs / 1000);
  }
  return reason;
}

Status ReadError(const QString& path, DWORD error) {
  return Status::Error(ReadFileError(path, Reason(error)).message(), CodeOfWindowsError(error));
}

Status WriteError(const QString& path, DWORD error) {
  return Status::Error(WriteFileError(path, Reason(error)).message(), CodeOfWindowsError(error));
}

QString WriteTarget(const QString& path) {
  bool exists = false;
  Info info;
  if (!Look(path, path, false, &exists, &info).ok() || !exists || !info.link() ||
      info.reparseTag != IO_REPARSE_TAG_SYMLINK) {
    return path;
  }
  Handle h(::CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (h.valid()) {
    std::wstring buffer(32768, L'\0');
    const DWORD n = ::GetFinalPathNameByHandleW(h.get(), buffer.data(), DWORD(buffer.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n > 0 && n < buffer.size()) {
      QString final = QString::fromWCharArray(buffer.data(), int(n));
      if (final.startsWith(QLatin1String("\\\\?\\UNC\\"))) final = QStringLiteral("\\\\") + final.mid(8);
      else if (final.startsWith(QLatin1String("\\\\?\\"))) final = final.mid(4);
      return QDir::fromNativeSeparators(final);
    }
  }
  // A link whose file is missing: the write creates the file it names.
  const QString named = QFileInfo(path).symLinkTarget();
  return named.isEmpty() ? path : named;
}

Status WriteNewFile(const QString& shown, const QString& tmp, const std::vector<QByteArrayView>& pieces,
                    DWORD attributes) {
  const std::wstring wide = Wide(tmp);
  Handle h(::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         attributes | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.valid()) return WriteError(shown, ::GetLastError());
  DWORD error = 0;
  bool ok = true;
  for (const QByteArrayView piece : pieces) {
    if (!WriteAll(h.get(), piece.data(), piece.size(), &error)) {
      ok = false;
      break;
    }
  }
  if (ok && !::FlushFileBuffers(h.get())) ok = (error = ::GetLastError(), false);
  if (!h.close() && ok) ok = (error = ::GetLastError(), false);
  if (ok) return Status::Ok();
  ::DeleteFileW(wide.c_str());
  return WriteError(shown, error);
}

QString TemporaryName(const QString& target, const QString& suffix) {
  static std::atomic<unsigned> counter{0};
  return FolderOf(target) + QStringLiteral("/.") + NameOf(target) +
         QStringLiteral(".gmscribe-%1-%2").arg(::GetCurrentProcessId()).arg(++counter) + suffix;
}

// The name of an existing file as the folder spells it. A replace or rename onto a file takes the
// letter case it is given: "warp.txt" written over "Warp.txt" would rename the table, and a server
// that reads the folder through a case-sensitive share (Samba over a Linux disk) would no longer
// find it.
QString OnDiskSpelling(const QString& path) {
  const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  const QString asked = path.mid(slash + 1);
  // FindFirstFileW takes wildcards: a name holding one is not looked up (nor written, see
  // ReservedPart), so that it can never stand for another file.
  if (asked.contains(u'*') || asked.contains(u'?')) return path;
  WIN32_FIND_DATAW found;
  const HANDLE h = ::FindFirstFileW(Wide(path).c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return path;
  ::FindClose(h);
  const QString name = QString::fromWCharArray(found.cFileName);
  // Only the same name in other letters: a match through a short 8.3 name keeps the name asked.
  if (name.compare(asked, Qt::CaseInsensitive) != 0) return path;
  return path.left(slash + 1) + name;
}

Status RenameOver(const QString& from, const QString& asked, const QString& shown) {
  const QString to = OnDiskSpelling(asked);
  const std::wstring wFrom = Wide(from);
  const std::wstring wTo = Wide(to);
  QElapsedTimer clock;
  clock.start();
  // Without ReplaceFileW (some network file systems): a plain rename over the file.
  bool plain = false;
  for (;;) {
    DWORD error = 0;
    const bool exists = ::GetFileAttributesW(wTo.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (exists && !plain) {
      // With a name for the old file, a replace that fails midway leaves each file under a name.
      const QString backup = TemporaryName(to, QStringLiteral("-replaced"));
      const std::wstring wBackup = Wide(backup);
      if (::ReplaceFileW(wTo.c_str(), wFrom.c_str(), wBackup.c_str(), 0, nullptr, nullptr)) {
        ::DeleteFileW(wBackup.c_str());
        return Status::Ok();
      }
      error = ::GetLastError();
      if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        // The old file is under the backup name, the new one still under its own: finish by hand,
        // or put the old one back.
        if (::MoveFileExW(wFrom.c_str(), wTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
          ::DeleteFileW(wBackup.c_str());
          return Status::Ok();
        }
        error = ::GetLastError();
        if (!::MoveFileExW(wBackup.c_str(), wTo.c_str(), MOVEFILE_WRITE_THROUGH)) {
          return Status::Error(WriteError(shown, error).message() +
                               QStringLiteral("\n原文件现在名为“%1”，新内容在“%2”。")
                                   .arg(NameOf(backup), NameOf(from)));
        }
      }
      // A failed replace may have left the old file under the backup name: it goes back when
      // the table's name is free, and only a copy beside a table in place is removed.
      if (::GetFileAttributesW(wBackup.c_str()) != INVALID_FILE_ATTRIBUTES) {
        if (::GetFileAttributesW(wTo.c_str()) != INVALID_FILE_ATTRIBUTES) {
          ::DeleteFileW(wBackup.c_str());
        } else if (!::MoveFileExW(wBackup.c_str(), wTo.c_str(), MOVEFILE_WRITE_THROUGH)) {
          return Status::Error(WriteError(shown, error).message() +
                               QStringLiteral("\n原文件现在名为“%1”，新内容在“%2”。")
                                   .arg(NameOf(backup), NameOf(from)));
        }
      }
      if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_PARAMETER) {
        plain = true;
        continue;
      }
    } else if (::MoveFileExW(wFrom.c_str(), wTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return Status::Ok();
    } else {
      error = ::GetLastError();
    }
    // A file held open without delete sharing cannot be replaced (access denied, sharing
    // violation, or a replaced file that cannot be removed): wait for its holder a moment.
    const bool held = Transient(error) || error == ERROR_ACCESS_DENIED ||
                      error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
                      error == ERROR_USER_MAPPED_FILE || error == ERROR_DELETE_PENDING;
    if (!held || clock.elapsed() >= kShareRetryMs) {
      if (held && error == ERROR_ACCESS_DENIED) {
        return Status::Error(
            WriteFileError(shown, QStringLiteral("没有权限（拒绝访问），或文件正被其他程序占用，等了%1秒仍未释放")
                                      .arg(kShareRetryMs / 1000))
                .message(),
            Status::Code::Permission);
      }
      return WriteError(shown, error);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPollMs));
  }
}

// ---- the Env ----

bool WindowsEnv::Exists(const QString& path) {
  // A dangling symbolic link is still an entry of that name: creating a folder over it fails.
  return ::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool WindowsEnv::IsDir(const QString& path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

QStringList WindowsEnv::EntryNames(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDir::Name);
}

// QFileInfo resolves links and junctions (GetFinalPathNameByHandle underneath); empty for a
// dangling one, as on POSIX.
QString WindowsEnv::ResolvedPath(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

Status WindowsEnv::ReadAll(const QString& path, QByteArray* out) {
  out->clear();
  Handle h;
  Info info;
  const Status status = OpenRegular(path, &h, &info);
  if (!status.ok()) return status;
  return ReadWhole(h.get(), info.size(), path, out);
}

Status WindowsEnv::ReadPieces(const QString& path, qsizetype pieceSize,
                              const std::function<bool(QByteArrayView piece)>& consume) {
  pieceSize = std::max<qsizetype>(pieceSize, 1);
  Handle h;
  Info info;
  const Status status = OpenRegular(path, &h, &info);
  if (!status.ok()) return status;
  try {
    QByteArray buffer(pieceSize, Qt::Uninitialized);
    for (;;) {
      DWORD error = 0;
      const qint64 got = ReadSome(h.get(), buffer.data(), pieceSize, -1, &error);
      if (got < 0) return ReadError(path, error);
      if (got == 0) break;
      if (!consume(QByteArrayView(buffer.constData(), got))) break;
    }
  } catch (const std::bad_alloc&) {
    return NoMemoryToRead(path);
  }
  return Status::Ok();
}

Status WindowsEnv::WriteAtomic(const QString& path, const QByteArray& data) {
  return ReplaceTable(path, {QByteArrayView(data)}, nullptr);
}

Status WindowsEnv::OpenSource(const QString& path, std::unique_ptr<Source>* out) {
  out->reset();
  auto source = std::make_unique<FileSource>();
  const Status status = OpenRegular(path, &source->h, &source->info);
  if (!status.ok()) return status;
  if (source->info.size() > kMaxReadBytes) return TooLargeToRead(path, source->info.size());
  source->path = path;
  *out = std::move(source);
  return Status::Ok();
}

Status WindowsEnv::ReadSourceAt(Source* source, qint64 offset, char* out, qsizetype size,
                                qsizetype* got) {
  *got = 0;
  if (ReadMemorySourceAt(source, offset, out, size, got)) return Status::Ok();
  auto* file = dynamic_cast<FileSource*>(source);
  if (!file) return Status::Error(QStringLiteral("内部错误：未知的文件来源"));
  // A read at an offset of its own: safe from several threads on the one handle.
  while (*got < size) {
    DWORD error = 0;
    const qint64 n = ReadSome(file->h.get(), out + *got, size - *got, offset + *got, &error);
    if (n < 0) return ReadError(file->path, error);
    if (n == 0) break;
    *got += qsizetype(n);
  }
  return Status::Ok();
}

Status WindowsEnv::WriteAtomicPieces(const QString& path, const std::vector<QByteArrayView>& pieces,
                                     Source* source) {
  auto* file = dynamic_cast<FileSource*>(source);
  if (source && !file) return WriteAtomicPiecesAsOne(path, pieces);
  return ReplaceTable(path, pieces, file);
}

Status WindowsEnv::Append(const QString& path, const QByteArray& data) {
  const QString reserved = ReservedPart(path);
  if (!reserved.isEmpty()) return WriteFileError(path, ReservedText(reserved));
  bool existed = false;
  Info info;
  Status status = Look(path, path, true, &existed, &info);
  if (!status.ok()) return status;
  if (existed) {
    const QString kind = KindOf(info);
    if (!kind.isEmpty()) return WriteFileError(path, kind);
    if (info.readOnly()) return ReadOnlyRefusal(path);
  }
  DWORD error = 0;
  Handle h = OpenRetrying(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS, 0, &error);
  if (!h.valid()) return WriteError(path, error);
  const bool created = error != ERROR_ALREADY_EXISTS;
  error = 0;
  if (!GetInfo(h.get(), &info, &error)) return WriteError(path, error);
  const QString kind = KindOf(info);
  if (!kind.isEmpty()) return WriteFileError(path, kind);
  const qint64 before = info.size();
  if (SeekTo(h.get(), 0, FILE_END) && WriteAll(h.get(), data.constData(), data.size(), &error) &&
      ::FlushFileBuffers(h.get())) {
    if (h.close()) return Status::Ok();
    return WriteError(path, ::GetLastError());
  }
  if (error == 0) error = ::GetLastError();
  // Take back a partial record so that the table does not end in half a line.
  SetSize(h.get(), before);
  h.close();
  if (created && before == 0) ::DeleteFileW(Wide(path).c_str());
  return WriteError(path, error);
}

Status WindowsEnv::Remove(const QString& path) {
  const std::wstring wide = Wide(path);
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    if (::DeleteFileW(wide.c_str())) return Status::Ok();
    const DWORD error = ::GetLastError();
    if (!Transient(error) || clock.elapsed() >= kShareRetryMs) {
      return Status::Error(QStringLiteral("无法删除文件“%1”：%2").arg(DisplayName(path), Reason(error)),
                           CodeOfWindowsError(error));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPollMs));
  }
}

Status WindowsEnv::MakeDir(const QString& path) {
  const QString reserved = ReservedPart(path);
  if (!reserved.isEmpty()) {
    return Status::Error(QStringLiteral("无法创建文件夹“%1”：%2").arg(DisplayName(path), ReservedText(reserved)),
                         Status::Code::Invalid);
  }
  if (::CreateDirectoryW(Wide(path).c_str(), nullptr)) return Status::Ok();
  const DWORD error = ::GetLastError();
  return Status::Error(QStringLiteral("无法创建文件夹“%1”：%2").arg(DisplayName(path), Reason(error)),
                       CodeOfWindowsError(error));
}

// ---- the program's own files ----

namespace {

constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
// Others may read and write in a folder held open, but not rename it or remove it meanwhile.
constexpr DWORD kFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The folders from root down to one below it, each held open: while this lives, the path names
// the same folders it named when they were opened.
struct OwnFolder {
  std::vector<Handle> held;
  QString path;
};

QString DirPart(const QString& relative) {
  const qsizetype slash = relative.lastIndexOf(u'/');
  return slash < 0 ? QString() : relative.left(slash);
}

QString NamePart(const QString& relative) { return relative.mid(relative.lastIndexOf(u'/') + 1); }

Status FolderError(const QString& shown, DWORD error) {
  return Status::Error(QStringLiteral("无法打开文件夹“%1”：%2").arg(shown, Reason(error)),
                       CodeOfWindowsError(error));
}

Status OwnError(const QString& shown, DWORD error) {
  return Status::Error(QStringLiteral("无法写入文件“%1”：%2").arg(DisplayName(shown), Reason(error)),
                       CodeOfWindowsError(error));
}

// Opens root (links followed) and then each folder of relativeDir below it without following a
// link, making the missing ones when create is set.
Status OpenOwnFolder(const QString& root, const QString& relativeDir, bool create, OwnFolder* out,
                     QStringList* made = nullptr) {
  DWORD error = 0;
  Handle h = OpenRetrying(root, kFolderAccess, kFolderShare, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, &error);
  if (!h.valid()) return FolderError(DisplayName(root), error);
  Info info;
  if (!GetInfo(h.get(), &info, &error)) return FolderError(DisplayName(root), error);
  if (!info.directory()) return FolderError(DisplayName(root), ERROR_DIRECTORY);
  out->held.push_back(std::move(h));
  out->path = root;
  QString walked;
  for (const QString& part : relativeDir.split(u'/', Qt::SkipEmptyParts)) {
    walked = walked.isEmpty() ? part : walked + u'/' + part;
    const QString shown = OwnShown(root, walked);
    if (part == QLatin1String(".") || part == QLatin1String("..") || part.contains(u'\\')) {
      return NotOwnEntry(shown, QStringLiteral("不是一个文件夹名"));
    }
    if (!ReservedPart(part).isEmpty()) return NotOwnEntry(shown, QStringLiteral("的名字") + ReservedText(part));
    const QString child = out->path + u'/' + part;
    for (int attempt = 0; attempt < 2; ++attempt) {
      h = OpenRetrying(child, kFolderAccess, kFolderShare, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, &error);
      if (h.valid() || !Missing(error) || !create) break;
      if (::CreateDirectoryW(Wide(child).c_str(), nullptr)) {
        if (made) made->append(walked);
      } else if (::GetLastError() != ERROR_ALREADY_EXISTS) {
        error = ::GetLastError();
        break;
      }
    }
    if (!h.valid()) return FolderError(shown, error);
    if (!GetInfo(h.get(), &info, &error)) return FolderError(shown, error);
    if (info.link()) return NotOwnEntry(shown, LinkText());
    if (!info.directory()) return NotOwnEntry(shown, QStringLiteral("不是文件夹"));
    out->held.push_back(std::move(h));
    out->path = child;
  }
  return Status::Ok();
}

// Opens the folder that holds file; the file's path through it in *path.
Status OpenOwnParent(const Env::OwnFile& file, OwnFolder* dir, QString* path, bool reading = false) {
  const QString base = NamePart(file.relative);
  const QString shown = OwnShown(file.root, file.relative);
  if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String("..") || base.contains(u'\\')) {
    return NotOwnEntry(shown, QStringLiteral("不是一个文件名"));
  }
  if (!ReservedPart(base).isEmpty()) return NotOwnEntry(shown, QStringLiteral("的名字") + ReservedText(base));
  const Status opened = OpenOwnFolder(file.root, DirPart(file.relative), false, dir);
  if (!opened.ok() && opened.code() != Status::Code::Invalid) {
    // A folder on the way that is missing or cannot be opened: said of the file that was meant.
    return Status::Error((reading ? QStringLiteral("无法读取文件“%1”：%2") : QStringLiteral("无法写入文件“%1”：%2"))
                             .arg(base, opened.message()),
                         opened.code());
  }
  if (!opened.ok()) return opened;
  *path = dir->path + u'/' + base;
  return Status::Ok();
}

// Refuses an entry of an own folder that is not a regular file of this program's: a link, a
// folder, a device.
Status RefuseNotOwn(const QString& shown, const Info& info) {
  if (info.link()) return NotOwnEntry(shown, LinkText());
  const QString kind = KindOf(info);
  if (!kind.isEmpty()) return NotOwnEntry(shown, kind);
  return Status::Ok();
}

}  // namespace

Status WindowsEnv::OwnMakeFolders(const QString& root, const QString& relativeDir, QStringList* made) {
  OwnFolder dir;
  return OpenOwnFolder(root, relativeDir, true, &dir, made);
}

Status WindowsEnv::OwnRemoveFolder(const QString& root, const QString& relativeDir) {
  OwnFolder dir;
  const Status opened = OpenOwnFolder(root, DirPart(relativeDir), false, &dir);
  if (!opened.ok()) return opened;
  const QString child = dir.path + u'/' + NamePart(relativeDir);
  Handle h(::CreateFileW(Wide(child).c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.valid()) return Status::Ok();  // missing, or held by another: it stays
  Info info;
  DWORD error = 0;
  if (!GetInfo(h.get(), &info, &error) || !info.directory() || info.link()) return Status::Ok();
  // Removed through the handle that was looked at; one that holds anything stays.
  FILE_DISPOSITION_INFO dispose{TRUE};
  ::SetFileInformationByHandle(h.get(), FileDispositionInfo, &dispose, sizeof dispose);
  return Status::Ok();
}

Status WindowsEnv::OwnRead(const OwnFile& file, QByteArray* out) {
  out->clear();
  const QString shown = OwnShown(file.root, file.relative);
  OwnFolder dir;
  QString path;
  Status status = OpenOwnParent(file, &dir, &path, true);
  if (!status.ok()) return status;
  DWORD error = 0;
  Handle h = OpenRetrying(path, GENERIC_READ, kShareAll, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, &error);
  if (!h.valid()) {
    return Status::Error(QStringLiteral("无法读取文件“%1”：%2").arg(shown, Reason(error)),
                         Missing(error) ? Status::Code::NotFound : CodeOfWindowsError(error));
  }
  Info info;
  if (!GetInfo(h.get(), &info, &error)) return ReadError(shown, error);
  status = RefuseNotOwn(shown, info);
  if (!status.ok()) return status;
  return ReadWhole(h.get(), info.size(), shown, out);
}

Status WindowsEnv::OwnCreate(const OwnFile& file, const QByteArray& data, unsigned) {
  const QString shown = OwnShown(file.root, file.relative);
  OwnFolder dir;
  QString path;
  Status status = OpenOwnParent(file, &dir, &path);
  if (!status.ok()) return status;
  // CREATE_NEW: a name taken by anything, a link included, is Code::Exists and stays as it is.
  return WriteNewFile(shown, path, {QByteArrayView(data)});
}

Status WindowsEnv::OwnReplace(const OwnFile& file, const std::vector<QByteArrayView>& pieces) {
  const QString shown = OwnShown(file.root, file.relative);
  OwnFolder dir;
  QString path;
  Status status = OpenOwnParent(file, &dir, &path);
  if (!status.ok()) return status;
  bool existed = false;
  Info old;
  status = Look(path, shown, false, &existed, &old);
  if (!status.ok()) return status;
  if (existed) {
    status = RefuseNotOwn(shown, old);
    if (!status.ok()) return status;
    if (old.readOnly()) return OwnError(shown, ERROR_ACCESS_DENIED);
  }
  const QString tmp = TemporaryName(path);
  status = WriteNewFile(shown, tmp, pieces);
  if (!status.ok()) return status;
  // A rename of the entry itself (never through a link put there meanwhile), with its holder
  // waited for as for a table.
  const std::wstring wTmp = Wide(tmp);
  const std::wstring wPath = Wide(path);
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    if (::MoveFileExW(wTmp.c_str(), wPath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return Status::Ok();
    }
    const DWORD error = ::GetLastError();
    if (!(Transient(error) || error == ERROR_ACCESS_DENIED) || clock.elapsed() >= kShareRetryMs) {
      ::DeleteFileW(wTmp.c_str());
      return OwnError(shown, error);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPollMs));
  }
}

Status WindowsEnv::OwnAppend(const OwnFile& file, const QByteArray& data) {
  const QString shown = OwnShown(file.root, file.relative);
  OwnFolder dir;
  QString path;
  Status status = OpenOwnParent(file, &dir, &path);
  if (!status.ok()) return status;
  DWORD error = 0;
  Handle h = OpenRetrying(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS,
                          FILE_FLAG_OPEN_REPARSE_POINT, &error);
  if (!h.valid()) return OwnError(shown, error);
  const bool created = error != ERROR_ALREADY_EXISTS;
  error = 0;
  Info info;
  if (!GetInfo(h.get(), &info, &error)) return OwnError(shown, error);
  status = RefuseNotOwn(shown, info);
  if (!status.ok()) return status;
  // Appending through a second hard link would change a file elsewhere (a table, say).
  if (info.links() > 1) return NotOwnEntry(shown, QStringLiteral("有多个硬链接，与别处的文件是同一个文件"));
  if (info.readOnly()) return OwnError(shown, ERROR_ACCESS_DENIED);
  const qint64 before = info.size();
  if (SeekTo(h.get(), 0, FILE_END) && WriteAll(h.get(), data.constData(), data.size(), &error) &&
      ::FlushFileBuffers(h.get()) && h.close()) {
    return Status::Ok();
  }
  if (error == 0) error = ::GetLastError();
  // Take back a partial record so that the copy does not end in half a line.
  if (h.valid()) SetSize(h.get(), before);
  h.close();
  if (created) ::DeleteFileW(Wide(path).c_str());
  return OwnError(shown, error);
}

Status WindowsEnv::OwnRemove(const OwnFile& file) {
  const QString shown = OwnShown(file.root, file.relative);
  OwnFolder dir;
  QString path;
  Status status = OpenOwnParent(file, &dir, &path);
  if (!status.ok()) return status.code() == Status::Code::NotFound ? Status::Ok() : status;
  DWORD error = 0;
  Handle h = OpenRetrying(path, DELETE | FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, &error);
  if (!h.valid()) {
    if (Missing(error)) return Status::Ok();
    return Status::Error(QStringLiteral("无法删除文件“%1”：%2").arg(shown, Reason(error)),
                         CodeOfWindowsError(error));
  }
  Info info;
  if (!GetInfo(h.get(), &info, &error)) return OwnError(shown, error);
  status = RefuseNotOwn(shown, info);
  if (!status.ok()) return status;
  // Removed through the handle that was looked at, not by its name looked up again.
  FILE_DISPOSITION_INFO dispose{TRUE};
  if (!::SetFileInformationByHandle(h.get(), FileDispositionInfo, &dispose, sizeof dispose)) {
    error = ::GetLastError();
    return Status::Error(QStringLiteral("无法删除文件“%1”：%2").arg(shown, Reason(error)),
                         CodeOfWindowsError(error));
  }
  return Status::Ok();
}

Status WindowsEnv::OwnList(const QString& root, const QString& relativeDir, QStringList* names) {
  names->clear();
  OwnFolder dir;
  Status status = OpenOwnFolder(root, relativeDir, false, &dir);
  if (!status.ok()) return status;
  WIN32_FIND_DATAW found;
  HANDLE find = ::FindFirstFileExW(Wide(dir.path + QStringLiteral("/*")).c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return Status::Ok();
    return Status::Error(QStringLiteral("无法列出文件夹“%1”：%2").arg(OwnShown(root, relativeDir), Reason(error)),
                         CodeOfWindowsError(error));
  }
  do {
    const DWORD attributes = found.dwFileAttributes;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(found.dwReserved0)) continue;
    names->append(QString::fromWCharArray(found.cFileName));
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  names->sort();
  return Status::Ok();
}

}  // namespace gm::win

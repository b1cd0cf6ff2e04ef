// The real file system of POSIX systems behind Env: reads, the atomic replace and the write in
// place, appending, sources held open, and the program's own files walked with openat and
// O_NOFOLLOW. The folder lock and the group write have files of their own.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "os/errors.h"
#include "os/paths.h"
#include "os/posix_internal.h"
#include "os/readwhole.h"

namespace gm {

Env* Env::Platform() {
  static posix::PosixEnv real;
  return &real;
}

}  // namespace gm

namespace gm::posix {

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

QString KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return QStringLiteral("这是一个文件夹");
  if (S_ISFIFO(mode)) return QStringLiteral("这是一个管道（FIFO），不是普通文件");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("这是一个设备，不是普通文件");
  if (S_ISSOCK(mode)) return QStringLiteral("这是一个套接字，不是普通文件");
  return QStringLiteral("这不是普通文件");
}

// Opens a regular file for reading. O_NONBLOCK keeps open() from waiting for the writer of a

QString DirOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  if (slash < 0) return QStringLiteral(".");
  return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString NameOf(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

// The file a write must change: a symbolic link is followed, so that the link stays a link and
// the file it names gets the new bytes.
QString WriteTarget(const QString& path) {
  const QFileInfo info(path);
  if (!info.isSymLink()) return path;
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

bool WriteAllFd(int fd, const char* data, qint64 size, qint64 offset, int* error) {
  qint64 done = 0;
  while (done < size) {
    const ssize_t n = offset < 0 ? ::write(fd, data + done, size_t(size - done))
                                 : ::pwrite(fd, data + done, size_t(size - done), offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = n < 0 ? errno : ENOSPC;
      return false;
    }
    done += n;
  }
  return true;
}

namespace {

// Contents of this size and more are written past the system's cache (O_DIRECT), through one
// aligned buffer used again and again: the disk takes them at its own speed, while fresh pages
// for a few hundred megabytes of cache can cost more than that (on virtual machines several
// times more), and a table just written is not read again soon.
constexpr qsizetype kDirectBytes = qsizetype(8) << 20;
constexpr qsizetype kDirectBlock = 4096;
constexpr qsizetype kDirectBuffer = qsizetype(8) << 20;

bool SetDirect(int fd, bool on) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT) == 0;
}

}  // namespace

// Writes the pieces one after another to fd at its offset. Where the file system takes no
// direct writes (or refuses one midway), the rest goes the usual way.
bool WriteContent(int fd, const std::vector<QByteArrayView>& pieces, int* error) {
  qsizetype total = 0;
  for (const QByteArrayView piece : pieces) total += piece.size();
  void* raw = nullptr;
  if (total < kDirectBytes || ::posix_memalign(&raw, kDirectBlock, size_t(kDirectBuffer)) != 0 ||
      !SetDirect(fd, true)) {
    std::free(raw);
    for (const QByteArrayView piece : pieces) {
      if (!WriteAllFd(fd, piece.data(), piece.size(), -1, error)) return false;
    }
    return true;
  }
  const std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(raw), &std::free);
  bool direct = true;
  qsizetype used = 0;
  // Writes out what the buffer holds: its whole blocks while the writes are direct (all of it
  // once they are not), and at the end the last partial block the usual way.
  const auto flush = [&](bool last) {
    qsizetype done = 0;
    for (;;) {
      const qsizetype length = direct ? used - used % kDirectBlock : used;
      if (done >= length) break;
      const ssize_t n = ::write(fd, buffer.get() + done, size_t(length - done));
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        done += n;
        // A direct write cut short leaves the file at an odd offset: the rest the usual way.
        if (direct && done % kDirectBlock != 0) {
          if (!SetDirect(fd, false)) break;
          direct = false;
        }
        continue;
      }
      if (direct && n < 0 && errno == EINVAL && SetDirect(fd, false)) {
        direct = false;  // refused as a direct write
        continue;
      }
      *error = n < 0 ? errno : ENOSPC;
      return false;
    }
    if (direct && done % kDirectBlock != 0) {
      *error = errno;
      return false;
    }
    std::memmove(buffer.get(), buffer.get() + done, size_t(used - done));
    used -= done;
    if (last && used > 0) {
      if (direct && !SetDirect(fd, false)) {
        *error = errno;
        return false;
      }
      direct = false;
      if (!WriteAllFd(fd, buffer.get(), used, -1, error)) return false;
      used = 0;
    }
    return true;
  };
  for (QByteArrayView piece : pieces) {
    while (!piece.isEmpty()) {
      const qsizetype take = std::min(piece.size(), kDirectBuffer - used);
      std::memcpy(buffer.get() + used, piece.data(), size_t(take));
      used += take;
      piece = piece.sliced(take);
      if (used == kDirectBuffer && !flush(false)) return false;
    }
  }
  return flush(true);
}

// Makes a rename or a removal in dir survive a power loss.
void SyncDir(const QString& dir) {
  Fd fd(::open(Native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

namespace {

bool InGroup(gid_t gid) {
  if (gid == ::getegid()) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  const int got = ::getgroups(n, groups.data());
  return std::find(groups.begin(), groups.begin() + std::max(got, 0), gid) !=
         groups.begin() + std::max(got, 0);
}

}  // namespace

Status RefuseReadOnly(const QString& path, const QString& target, const struct stat& st) {
  if (::faccessat(AT_FDCWD, Native(target).constData(), W_OK, AT_EACCESS) != 0) {
    return WriteFileError(path, SystemReason(errno));
  }
  if ((st.st_mode & 0222) == 0) return WriteFileError(path, SystemReason(EACCES));
  return Status::Ok();
}

// Whether a new file made by this process can be given the old one's owner and group.
bool CanKeepOwner(const struct stat& st) {
  if (::geteuid() == 0) return true;
  return st.st_uid == ::geteuid() && InGroup(st.st_gid);
}

// Writes fill's content to a new file at tmp (which must not exist), synced, with the owner,
// group and mode of old (or the usual mode of a new file when old is null). On failure nothing
// is left.
Status WriteTemporary(const QString& target, const QString& tmp, const Fill& fill,
                      const struct stat* old, bool* ownerLost, mode_t newMode) {
  const QByteArray native = Native(tmp);
  Fd fd(::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old ? 0600 : newMode));
  if (fd.get() < 0) return WriteFileError(target, SystemReason(errno));
  int error = 0;
  bool ok = fill(fd.get(), &error);
  if (ok && old) {
    if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
        ::fchown(fd.get(), ::geteuid() == 0 ? old->st_uid : uid_t(-1), old->st_gid) != 0) {
      ok = false;
      error = errno;
      if (ownerLost) *ownerLost = true;
    } else if (::fchmod(fd.get(), old->st_mode & 07777) != 0) {
      ok = false;
      error = errno;
      if (ownerLost) *ownerLost = true;
    }
    struct stat now;
    if (ok && (::fstat(fd.get(), &now) != 0 || now.st_uid != old->st_uid ||
               now.st_gid != old->st_gid || (now.st_mode & 07777) != (old->st_mode & 07777))) {
      ok = false;  // a file system that cannot hold them (a FAT stick): not by rename, then
      error = EPERM;
      if (ownerLost) *ownerLost = true;
    }
  }
  if (ok && ::fsync(fd.get()) != 0) {
    ok = false;
    error = errno;
  }
  if (!fd.close() && ok) {
    ok = false;
    error = errno;
  }
  if (ok) return Status::Ok();
  ::unlink(native.constData());
  return WriteFileError(target, SystemReason(error));
}

Status WriteTemporary(const QString& target, const QString& tmp, const QByteArray& data,
                      const struct stat* old, bool* ownerLost, mode_t newMode) {
  return WriteTemporary(
      target, tmp,
      [&data](int fd, int* error) { return WriteContent(fd, {QByteArrayView(data)}, error); }, old,
      ownerLost, newMode);
}
namespace {

// Opens a regular file for reading. O_NONBLOCK keeps open() from waiting for the writer of a
// FIFO; anything but a regular file is then refused by name before a byte is read.
Status OpenRegular(const QString& path, Fd* fd, struct stat* st) {
  fd->reset(::open(Native(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd->get() < 0) return ReadFileError(path, SystemReason(errno));
  if (::fstat(fd->get(), st) != 0) return ReadFileError(path, SystemReason(errno));
  if (!S_ISREG(st->st_mode)) return ReadFileError(path, KindOf(st->st_mode));
  const int flags = ::fcntl(fd->get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd->get(), F_SETFL, flags & ~O_NONBLOCK);
  return Status::Ok();
}

// Reads up to size bytes at the current offset; returns the count, or -1 with errno set.
qint64 ReadSome(int fd, char* data, qint64 size) {
  for (;;) {
    const ssize_t n = ::read(fd, data, size_t(size));
    if (n >= 0 || errno != EINTR) return n;
  }
}

QString TemporaryName(const QString& target) {
  static unsigned counter = 0;
  return DirOf(target) + QStringLiteral("/.") + NameOf(target) +
         QStringLiteral(".gmscribe-%1-%2").arg(::getpid()).arg(++counter);
}

// Writes data over the file itself, keeping its inode and so its owner, group, mode and links.
// A copy of the old bytes goes to disk beside it first: if this process dies midway, the copy
// (".name.gmscribe-old-…") still holds every byte the file had.
Status WriteInPlace(const QString& target, const QByteArray& data) {
  const QByteArray native = Native(target);
  Fd fd(::open(native.constData(), O_RDWR | O_CLOEXEC));
  if (fd.get() < 0) return WriteFileError(target, SystemReason(errno));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return WriteFileError(target, SystemReason(errno));
  QByteArray old;
  try {
    old.resize(qsizetype(st.st_size));
  } catch (const std::bad_alloc&) {
    return WriteFileError(target, QStringLiteral("内存不足"));
  }
  qint64 got = 0;
  while (got < old.size()) {
    const ssize_t n = ::pread(fd.get(), old.data() + got, size_t(old.size() - got), got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return WriteFileError(target, SystemReason(errno));
    if (n == 0) break;
    got += n;
  }
  old.truncate(got);

  // The copy cannot have the table's owner and group (that is why it is written in place), so
  // only its writer may read it: with the usual mode it would be open to every user.
  const QString copy = TemporaryName(target) + QStringLiteral("-old");
  const Status copied = WriteTemporary(target, copy, old, nullptr, nullptr, 0600);
  if (!copied.ok()) {
    return Status::Error(
        copied.message() +
        QStringLiteral("\n这个文件属于其他用户或有多个硬链接，只能在原处改写；改写前须先在同一文件夹里"
                       "保存一份原内容的副本，而副本没能保存，所以没有改写。"));
  }
  SyncDir(DirOf(target));
  const QByteArray nativeCopy = Native(copy);

  int error = 0;
  if (WriteAllFd(fd.get(), data.constData(), data.size(), 0, &error) &&
      ::ftruncate(fd.get(), data.size()) == 0 && ::fsync(fd.get()) == 0) {
    ::unlink(nativeCopy.constData());
    SyncDir(DirOf(target));
    return Status::Ok();
  }
  if (error == 0) error = errno;
  // The old bytes fit where they were; put them back.
  int ignored = 0;
  if (WriteAllFd(fd.get(), old.constData(), old.size(), 0, &ignored) &&
      ::ftruncate(fd.get(), old.size()) == 0 && ::fsync(fd.get()) == 0) {
    ::unlink(nativeCopy.constData());
    SyncDir(DirOf(target));
    return WriteFileError(target, SystemReason(error));
  }
  return Status::Error(
      WriteFileError(target, SystemReason(error)).message() +
      QStringLiteral("\n原内容未能写回，其副本保存在“%1”。").arg(NameOf(copy)));
}

class FileSource : public Env::Source {
 public:
  Fd fd;
  struct stat st {};
  QString path;
};

bool SameStat(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Whether the source still is as it was when opened (no one wrote into it meanwhile) and still
// is the file at target (no other file was renamed over its path, as an editor saves).
bool SourceUnchanged(const FileSource& source, const QString& target) {
  struct stat now;
  if (::fstat(source.fd.get(), &now) != 0 || !SameStat(now, source.st)) return false;
  struct stat there;
  return ::stat(Native(target).constData(), &there) == 0 && there.st_dev == source.st.st_dev &&
         there.st_ino == source.st.st_ino;
}

Status SourceChanged(const QString& path, const FileSource& source) {
  return WriteFileError(path, QStringLiteral("“%1”在保存期间被其他程序改动了").arg(NameOf(source.path)));
}

// What WriteAtomic does, for the content that fill writes; inPlace writes it when the file can
// only be written in place. A source given (the file the content was compared with) must be as
// it was when opened, before the write and before the rename.
Status ReplaceFile(const QString& path, const Fill& fill,
                   const std::function<Status(const QString& target)>& inPlace,
                   const FileSource* source) {
  const QString target = WriteTarget(path);
  struct stat st;
  const bool existed = ::stat(Native(target).constData(), &st) == 0;
  if (existed && !S_ISREG(st.st_mode)) return WriteFileError(path, KindOf(st.st_mode));
  // A renamed file would replace a read-only one just as well: refuse what the owner forbade.
  if (existed) {
    const Status writable = RefuseReadOnly(path, target, st);
    if (!writable.ok()) return writable;
  }
  if (source && !SourceUnchanged(*source, target)) return SourceChanged(path, *source);
  if (existed && (st.st_nlink > 1 || !CanKeepOwner(st))) return inPlace(target);
  const QString tmp = TemporaryName(target);
  bool ownerLost = false;
  const Status written = WriteTemporary(target, tmp, fill, existed ? &st : nullptr, &ownerLost);
  if (!written.ok()) {
    // Owner and group could not be given to the new file after all: write in place instead.
    if (ownerLost) return inPlace(target);
    return written;
  }
  // Nobody may have written into the compared file while the new one was written.
  if (source && !SourceUnchanged(*source, target)) {
    ::unlink(Native(tmp).constData());
    return SourceChanged(path, *source);
  }
  if (::rename(Native(tmp).constData(), Native(target).constData()) != 0) {
    const int error = errno;
    ::unlink(Native(tmp).constData());
    return WriteFileError(path, SystemReason(error));
  }
  SyncDir(DirOf(target));
  return Status::Ok();
}

QString DirPart(const QString& relative) {
  const qsizetype slash = relative.lastIndexOf(u'/');
  return slash < 0 ? QString() : relative.left(slash);
}

QString NamePart(const QString& relative) { return relative.mid(relative.lastIndexOf(u'/') + 1); }

// Says why the entry name of the folder dirFd is not what was wanted (a link, a FIFO...).
Status ExplainEntry(int dirFd, const QByteArray& name, const QString& shown, int error) {
  struct stat st;
  if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return NotOwnEntry(shown, LinkText());
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return NotOwnEntry(shown, KindOf(st.st_mode));
  }
  return OwnWriteError(shown, error);
}

// Opens root (links followed) and then each folder of relativeDir below it without following a
// link, making the missing ones when create is set.
Status OpenOwnFolder(const QString& root, const QString& relativeDir, bool create, Fd* out,
                     QStringList* made = nullptr) {
  Fd fd(::open(Native(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    return Status::Error(QStringLiteral("无法打开文件夹“%1”：%2")
                             .arg(DisplayName(root), SystemReasonText(error)),
                         CodeOf(error));
  }
  QString walked;
  for (const QString& part : relativeDir.split(u'/', Qt::SkipEmptyParts)) {
    walked = walked.isEmpty() ? part : walked + u'/' + part;
    const QString shown = OwnShown(root, walked);
    if (part == QLatin1String(".") || part == QLatin1String("..")) {
      return NotOwnEntry(shown, QStringLiteral("不是一个文件夹名"));
    }
    const QByteArray name = Native(part);
    int next = -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
      next = ::openat(fd.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next >= 0 || errno != ENOENT || !create) break;
      if (::mkdirat(fd.get(), name.constData(), 0777) == 0) {
        if (made) made->append(walked);
      } else if (errno != EEXIST) {
        break;
      }
    }
    if (next < 0) {
      const int error = errno;
      struct stat st;
      if (::fstatat(fd.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) return NotOwnEntry(shown, LinkText());
        if (!S_ISDIR(st.st_mode)) return NotOwnEntry(shown, QStringLiteral("不是文件夹"));
      }
      return Status::Error(
          QStringLiteral("无法打开文件夹“%1”：%2").arg(shown, SystemReasonText(error)), CodeOf(error));
    }
    fd.reset(next);
  }
  out->reset(fd.release());
  return Status::Ok();
}

// Opens the folder that holds file; its name there in *name.
Status OpenOwnParent(const Env::OwnFile& file, Fd* dir, QByteArray* name, bool reading = false) {
  const QString base = NamePart(file.relative);
  if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String("..")) {
    return NotOwnEntry(OwnShown(file.root, file.relative), QStringLiteral("不是一个文件名"));
  }
  *name = Native(base);
  const Status opened = OpenOwnFolder(file.root, DirPart(file.relative), false, dir);
  if (opened.ok() || opened.code() == Status::Code::Invalid) return opened;
  // A folder on the way that is missing or cannot be opened: said of the file that was meant.
  return Status::Error((reading ? QStringLiteral("无法读取文件“%1”：%2") : QStringLiteral("无法写入文件“%1”：%2"))
                           .arg(base, opened.message()),
                       opened.code());
}

}  // namespace

bool PosixEnv::Exists(const QString& path) {
  const QFileInfo info(path);
  // A dangling symbolic link is still an entry of that name: creating a folder over it fails.
  return info.exists() || info.isSymLink();
}

bool PosixEnv::IsDir(const QString& path) { return QFileInfo(path).isDir(); }

QStringList PosixEnv::EntryNames(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDir::Name);
}

QString PosixEnv::ResolvedPath(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

namespace {

// The whole of an open regular file of the given size; path names it in messages.
Status ReadWhole(int fd, qint64 size, const QString& path, QByteArray* out) {
  return gm::ReadWhole(size, path, out, [&](char* data, qint64 room, Status* failure) {
    const qint64 n = ReadSome(fd, data, room);
    if (n < 0) *failure = ReadFileError(path, SystemReason(errno));
    return n;
  });
}

}  // namespace

Status PosixEnv::ReadAll(const QString& path, QByteArray* out) {
  out->clear();
  Fd fd;
  struct stat st;
  Status status = OpenRegular(path, &fd, &st);
  if (!status.ok()) return status;
  return ReadWhole(fd.get(), st.st_size, path, out);
}

Status PosixEnv::ReadPieces(const QString& path, qsizetype pieceSize,
                            const std::function<bool(QByteArrayView piece)>& consume) {
  pieceSize = std::max<qsizetype>(pieceSize, 1);
  Fd fd;
  struct stat st;
  Status status = OpenRegular(path, &fd, &st);
  if (!status.ok()) return status;
  try {
    QByteArray buffer(pieceSize, Qt::Uninitialized);
    for (;;) {
      const qint64 got = ReadSome(fd.get(), buffer.data(), pieceSize);
      if (got < 0) return ReadFileError(path, SystemReason(errno));
      if (got == 0) break;
      if (!consume(QByteArrayView(buffer.constData(), got))) break;
    }
  } catch (const std::bad_alloc&) {
    return NoMemoryToRead(path);
  }
  return Status::Ok();
}

Status PosixEnv::WriteAtomic(const QString& path, const QByteArray& data) {
  return ReplaceFile(
      path, [&data](int fd, int* error) { return WriteContent(fd, {QByteArrayView(data)}, error); },
      [&data](const QString& target) { return WriteInPlace(target, data); }, nullptr);
}

Status PosixEnv::OpenSource(const QString& path, std::unique_ptr<Source>* out) {
  out->reset();
  auto source = std::make_unique<FileSource>();
  Status status = OpenRegular(path, &source->fd, &source->st);
  if (!status.ok()) return status;
  if (source->st.st_size > kMaxReadBytes) return TooLargeToRead(path, source->st.st_size);
  source->path = path;
  *out = std::move(source);
  return Status::Ok();
}

Status PosixEnv::ReadSourceAt(Source* source, qint64 offset, char* out, qsizetype size,
                              qsizetype* got) {
  *got = 0;
  if (ReadMemorySourceAt(source, offset, out, size, got)) return Status::Ok();
  auto* file = dynamic_cast<FileSource*>(source);
  if (!file) return Status::Error(QStringLiteral("内部错误：未知的文件来源"));
  while (*got < size) {
    const ssize_t n = ::pread(file->fd.get(), out + *got, size_t(size - *got), offset + *got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ReadFileError(file->path, SystemReason(errno));
    if (n == 0) break;
    *got += n;
  }
  return Status::Ok();
}

Status PosixEnv::WriteAtomicPieces(const QString& path,
                                   const std::vector<QByteArrayView>& pieces, Source* source) {
  auto* file = dynamic_cast<FileSource*>(source);
  if (source && !file) return WriteAtomicPiecesAsOne(path, pieces);
  return ReplaceFile(
      path, [&](int fd, int* error) { return WriteContent(fd, pieces, error); },
      [&](const QString&) { return WriteAtomicPiecesAsOne(path, pieces); }, file);
}

Status PosixEnv::Append(const QString& path, const QByteArray& data) {
  const bool existed = Exists(path);
  struct stat st;
  if (::stat(Native(path).constData(), &st) == 0) {
    const Status writable = RefuseReadOnly(path, path, st);
    if (!writable.ok()) return writable;
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
    return WriteFileError(path, SystemText(file.errorString()));
  }
  const qint64 before = file.size();
  QString reason;
  if (WriteWhole(file, data, &reason)) {
    file.close();
    if (file.error() == QFileDevice::NoError) return Status::Ok();
    reason = SystemText(file.errorString());
  }
  // Take back a partial record so that the table does not end in half a line.
  if (file.isOpen()) {
    file.resize(before);
    file.close();
  } else {
    QFile::resize(path, before);
  }
  if (!existed && before == 0) QFile::remove(path);
  return WriteFileError(path, reason);
}

Status PosixEnv::Remove(const QString& path) {
  QFile file(path);
  if (file.remove()) return Status::Ok();
  return Status::Error(
      QStringLiteral("无法删除文件“%1”：%2").arg(DisplayName(path), SystemText(file.errorString())));
}

Status PosixEnv::MakeDir(const QString& path) {
  if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0) return Status::Ok();
  const QString reason = SystemReasonText(errno);
  return Status::Error(QStringLiteral("无法创建文件夹“%1”：%2").arg(DisplayName(path), reason));
}

Status PosixEnv::OwnMakeFolders(const QString& root, const QString& relativeDir, QStringList* made) {
  Fd dir;
  return OpenOwnFolder(root, relativeDir, true, &dir, made);
}

Status PosixEnv::OwnRemoveFolder(const QString& root, const QString& relativeDir) {
  Fd dir;
  const Status opened = OpenOwnFolder(root, DirPart(relativeDir), false, &dir);
  if (!opened.ok()) return opened;
  const QByteArray name = Native(NamePart(relativeDir));
  struct stat st;
  if (::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
    return Status::Ok();
  }
  if (::unlinkat(dir.get(), name.constData(), AT_REMOVEDIR) != 0) {
    const int error = errno;
    return Status::Error(QStringLiteral("无法删除文件夹“%1”：%2")
                             .arg(OwnShown(root, relativeDir), SystemReasonText(error)),
                         CodeOf(error));
  }
  return Status::Ok();
}

Status PosixEnv::OwnRead(const OwnFile& file, QByteArray* out) {
  out->clear();
  const QString shown = OwnShown(file.root, file.relative);
  Fd dir;
  QByteArray name;
  Status status = OpenOwnParent(file, &dir, &name, true);
  if (!status.ok()) return status;
  Fd fd(::openat(dir.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    if (error == ENOENT) {
      return Status::Error(QStringLiteral("无法读取文件“%1”：%2").arg(shown, SystemReasonText(error)),
                           Status::Code::NotFound);
    }
    const Status why = ExplainEntry(dir.get(), name, shown, error);
    return Status::Error(why.message(), why.code());
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return ReadFileError(shown, SystemReason(errno));
  if (!S_ISREG(st.st_mode)) return NotOwnEntry(shown, KindOf(st.st_mode));
  return ReadWhole(fd.get(), st.st_size, shown, out);
}

Status PosixEnv::OwnCreate(const OwnFile& file, const QByteArray& data, unsigned mode) {
  const QString shown = OwnShown(file.root, file.relative);
  Fd dir;
  QByteArray name;
  Status status = OpenOwnParent(file, &dir, &name);
  if (!status.ok()) return status;
  Fd fd(::openat(dir.get(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 0600));
  if (fd.get() < 0) return OwnWriteError(shown, errno);
  int error = 0;
  bool ok = ::fchmod(fd.get(), mode_t(mode & 0777)) == 0 || (error = errno, false);
  ok = ok && WriteContent(fd.get(), {QByteArrayView(data)}, &error);
  if (ok && ::fsync(fd.get()) != 0) {
    ok = false;
    error = errno;
  }
  if (!fd.close() && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlinkat(dir.get(), name.constData(), 0);
    return OwnWriteError(shown, error);
  }
  ::fsync(dir.get());
  return Status::Ok();
}

Status PosixEnv::OwnReplace(const OwnFile& file, const std::vector<QByteArrayView>& pieces) {
  const QString shown = OwnShown(file.root, file.relative);
  Fd dir;
  QByteArray name;
  Status status = OpenOwnParent(file, &dir, &name);
  if (!status.ok()) return status;
  struct stat old;
  const bool existed = ::fstatat(dir.get(), name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!existed && errno != ENOENT) return OwnWriteError(shown, errno);
  if (existed && S_ISLNK(old.st_mode)) return NotOwnEntry(shown, LinkText());
  if (existed && !S_ISREG(old.st_mode)) return NotOwnEntry(shown, KindOf(old.st_mode));
  if (existed) {
    // What its owner made read-only stays so, even for root.
    if (::faccessat(dir.get(), name.constData(), W_OK, AT_EACCESS) != 0) {
      return OwnWriteError(shown, errno);
    }
    if ((old.st_mode & 0222) == 0) return OwnWriteError(shown, EACCES);
  }
  static std::atomic<unsigned> counter{0};
  const QByteArray tmp = Native(QStringLiteral(".%1.gmscribe-%2-%3")
                                    .arg(NamePart(file.relative))
                                    .arg(::getpid())
                                    .arg(++counter));
  Fd fd(::openat(dir.get(), tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 existed ? 0600 : 0666));
  if (fd.get() < 0) return OwnWriteError(shown, errno);
  int error = 0;
  bool ok = WriteContent(fd.get(), pieces, &error);
  if (ok && existed) {
    if (::geteuid() == 0 && (old.st_uid != 0 || old.st_gid != 0)) {
      // Root keeps whose the file was; another user's file becomes this user's, as any editor's
      // save would make it.
      if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0) ok = (error = errno, false);
    }
    if (ok && ::fchmod(fd.get(), old.st_mode & 0777) != 0) ok = (error = errno, false);
  }
  if (ok && ::fsync(fd.get()) != 0) ok = (error = errno, false);
  if (!fd.close() && ok) ok = (error = errno, false);
  if (ok && ::renameat(dir.get(), tmp.constData(), dir.get(), name.constData()) != 0) {
    ok = (error = errno, false);
  }
  if (!ok) {
    ::unlinkat(dir.get(), tmp.constData(), 0);
    return OwnWriteError(shown, error);
  }
  ::fsync(dir.get());
  return Status::Ok();
}

Status PosixEnv::OwnAppend(const OwnFile& file, const QByteArray& data) {
  const QString shown = OwnShown(file.root, file.relative);
  Fd dir;
  QByteArray name;
  Status status = OpenOwnParent(file, &dir, &name);
  if (!status.ok()) return status;
  struct stat st;
  bool existed = ::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (existed && S_ISLNK(st.st_mode)) return NotOwnEntry(shown, LinkText());
  if (existed && !S_ISREG(st.st_mode)) return NotOwnEntry(shown, KindOf(st.st_mode));
  // O_NONBLOCK: a FIFO put there between the look and the open must not hold the program.
  Fd fd(::openat(dir.get(), name.constData(),
                 O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (existed ? 0 : O_CREAT | O_EXCL),
                 0666));
  if (fd.get() < 0) {
    const int error = errno;
    const Status why = ExplainEntry(dir.get(), name, shown, error);
    return Status::Error(why.message(), why.code());
  }
  if (::fstat(fd.get(), &st) != 0) return OwnWriteError(shown, errno);
  if (!S_ISREG(st.st_mode)) return NotOwnEntry(shown, KindOf(st.st_mode));
  // Appending through a second hard link would change a file elsewhere (a table, say).
  if (st.st_nlink > 1) return NotOwnEntry(shown, QStringLiteral("有多个硬链接，与别处的文件是同一个文件"));
  if ((st.st_mode & 0222) == 0) return OwnWriteError(shown, EACCES);
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  const off_t before = st.st_size;
  int error = 0;
  if (WriteAllFd(fd.get(), data.constData(), data.size(), -1, &error) && ::fsync(fd.get()) == 0 &&
      fd.close()) {
    return Status::Ok();
  }
  if (error == 0) error = errno;
  // Take back a partial record so that the copy does not end in half a line.
  if (fd.get() >= 0) {
    if (::ftruncate(fd.get(), before) != 0) {
      // Left as it is; the message says the write failed.
    }
  }
  if (!existed) ::unlinkat(dir.get(), name.constData(), 0);
  return OwnWriteError(shown, error);
}

Status PosixEnv::OwnRemove(const OwnFile& file) {
  const QString shown = OwnShown(file.root, file.relative);
  Fd dir;
  QByteArray name;
  Status status = OpenOwnParent(file, &dir, &name);
  if (!status.ok()) return status.code() == Status::Code::NotFound ? Status::Ok() : status;
  struct stat st;
  if (::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return Status::Ok();
    return OwnWriteError(shown, errno);
  }
  if (S_ISLNK(st.st_mode)) return NotOwnEntry(shown, LinkText());
  if (!S_ISREG(st.st_mode)) return NotOwnEntry(shown, KindOf(st.st_mode));
  if (::unlinkat(dir.get(), name.constData(), 0) != 0) {
    const int error = errno;
    return Status::Error(QStringLiteral("无法删除文件“%1”：%2").arg(shown, SystemReasonText(error)),
                         CodeOf(error));
  }
  ::fsync(dir.get());
  return Status::Ok();
}

Status PosixEnv::OwnList(const QString& root, const QString& relativeDir, QStringList* names) {
  names->clear();
  Fd dir;
  Status status = OpenOwnFolder(root, relativeDir, false, &dir);
  if (!status.ok()) return status;
  const int listed = ::dup(dir.get());
  DIR* d = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (!d) {
    const int error = errno;
    if (listed >= 0) ::close(listed);
    return Status::Error(QStringLiteral("无法列出文件夹“%1”：%2")
                             .arg(OwnShown(root, relativeDir), SystemReasonText(error)),
                         CodeOf(error));
  }
  while (const struct dirent* entry = ::readdir(d)) {
    struct stat st;
    if (::fstatat(dir.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      names->append(QFile::decodeName(entry->d_name));
    }
  }
  ::closedir(d);
  names->sort();
  return Status::Ok();
}

}  // namespace gm::posix

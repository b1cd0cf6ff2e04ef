// The real file system behind Env: Qt's file classes, with every failure turned into a
// sentence that names the file and the system's own reason.
#include "os/env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

#include "text/codec.h"
#include "os/paths.h"

namespace gm {

namespace {

std::atomic<Env*> g_testEnv{nullptr};

Status ReadError(const QString& path, const QString& reason) {
  return Status::Error(QStringLiteral("无法读取文件“%1”：%2").arg(DisplayName(path), reason));
}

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
    {ELOOP, u"路径中有符号链接，本程序不跟随它"},
    {ETXTBSY, u"文件正被占用"},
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

namespace {

Status WriteError(const QString& path, const QString& reason) {
  return Status::Error(QStringLiteral("无法写入文件“%1”：%2").arg(DisplayName(path), reason));
}

// Writes all of data to a file opened unbuffered, going on after a short write: a disk that
// fills up midway first takes part of the data without an error, and only the next write says
// why ("No space left on device"). Buffered, the failure would surface in a later flush, which
// QSaveFile::commit() does not report and which QFile::resize() repeats before it truncates.
bool WriteWhole(QFileDevice& file, const QByteArray& data, QString* reason) {
  qint64 done = 0;
  while (done < data.size()) {
    const qint64 n = file.write(data.constData() + done, data.size() - done);
    if (n <= 0) {
      *reason = SystemText(file.errorString());
      return false;
    }
    done += n;
  }
  return true;
}

}  // namespace

Env* Env::Default() {
  static Env real;
  Env* env = g_testEnv.load();
  return env ? env : &real;
}

Env* Env::SetDefaultForTesting(Env* env) {
  // nullptr stands for the real one both ways, so handing back what this returns restores it.
  return g_testEnv.exchange(env);
}

bool Env::Exists(const QString& path) {
  const QFileInfo info(path);
  // A dangling symbolic link is still an entry of that name: creating a folder over it fails.
  return info.exists() || info.isSymLink();
}

bool Env::IsDir(const QString& path) { return QFileInfo(path).isDir(); }

QStringList Env::EntryNames(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDir::Name);
}

#ifndef Q_OS_WIN
namespace {

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

QString SystemReason(int error) { return SystemReasonText(error); }

// A file descriptor closed with its owner.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now and says whether the close went well (NFS reports late write errors here).
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

QString KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return QStringLiteral("这是一个文件夹");
  if (S_ISFIFO(mode)) return QStringLiteral("这是一个管道（FIFO），不是普通文件");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("这是一个设备，不是普通文件");
  if (S_ISSOCK(mode)) return QStringLiteral("这是一个套接字，不是普通文件");
  return QStringLiteral("这不是普通文件");
}

// Opens a regular file for reading. O_NONBLOCK keeps open() from waiting for the writer of a
// FIFO; anything but a regular file is then refused by name before a byte is read.
Status OpenRegular(const QString& path, Fd* fd, struct stat* st) {
  fd->reset(::open(Native(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd->get() < 0) return ReadError(path, SystemReason(errno));
  if (::fstat(fd->get(), st) != 0) return ReadError(path, SystemReason(errno));
  if (!S_ISREG(st->st_mode)) return ReadError(path, KindOf(st->st_mode));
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

Status TooLarge(const QString& path, qint64 size) {
  return ReadError(path, QStringLiteral("文件太大（%1 MB），超过了本程序能处理的%2 MB")
                             .arg(size >> 20)
                             .arg(Env::kMaxReadBytes >> 20));
}

Status NoMemory(const QString& path) {
  return ReadError(path, QStringLiteral("内存不足"));
}

}  // namespace
#endif

Status Env::ReadAll(const QString& path, QByteArray* out) {
  out->clear();
#ifdef Q_OS_WIN
  if (QFileInfo(path).isDir()) return ReadError(path, QStringLiteral("这是一个文件夹"));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return ReadError(path, SystemText(file.errorString()));
  QByteArray data = file.readAll();
  if (file.error() != QFileDevice::NoError) return ReadError(path, SystemText(file.errorString()));
  *out = std::move(data);
  return Status::Ok();
#else
  Fd fd;
  struct stat st;
  Status status = OpenRegular(path, &fd, &st);
  if (!status.ok()) return status;
  if (st.st_size > kMaxReadBytes) return TooLarge(path, st.st_size);
  try {
    QByteArray data(qsizetype(st.st_size), Qt::Uninitialized);
    qint64 got = 0;
    for (;;) {
      // A file that grew since its size was taken is read on, up to the limit.
      if (got == data.size()) {
        if (data.size() >= kMaxReadBytes) return TooLarge(path, data.size() + 1);
        data.resize(std::min<qint64>(kMaxReadBytes, std::max<qint64>(4096, data.size() * 2)));
      }
      const qint64 n = ReadSome(fd.get(), data.data() + got, data.size() - got);
      if (n < 0) return ReadError(path, SystemReason(errno));
      if (n == 0) break;
      got += n;
    }
    data.truncate(got);
    *out = std::move(data);
  } catch (const std::bad_alloc&) {
    return NoMemory(path);
  }
  return Status::Ok();
#endif
}

Status Env::ReadPieces(const QString& path, qsizetype pieceSize,
                       const std::function<bool(QByteArrayView piece)>& consume) {
  pieceSize = std::max<qsizetype>(pieceSize, 1);
#ifdef Q_OS_WIN
  if (QFileInfo(path).isDir()) return ReadError(path, QStringLiteral("这是一个文件夹"));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
    return ReadError(path, SystemText(file.errorString()));
  }
  QByteArray buffer(pieceSize, Qt::Uninitialized);
  for (;;) {
    const qint64 got = file.read(buffer.data(), pieceSize);
    if (got < 0) return ReadError(path, SystemText(file.errorString()));
    if (got == 0) break;
    if (!consume(QByteArrayView(buffer.constData(), got))) break;
  }
  return Status::Ok();
#else
  Fd fd;
  struct stat st;
  Status status = OpenRegular(path, &fd, &st);
  if (!status.ok()) return status;
  try {
    QByteArray buffer(pieceSize, Qt::Uninitialized);
    for (;;) {
      const qint64 got = ReadSome(fd.get(), buffer.data(), pieceSize);
      if (got < 0) return ReadError(path, SystemReason(errno));
      if (got == 0) break;
      if (!consume(QByteArrayView(buffer.constData(), got))) break;
    }
  } catch (const std::bad_alloc&) {
    return NoMemory(path);
  }
  return Status::Ok();
#endif
}

Status Env::ReadPiecesFromReadAll(const QString& path, qsizetype pieceSize,
                                  const std::function<bool(QByteArrayView piece)>& consume) {
  pieceSize = std::max<qsizetype>(pieceSize, 1);
  QByteArray all;
  const Status status = ReadAll(path, &all);
  if (!status.ok()) return status;
  for (qsizetype at = 0; at < all.size(); at += pieceSize) {
    if (!consume(QByteArrayView(all).sliced(at, std::min(pieceSize, all.size() - at)))) break;
  }
  return Status::Ok();
}

#ifndef Q_OS_WIN
namespace {

constexpr char kGroupNote[] = ".gmscribe-group";
constexpr char kNewSuffix[] = ".gmscribe-new";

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

bool InGroup(gid_t gid) {
  if (gid == ::getegid()) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  const int got = ::getgroups(n, groups.data());
  return std::find(groups.begin(), groups.begin() + std::max(got, 0), gid) !=
         groups.begin() + std::max(got, 0);
}

// Refuses a file this user may not write, and one that nobody may: root passes the kernel's
// permission check for any file, but a table whose owner made it read-only is meant to stay.
Status RefuseReadOnly(const QString& path, const QString& target, const struct stat& st) {
  if (::faccessat(AT_FDCWD, Native(target).constData(), W_OK, AT_EACCESS) != 0) {
    return WriteError(path, SystemReason(errno));
  }
  if ((st.st_mode & 0222) == 0) return WriteError(path, SystemReason(EACCES));
  return Status::Ok();
}

// Whether a new file made by this process can be given the old one's owner and group.
bool CanKeepOwner(const struct stat& st) {
  if (::geteuid() == 0) return true;
  return st.st_uid == ::geteuid() && InGroup(st.st_gid);
}

// Writes the content into a new file's descriptor; false with *error set when it cannot.
using Fill = std::function<bool(int fd, int* error)>;

// Writes fill's content to a new file at tmp (which must not exist), synced, with the owner,
// group and mode of old (or the usual mode of a new file when old is null). On failure nothing
// is left.
Status WriteTemporary(const QString& target, const QString& tmp, const Fill& fill,
                      const struct stat* old, bool* ownerLost = nullptr, mode_t newMode = 0666) {
  const QByteArray native = Native(tmp);
  Fd fd(::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old ? 0600 : newMode));
  if (fd.get() < 0) return WriteError(target, SystemReason(errno));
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
  return WriteError(target, SystemReason(error));
}

Status WriteTemporary(const QString& target, const QString& tmp, const QByteArray& data,
                      const struct stat* old, bool* ownerLost = nullptr, mode_t newMode = 0666) {
  return WriteTemporary(
      target, tmp,
      [&data](int fd, int* error) { return WriteContent(fd, {QByteArrayView(data)}, error); }, old,
      ownerLost, newMode);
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
  if (fd.get() < 0) return WriteError(target, SystemReason(errno));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return WriteError(target, SystemReason(errno));
  QByteArray old;
  try {
    old.resize(qsizetype(st.st_size));
  } catch (const std::bad_alloc&) {
    return WriteError(target, QStringLiteral("内存不足"));
  }
  qint64 got = 0;
  while (got < old.size()) {
    const ssize_t n = ::pread(fd.get(), old.data() + got, size_t(old.size() - got), got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return WriteError(target, SystemReason(errno));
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
    return WriteError(target, SystemReason(error));
  }
  return Status::Error(
      WriteError(target, SystemReason(error)).message() +
      QStringLiteral("\n原内容未能写回，其副本保存在“%1”。").arg(NameOf(copy)));
}

// What a group write must do for one file: where its bytes go, and whether it exists.
struct Planned {
  QString target;
  QString tmp;
  bool existed = false;
  struct stat st {};
};

}  // namespace
#endif

namespace {

// A source read whole by an Env's ReadAll: for test doubles, and for systems where this program
// does not hold a file open this way.
class MemorySource : public Env::Source {
 public:
  QByteArray bytes;
};

#ifndef Q_OS_WIN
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

// Whether the source still is as it was when opened (no one wrote into it meanwhile).
bool SourceUnchanged(const FileSource& source) {
  struct stat now;
  return ::fstat(source.fd.get(), &now) == 0 && SameStat(now, source.st);
}

Status SourceChanged(const QString& path, const FileSource& source) {
  return WriteError(path, QStringLiteral("“%1”在保存期间被其他程序改动了").arg(NameOf(source.path)));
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
  if (existed && !S_ISREG(st.st_mode)) return WriteError(path, KindOf(st.st_mode));
  // A renamed file would replace a read-only one just as well: refuse what the owner forbade.
  if (existed) {
    const Status writable = RefuseReadOnly(path, target, st);
    if (!writable.ok()) return writable;
  }
  if (source && !SourceUnchanged(*source)) return SourceChanged(path, *source);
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
  if (source && !SourceUnchanged(*source)) {
    ::unlink(Native(tmp).constData());
    return SourceChanged(path, *source);
  }
  if (::rename(Native(tmp).constData(), Native(target).constData()) != 0) {
    const int error = errno;
    ::unlink(Native(tmp).constData());
    return WriteError(path, SystemReason(error));
  }
  SyncDir(DirOf(target));
  return Status::Ok();
}
#endif

}  // namespace

Status Env::WriteAtomic(const QString& path, const QByteArray& data) {
#ifdef Q_OS_WIN
  QSaveFile file(path);
  // Never fall back to writing the target in place: that is exactly what must not happen.
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    return WriteError(path, SystemText(file.errorString()));
  }
  QString reason;
  if (!WriteWhole(file, data, &reason)) {
    file.cancelWriting();
    return WriteError(path, reason);
  }
  if (!file.commit()) return WriteError(path, SystemText(file.errorString()));
  return Status::Ok();
#else
  return ReplaceFile(
      path, [&data](int fd, int* error) { return WriteContent(fd, {QByteArrayView(data)}, error); },
      [&data](const QString& target) { return WriteInPlace(target, data); }, nullptr);
#endif
}

Status Env::OpenSource(const QString& path, std::unique_ptr<Source>* out) {
  out->reset();
#ifdef Q_OS_WIN
  return OpenSourceFromReadAll(path, out);
#else
  auto source = std::make_unique<FileSource>();
  Status status = OpenRegular(path, &source->fd, &source->st);
  if (!status.ok()) return status;
  if (source->st.st_size > kMaxReadBytes) return TooLarge(path, source->st.st_size);
  source->path = path;
  *out = std::move(source);
  return Status::Ok();
#endif
}

Status Env::OpenSourceFromReadAll(const QString& path, std::unique_ptr<Source>* out) {
  out->reset();
  auto source = std::make_unique<MemorySource>();
  const Status status = ReadAll(path, &source->bytes);
  if (!status.ok()) return status;
  *out = std::move(source);
  return Status::Ok();
}

Status Env::ReadSourceAt(Source* source, qint64 offset, char* out, qsizetype size,
                         qsizetype* got) {
  *got = 0;
  if (auto* memory = dynamic_cast<MemorySource*>(source)) {
    const qint64 from = std::min<qint64>(offset, memory->bytes.size());
    *got = qsizetype(std::min<qint64>(size, memory->bytes.size() - from));
    if (*got > 0) std::memcpy(out, memory->bytes.constData() + from, size_t(*got));
    return Status::Ok();
  }
#ifdef Q_OS_WIN
  return Status::Error(QStringLiteral("内部错误：未知的文件来源"));
#else
  auto* file = dynamic_cast<FileSource*>(source);
  if (!file) return Status::Error(QStringLiteral("内部错误：未知的文件来源"));
  while (*got < size) {
    const ssize_t n = ::pread(file->fd.get(), out + *got, size_t(size - *got), offset + *got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ReadError(file->path, SystemReason(errno));
    if (n == 0) break;
    *got += n;
  }
  return Status::Ok();
#endif
}

Status Env::WriteAtomicPiecesAsOne(const QString& path, const std::vector<QByteArrayView>& pieces) {
  QByteArray data;
  try {
    qsizetype size = 0;
    for (const QByteArrayView piece : pieces) size += piece.size();
    data.reserve(size);
    for (const QByteArrayView piece : pieces) data.append(piece);
  } catch (const std::bad_alloc&) {
    return WriteError(path, QStringLiteral("内存不足"));
  }
  return WriteAtomic(path, data);
}

Status Env::WriteAtomicPieces(const QString& path, const std::vector<QByteArrayView>& pieces,
                              Source* source) {
#ifdef Q_OS_WIN
  (void)source;
  return WriteAtomicPiecesAsOne(path, pieces);
#else
  auto* file = dynamic_cast<FileSource*>(source);
  if (source && !file) return WriteAtomicPiecesAsOne(path, pieces);
  return ReplaceFile(
      path, [&](int fd, int* error) { return WriteContent(fd, pieces, error); },
      [&](const QString&) { return WriteAtomicPiecesAsOne(path, pieces); }, file);
#endif
}

Status Env::WriteAtomicGroup(const std::vector<Replacement>& files) {
#ifdef Q_OS_WIN
  for (const Replacement& file : files) {
    const Status status = WriteAtomic(file.path, file.data);
    if (!status.ok()) return status;
  }
  return Status::Ok();
#else
  if (files.empty()) return Status::Ok();
  std::vector<Planned> plan(files.size());
  QString dir;
  for (size_t i = 0; i < files.size(); ++i) {
    Planned& p = plan[i];
    p.target = WriteTarget(files[i].path);
    if (i == 0) dir = DirOf(p.target);
    if (DirOf(p.target) != dir) {
      return WriteError(files[i].path, QStringLiteral("同一组文件须在同一个文件夹里"));
    }
    // Hidden, and named as CompleteGroupWrites looks for it when no note says where it goes.
    p.tmp = dir + QStringLiteral("/.") + NameOf(p.target) + QLatin1String(kNewSuffix);
    p.existed = ::stat(Native(p.target).constData(), &p.st) == 0;
    if (p.existed && !S_ISREG(p.st.st_mode)) return WriteError(files[i].path, KindOf(p.st.st_mode));
    if (p.existed) {
      const Status writable = RefuseReadOnly(files[i].path, p.target, p.st);
      if (!writable.ok()) return writable;
    }
    if (p.existed && (p.st.st_nlink > 1 || !CanKeepOwner(p.st))) {
      return WriteError(files[i].path,
                        QStringLiteral("它属于其他用户或有多个硬链接，无法与同组的文件一起安全替换"));
    }
  }
  auto removeTemporaries = [&plan] {
    for (const Planned& p : plan) ::unlink(Native(p.tmp).constData());
  };
  QByteArray note;
  for (size_t i = 0; i < files.size(); ++i) {
    ::unlink(Native(plan[i].tmp).constData());  // left by a crash before any note was complete
    const Status written =
        WriteTemporary(files[i].path, plan[i].tmp, files[i].data, plan[i].existed ? &plan[i].st : nullptr);
    if (!written.ok()) {
      removeTemporaries();
      return written;
    }
    note += NameOf(plan[i].tmp).toUtf8() + '\t' + NameOf(plan[i].target).toUtf8() + '\n';
  }
  note += "end\n";
  // The note appears by a rename, so it is either absent or complete.
  const QString notePath = dir + u'/' + QLatin1String(kGroupNote);
  const QString noteTmp = notePath + QLatin1String(kNewSuffix);
  ::unlink(Native(noteTmp).constData());
  Status status = WriteTemporary(files[0].path, noteTmp, note, nullptr);
  if (status.ok() && ::rename(Native(noteTmp).constData(), Native(notePath).constData()) != 0) {
    status = WriteError(files[0].path, SystemReason(errno));
    ::unlink(Native(noteTmp).constData());
  }
  if (!status.ok()) {
    removeTemporaries();
    return status;
  }
  SyncDir(dir);
  return CompleteGroupWrites(dir);
#endif
}

Status Env::CompleteGroupWrites(const QString& dir) {
#ifdef Q_OS_WIN
  Q_UNUSED(dir);
  return Status::Ok();
#else
  const QString notePath = dir + u'/' + QLatin1String(kGroupNote);
  QFile noteFile(notePath);
  if (!noteFile.exists()) {
    // No note: whatever a group write left are temporaries that never replaced anything.
    for (const QString& name : EntryNames(dir)) {
      if (name.startsWith(u'.') && name.endsWith(QLatin1String(kNewSuffix))) {
        ::unlink(Native(dir + u'/' + name).constData());
      }
    }
    return Status::Ok();
  }
  if (!noteFile.open(QIODevice::ReadOnly)) {
    return Status::Error(QStringLiteral("无法完成上次中断的保存：%1").arg(SystemText(noteFile.errorString())));
  }
  const QList<QByteArray> lines = noteFile.readAll().split('\n');
  noteFile.close();
  for (const QByteArray& line : lines) {
    const QList<QByteArray> names = line.split('\t');
    if (names.size() != 2 || names[0].contains('/') || names[1].contains('/')) continue;
    const QByteArray from = Native(dir + u'/' + QString::fromUtf8(names[0]));
    const QByteArray to = Native(dir + u'/' + QString::fromUtf8(names[1]));
    if (::access(from.constData(), F_OK) != 0) continue;  // renamed before the crash
    if (::rename(from.constData(), to.constData()) != 0) {
      return Status::Error(QStringLiteral("无法完成上次中断的保存：无法写入文件“%1”：%2")
                               .arg(QString::fromUtf8(names[1]), SystemReason(errno)));
    }
  }
  SyncDir(dir);
  ::unlink(Native(notePath).constData());
  SyncDir(dir);
  return Status::Ok();
#endif
}

namespace {

std::atomic<Env::LockWaitObserver*> g_lockWaitObserver{nullptr};

// The observer told of one wait, from its beginning to its end, however LockFolder returns.
class LockWait {
 public:
  explicit LockWait(const QString& dir) : dir_(dir) {}
  ~LockWait() {
    if (observer_) observer_->LockWaitEnded(dir_);
  }
  LockWait(const LockWait&) = delete;
  LockWait& operator=(const LockWait&) = delete;
  void begin() {
    observer_ = g_lockWaitObserver.load();
    if (observer_) observer_->LockWaitBegan(dir_);
  }

 private:
  const QString& dir_;
  Env::LockWaitObserver* observer_ = nullptr;
};

#ifndef Q_OS_WIN
class FolderLock : public Env::Lock {
 public:
  explicit FolderLock(int fd) : fd_(fd) {}
  ~FolderLock() override {
    ::flock(fd_.get(), LOCK_UN);
  }

 private:
  Fd fd_;
};
#endif

}  // namespace

Status Env::LockFolder(const QString& dir, std::unique_ptr<Lock>* out) {
  out->reset();
#ifdef Q_OS_WIN
  Q_UNUSED(dir);
  return Status::Ok();
#else
  const int fd = ::open(Native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    // A missing folder has nothing to race on; the write itself will say what is wrong.
    if (errno == ENOENT || errno == ENOTDIR) return Status::Ok();
    return Status::Error(QStringLiteral("无法锁定文件夹“%1”以便写入：%2")
                             .arg(DisplayName(dir), SystemReason(errno)));
  }
  auto lock = std::make_unique<FolderLock>(fd);
  // Another instance holds it for the few milliseconds of one save; wait for a while, and say
  // so once the wait has lasted long enough to be noticed.
  constexpr int kPollMs = 10;
  LockWait wait(dir);
  for (int attempt = 0;; ++attempt) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return Status::Error(QStringLiteral("无法锁定文件夹“%1”以便写入：%2")
                               .arg(DisplayName(dir), SystemReason(errno)));
    }
    if (attempt >= 1000) {
      return Status::Error(
          QStringLiteral("另一个程序正在写入文件夹“%1”里的文件，等了10秒仍未结束，本次没有保存。请稍后再试。")
              .arg(DisplayName(dir)));
    }
    if (attempt == kLockWaitNoticeMs / kPollMs) wait.begin();
    ::usleep(kPollMs * 1000);
  }
  *out = std::move(lock);
  return Status::Ok();
#endif
}

Env::LockWaitObserver* Env::SetLockWaitObserver(LockWaitObserver* observer) {
  return g_lockWaitObserver.exchange(observer);
}

Status Env::Append(const QString& path, const QByteArray& data) {
  const bool existed = Exists(path);
#ifndef Q_OS_WIN
  struct stat st;
  if (::stat(Native(path).constData(), &st) == 0) {
    const Status writable = RefuseReadOnly(path, path, st);
    if (!writable.ok()) return writable;
  }
#endif
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
    return WriteError(path, SystemText(file.errorString()));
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
  return WriteError(path, reason);
}

Status Env::Remove(const QString& path) {
  QFile file(path);
  if (file.remove()) return Status::Ok();
  return Status::Error(
      QStringLiteral("无法删除文件“%1”：%2").arg(DisplayName(path), SystemText(file.errorString())));
}

Status Env::MakeDir(const QString& path) {
#ifdef Q_OS_WIN
  if (QDir().mkdir(path)) return Status::Ok();
  const QString reason = Exists(path) ? QStringLiteral("已有同名的文件或文件夹")
                                      : QStringLiteral("系统拒绝创建");
#else
  if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0) return Status::Ok();
  const QString reason = SystemReasonText(errno);
#endif
  return Status::Error(QStringLiteral("无法创建文件夹“%1”：%2").arg(DisplayName(path), reason));
}

}  // namespace gm

// ---- the program's own files ----

namespace gm {

namespace {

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
    case ETXTBSY:
      return Status::Code::Busy;
    case EIO:
      return Status::Code::Io;
    default:
      return Status::Code::Failed;
  }
}

// How a file below root is named to the user: from root's own name down ("SCript/备份/x.txt").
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

QString DirPart(const QString& relative) {
  const qsizetype slash = relative.lastIndexOf(u'/');
  return slash < 0 ? QString() : relative.left(slash);
}

QString NamePart(const QString& relative) { return relative.mid(relative.lastIndexOf(u'/') + 1); }

#ifndef Q_OS_WIN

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

#endif

}  // namespace

#ifndef Q_OS_WIN

namespace {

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

Status Env::OwnMakeFolders(const QString& root, const QString& relativeDir, QStringList* made) {
  Fd dir;
  return OpenOwnFolder(root, relativeDir, true, &dir, made);
}

Status Env::OwnRemoveFolder(const QString& root, const QString& relativeDir) {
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

Status Env::OwnRead(const OwnFile& file, QByteArray* out) {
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
  if (::fstat(fd.get(), &st) != 0) return ReadError(shown, SystemReason(errno));
  if (!S_ISREG(st.st_mode)) return NotOwnEntry(shown, KindOf(st.st_mode));
  if (st.st_size > kMaxReadBytes) return TooLarge(shown, st.st_size);
  try {
    QByteArray data(qsizetype(st.st_size), Qt::Uninitialized);
    qint64 got = 0;
    for (;;) {
      if (got == data.size()) {
        if (data.size() >= kMaxReadBytes) return TooLarge(shown, data.size() + 1);
        data.resize(std::min<qint64>(kMaxReadBytes, std::max<qint64>(4096, data.size() * 2)));
      }
      const qint64 n = ReadSome(fd.get(), data.data() + got, data.size() - got);
      if (n < 0) return ReadError(shown, SystemReason(errno));
      if (n == 0) break;
      got += n;
    }
    data.truncate(got);
    *out = std::move(data);
  } catch (const std::bad_alloc&) {
    return NoMemory(shown);
  }
  return Status::Ok();
}

Status Env::OwnCreate(const OwnFile& file, const QByteArray& data, unsigned mode) {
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

Status Env::OwnReplace(const OwnFile& file, const std::vector<QByteArrayView>& pieces) {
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

Status Env::OwnAppend(const OwnFile& file, const QByteArray& data) {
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

Status Env::OwnRemove(const OwnFile& file) {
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

Status Env::OwnList(const QString& root, const QString& relativeDir, QStringList* names) {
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

#else  // Q_OS_WIN: the same rules through paths (links there are rare and need privileges)

namespace {

Status RefuseLinksBelow(const Env::OwnFile& file, bool lastToo) {
  QString walked;
  const QStringList parts = file.relative.split(u'/', Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < parts.size(); ++i) {
    walked = walked.isEmpty() ? parts[i] : walked + u'/' + parts[i];
    if (i + 1 == parts.size() && !lastToo) break;
    const QFileInfo info(file.root + u'/' + walked);
    if (info.isSymLink() || info.isJunction()) return NotOwnEntry(OwnShown(file.root, walked), LinkText());
  }
  return Status::Ok();
}

}  // namespace

Status Env::OwnMakeFolders(const QString& root, const QString& relativeDir, QStringList* made) {
  QString walked;
  for (const QString& part : relativeDir.split(u'/', Qt::SkipEmptyParts)) {
    walked = walked.isEmpty() ? part : walked + u'/' + part;
    const Status links = RefuseLinksBelow({root, walked}, true);
    if (!links.ok()) return links;
    if (!IsDir(root + u'/' + walked)) {
      const Status status = MakeDir(root + u'/' + walked);
      if (!status.ok()) return status;
      if (made) made->append(walked);
    }
  }
  return Status::Ok();
}

Status Env::OwnRemoveFolder(const QString& root, const QString& relativeDir) {
  const Status links = RefuseLinksBelow({root, relativeDir}, true);
  if (!links.ok()) return links;
  QDir().rmdir(root + u'/' + relativeDir);
  return Status::Ok();
}

Status Env::OwnRead(const OwnFile& file, QByteArray* out) {
  const Status links = RefuseLinksBelow(file, true);
  if (!links.ok()) return links;
  if (!Exists(file.path())) {
    return Status::Error(QStringLiteral("无法读取文件“%1”：文件或文件夹不存在")
                             .arg(OwnShown(file.root, file.relative)),
                         Status::Code::NotFound);
  }
  return ReadAll(file.path(), out);
}

Status Env::OwnCreate(const OwnFile& file, const QByteArray& data, unsigned) {
  const Status links = RefuseLinksBelow(file, true);
  if (!links.ok()) return links;
  QFile out(file.path());
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    return Status::Error(WriteError(file.path(), SystemText(out.errorString())).message(),
                         Exists(file.path()) ? Status::Code::Exists : Status::Code::Failed);
  }
  QString reason;
  if (!WriteWhole(out, data, &reason)) {
    out.close();
    out.remove();
    return WriteError(file.path(), reason);
  }
  return Status::Ok();
}

Status Env::OwnReplace(const OwnFile& file, const std::vector<QByteArrayView>& pieces) {
  const Status links = RefuseLinksBelow(file, true);
  if (!links.ok()) return links;
  return WriteAtomicPiecesAsOne(file.path(), pieces);
}

Status Env::OwnAppend(const OwnFile& file, const QByteArray& data) {
  const Status links = RefuseLinksBelow(file, true);
  if (!links.ok()) return links;
  return Append(file.path(), data);
}

Status Env::OwnRemove(const OwnFile& file) {
  const Status links = RefuseLinksBelow(file, true);
  if (!links.ok()) return links;
  if (!Exists(file.path())) return Status::Ok();
  return Remove(file.path());
}

Status Env::OwnList(const QString& root, const QString& relativeDir, QStringList* names) {
  const Status links = RefuseLinksBelow({root, relativeDir}, true);
  if (!links.ok()) return links;
  *names = QDir(root + u'/' + relativeDir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  return Status::Ok();
}

#endif

}  // namespace gm

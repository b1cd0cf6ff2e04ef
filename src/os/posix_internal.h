// What the POSIX files of the system seam share (env_posix.cpp, folderlock_posix.cpp,
// groupwrite_posix.cpp): the real Env of this platform and the steps its writes are made of.
// Not for use outside src/os.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "os/env.h"
#include "os/errors.h"

namespace gm::posix {

// The real file system: system calls on descriptors, every failure a sentence that names the
// file and the system's own reason.
class PosixEnv final : public Env {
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
  // groupwrite_posix.cpp (its order and note: groupwrite.cpp)
  [[nodiscard]] Status WriteAtomicGroup(const std::vector<Replacement>& files) override;
  [[nodiscard]] Status CompleteGroupWrites(const QString& dir) override;
  // folderlock_posix.cpp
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

// A path as the system calls take it.
QByteArray Native(const QString& path);
inline QString SystemReason(int error) { return SystemReasonText(error); }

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

// What an entry that is not a regular file is, said to the user.
QString KindOf(mode_t mode);

// The folder part and the last part of a '/'-separated path.
QString DirOf(const QString& path);
QString NameOf(const QString& path);

// The file a write must change: a symbolic link is followed, so that the link stays a link and
// the file it names gets the new bytes.
QString WriteTarget(const QString& path);

// Writes all of data to fd, at offset (pwrite) or, when offset is negative, at its own offset;
// false with *error set when it cannot.
bool WriteAllFd(int fd, const char* data, qint64 size, qint64 offset, int* error);
// Writes the pieces one after another to fd at its offset, the large contents past the system's
// cache.
bool WriteContent(int fd, const std::vector<QByteArrayView>& pieces, int* error);

// Makes a rename or a removal in dir survive a power loss.
void SyncDir(const QString& dir);

// Refuses a file this user may not write, and one that nobody may: root passes the kernel's
// permission check for any file, but a table whose owner made it read-only is meant to stay.
Status RefuseReadOnly(const QString& path, const QString& target, const struct stat& st);
// Whether a new file made by this process can be given the old one's owner and group.
bool CanKeepOwner(const struct stat& st);

// Writes the content into a new file's descriptor; false with *error set when it cannot.
using Fill = std::function<bool(int fd, int* error)>;

// Writes fill's content to a new file at tmp (which must not exist), synced, with the owner,
// group and mode of old (or the usual mode of a new file when old is null). On failure nothing
// is left. *ownerLost is set when the owner, group or mode could not be given to the new file.
Status WriteTemporary(const QString& target, const QString& tmp, const Fill& fill,
                      const struct stat* old, bool* ownerLost = nullptr, mode_t newMode = 0666);
Status WriteTemporary(const QString& target, const QString& tmp, const QByteArray& data,
                      const struct stat* old, bool* ownerLost = nullptr, mode_t newMode = 0666);

}  // namespace gm::posix

// The steps of a group write on POSIX systems (the order and the note are os/groupwrite.cpp's):
// temporaries that take the old file's owner, group and mode, rename(2) over the target, and
// fsync of the folder.
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/errors.h"
#include "os/groupwrite.h"
#include "os/posix_internal.h"

namespace gm::posix {

namespace {

class PosixGroupSteps final : public group::GroupSteps {
 public:
  explicit PosixGroupSteps(Env* env) : env_(env) {}

  Status Check(const QString& path, QString* target) override {
    *target = WriteTarget(path);
    struct stat st;
    if (::stat(Native(*target).constData(), &st) != 0) return Status::Ok();  // a new file
    if (!S_ISREG(st.st_mode)) return WriteFileError(path, KindOf(st.st_mode));
    const Status writable = RefuseReadOnly(path, *target, st);
    if (!writable.ok()) return writable;
    if (st.st_nlink > 1 || !CanKeepOwner(st)) {
      return WriteFileError(path,
                            QStringLiteral("它属于其他用户或有多个硬链接，无法与同组的文件一起安全替换"));
    }
    return Status::Ok();
  }

  Status WriteTemporary(const QString& path, const QString& target, const QString& tmp,
                        const QByteArray& data) override {
    ::unlink(Native(tmp).constData());  // left by a crash before any note was complete
    struct stat st;
    const bool existed = !target.isEmpty() && ::stat(Native(target).constData(), &st) == 0;
    return posix::WriteTemporary(path, tmp, data, existed ? &st : nullptr);
  }

  Status RenameOver(const QString& from, const QString& to, const QString& shown) override {
    if (::rename(Native(from).constData(), Native(to).constData()) != 0) {
      return WriteFileError(shown, SystemReason(errno));
    }
    return Status::Ok();
  }

  bool Exists(const QString& path) override {
    struct stat st;
    return ::lstat(Native(path).constData(), &st) == 0;
  }

  void RemoveQuietly(const QString& path) override { ::unlink(Native(path).constData()); }

  Status ReadNote(const QString& path, QByteArray* out, bool* exists) override {
    *exists = Exists(path);
    if (!*exists) return Status::Ok();
    return env_->ReadAll(path, out);
  }

  QStringList Names(const QString& dir) override { return env_->EntryNames(dir); }

  void SyncDir(const QString& dir) override { posix::SyncDir(dir); }

 private:
  Env* env_;
};

}  // namespace

Status PosixEnv::WriteAtomicGroup(const std::vector<Replacement>& files) {
  PosixGroupSteps steps(this);
  return group::WriteGroup(steps, files);
}

Status PosixEnv::CompleteGroupWrites(const QString& dir) {
  PosixGroupSteps steps(this);
  return group::CompleteGroup(steps, dir);
}

}  // namespace gm::posix

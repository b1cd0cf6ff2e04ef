// The folder lock of POSIX systems: an advisory flock on the folder itself (so no file is added
// to it), waited for as os/folderlock.cpp waits on every platform.
#include <QString>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "os/errors.h"
#include "os/folderlock.h"
#include "os/posix_internal.h"

namespace gm::posix {

namespace {

class FolderLock : public Env::Lock {
 public:
  explicit FolderLock(int fd) : fd_(fd) {}
  ~FolderLock() override {
    ::flock(fd_.get(), LOCK_UN);
  }

 private:
  Fd fd_;
};

}  // namespace

Status PosixEnv::LockFolder(const QString& dir, std::unique_ptr<Lock>* out) {
  out->reset();
  const int fd = ::open(Native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    // A missing folder has nothing to race on; the write itself will say what is wrong.
    if (errno == ENOENT || errno == ENOTDIR) return Status::Ok();
    return folderlock::LockError(dir, SystemReason(errno));
  }
  auto lock = std::make_unique<FolderLock>(fd);
  const Status status = folderlock::WaitForLock(dir, [fd](QString* reason) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return folderlock::Try::Taken;
    if (errno == EWOULDBLOCK || errno == EINTR) return folderlock::Try::Held;
    *reason = SystemReason(errno);
    return folderlock::Try::Failed;
  });
  if (!status.ok()) return status;
  *out = std::move(lock);
  return Status::Ok();
}

}  // namespace gm::posix

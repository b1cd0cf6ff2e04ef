// The folder lock of POSIX systems: an advisory flock on the folder itself, waited for a few
// seconds, with the observer told of a wait long enough to be noticed.
#include <QString>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "os/errors.h"
#include "os/paths.h"
#include "os/posix_internal.h"

namespace gm::posix {

namespace {

// The observer told of one wait, from its beginning to its end, however LockFolder returns.
class LockWait {
 public:
  explicit LockWait(const QString& dir) : dir_(dir) {}
  ~LockWait() {
    if (observer_) observer_->LockWaitEnded(dir_);
  }
  LockWait(const LockWait&) = delete;
  LockWait& operator=(const LockWait&) = delete;
  void begin(Env::LockWaitObserver* observer) {
    observer_ = observer;
    if (observer_) observer_->LockWaitBegan(dir_);
  }

 private:
  const QString& dir_;
  Env::LockWaitObserver* observer_ = nullptr;
};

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
    if (attempt == kLockWaitNoticeMs / kPollMs) wait.begin(CurrentLockWaitObserver());
    ::usleep(kPollMs * 1000);
  }
  *out = std::move(lock);
  return Status::Ok();
}

}  // namespace gm::posix

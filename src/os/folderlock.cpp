// The wait for a folder's lock, shared by every platform's seam.
#include "os/folderlock.h"

#include <chrono>
#include <thread>

#include "os/env.h"
#include "os/paths.h"

namespace gm::folderlock {

namespace {

// The observer told of one wait, from its beginning to its end, however the wait ends.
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

// Reaches the observer installed through Env without making it public.
class ObserverAccess : public Env {
 public:
  static Env::LockWaitObserver* Current() { return CurrentLockWaitObserver(); }
};

}  // namespace

Status LockError(const QString& dir, const QString& reason) {
  return Status::Error(QStringLiteral("无法锁定文件夹“%1”以便写入：%2").arg(DisplayName(dir), reason));
}

Status WaitForLock(const QString& dir, const std::function<Try(QString* reason)>& attempt) {
  // Another instance holds it for the few milliseconds of one save; wait for a while, and say
  // so once the wait has lasted long enough to be noticed.
  constexpr int kPollMs = 10;
  LockWait wait(dir);
  for (int tries = 0;; ++tries) {
    QString reason;
    switch (attempt(&reason)) {
      case Try::Taken:
        return Status::Ok();
      case Try::Failed:
        return LockError(dir, reason);
      case Try::Held:
        break;
    }
    if (tries >= 1000) {
      return Status::Error(
          QStringLiteral("另一个程序正在写入文件夹“%1”里的文件，等了10秒仍未结束，本次没有保存。请稍后再试。")
              .arg(DisplayName(dir)),
          Status::Code::Busy);
    }
    if (tries == Env::kLockWaitNoticeMs / kPollMs) wait.begin(ObserverAccess::Current());
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

}  // namespace gm::folderlock

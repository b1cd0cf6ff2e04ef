// The wait for a folder's lock that another program holds: the observer is told once the wait
// has lasted a moment and again when it is over, however it ends; a lock that is free at once
// tells it nothing.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QStringList>
#include <memory>
#include <mutex>

#include "os/env.h"
#include "support/faultenv.h"
#include "support/heldfolder.h"

namespace gm {
namespace {

using test::HeldFolder;

class Recorder : public Env::LockWaitObserver {
 public:
  void LockWaitBegan(const QString& dir) override { add("began " + dir); }
  void LockWaitEnded(const QString& dir) override { add("ended " + dir); }
  QStringList events() {
    std::lock_guard<std::mutex> hold(mutex_);
    return events_;
  }
  qint64 beganAfterMs = -1;  // since clock started
  QElapsedTimer clock;

 private:
  void add(const QString& event) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (event.startsWith("began")) beganAfterMs = clock.elapsed();
    events_.append(event);
  }
  std::mutex mutex_;
  QStringList events_;
};

class LockWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.valid());
    previous_ = Env::SetLockWaitObserver(&recorder);
  }
  void TearDown() override { Env::SetLockWaitObserver(previous_); }

  Env& env = *Env::Platform();
  TempDir dir;
  Recorder recorder;

 private:
  Env::LockWaitObserver* previous_ = nullptr;
};

TEST_F(LockWaitTest, AFreeLockTellsNothing) {
  std::unique_ptr<Env::Lock> lock;
  ASSERT_TRUE(env.LockFolder(dir.path(), &lock).ok());
  EXPECT_NE(lock, nullptr);
  EXPECT_TRUE(recorder.events().isEmpty());
}

TEST_F(LockWaitTest, AWaitIsToldAfterAMomentAndItsEndOnceTheLockIsTaken) {
  HeldFolder other(dir.path());
  ASSERT_TRUE(other.held());
  recorder.clock.start();
  other.releaseAfter(1000);
  std::unique_ptr<Env::Lock> lock;
  ASSERT_TRUE(env.LockFolder(dir.path(), &lock).ok());
  EXPECT_NE(lock, nullptr);
  EXPECT_GE(recorder.clock.elapsed(), 1000);
  EXPECT_EQ(recorder.events(), QStringList({"began " + dir.path(), "ended " + dir.path()}));
  EXPECT_GE(recorder.beganAfterMs, Env::kLockWaitNoticeMs);
  EXPECT_LT(recorder.beganAfterMs, 1000);  // while the other program still held it
}

// The holder never lets go: the wait is given up after ten seconds, and its end told all the same.
TEST_F(LockWaitTest, AWaitGivenUpIsEndedToo) {
  HeldFolder other(dir.path());
  ASSERT_TRUE(other.held());
  std::unique_ptr<Env::Lock> lock;
  const Status status = env.LockFolder(dir.path(), &lock);
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(status.message().contains(QStringLiteral("等了10秒仍未结束"))) << status.message().toStdString();
  EXPECT_EQ(lock, nullptr);
  EXPECT_EQ(recorder.events(), QStringList({"began " + dir.path(), "ended " + dir.path()}));
}

}  // namespace
}  // namespace gm

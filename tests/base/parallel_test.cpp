// The job runner keeps its threads between jobs: every part of every job must still run exactly
// once, whoever calls it at the same time, from inside a part, or from a copy made by fork().
#include "base/parallel.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <atomic>
#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace gm {
namespace {

// Each part's count after the job: 1 everywhere, or the runner lost or repeated one.
std::vector<int> Counts(qsizetype parts, const std::function<void(qsizetype, std::atomic<int>*)>& body) {
  std::vector<std::atomic<int>> seen(static_cast<size_t>(parts));
  RunParts(parts, [&](qsizetype i) { body(i, &seen[size_t(i)]); });
  std::vector<int> out;
  for (const auto& s : seen) out.push_back(s.load());
  return out;
}

TEST(RunParts, EveryPartOnceWhateverRunsAtTheSameTime) {
  const std::vector<int> once(97, 1);
  // One job after another, on threads kept from the job before.
  for (int round = 0; round < 50; ++round) {
    EXPECT_EQ(Counts(97, [](qsizetype, std::atomic<int>* s) { ++*s; }), once) << round;
  }
  // Two callers at once: one gets the kept threads, the other threads of its own.
  std::vector<std::thread> callers;
  std::atomic<int> wrong{0};
  for (int c = 0; c < 4; ++c) {
    callers.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        if (Counts(97, [](qsizetype, std::atomic<int>* s) { ++*s; }) != once) ++wrong;
      }
    });
  }
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(wrong.load(), 0);
  // A part that runs a job of its own.
  std::atomic<int> inner{0};
  EXPECT_EQ(Counts(8, [&](qsizetype, std::atomic<int>* s) {
              ++*s;
              RunParts(5, [&](qsizetype) { ++inner; });
            }),
            std::vector<int>(8, 1));
  EXPECT_EQ(inner.load(), 40);
}

#ifdef Q_OS_UNIX
// The copy has only the thread that called fork(): waiting for the kept threads would wait for
// ever (a child that writes a table and is killed halfway does exactly this).
TEST(RunParts, AForkedCopyRunsItsJobs) {
  RunParts(16, [](qsizetype) {});  // the threads are there now
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::atomic<int> done{0};
    RunParts(16, [&](qsizetype) { ++done; });
    ::_exit(done.load() == 16 ? 0 : 1);
  }
  int status = 0;
  for (int waited = 0; waited < 500; ++waited) {  // five seconds
    if (::waitpid(child, &status, WNOHANG) == child) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      return;
    }
    ::usleep(10000);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  FAIL() << "the forked copy never finished its job";
}
#endif

}  // namespace
}  // namespace gm

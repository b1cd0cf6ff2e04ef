// A save of a large warp.txt and the table check of a hostile titlename.txt under a memory cap,
// as on a small server: whatever the cap, neither ever dies of it, and the table is either
// exactly as it was or exactly what the save composed. Each attempt runs in a child process
// whose address space is capped.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <new>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "text/codec.h"
#include "check/check.h"
#include "forms/frmwarpw/warppoints.h"
#include "support/faultenv.h"

#include "support/sanitizers.h"

namespace gm {
namespace {

long MappedBytes() {
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return pages * ::sysconf(_SC_PAGESIZE);
}

// What a child did: 0 saved, 1 refused with a message, 2 could not even load; -1 died.
int SaveUnderCap(const QString& appDir, long extraBytes) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlim_t cap = rlim_t(MappedBytes() + extraBytes);
    struct rlimit limit = {cap, cap};
    ::setrlimit(RLIMIT_AS, &limit);
    WarpPointFile file;
    QStringList entries;
    int outcome = 2;
    try {
      if (file.Load(appDir, &entries).ok()) {
        file.append(QStringLiteral("99999\t1\t2\t3\t4\t5\t6"));
        outcome = file.Save().ok() ? 0 : 1;
      }
    } catch (const std::bad_alloc&) {
      // Only the window's own list may run out here (the test holds it, not the library): the
      // library must have given an error, not thrown, for whatever it allocates itself.
      outcome = 2;
    }
    ::_exit(outcome);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MemoryCap, ASaveNeverDiesAndNeverLeavesAHalfTable) {
#ifdef GM_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any cap leaves";
#endif
  TempDir dir;
  ASSERT_TRUE(dir.valid());
  QByteArray table = "0\t\t\t\t\t\t\r\n";
  for (int i = 1; i <= 1500000; ++i) {
    table += QByteArray::number(i) + "\t1000\t230\t110\t2000\t45\t67\r\n";
  }
  ASSERT_TRUE(dir.writeFile("warp.txt", table));
  const QByteArray saved = table + "99999\t1\t2\t3\t4\t5\t6\r\n";
  int outcomes[3] = {0, 0, 0};
  for (long extraMb : {40, 120, 200, 300, 450, 700, 1200}) {
    SCOPED_TRACE(extraMb);
    const int outcome = SaveUnderCap(dir.path(), extraMb << 20);
    ASSERT_GE(outcome, 0) << "the child died under a cap of " << extraMb << " MB more";
    ++outcomes[outcome];
    const QByteArray now = dir.readFile("warp.txt");
    ASSERT_TRUE(now == table || now == saved) << "warp.txt is neither the old nor the new table";
    if (now == saved) ASSERT_TRUE(dir.writeFile("warp.txt", table));
  }
  // The caps reach from too little to load to enough to save, so both ends were met.
  EXPECT_GT(outcomes[0], 0);
  EXPECT_GT(outcomes[1] + outcomes[2], 0);
}

// What a check under a cap gave: 0 checked to the end, 1 out of memory said in its result;
// -1 died or let an exception out.
int CheckUnderCap(const QString& appDir, long extraBytes, qsizetype* unlisted) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const rlim_t cap = rlim_t(MappedBytes() + extraBytes);
    struct rlimit limit = {cap, cap};
    ::setrlimit(RLIMIT_AS, &limit);
    // Whatever the check lets escape is the fault under test; it must end the child here, not
    // in the test framework, which would go on running the other tests in it.
    try {
      const CheckResult result = CheckFolder(appDir);
      qint64 more = 0;
      for (const Problem& p : result.problems) more += p.unlisted;
      if (::write(fds[1], &more, sizeof more) != sizeof more) ::_exit(9);
      ::_exit(result.outOfMemory ? 1 : 0);
    } catch (...) {
      ::_exit(8);
    }
  }
  ::close(fds[1]);
  qint64 more = -1;
  if (::read(fds[0], &more, sizeof more) != sizeof more) more = -1;
  ::close(fds[0]);
  *unlisted = more;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) && WEXITSTATUS(status) <= 1 ? WEXITSTATUS(status) : -1;
}

// Four million lines of the same title ID were four million problems, a gigabyte more than the
// table needs, and an uncaught std::bad_alloc: the command line and the check window's thread
// aborted. Under every cap the check now ends with a result.
TEST(MemoryCap, TheCheckNeverDies) {
#ifdef GM_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any cap leaves";
#endif
  TempDir dir;
  ASSERT_TRUE(dir.valid());
  ASSERT_TRUE(dir.writeFile("titlename.txt", QByteArray("1\tA\r\n").repeated(4000000)));
  int outcomes[2] = {0, 0};
  for (long extraMb : {10, 40, 100, 200, 350, 900}) {
    SCOPED_TRACE(extraMb);
    qsizetype unlisted = 0;
    const int outcome = CheckUnderCap(dir.path(), extraMb << 20, &unlisted);
    ASSERT_GE(outcome, 0) << "the check died under a cap of " << extraMb << " MB more";
    ++outcomes[outcome];
    if (outcome == 0) EXPECT_EQ(unlisted, 4000000 - 1 - kListedPerKind);
  }
  // The caps reach from too little to enough, so both ends were met.
  EXPECT_GT(outcomes[0], 0);
  EXPECT_GT(outcomes[1], 0);
}

}  // namespace
}  // namespace gm

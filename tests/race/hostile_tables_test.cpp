// Tables that are not plain files: a FIFO (whose open waits for a writer that never comes), a
// link to an endless device, a folder, a dangling link, a sparse file of 2 GB. Every reader must
// come back promptly with an error naming the table, without allocating the file's size. Each
// reader runs in a child process under a watchdog, so that a reader that hangs or grows without
// end fails this test instead of hanging the run.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <tuple>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "store/writer.h"
#include "base/status.h"
#include "catalogs/catalog.h"
#include "check/check.h"
#include "forms/frmebase/skills.h"
#include "forms/frmtitle/titles.h"
#include "forms/frmwarpw/warppoints.h"
#include "support/child.h"

#include "support/sanitizers.h"

namespace gm::test {
namespace {

enum class Kind { Fifo, DevZero, DevUrandom, Folder, Dangling, Sparse2G };

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Fifo: return "fifo";
    case Kind::DevZero: return "link_to_dev_zero";
    case Kind::DevUrandom: return "link_to_dev_urandom";
    case Kind::Folder: return "folder";
    case Kind::Dangling: return "dangling_link";
    case Kind::Sparse2G: return "sparse_2GB";
  }
  return "?";
}

// A reader of one table: the Status it gives for the folder (with its trailing separator).
struct Reader {
  const char* table;
  bool streamed;  // read in pieces, without the size limit of a file read whole
  std::function<Status(const QString& appDir)> read;
  const char* name = nullptr;  // in the test's name, when not the table's
};

// The table check as a reader: the table's problem that says it was not read, as the command
// line prints it.
Status CheckOf(const QString& appDir, const char* table) {
  const CheckResult result = CheckFolder(appDir);
  if (!result.status.ok()) return result.status;
  for (const Problem& p : result.problems) {
    if (p.file == QString::fromLatin1(table) && p.kind == ProblemKind::Unreadable) {
      return Status::Error(ProblemLine(p));
    }
  }
  return Status::Ok();
}

const Reader kReaders[] = {
    {"itemset.txt", true, [](const QString& dir) { return ReadItemCatalog(dir, 20).status; }},
    {"enemy.txt", true, [](const QString& dir) { return ReadPetCatalog(dir, false).status; }},
    {"warp.txt", false,
     [](const QString& dir) {
       WarpPointFile file;
       QStringList entries;
       return file.Load(dir, &entries);
     }},
    {"titlename.txt", false, [](const QString& dir) { return ReadTitleNames(dir).status; }},
    {"titleconfig.txt", false, [](const QString& dir) { return ReadTitleConfig(dir, true).status; }},
    {"tech.txt", false, [](const QString& dir) { return ReadSkillTable(Env::Default(), dir + "tech.txt").status; }},
    // Adding a record reads the table first, and must not open a FIFO or a device to write.
    {"npc.txt", false,
     [](const QString& dir) { return AppendRecord(dir, dir + "npc.txt", QStringLiteral("Talker\tx")); }},
    // The check reads every table in pieces first: a big one, and one the layouts read whole.
    {"itemset.txt", true, [](const QString& dir) { return CheckOf(dir, "itemset.txt"); },
     "check_itemset_txt"},
    {"titlename.txt", true, [](const QString& dir) { return CheckOf(dir, "titlename.txt"); },
     "check_titlename_txt"},
};

void Make(Kind kind, const std::string& path) {
  switch (kind) {
    case Kind::Fifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
      break;
    case Kind::DevZero:
      ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
      break;
    case Kind::DevUrandom:
      ASSERT_EQ(::symlink("/dev/urandom", path.c_str()), 0);
      break;
    case Kind::Folder:
      ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
      break;
    case Kind::Dangling:
      ASSERT_EQ(::symlink("no-such-table.txt", path.c_str()), 0);
      break;
    case Kind::Sparse2G: {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::ftruncate(fd, off_t(2) << 30), 0);
      ::close(fd);
      break;
    }
  }
}

struct Verdict {
  bool finished = false;  // within the watchdog's time
  bool exited = false;    // normally (no abort, no signal)
  bool failed = false;    // the reader's Status was an error
  QString message;
  // How far the reader's resident memory rose above what the child had when it began: a forked
  // child starts with the test process's pages, however many earlier tests left there.
  long grownMb = 0;
};

// A field of /proc/self/status in kB (VmRSS, VmHWM), 0 when it cannot be read.
long StatusKb(const char* field) {
  long kb = 0;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
      if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
        kb = std::atol(line + n + 1);
        break;
      }
    }
    std::fclose(status);
  }
  return kb;
}

// Runs read in a forked child; the child writes its Status to a pipe and exits.
Verdict RunGuarded(const std::function<Status()>& read, int timeoutMs) {
  Verdict v;
  int fds[2];
  if (::pipe(fds) != 0) return v;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
#ifndef GM_ASAN
    // A reader that grows without end gets a gigabyte more than the child has, not the machine.
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    const rlim_t cap = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(1) << 30);
    struct rlimit limit = {cap, cap};
    if (pages > 0) ::setrlimit(RLIMIT_AS, &limit);
#endif
    // The peak from here on: what the reader itself takes.
    if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", clear);
      std::fclose(clear);
    }
    const long before = StatusKb("VmRSS");
    const Status status = read();
    const long grown = std::max(0L, StatusKb("VmHWM") - before);
    const QByteArray out = (status.ok() ? QByteArray("0") : QByteArray("1")) +
                           QByteArray::number(qlonglong(grown)) + '\t' + status.message().toUtf8();
    qsizetype done = 0;
    while (done < out.size()) {
      const ssize_t n = ::write(fds[1], out.constData() + done, size_t(out.size() - done));
      if (n <= 0) break;
      done += n;
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  QByteArray got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    struct pollfd p = {fds[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) break;
    char buffer[4096];
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) {
      v.finished = true;
      break;
    }
    got.append(buffer, n);
  }
  ::close(fds[0]);
  if (!v.finished) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const qsizetype tab = got.indexOf('\t');
  v.exited = v.finished && WIFEXITED(status) && WEXITSTATUS(status) == 0 && tab > 0;
  v.failed = got.startsWith('1');
  v.grownMb = got.mid(1, tab - 1).toLong() / 1024;
  v.message = QString::fromUtf8(got.mid(tab + 1));
  return v;
}

void PrintTo(const Reader& r, std::ostream* os) { *os << (r.name ? r.name : r.table); }

class HostileTableTest : public ::testing::TestWithParam<std::tuple<Reader, Kind>> {};

TEST_P(HostileTableTest, ReaderRefusesPromptlyNamingTheTable) {
  // Not a structured binding: clang 14 will not capture one in a lambda.
  const Reader& reader = std::get<0>(GetParam());
  const Kind kind = std::get<1>(GetParam());
  const std::string dir = MakeTempDir("hostile");
  ASSERT_NO_FATAL_FAILURE(Make(kind, dir + "/" + reader.table));
  const QString appDir = QString::fromStdString(dir + "/");
  const Verdict v = RunGuarded([&] { return reader.read(appDir); }, 10000);
  EXPECT_TRUE(v.finished) << "still reading after 10 s";
  EXPECT_TRUE(v.exited) << "the reader's process died";
  EXPECT_TRUE(v.failed) << "no error for a table that is a " << KindName(kind);
  EXPECT_TRUE(v.message.contains(QString::fromLatin1(reader.table))) << v.message.toStdString();
#ifndef GM_ASAN
  // Under AddressSanitizer the child inherits hundreds of megabytes of shadow memory, and no
  // cap is set: the bound is checked in the plain build only.
  EXPECT_LT(v.grownMb, 256) << "peak memory " << v.grownMb << " MB more";
#endif
  if (kind == Kind::Sparse2G && !reader.streamed) {
    EXPECT_TRUE(v.message.contains(QStringLiteral("2048"))) << "no word of its size: "
                                                            << v.message.toStdString();
  }
  if (std::string(reader.table) == "npc.txt" && kind == Kind::Sparse2G) {
    struct stat st;
    ASSERT_EQ(::stat((dir + "/npc.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, off_t(2) << 30) << "a record was added to a table that was refused";
  }
  RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(
    NotPlainFiles, HostileTableTest,
    ::testing::Combine(::testing::ValuesIn(kReaders),
                       ::testing::Values(Kind::Fifo, Kind::DevZero, Kind::DevUrandom, Kind::Folder,
                                         Kind::Dangling, Kind::Sparse2G)),
    [](const ::testing::TestParamInfo<std::tuple<Reader, Kind>>& info) {
      const Reader& reader = std::get<0>(info.param);
      std::string name = reader.name ? reader.name : reader.table;
      for (char& c : name) {
        if (c == '.') c = '_';
      }
      return name + "_" + KindName(std::get<1>(info.param));
    });

}  // namespace
}  // namespace gm::test

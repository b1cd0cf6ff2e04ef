// The real file system behind Env: what it reports when a file cannot be used, and that a
// replacement never leaves a half-written file or a stray temporary one.
#include "os/env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/errors.h"
#include "support/faultenv.h"

namespace gm {
namespace {

// Runs Env's reads, writes, appends and folder calls against the real file system in a fresh
// temporary folder, checking both the returned Status and what is left on disk. Failures are
// brought about with real causes such as missing parents, folders in place of files, permission
// bits, size caps and full disks, so the messages carry the system's own reason. Later tests in
// plain suites cover how a fault-injecting Env is installed, nested and taken out again.
class EnvTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.valid()); }
  Env& env = *Env::Platform();  // the real one, whatever a test has installed as default
  TempDir dir;
};

TEST_F(EnvTest, ReadAllGivesWholeFile) {
  // 3 MiB and 17 bytes, so the last piece of a read in blocks is a short one. The carriage return
  // at the start and the byte 0xFF at the end would be lost or changed by any text translation.
  QByteArray big(3 * 1024 * 1024 + 17, 'x');
  big[0] = '\r';
  big[big.size() - 1] = '\xFF';
  ASSERT_TRUE(dir.writeFile("itemset.txt", big));
  ASSERT_TRUE(dir.writeFile("empty.txt", {}));
  // Filled beforehand to show that ReadAll replaces the contents instead of adding to them; the
  // empty file then has to clear the big one's bytes.
  QByteArray out("stale");
  ASSERT_TRUE(env.ReadAll(dir.filePath("itemset.txt"), &out).ok());
  EXPECT_EQ(out, big);
  ASSERT_TRUE(env.ReadAll(dir.filePath("empty.txt"), &out).ok());
  EXPECT_TRUE(out.isEmpty());
}

TEST_F(EnvTest, ReadAllErrorsNameTheFileAndTheReason) {
  ASSERT_TRUE(dir.writeFile("SCript/x.txt", "x"));
  QByteArray out;
  Status s = env.ReadAll(dir.filePath("warp.txt"), &out);
  ASSERT_FALSE(s.ok());
  EXPECT_TRUE(s.message().startsWith(QStringLiteral("无法读取文件“warp.txt”："))) << s.message().toStdString();
  // The prefix alone is not enough: a longer message means that some reason follows the colon.
  EXPECT_GT(s.message().size(), QStringLiteral("无法读取文件“warp.txt”：").size()) << "no reason given";
  s = env.ReadAll(dir.filePath("SCript"), &out);
  ASSERT_FALSE(s.ok());
  EXPECT_TRUE(s.message().startsWith(QStringLiteral("无法读取文件“SCript”："))) << s.message().toStdString();
}

TEST_F(EnvTest, WriteAtomicCreatesReplacesAndLeavesNoTemporaryFile) {
  const QString path = dir.filePath("warp.txt");
  ASSERT_TRUE(env.WriteAtomic(path, "one\r\n").ok());
  EXPECT_EQ(dir.readFile("warp.txt"), "one\r\n");
  // Shorter than the contents before it, so an overwrite in place without cutting the file would
  // leave the old line end behind.
  ASSERT_TRUE(env.WriteAtomic(path, "two").ok());
  EXPECT_EQ(dir.readFile("warp.txt"), "two");
  // Empty contents are a valid write: the file stays and has no bytes.
  ASSERT_TRUE(env.WriteAtomic(path, {}).ok());
  EXPECT_EQ(dir.readFile("warp.txt"), "");
  // The listing after three writes shows that each temporary file was renamed or removed.
  EXPECT_EQ(dir.entries(), QStringList{QStringLiteral("warp.txt")});
}

TEST_F(EnvTest, WriteAtomicKeepsPermissions) {
  const QString path = dir.filePath("titlename.txt");
  ASSERT_TRUE(dir.writeFile("titlename.txt", "old"));
  // This is mode 0640. It differs from the usual mode of a new file, so a replacement that forgot
  // to copy the old permissions would show.
  const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
  ASSERT_TRUE(QFile::setPermissions(path, perms));
  ASSERT_TRUE(env.WriteAtomic(path, "new").ok());
  EXPECT_EQ(dir.readFile("titlename.txt"), "new");
  // The mask leaves out Qt's four User bits, which describe the user running the test and not the
  // file's mode. Owner, group and others remain to be compared.
  EXPECT_EQ(QFileInfo(path).permissions().toInt() & 0x7077, perms.toInt() & 0x7077);
}

TEST_F(EnvTest, AppendCreatesThenAddsAtTheEnd) {
  const QString path = dir.filePath("SCript/npc~.txt");
  // Only there to make the SCript folder, since Append creates a missing file but not a missing
  // folder.
  ASSERT_TRUE(dir.writeFile("SCript/keep", {}));
  ASSERT_TRUE(env.Append(path, "\r\na").ok());
  ASSERT_TRUE(env.Append(path, "\r\nb\r\n").ok());
  EXPECT_EQ(dir.readFile("SCript/npc~.txt"), "\r\na\r\nb\r\n");
}

// What f returns, as the exit code of a child process that ran it; -1 when it did not end normally.
int InChild(const std::function<int()>& f) {
  // Whatever f does to limits and signal handlers ends with the child, while its changes on disk
  // stay for the parent to check. f must return 0 to 255, as an exit status holds no more, and a
  // failed assertion inside it would not reach the parent's results, so it reports by number.
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(f());
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// An append that runs out of room midway (a cap on file sizes, a disk that fills up) takes back
// the part it wrote, and a file it had to create goes again: an empty table left behind by a
// failed save would be found and read as a table without rows. A file that was there stays.
TEST_F(EnvTest, AnAppendThatFailsMidwayLeavesTheFileAsItWas) {
  // Three choices make up a case: what stops the write, what the file held before, and whether the
  // table call or the own-file call is used.
  enum class Limit { FileSize, FullDisk };
  enum class Before { Missing, Empty, Rows };
  enum class Call { Append, OwnAppend };
  const struct Case {
    const char* what;
    Limit limit;
    Before before;
    Call call;
  } cases[] = {
      {"size cap, no file", Limit::FileSize, Before::Missing, Call::Append},
      {"size cap, an empty file", Limit::FileSize, Before::Empty, Call::Append},
      {"size cap, rows", Limit::FileSize, Before::Rows, Call::Append},
      {"size cap, own file missing", Limit::FileSize, Before::Missing, Call::OwnAppend},
      {"size cap, own file with rows", Limit::FileSize, Before::Rows, Call::OwnAppend},
      {"full disk, no file", Limit::FullDisk, Before::Missing, Call::Append},
      {"full disk, rows", Limit::FullDisk, Before::Rows, Call::Append},
      {"full disk, own file missing", Limit::FullDisk, Before::Missing, Call::OwnAppend},
  };
  const QByteArray rows = "Warp,0,1,900001\r\nWarp,0,2,900002\r\n";
  // 262,148 bytes, well over both the cap of 16 KiB and the disk of 64 KiB. The write therefore
  // starts, puts some bytes down and then fails, which is the state that has to be taken back.
  const QByteArray added = "\r\n" + QByteArray(256 * 1024, 'x') + "\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir top;
    ASSERT_TRUE(top.valid());
    QString folder = top.path();
    // Unmounts on every way out of the round, failed assertions included. It is declared after top
    // and so destroyed before it, and the temporary folder is no longer a mount point when it is
    // deleted. An empty path means that nothing was mounted.
    struct Unmount {
      QByteArray at;
      ~Unmount() {
        if (!at.isEmpty()) ::umount2(at.constData(), MNT_DETACH);
      }
    } unmount;
    if (c.limit == Limit::FullDisk) {
      // A memory disk of 64 KiB: mounted only when this runs as root.
      folder = top.filePath("disk");
      ASSERT_TRUE(QDir().mkdir(folder));
      const QByteArray at = QFile::encodeName(folder);
      if (::geteuid() != 0 ||
          ::mount("gmscribe-append", at.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
        // Only this case is passed over; the cases with a size cap need no special rights and
        // still run.
        std::printf("[ SKIPPED  ] %s: cannot mount a tmpfs here\n", c.what);
        continue;
      }
      // Set only once the mount has succeeded, so the destructor never tries to unmount an
      // ordinary folder.
      unmount.at = at;
      folder += u'/';
    }
    const QString root = folder + "SCript";
    ASSERT_TRUE(QDir().mkdir(root));
    const Env::OwnFile own{root, QStringLiteral("npc~.txt")};
    // The table lies in the data folder and the own file in SCript below it, so the two calls also
    // leave different folders to inspect at the end.
    const QString path = c.call == Call::Append ? folder + "npc.txt" : own.path();
    if (c.before != Before::Missing) {
      // Opening for writing creates the file, which is all the Empty case needs. The file is
      // closed at the end of this block, so the rows are on disk before the child starts.
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      if (c.before == Before::Rows) ASSERT_EQ(file.write(rows), rows.size());
    }
    // Run apart: the cap on file sizes is the whole process's.
    const int outcome = InChild([&] {
      // By default the signal for passing the size limit kills the process. Once it is ignored,
      // the write reports an error instead, which is the path under test.
      if (c.limit == Limit::FileSize) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit cap;
        ::getrlimit(RLIMIT_FSIZE, &cap);
        // Lowers only the soft limit and keeps the hard one. With the 34 bytes of rows already in
        // the file, 16,350 more fit before the write is stopped at 16,384.
        cap.rlim_cur = 16 * 1024;
        if (::setrlimit(RLIMIT_FSIZE, &cap) != 0) return 3;
      }
      Env& real = *Env::Platform();
      const Status s = c.call == Call::Append ? real.Append(path, added) : real.OwnAppend(own, added);
      if (s.ok()) return 1;
      return s.message().contains(QFileInfo(path).fileName()) ? 0 : 2;
    });
    ASSERT_EQ(outcome, 0) << "1: reported as written; 2: the message names no file; 3: no cap";
    switch (c.before) {
      case Before::Missing:
        // A missing file must be missing again, which is not the same as empty: the next case
        // expects an empty file to stay.
        EXPECT_FALSE(QFileInfo::exists(path)) << "a failed append left a file it created";
        break;
      case Before::Empty:
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_EQ(QFileInfo(path).size(), 0);
        break;
      case Before::Rows: {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Comparing all the bytes catches both mistakes, a remainder of the new text and a cut
        // that went too far into the old rows.
        EXPECT_EQ(file.readAll(), rows);
        break;
      }
    }
    // Nothing else either: no temporary file, no copy.
    QStringList left =
        QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // For a table the folder also holds SCript, so the case with rows expects "SCript npc.txt".
    // For an own file the folder listed is SCript itself, with npc~.txt alone or nothing in it.
    QStringList expected;
    if (c.call == Call::Append) expected << QStringLiteral("SCript");
    if (c.before != Before::Missing) expected << QFileInfo(path).fileName();
    left.sort();
    expected.sort();
    EXPECT_EQ(left.join(u' ').toStdString(), expected.join(u' ').toStdString());
  }
}

// Root is not stopped by permission bits, but nobody can write a folder as if it were a file.
TEST_F(EnvTest, FolderInPlaceOfFileFailsEveryWrite) {
  // Writing a file below it makes npc.txt a folder that is not empty, so a rename over it cannot
  // succeed either.
  ASSERT_TRUE(dir.writeFile("npc.txt/inside", "keep"));
  const QString path = dir.filePath("npc.txt");
  // Both calls run before the loop body starts, so the checks after the loop see the state that
  // the two failures left together.
  for (const Status& s : {env.WriteAtomic(path, "x"), env.Append(path, "x")}) {
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.message().startsWith(QStringLiteral("无法写入文件“npc.txt”："))) << s.message().toStdString();
  }
  EXPECT_TRUE(env.IsDir(path));
  EXPECT_EQ(dir.readFile("npc.txt/inside"), "keep");
  // No temporary file remains beside the folder, although the replacement could be prepared and
  // failed only at its target.
  EXPECT_EQ(dir.entries(), QStringList{QStringLiteral("npc.txt")});
}

TEST_F(EnvTest, PermissionBitsAreReportedWithTheSystemsReason) {
  const QString file = dir.filePath("locked.txt");
  ASSERT_TRUE(dir.writeFile("locked.txt", "old"));
  ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::Permissions()));
  QFile probe(file);
  // Tries the open instead of asking for the user id, because a capability can also lift the check
  // for a user who is not root.
  if (probe.open(QIODevice::ReadOnly)) {
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    GTEST_SKIP() << "a file with no permission bits could still be opened (running as root or "
                    "with CAP_DAC_OVERRIDE), so this test cannot fail here";
  }
  QByteArray out;
  Status s = env.ReadAll(file, &out);
  ASSERT_FALSE(s.ok());
  EXPECT_TRUE(s.message().startsWith(QStringLiteral("无法读取文件“locked.txt”：")));
  EXPECT_EQ(s.message(), QStringLiteral("无法读取文件“locked.txt”：没有权限"));
  s = env.Append(file, "x");
  ASSERT_FALSE(s.ok());
  EXPECT_TRUE(s.message().startsWith(QStringLiteral("无法写入文件“locked.txt”：")));

  // A read-only folder: the temporary file cannot be made, the old file stays.
  ASSERT_TRUE(dir.writeFile("ro/warp.txt", "old"));
  const QString folder = dir.filePath("ro");
  // Read and execute without write: names in the folder can still be reached, but none can be
  // added, renamed or removed.
  ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  s = env.WriteAtomic(folder + "/warp.txt", "new");
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(s.message().startsWith(QStringLiteral("无法写入文件“warp.txt”：")));
  s = env.MakeDir(folder + "/SCript");
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(s.message().startsWith(QStringLiteral("无法创建文件夹“SCript”：")));
  EXPECT_EQ(dir.readFile("ro/warp.txt"), "old");
  // Gives the write permission back, without which the files in this folder could not be deleted
  // when the temporary folder is cleared.
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(EnvTest, MakeDirReportsWhatStoodInTheWay) {
  ASSERT_TRUE(env.MakeDir(dir.filePath("SCript")).ok());
  EXPECT_TRUE(env.IsDir(dir.filePath("SCript")));
  // A folder that is already there counts as an error and not as success, so a caller who only
  // wants it to exist has to ask IsDir as well.
  Status s = env.MakeDir(dir.filePath("SCript"));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(), QStringLiteral("无法创建文件夹“SCript”：已有同名的文件或文件夹"));
  // Only the last part of a path is created; a missing parent is reported and not filled in.
  s = env.MakeDir(dir.filePath("missing/SCript"));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(), QStringLiteral("无法创建文件夹“SCript”：文件或文件夹不存在"));
}

TEST(SystemReasonTest, CommonReasonsInChineseOthersAsTheSystemSaysThem) {
  // Each error number is tried by two routes, directly and through the English text Qt makes of
  // it, and both must end in the same Chinese words.
  struct {
    int error;
    const char* text;
  } cases[] = {
      {EACCES, "没有权限"},
      {ENOENT, "文件或文件夹不存在"},
      {ENOSPC, "磁盘空间不足"},
      {EROFS, "文件系统是只读的"},
      {EISDIR, "这是一个文件夹"},
      {ENOTDIR, "路径中的某一项不是文件夹"},
      {ENAMETOOLONG, "文件名太长"},
      {EBUSY, "文件或设备正被占用"},
      {EIO, "读写出错（I/O错误，磁盘或设备可能有问题）"},
      {EEXIST, "已有同名的文件或文件夹"},
      {EMFILE, "本程序打开的文件太多，已达到系统允许的上限"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SystemReasonText(c.error), QString::fromUtf8(c.text)) << c.error;
    // The same reason reached through the text Qt's file classes give.
    EXPECT_EQ(SystemText(qt_error_string(c.error)), QString::fromUtf8(c.text)) << c.error;
  }
  // An error without a translation keeps the system's text, so the user still gets a reason.
  EXPECT_EQ(SystemReasonText(ESTALE), qt_error_string(ESTALE));
  EXPECT_EQ(SystemText(QStringLiteral("Stale file handle")), QStringLiteral("Stale file handle"));
  EXPECT_EQ(SystemText(QStringLiteral("Unknown error")), QStringLiteral("未知错误"));
}

TEST_F(EnvTest, RealFailuresGiveTheReasonInChinese) {
  // A name longer than any file system takes, and a path through a plain file.
  Status s = env.WriteAtomic(dir.filePath(QString(300, u'a')), "x");
  ASSERT_FALSE(s.ok());
  EXPECT_TRUE(s.message().endsWith(QStringLiteral("：文件名太长"))) << s.message().toStdString();
  // A plain file in the middle of a path gives another reason than a missing folder does, and the
  // message has to keep the two apart.
  ASSERT_TRUE(dir.writeFile("plain", "x"));
  QByteArray out;
  s = env.ReadAll(dir.filePath("plain/warp.txt"), &out);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(), QStringLiteral("无法读取文件“warp.txt”：路径中的某一项不是文件夹"));
  // Append may create npc.txt but not the folder above it, so the reason is that something on the
  // path does not exist.
  s = env.Append(dir.filePath("missing/npc.txt"), "x");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(), QStringLiteral("无法写入文件“npc.txt”：文件或文件夹不存在"));
  s = env.ReadAll(dir.path(), &out);
  ASSERT_FALSE(s.ok());
  EXPECT_TRUE(s.message().endsWith(QStringLiteral("：这是一个文件夹"))) << s.message().toStdString();
}

TEST_F(EnvTest, EntriesOfAnyKindExist) {
  ASSERT_TRUE(dir.writeFile(".hidden", "x"));
  ASSERT_TRUE(dir.writeFile("sub/x", "x"));
  // The link's target is never made. Exists must answer for the name itself, true for dangling and
  // false for nowhere, since a check that followed the link would call the name free.
  ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath("dangling")));
  EXPECT_TRUE(env.Exists(dir.filePath(".hidden")));
  EXPECT_TRUE(env.Exists(dir.filePath("sub")));
  EXPECT_TRUE(env.Exists(dir.filePath("dangling"))) << "a dangling link still blocks the name";
  EXPECT_FALSE(env.Exists(dir.filePath("nowhere")));
  EXPECT_TRUE(env.IsDir(dir.filePath("sub")));
  EXPECT_FALSE(env.IsDir(dir.filePath(".hidden")));
  // Sorted because the order of the names is not part of what is tested. Hidden files and dangling
  // links are listed, "." and ".." are not.
  QStringList names = env.EntryNames(dir.path());
  names.sort();
  EXPECT_EQ(names, QStringList({".hidden", "dangling", "sub"}));
  // A folder that does not exist gives an empty list, so the result alone does not tell it from an
  // empty folder.
  EXPECT_TRUE(env.EntryNames(dir.filePath("nowhere")).isEmpty());
}

TEST(EnvDefaultTest, TestEnvReplacesAndRestores) {
  Env* real = Env::Default();
  ASSERT_NE(real, nullptr);
  EXPECT_EQ(real, Env::Platform());
  FaultEnv fault;
  {
    // Each ScopedEnv puts back what was installed before it and not simply the real one: after the
    // inner block the default is fault again, and after the outer block it is real. Platform() is
    // not affected by either.
    ScopedEnv outer(&fault);
    EXPECT_EQ(Env::Default(), &fault);
    EXPECT_EQ(Env::Platform(), real);
    FaultEnv inner;
    {
      ScopedEnv scoped(&inner);
      EXPECT_EQ(Env::Default(), &inner);
    }
    EXPECT_EQ(Env::Default(), &fault);
  }
  EXPECT_EQ(Env::Default(), real);
}

// A double made while another is installed still forwards to the real file system: were it to
// forward to the one installed, its faults would stack on the other's, and one installed over
// itself would call itself without end.
TEST(EnvDefaultTest, ADoubleForwardsToTheRealOneWhateverIsInstalled) {
  TempDir dir;
  ASSERT_TRUE(dir.writeFile("a.txt", "real"));
  FaultEnv outer;
  // No file is named, so the fault is not tied to a.txt; if inner passed its read on to outer, the
  // read below would fail.
  outer.Fail(FaultEnv::Op::Read);
  const ScopedEnv scoped(&outer);
  FaultEnv inner;
  EXPECT_EQ(inner.target(), Env::Platform());
  const ScopedEnv again(&inner);
  QByteArray out;
  ASSERT_TRUE(Env::Default()->ReadAll(dir.filePath("a.txt"), &out).ok());
  EXPECT_EQ(out, "real");
  // Zero calls show that outer was passed by altogether, which the successful read alone would not
  // prove.
  EXPECT_EQ(outer.calls(FaultEnv::Op::Read), 0);
}

TEST(FaultEnvTest, FailsOnlyTheNamedFileAndCountsCalls) {
  TempDir dir;
  ASSERT_TRUE(dir.writeFile("a.txt", "a"));
  ASSERT_TRUE(dir.writeFile("b.txt", "b"));
  FaultEnv env;
  // The third argument becomes the reason in the message, and a text without a translation appears
  // there unchanged.
  env.Fail(FaultEnv::Op::Read, "a.txt", "Stale file handle");
  QByteArray out;
  const Status s = env.ReadAll(dir.filePath("a.txt"), &out);
  EXPECT_EQ(s.message(), QStringLiteral("无法读取文件“a.txt”：Stale file handle"));
  EXPECT_TRUE(env.ReadAll(dir.filePath("b.txt"), &out).ok());
  EXPECT_EQ(out, "b");
  // The call that was made to fail counts as well as the one passed on, hence 2.
  EXPECT_EQ(env.calls(FaultEnv::Op::Read), 2);
  // Takes the fault away, so the read of a.txt that failed above now goes through.
  env.Clear();
  EXPECT_TRUE(env.ReadAll(dir.filePath("a.txt"), &out).ok());
}

}  // namespace
}  // namespace gm

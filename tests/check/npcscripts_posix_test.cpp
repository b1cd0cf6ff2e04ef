// The NPC scripts in the table check on a folder that tries to steer it elsewhere or to stop
// it: links out of the data folder, a loop of links, FIFOs, dangling links, a script another
// user may not read, names in GBK bytes. POSIX only: symbolic links, FIFOs and users.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <mutex>

#include "check/check.h"
#include "os/env.h"
#include "support/scriptfolder.h"

namespace gm {
namespace {

using test::EventRow;
using test::Expected;
using test::ExpectProblems;
using test::Folder;
using test::Gbk;
using test::Lines;
using test::U;

// Run by an operator's account on a folder of the server's user: a script it may not read is
// said, and the scripts after it are checked all the same.
TEST(ScriptCheck, ScriptOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "SKIP: not running as root, so no other user can be switched to";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "SKIP: setpriv is not installed";
  TempDir dir;
  Folder folder;
  folder.files["npc/m.txt"] = Lines({"GiveItem 100"});
  folder.files["npc/z.txt"] = Lines({"GiveItem 779"});
  folder.writeTo(dir);
  // The program where the other user can run it: the build tree may be closed to it.
  TempDir bin;
  ASSERT_TRUE(QFile::copy(QStringLiteral(GMSCRIBE_PROGRAM), bin.filePath("gmscribe")));
  for (const QString& path : {dir.path(), dir.filePath("npc"), dir.filePath("npc/sub"), bin.path(),
                              bin.filePath("gmscribe")}) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0) << path.toStdString();
  }
  ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("npc/m.txt")).constData(), 0600), 0);
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  p.setProcessEnvironment(env);
  p.start("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                               bin.filePath("gmscribe"), "--check", dir.path()});
  ASSERT_TRUE(p.waitForFinished(60000));
  const QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(out.size(), 2) << out.join(u'\n').toStdString()
                           << QString::fromUtf8(p.readAllStandardError()).toStdString();
  EXPECT_TRUE(out[0].contains(U("npc/m.txt: 错误: 无法读取文件“m.txt”"))) << out[0].toStdString();
  EXPECT_TRUE(out[1].contains(U("npc/z.txt:1: 错误: GiveItem 779"))) << out[1].toStdString();
}

TEST(ScriptCheck, ChineseScriptNames) {
  TempDir dir;
  Folder folder;
  folder.files["npc.txt"] += Lines({EventRow(U("村长.txt")), EventRow(U("铁匠.txt"))});
  // Written by Qt, so in UTF-8 on disk: npc.txt's GBK name stands for it.
  folder.files[U("npc/村长.txt")] = Lines({"GiveItem 100"});
  folder.writeTo(dir);
  // A name on disk in GBK bytes, as a server on Linux writes it: the system does not show it to
  // the program, so a Chinese name not found is only a notice, never an error.
  const QByteArray gbkName = QFile::encodeName(dir.path() + "npc/") + Gbk(U("铁匠.txt"));
  const int fd = ::open(gbkName.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "GiveItem 101\r\n", 14), 14);
  ::close(fd);
  const CheckResult result = CheckFolder(dir.path());
  ExpectProblems(result.problems,
                 {{"npc.txt", 5, ProblemKind::ScriptNotChecked, "没有找到脚本npc/铁匠.txt；它的名字里有中文"}},
                 "Chinese names");
  ::unlink(gbkName.constData());  // the temporary folder cannot remove what it cannot see
}

// Every path the check looks at or reads, for telling that none lies outside the data folder.
class RecordingEnv : public EnvWrapper {
 public:
  bool Exists(const QString& path) override { note(path); return EnvWrapper::Exists(path); }
  bool IsDir(const QString& path) override { note(path); return EnvWrapper::IsDir(path); }
  QStringList EntryNames(const QString& dir) override {
    note(dir);
    return EnvWrapper::EntryNames(dir);
  }
  Status ReadAll(const QString& path, QByteArray* out) override {
    note(path);
    reads_ << path;
    return EnvWrapper::ReadAll(path, out);
  }
  Status ReadPieces(const QString& path, qsizetype size,
                    const std::function<bool(QByteArrayView)>& consume) override {
    note(path);
    reads_ << path;
    return EnvWrapper::ReadPieces(path, size, consume);
  }
  QStringList paths() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return paths_;
  }
  QStringList reads() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
  }

 private:
  void note(const QString& path) {
    const std::lock_guard<std::mutex> lock(mutex_);
    paths_ << path;
  }
  mutable std::mutex mutex_;
  QStringList paths_, reads_;
};

TEST(ScriptCheck, LinksFifosAndLoopsAreHeldIn) {
  TempDir outside;
  ASSERT_TRUE(outside.writeFile("secret.txt", "GiveItem 779\r\n"));
  ASSERT_TRUE(outside.writeFile("shared/s.txt", "GiveItem 778\r\n"));
  TempDir dir;
  Folder folder;
  // Names of npc.txt that would read outside if followed.
  const QString up = QDir(dir.path() + "npc").relativeFilePath(outside.path() + "secret.txt");
  folder.files["npc.txt"] += Lines({EventRow(up), EventRow(outside.path() + "secret.txt")});
  folder.files["npc/inner.txt"] = Lines({"GiveItem 100"});
  folder.writeTo(dir);
  const QString npc = dir.path() + "npc/";
  ASSERT_TRUE(QFile::link(outside.path() + "secret.txt", npc + "link.txt"));
  ASSERT_TRUE(QFile::link(outside.path() + "shared", npc + "shared"));
  ASSERT_TRUE(QFile::link(npc + "inner.txt", npc + "alias.txt"));  // inside: read as a script
  ASSERT_TRUE(QFile::link(dir.path(), npc + "loop"));               // the data folder again
  ASSERT_TRUE(QFile::link(npc + "missing.txt", npc + "dangling.txt"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(npc + "fifo.txt").constData(), 0644), 0);

  RecordingEnv env;
  const CheckResult result = CheckFolder(ServerFolder(dir.path(), &env));
  ASSERT_TRUE(result.status.ok());
  ExpectProblems(result.problems,
                 {{"npc.txt", 4, ProblemKind::ScriptOutside, "指向npc文件夹之外"},
                  {"npc.txt", 5, ProblemKind::ScriptOutside, "指向npc文件夹之外"},
                  {"npc/dangling.txt", 0, ProblemKind::Unreadable, "dangling.txt"},
                  {"npc/fifo.txt", 0, ProblemKind::Unreadable, "fifo.txt"},
                  {"npc/link.txt", 0, ProblemKind::ScriptNotChecked, "数据文件夹之外"},
                  {"npc/shared/", 0, ProblemKind::ScriptNotChecked, "数据文件夹之外"}},
                 "links");
  // Nothing outside the data folder was looked at, let alone read; the loop was walked once.
  for (const QString& path : env.paths()) {
    EXPECT_TRUE(path.startsWith(dir.path())) << path.toStdString();
  }
  for (const QString& path : env.reads()) {
    EXPECT_FALSE(path.contains(QStringLiteral("/loop/loop/"))) << path.toStdString();
  }
  EXPECT_TRUE(env.reads().contains(npc + "alias.txt"));

  // An npc folder that is itself a link out: not looked into, for scripts or for names.
  TempDir linked;
  Folder other;
  other.files.remove("npc/a.txt");
  other.files.remove("npc/sub/b.txt");
  other.writeTo(linked);
  ASSERT_TRUE(QFile::link(outside.path(), linked.path() + "npc"));
  RecordingEnv env2;
  const CheckResult held = CheckFolder(ServerFolder(linked.path(), &env2));
  ExpectProblems(held.problems, {{"npc/", 0, ProblemKind::ScriptNotChecked, "npc文件夹是指向数据文件夹之外"}},
                 "npc linked out");
  for (const QString& path : env2.paths()) {
    EXPECT_FALSE(path.startsWith(linked.path() + "npc/")) << path.toStdString();
  }
}


}  // namespace
}  // namespace gm

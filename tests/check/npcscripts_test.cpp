// The NPC scripts in the table check, on small folders with an npc/ folder: each fault one
// problem at its script's line (or its npc.txt row), nothing for what cannot be judged, and a
// folder that tries to steer the check elsewhere (links out, loops, FIFOs, "..") held in.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>

#include "check/check.h"
#include "os/env.h"
#include "support/faultenv.h"
#include "support/textfixtures.h"
#include "text/detect.h"

namespace gm {
namespace {

using test::Gbk;
using test::U;

QString Join(const QStringList& columns) { return columns.join(u'\t'); }

QString Item(const QString& name, const QString& id) {
  QStringList c(20, QStringLiteral("0"));
  c[1] = name;
  c[11] = id;
  return Join(c);
}

QString Pet(const QString& name, const QString& id) {
  QStringList c(40, QStringLiteral("1000"));
  c[0] = name;
  c[2] = id;
  return Join(c);
}

// An NPC-list row of a kind that runs a script: an Event row has it in the last of 25 fields.
QString EventRow(const QString& script, const QString& kind = QStringLiteral("Event")) {
  QStringList c(25, QStringLiteral("0"));
  c[0] = kind;
  c[1] = U("村长");
  c[24] = script;
  return Join(c);
}

QByteArray Lines(const QStringList& lines) { return Gbk(lines.join("\r\n") + "\r\n"); }

// A folder the check finds nothing in: items 100-102, pets 500-502, two scripts named by
// npc.txt (lines 2 and 3) that use every known command form on known IDs.
struct Folder {
  QMap<QString, QByteArray> files = {
      {"itemset.txt", Lines({U("#物品"), Item(U("木剑"), "100"), Item(U("铁剑"), "101"),
                             Item(U("金剑"), "102")})},
      {"enemy.txt", Lines({U("#宠物"), Pet(U("小鸡"), "500"), Pet(U("小狗"), "501"),
                           Pet(U("小猫"), "502")})},
      {"npc.txt", Lines({U("#NPC"), EventRow("a.txt"), EventRow("sub\\b.txt", "WATCHEX")})},
      {"npc/a.txt", Lines({U("# 村长的脚本 GiveItem 777"), U("block Item 100 >= 1 && item 101>=2"),
                           U("Window_YES \"给你 GiveItem 778\""), "  GiveItem 100,1",
                           "  killitem 101", "  KillItemall 102", "  GiveItem (100%30,101%70)",
                           "  GivePet 500", "  givepet (501%50)", "  petlevel 502 >= 1",
                           "  GiveItem 0100", "  Warp 0,1000,230,110", "  GiveStone 777",
                           "  AddGold 999999", "endif"})},
      {"npc/sub/b.txt", Lines({U("block item 102 >= 1"), U("  Window \"你好\""), "  KILLITEM 102,1"})},
      // The tables these checks do not concern, there so that none is reported missing.
      {"tech.txt", ""}, {"enemybase.txt", ""}, {"titlename.txt", ""}, {"titleconfig.txt", ""},
      {"warp.txt", ""},
  };
  void writeTo(const TempDir& dir) const {
    for (auto it = files.begin(); it != files.end(); ++it) {
      ASSERT_TRUE(dir.writeFile(it.key(), *it)) << it.key().toStdString();
    }
  }
};

struct Expected {
  const char* file;
  qsizetype line;
  ProblemKind kind;
  const char* detail;  // a piece the detail must hold
};

QString Describe(const QList<Problem>& problems) {
  QString out;
  for (const Problem& p : problems) out += ProblemLine(p) + u'\n';
  return out;
}

void ExpectProblems(const QList<Problem>& got, const QList<Expected>& want, const char* name) {
  ASSERT_EQ(got.size(), want.size()) << name << "\n" << Describe(got).toStdString();
  for (qsizetype i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].file.toStdString(), want[i].file) << name;
    EXPECT_EQ(got[i].line, want[i].line) << name << " " << got[i].detail.toStdString();
    EXPECT_EQ(got[i].kind, want[i].kind) << name << " " << got[i].detail.toStdString();
    EXPECT_TRUE(got[i].detail.contains(U(want[i].detail)))
        << name << ": " << got[i].detail.toStdString();
  }
}

TEST(ScriptCheck, CleanFolderAndEachKindOfProblem) {
  struct Case {
    const char* name;
    std::function<void(Folder*)> change;
    QList<Expected> expected;
  };
  const QList<Case> cases = {
      {"clean", [](Folder*) {}, {}},
      {"missing script",
       [](Folder* f) { f->files["npc.txt"] += Lines({EventRow("gone.txt", "Windowman")}); },
       {{"npc.txt", 4, ProblemKind::MissingScript, "npc/gone.txt不存在"}}},
      {"script in other letter case",
       [](Folder* f) {
         f->files["npc.txt"] += Lines({EventRow("Sub\\A.TXT", "itemcount")});
         f->files["npc/sub/a.txt"] = Lines({"GiveItem 100"});
       },
       {{"npc.txt", 4, ProblemKind::ScriptCase,
         "npc/Sub/A.TXT 不存在，但有 npc/sub/a.txt：Linux 上大小写不同就是不同的文件"}}},
      {"script names that lead out of npc/",
       [](Folder* f) {
         f->files["npc.txt"] += Lines({EventRow("..\\itemset.txt"), EventRow("/etc/hosts.txt"),
                                       EventRow("sub/../../npc.txt")});
       },
       {{"npc.txt", 4, ProblemKind::ScriptOutside, "“..\\itemset.txt”指向npc文件夹之外"},
        {"npc.txt", 5, ProblemKind::ScriptOutside, "/etc/hosts.txt"},
        {"npc.txt", 6, ProblemKind::ScriptOutside, "sub/../../npc.txt"}}},
      {"a folder where the script should be",
       [](Folder* f) {
         f->files["npc.txt"] += Lines({EventRow("dir.txt")});
         f->files["npc/dir.txt/x.dat"] = "x";
       },
       {{"npc.txt", 4, ProblemKind::MissingScript, "是一个文件夹"}}},
      {"a name given from the data folder",
       [](Folder* f) { f->files["npc.txt"] += Lines({EventRow("npc\\sub\\b.txt")}); },
       {}},
      {"items and pets the tables lack, in every form and case",
       [](Folder* f) {
         f->files["npc/c.txt"] =
             Lines({"block Item 779 >= 1 && item 100 >= 1", "GiveItem 14637,1", "killitem 778,2",
                    "KILLITEMALL 776", "GiveItem (100%50,780%50)", "GivePet 999",
                    "givepet (501%10,998%90)", "PetLevel 997 > 1", "# GiveItem 775"});
       },
       {{"npc/c.txt", 1, ProblemKind::ScriptMissingItem, "Item 779：itemset.txt里没有物品779"},
        {"npc/c.txt", 2, ProblemKind::ScriptMissingItem, "GiveItem 14637"},
        {"npc/c.txt", 3, ProblemKind::ScriptMissingItem, "killitem 778"},
        {"npc/c.txt", 4, ProblemKind::ScriptMissingItem, "KILLITEMALL 776"},
        {"npc/c.txt", 5, ProblemKind::ScriptMissingItem, "GiveItem 780"},
        {"npc/c.txt", 6, ProblemKind::ScriptMissingPet, "GivePet 999：enemy.txt里没有宠物999"},
        {"npc/c.txt", 7, ProblemKind::ScriptMissingPet, "givepet 998"},
        {"npc/c.txt", 8, ProblemKind::ScriptMissingPet, "PetLevel 997"}}},
      {"scripts are checked whether npc.txt names them or not, LF and lone CR lines counted",
       [](Folder* f) { f->files["npc/deep/er/d.txt"] = "block\nendif\rGiveItem 770\r\n"; },
       {{"npc/deep/er/d.txt", 3, ProblemKind::ScriptMissingItem, "770"}}},
      {"folders nested past any server's are not walked on",
       [](Folder* f) {
         QString deep = QStringLiteral("npc");
         for (int i = 1; i <= 32; ++i) deep += QStringLiteral("/d");
         f->files[deep + "/ok.txt"] = Lines({"GiveItem 771"});
         f->files[deep + "/d/no.txt"] = Lines({"GiveItem 772"});
       },
       {{"npc/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/", 0,
         ProblemKind::ScriptNotChecked, "文件夹嵌套超过32层"},
        {"npc/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/ok.txt", 1,
         ProblemKind::ScriptMissingItem, "771"}}},
      {"only .txt files are scripts",
       [](Folder* f) { f->files["npc/notes.bak"] = "GiveItem 770\r\n"; },
       {}},
      {"a whole script in UTF-8: once",
       [](Folder* f) {
         f->files["npc/u.txt"] = U("block\r\nWindow \"你好，勇者\"\r\nWindow \"给你一把剑\"\r\n").toUtf8();
       },
       {{"npc/u.txt", 2, ProblemKind::ScriptNotGbk, "UTF-8"}}},
      {"GBK read as the Western code page and saved as UTF-8: once",
       [](Folder* f) {
         const QByteArray gbk = Gbk(U("block\r\nWindow \"虎人族的勇士\"\r\nWindow \"你好\"\r\n"));
         f->files["npc/m.txt"] = QString::fromLatin1(gbk).toUtf8();
       },
       {{"npc/m.txt", 2, ProblemKind::ScriptNotGbk, "整个脚本像是被转换过编码的GBK文字"}}},
      // Accented Latin letters in UTF-8 are no such text; as GBK these bytes happen to read,
      // so nothing can be said of them.
      {"Latin letters with accents",
       [](Folder* f) { f->files["npc/l.txt"] = U("Window \"Crème brûlée à café\"\r\n").toUtf8(); },
       {}},
      {"a UTF-8 script with a byte order mark",
       [](Folder* f) { f->files["npc/u.txt"] = QByteArray(kUtf8Bom) + "GiveItem 100\r\n"; },
       {{"npc/u.txt", 1, ProblemKind::ScriptNotGbk, "（带BOM）"}}},
      {"a byte order mark in front of GBK",
       [](Folder* f) { f->files["npc/b.txt"] = QByteArray(kUtf8Bom) + Gbk(U("Window \"你好\"\r\n")); },
       {{"npc/b.txt", 1, ProblemKind::ScriptNotGbk, "后面却是GBK文字"}}},
      {"bytes that are no GBK on two lines: once, at the first",
       [](Folder* f) {
         f->files["npc/g.txt"] = Gbk(U("Window \"你好\"\r\n")) + "Window \"a\xff\"\r\nok\r\nb\x81\x7f\r\n";
       },
       {{"npc/g.txt", 2, ProblemKind::ScriptNotGbk, "0xff（共2行有这样的字节）"}}},
      {"a UTF-16 script",
       [](Folder* f) {
         const QString text = QStringLiteral("GiveItem 100\r\nblock\r\n");
         f->files["npc/w.txt"] = QByteArray("\xff\xfe") +
             QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
       },
       {{"npc/w.txt", 0, ProblemKind::ScriptNotGbk, "UTF-16"}}},
      {"no item table: item IDs are not judged, pet IDs are",
       [](Folder* f) {
         f->files.remove("itemset.txt");
         f->files["npc/c.txt"] = Lines({"GiveItem 779", "GivePet 999"});
       },
       {{"itemset.txt", 0, ProblemKind::MissingTable, ""},
        {"npc/c.txt", 2, ProblemKind::ScriptMissingPet, "999"}}},
      {"no npc folder: each row's script is missing",
       [](Folder* f) {
         f->files.remove("npc/a.txt");
         f->files.remove("npc/sub/b.txt");
       },
       {{"npc.txt", 2, ProblemKind::MissingScript, "没有npc文件夹"},
        {"npc.txt", 3, ProblemKind::MissingScript, "npc/sub/b.txt"}}},
      {"the npc folder spelled otherwise is used, as a table would be",
       [](Folder* f) {
         f->files["NPC/a.txt"] = f->files.take("npc/a.txt");
         f->files["NPC/sub/b.txt"] = f->files.take("npc/sub/b.txt");
         f->files["NPC/c.txt"] = Lines({"GiveItem 779"});
       },
       {{"NPC/c.txt", 1, ProblemKind::ScriptMissingItem, "779"}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Folder folder;
    c.change(&folder);
    folder.writeTo(dir);
    const CheckResult result = CheckFolder(dir.path());
    ASSERT_TRUE(result.status.ok()) << c.name;
    ExpectProblems(result.problems, c.expected, c.name);
  }
}

TEST(ScriptCheck, ProblemLinesPointIntoTheScriptAndTheWindowShowsThem) {
  TempDir dir;
  Folder folder;
  folder.files["npc/sub/c.txt"] = Lines({U("# 说明"), U("Window \"村长\""), "GiveItem 779,1"});
  folder.files["npc/u.txt"] = U("Window \"你好，勇者\"\r\nWindow \"给你一把剑\"\r\n").toUtf8();
  folder.writeTo(dir);
  const CheckResult result = CheckFolder(dir.path());
  ASSERT_EQ(result.problems.size(), 2) << Describe(result.problems).toStdString();
  EXPECT_TRUE(ProblemLine(result.problems[0]).startsWith(U("npc/sub/c.txt:3: 错误: GiveItem 779")))
      << ProblemLine(result.problems[0]).toStdString();
  // The window shows the problem's line from the file it names, in the encoding it is read in.
  for (const Problem& p : result.problems) {
    ASSERT_TRUE(result.encodings.contains(p.file)) << p.file.toStdString();
  }
  EXPECT_EQ(TableLine(Env::Default(), dir.path() + result.problems[0].file, 3,
                      result.encodings[result.problems[0].file]),
            QStringLiteral("GiveItem 779,1"));
  EXPECT_EQ(TableLine(Env::Default(), dir.path() + result.problems[1].file, 1,
                      result.encodings[result.problems[1].file]),
            U("Window \"你好，勇者\""));
  // Scripts without a problem are not among the encodings: 6,000 of them would be kept for
  // nothing.
  EXPECT_FALSE(result.encodings.contains(QStringLiteral("npc/a.txt")));
}

TEST(ScriptCheck, CommandLinePrintsScriptLines) {
  TempDir dir;
  Folder folder;
  folder.files["npc/sub/c.txt"] = Lines({"block", "GiveItem 779,1"});
  folder.files["npc.txt"] += Lines({EventRow("gone.txt")});
  folder.writeTo(dir);
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(GMSCRIBE_PROGRAM), {"--check", dir.path()});
  ASSERT_TRUE(p.waitForFinished(60000));
  const QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  EXPECT_EQ(p.exitCode(), 1);
  ASSERT_EQ(out.size(), 2) << out.join(u'\n').toStdString();
  EXPECT_TRUE(out[0].contains(U("npc.txt:4: 错误: 脚本npc/gone.txt不存在"))) << out[0].toStdString();
  EXPECT_TRUE(out[1].contains(U("npc/sub/c.txt:2: 错误: GiveItem 779："))) << out[1].toStdString();
}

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

TEST(ScriptCheck, ProgressAndStopDuringTheScripts) {
  TempDir dir;
  Folder folder;
  for (int i = 0; i < 200; ++i) {
    folder.files[QStringLiteral("npc/s%1.txt").arg(i, 3, 10, QLatin1Char('0'))] =
        Lines({"GiveItem 779"});
  }
  folder.writeTo(dir);

  // The scripts are one step after the eight tables; the bar only ever moves forward.
  double last = -1;
  QStringList files;
  CheckResult result = CheckFolder(dir.path(), [&](int done, int total, const QString& file) {
    const double at = double(done) / total;
    EXPECT_GE(at, last) << file.toStdString();
    last = at;
    files << file;
    return true;
  });
  EXPECT_EQ(last, 1.0);
  EXPECT_FALSE(result.cancelled);
  EXPECT_TRUE(files.contains(QStringLiteral("npc/a.txt")));
  EXPECT_EQ(result.errors(), 200);

  // Told to stop among the scripts: cancelled, and the scripts after it not read.
  std::atomic<bool> stop = false;
  int scripts = 0;
  result = CheckFolder(
      dir.path(),
      [&](int, int, const QString& file) {
        if (file.startsWith(QLatin1String("npc/")) && ++scripts == 2) stop = true;
        return true;
      },
      &stop);
  EXPECT_TRUE(result.cancelled);
  EXPECT_LT(result.errors(), 200);

  // The same by the progress's answer.
  scripts = 0;
  result = CheckFolder(dir.path(), [&](int, int, const QString& file) {
    return !(file.startsWith(QLatin1String("npc/")) && ++scripts == 2);
  });
  EXPECT_TRUE(result.cancelled);
  EXPECT_LT(result.errors(), 200);
}

}  // namespace
}  // namespace gm

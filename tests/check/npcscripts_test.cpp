// The NPC scripts in the table check, on small folders with an npc/ folder: each fault one
// problem at its script's line (or its npc.txt row), nothing for what cannot be judged; the
// check's progress and stop among the scripts; the command line's lines.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <atomic>
#include <functional>

#include "check/check.h"
#include "os/env.h"
#include "support/scriptfolder.h"
#include "text/detect.h"

namespace gm {
namespace {

using test::EventRow;
using test::Expected;
using test::ExpectProblems;
using test::Folder;
using test::Gbk;
using test::Lines;
using test::U;
using test::Describe;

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
#ifdef Q_OS_WIN
       // A file system that does not tell the cases apart finds it, as the server there does.
       {}},
#else
       {{"npc.txt", 4, ProblemKind::ScriptCase,
         "npc/Sub/A.TXT 不存在，但有 npc/sub/a.txt：Linux 上大小写不同就是不同的文件"}}},
#endif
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
      {"a .txt of no script's size is said, not held in memory",
       [](Folder* f) {
         f->files["npc/huge.txt"] = QByteArray("GiveItem 779\r\n").repeated(1300000);  // 18 MB
       },
       {{"npc/huge.txt", 0, ProblemKind::ScriptNotChecked, "超过16 MB"}}},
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
      // Two lines pasted from an editor that had read GBK as the Western code page, the rest
      // sound GBK; the byte that is no GBK of the second (B0 85 became C2 B0 E2 80 A6, and A6 has
      // no trail byte) is only what that left.
      {"lines of a GBK script re-encoded: once, at the first",
       [](Folder* f) {
         f->files["npc/r.txt"] =
             Gbk(U("block\r\nWindow \"你好，勇者\"\r\n")) +
             QString::fromLatin1(Gbk(U("Window \"铜剑神器送给你\"\r\n"))).toUtf8() + Gbk(U("Window \"再见\"\r\n")) +
             QString::fromUtf8("Window \"\u00CD\u00AD\u00BD\u00A3\u00C9\u00F1\u00C6\u00F7\u00B0\u2026\"\r\n").toUtf8();
       },
       {{"npc/r.txt", 3, ProblemKind::ScriptNotGbk,
         "这一行像是被转换过编码的GBK文字（按西欧编码读入后存成了UTF-8，共2行这样），服务端读到的是乱码："
         "它现在是“Window \"Í­½£ÉñÆ÷ËÍ¸øÄã\"”，原本是“Window \"铜剑神器送给你\"”；请从备份找回这个脚本"}}},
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

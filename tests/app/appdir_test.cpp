// AppDir and the files found in it: the trailing separator, the "SCript" folder, and a table
// whose name on disk differs in letter case.
#include "store/folderrules.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "support/faultenv.h"

namespace gm {
namespace {

// A separator is added only where the folder does not already end in one, so "/" and "D:\" stay as
// they are. A trailing backslash counts even when the separator asked for is "/". The last check
// leaves the separator to its default and expects "/".
TEST(ResolveAppDirTest, ExactlyOneTrailingSeparator) {
  struct {
    const char* folder;
    char separator;
    const char* expected;
  } cases[] = {
      {"/srv/gmsv", '/', "/srv/gmsv/"},
      {"/srv/gmsv/", '/', "/srv/gmsv/"},
      {"D:\\gmsv", '\\', "D:\\gmsv\\"},
      {"D:\\", '\\', "D:\\"},
      {"/", '/', "/"},
      {"D:\\gmsv\\", '/', "D:\\gmsv\\"},
      {"", '/', "./"},  // never the root of the file system
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveAppDir(QString::fromUtf8(c.folder), QLatin1Char(c.separator)),
              QString::fromUtf8(c.expected))
        << c.folder;
  }
  EXPECT_EQ(ResolveAppDir(QStringLiteral("/srv/gmsv")), QStringLiteral("/srv/gmsv/"));
}

// The order of the members matters: scoped holds the address of env, so it is declared after it
// and destroyed before it. Each test gets a new fixture, so the counts of calls start from zero.
class AppDirTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.valid()); }
  TempDir dir;
  FaultEnv env;  // the real file system, counting calls
  ScopedEnv scoped{&env};
};

TEST_F(AppDirTest, EnsureScriptFolderCreatesOnlyWhenNothingHasTheName) {
  // None: created.
  ASSERT_TRUE(EnsureScriptFolder(dir.path()).ok());
  EXPECT_TRUE(QFileInfo(dir.filePath("SCript")).isDir());
  EXPECT_EQ(env.calls(FaultEnv::Op::MakeDir), 1);

  // The folder exists (with content): left alone, nothing created.
  ASSERT_TRUE(dir.writeFile("SCript/npc~.txt", "keep"));
  ASSERT_TRUE(EnsureScriptFolder(dir.path()).ok());
  // Still the one call from the first time: the count is a total, not reset between steps.
  EXPECT_EQ(env.calls(FaultEnv::Op::MakeDir), 1);
  EXPECT_EQ(dir.readFile("SCript/npc~.txt"), "keep");
}

// A plain file in the way is no failure here: the status is ok, no folder is attempted and the
// file keeps its content.
TEST_F(AppDirTest, EnsureScriptFolderLeavesAPlainFileOfThatName) {
  ASSERT_TRUE(dir.writeFile("SCript", "a file"));
  ASSERT_TRUE(EnsureScriptFolder(dir.path()).ok());
  EXPECT_EQ(env.calls(FaultEnv::Op::MakeDir), 0);
  EXPECT_EQ(dir.readFile("SCript"), "a file");
}

// The exact spelling wins; failing that, a single folder in another letter case is used; with none
// or several, the answer is "SCript", which is then created beside them. For "script" and "Script"
// together that leaves three entries. Files do not count as candidates. The rows need a file
// system that tells letter case apart, and the lists in after must be in the order entries()
// gives, capitals before small letters.
TEST_F(AppDirTest, ScriptFolderInOtherLetterCaseIsUsedWhenItIsTheOnlyOne) {
  struct {
    const char* name;
    QStringList folders;  // made before
    QStringList files;
    const char* used;     // ScriptFolder's answer, relative
    QStringList after;    // the folder's entries after EnsureScriptFolder
  } cases[] = {
      {"exact", {"SCript", "script"}, {}, "SCript", {"SCript", "script"}},
      {"lower-case", {"script"}, {}, "script", {"script"}},
      {"capitalised", {"Script"}, {}, "Script", {"Script"}},
      {"upper-case", {"SCRIPT"}, {}, "SCRIPT", {"SCRIPT"}},
      {"three spellings", {"script", "Script", "SCRIPT"}, {}, "SCript",
       {"SCRIPT", "SCript", "Script", "script"}},
      {"a file named SCRIPT beside a folder script", {"script"}, {"SCRIPT"}, "script",
       {"SCRIPT", "script"}},
      {"two-spellings", {"script", "Script"}, {}, "SCript", {"SCript", "Script", "script"}},
      {"a-file-is-no-folder", {}, {"script"}, "SCript", {"SCript", "script"}},
      {"none", {}, {}, "SCript", {"SCript"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    for (const QString& f : c.folders) ASSERT_TRUE(QDir().mkpath(folder.filePath(f)));
    for (const QString& f : c.files) ASSERT_TRUE(folder.writeFile(f, "x"));
    // Asked before the folder is ensured, so the answer may name one that does not exist yet, as
    // in the row "none".
    EXPECT_EQ(ScriptFolder(folder.path()), folder.filePath(QString::fromUtf8(c.used)));
    ASSERT_TRUE(EnsureScriptFolder(folder.path()).ok());
    EXPECT_EQ(folder.entries(), c.after);
  }
}

// The forced failure has to reach the caller as a status whose message has both the folder's name
// and the system's reason.
TEST_F(AppDirTest, EnsureScriptFolderReportsAFailedMkdir) {
  env.Fail(FaultEnv::Op::MakeDir, QStringLiteral("SCript"));
  const Status s = EnsureScriptFolder(dir.path());
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(), QStringLiteral("无法创建文件夹“SCript”：Read-only file system"));
  EXPECT_FALSE(dir.exists("SCript"));
}

// The same rule as for the folder: the exact name first, then a single other spelling. With two
// variants, "Warp.txt" and "WARP.TXT", the path keeps the name asked for, which is not on the
// disk, so neither file is picked by chance.
TEST_F(AppDirTest, TablePathFindsOneSpellingOnly) {
  struct {
    const char* name;
    QStringList onDisk;
    const char* asked;
    const char* expected;
  } cases[] = {
      {"exact", {"warp.txt"}, "warp.txt", "warp.txt"},
      {"exact-beats-variants", {"warp.txt", "Warp.txt"}, "warp.txt", "warp.txt"},
      {"capitalised", {"Warp.txt", "npc.txt"}, "warp.txt", "Warp.txt"},
      {"upper-case", {"ITEMSET.TXT"}, "itemset.txt", "ITEMSET.TXT"},
      {"chinese-name", {"npc常用代码.TXT"}, "NPC常用代码.txt", "npc常用代码.TXT"},
      {"ambiguous", {"Warp.txt", "WARP.TXT"}, "warp.txt", "warp.txt"},
      {"none", {"warps.txt", "arp.txt"}, "warp.txt", "warp.txt"},
      {"empty-folder", {}, "warp.txt", "warp.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    for (const QString& entry : c.onDisk) ASSERT_TRUE(folder.writeFile(entry, "x"));
    EXPECT_EQ(TablePath(folder.path(), QString::fromUtf8(c.asked)),
              folder.path() + QString::fromUtf8(c.expected));
  }
}

TEST_F(AppDirTest, MissingTableTextNamesTheSpellingsFound) {
  EXPECT_EQ(MissingTableText(dir.path(), "enemybase.txt"), QStringLiteral("没有enemybase.txt文件"));
  ASSERT_TRUE(dir.writeFile("EnemyBase.txt", "x"));
  EXPECT_TRUE(ConflictingSpellings(dir.path(), "enemybase.txt").isEmpty());  // one is used
  ASSERT_TRUE(dir.writeFile("ENEMYBASE.TXT", "x"));
  EXPECT_EQ(ConflictingSpellings(dir.path(), "enemybase.txt"),
            QStringList({"ENEMYBASE.TXT", "EnemyBase.txt"}));
  EXPECT_EQ(MissingTableText(dir.path(), "enemybase.txt"),
            QStringLiteral("有ENEMYBASE.TXT、EnemyBase.txt共2个文件，名字只差字母大小写，无法确定服务端用的"
                           "是哪一个，所以都不使用；请删除或改名，只留下一个enemybase.txt"));
  // The exact name settles the conflict although both other spellings are still there.
  ASSERT_TRUE(dir.writeFile("enemybase.txt", "x"));
  EXPECT_TRUE(ConflictingSpellings(dir.path(), "enemybase.txt").isEmpty());
}

// The facts are plain values, so none of these paths has to exist. A folder given as argument wins
// even when both other folders hold tables; a relative one is joined to the current folder and
// cleaned, so "data/../gmsv" under "/home/op" gives "/home/op/gmsv". Arguments such as "--check"
// are passed over, and with nothing else given the choice goes on as if there were none. Ask comes
// with an empty folder, which StartFolder fills from its dialog.
TEST(ChooseDataFolderTest, ArgumentThenProgramFolderThenCurrentFolderThenAsk) {
  struct {
    const char* name;
    QStringList arguments;
    bool programHasTables;
    bool currentHasTables;
    FolderChoice::Kind kind;
    const char* folder;
  } cases[] = {
      {"absolute-argument", {"/srv/gmsv"}, true, true, FolderChoice::Given, "/srv/gmsv"},
      {"relative-argument", {"data/../gmsv"}, true, false, FolderChoice::Given, "/home/op/gmsv"},
      {"dot", {"."}, false, false, FolderChoice::Given, "/home/op"},
      {"options-are-no-folders", {"--check", "/srv/gmsv"}, false, false, FolderChoice::Given,
       "/srv/gmsv"},
      {"only-options", {"--version"}, true, true, FolderChoice::Program, "/usr/bin"},
      {"program-folder-first", {}, true, true, FolderChoice::Program, "/usr/bin"},
      {"installed-started-in-server-folder", {}, false, true, FolderChoice::Current, "/home/op"},
      {"neither", {}, false, false, FolderChoice::Ask, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FolderFacts facts;
    facts.arguments = c.arguments;
    facts.programFolder = QStringLiteral("/usr/bin");
    facts.programHasTables = c.programHasTables;
    facts.currentFolder = QStringLiteral("/home/op");
    facts.currentHasTables = c.currentHasTables;
    const FolderChoice choice = ChooseDataFolder(facts);
    EXPECT_EQ(choice.kind, c.kind);
    EXPECT_EQ(choice.folder, QString::fromUtf8(c.folder));
  }
}

TEST_F(AppDirTest, AnyTableMakesADataFolderInAnyLetterCase) {
  EXPECT_FALSE(HoldsAnyTable(dir.path()));
  ASSERT_TRUE(dir.writeFile("readme.txt", "x"));
  ASSERT_TRUE(dir.writeFile("SCript/warp.txt", "x"));
  // Neither an unrelated text file nor a table's name inside a subfolder is enough: only the
  // folder itself is looked at.
  EXPECT_FALSE(HoldsAnyTable(dir.path()));
  ASSERT_TRUE(dir.writeFile("TitleConfig.TXT", "x"));
  EXPECT_TRUE(HoldsAnyTable(dir.path()));
}

TEST(ProgramFolderTest, LinkCountsAsTheProgramsPlace) {
  TempDir dir;
  ASSERT_TRUE(dir.writeFile("build/gmscribe", "#!/bin/sh\n"));
  // A search of PATH takes only files that may be executed, so the link's target needs the owner's
  // execute permission.
  ASSERT_TRUE(QFile::setPermissions(dir.filePath("build/gmscribe"),
                                    QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  ASSERT_TRUE(QDir().mkpath(dir.filePath("gmsv")));
  ASSERT_TRUE(QFile::link(dir.filePath("build/gmscribe"), dir.filePath("gmsv/gm")));
  // Both sides of the comparisons are cleaned, so a trailing separator makes no difference.
  const QString server = QDir::cleanPath(dir.filePath("gmsv"));

  EXPECT_EQ(QDir::cleanPath(ProgramFolder(dir.filePath("gmsv/gm"))), server);
  EXPECT_EQ(QDir::cleanPath(ProgramFolder(dir.filePath("build/gmscribe"))),
            QDir::cleanPath(dir.filePath("build")));

  // Started by name: the folder of PATH where the link was found, not the link's target.
  const QByteArray savedPath = qgetenv("PATH");
  // The first folder does not exist, so the search has to go on to the second. PATH belongs to the
  // whole test process and is put back right after the one call that needs it.
  qputenv("PATH", (dir.filePath("nothing-here") + ":" + server + ":/usr/bin").toLocal8Bit());
  const QString found = ProgramFolder(QStringLiteral("gm"));
  qputenv("PATH", savedPath);
  EXPECT_EQ(QDir::cleanPath(found), server);
}

}  // namespace
}  // namespace gm

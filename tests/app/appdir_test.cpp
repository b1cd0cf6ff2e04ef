// AppDir and the files found in it: the trailing separator, the "SCript" folder, and a table
// whose name on disk differs in letter case.
#include "app/appdir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "support/faultenv.h"

namespace gm {
namespace {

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
  EXPECT_EQ(env.calls(FaultEnv::Op::MakeDir), 1);
  EXPECT_EQ(dir.readFile("SCript/npc~.txt"), "keep");
}

TEST_F(AppDirTest, EnsureScriptFolderLeavesAPlainFileOfThatName) {
  ASSERT_TRUE(dir.writeFile("SCript", "a file"));
  ASSERT_TRUE(EnsureScriptFolder(dir.path()).ok());
  EXPECT_EQ(env.calls(FaultEnv::Op::MakeDir), 0);
  EXPECT_EQ(dir.readFile("SCript"), "a file");
}

TEST_F(AppDirTest, EnsureScriptFolderIsExactlyCapitalised) {
  ASSERT_TRUE(dir.writeFile("script/x", ""));
  ASSERT_TRUE(EnsureScriptFolder(dir.path()).ok());
  EXPECT_EQ(dir.entries(), QStringList({"SCript", "script"}));
}

TEST_F(AppDirTest, EnsureScriptFolderReportsAFailedMkdir) {
  env.Fail(FaultEnv::Op::MakeDir, QStringLiteral("SCript"));
  const Status s = EnsureScriptFolder(dir.path());
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(), QStringLiteral("无法创建文件夹“SCript”：Read-only file system"));
  EXPECT_FALSE(dir.exists("SCript"));
}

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

TEST(ProgramFolderTest, LinkCountsAsTheProgramsPlace) {
  TempDir dir;
  ASSERT_TRUE(dir.writeFile("build/gmscribe", "#!/bin/sh\n"));
  ASSERT_TRUE(QFile::setPermissions(dir.filePath("build/gmscribe"),
                                    QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  ASSERT_TRUE(QDir().mkpath(dir.filePath("gmsv")));
  ASSERT_TRUE(QFile::link(dir.filePath("build/gmscribe"), dir.filePath("gmsv/gm")));
  const QString server = QDir::cleanPath(dir.filePath("gmsv"));

  EXPECT_EQ(QDir::cleanPath(ProgramFolder(dir.filePath("gmsv/gm"))), server);
  EXPECT_EQ(QDir::cleanPath(ProgramFolder(dir.filePath("build/gmscribe"))),
            QDir::cleanPath(dir.filePath("build")));

  // Started by name: the folder of PATH where the link was found, not the link's target.
  const QByteArray savedPath = qgetenv("PATH");
  qputenv("PATH", (dir.filePath("nothing-here") + ":" + server + ":/usr/bin").toLocal8Bit());
  const QString found = ProgramFolder(QStringLiteral("gm"));
  qputenv("PATH", savedPath);
  EXPECT_EQ(QDir::cleanPath(found), server);
}

}  // namespace
}  // namespace gm

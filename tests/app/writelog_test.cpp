// Backups before every write into a table of the data folder, and the undo of this run's writes.
#include <gtest/gtest.h>

#include <QFile>

#include "text/codec.h"
#include "store/undo.h"
#include "store/writelog.h"
#include "forms/frmtitle/titles.h"
#include "forms/frmwarp/warpstone.h"
#include "forms/frmwarpw/warppoints.h"
#include "support/faultenv.h"
#include "support/textfixtures.h"

namespace gm {
namespace {

using test::Gbk;
using test::U;

// Writes into server tables in a temporary folder and checks that the old bytes are backed up
// first and can be brought back by undo. The writes go through different routes (adding a title
// line, appending a stone, saving warp points), but all are given the same ServerFolder, whose log
// holds the steps. UndoLastWrite takes back the newest step first, across tables, and refuses when
// the file was changed from outside. Each test gets a fresh folder and therefore an empty log.
class WriteLogTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test writes without a valid folder.
  void SetUp() override {
    ASSERT_TRUE(dir.valid());
  }

  // Each table has a folder of its own under SCript/备份, named after the table file with its
  // extension.
  QStringList Backups(const QString& table) const {
    return dir.entries(QStringLiteral("SCript/备份/") + table);
  }
  // Index 0 is the oldest backup. The index must exist, so the tests check the number of backups
  // before they read one.
  QByteArray Backup(const QString& table, int i) const {
    return dir.readFile(QStringLiteral("SCript/备份/") + table + u'/' + Backups(table).at(i));
  }

  // The order of these two members matters: folder is built from dir.path(), so dir must be
  // constructed first.
  TempDir dir;
  ServerFolder folder{dir.path()};
};

TEST_F(WriteLogTest, EveryKindOfWriteKeepsTheOldBytesFirst) {
  // The comment line and the GBK bytes are there so that a backup made by decoding and rewriting
  // the table, not copying it, would be more likely to differ.
  const QByteArray titles = "1\t" + Gbk(U("勇者")) + "\n#c\n";
  const QByteArray npc = "Warp,0,1,900001\r\n";
  ASSERT_TRUE(dir.writeFile("titlename.txt", titles));
  ASSERT_TRUE(dir.writeFile("npc.txt", npc));

  ASSERT_TRUE(AddLineToTable(folder, dir.filePath("titlename.txt"), "2\tab").saved());
  ASSERT_TRUE(AppendStoneToNpcList(folder, "Warp,0,2,900002").outcome ==
              StoneSaveOutcome::Written);
  ASSERT_EQ(Backups("titlename.txt").size(), 1);
  EXPECT_EQ(Backup("titlename.txt", 0), titles);
  ASSERT_EQ(Backups("npc.txt").size(), 1);
  EXPECT_EQ(Backup("npc.txt", 0), npc);

  // The private copies in SCript are no tables of the server: no backup of them.
  ASSERT_TRUE(SaveStoneCopy(folder, "x").outcome == StoneSaveOutcome::Written);
  // The list is still just the two tables, so saving the stone copy added no folder here.
  EXPECT_EQ(dir.entries("SCript/备份"), (QStringList{"npc.txt", "titlename.txt"}));
}

TEST_F(WriteLogTest, UndoGoesBackWriteByWriteToTheFirstBytes) {
  const QByteArray original = "0\t\t\t\t\t\t\r\n1\t100\t1\t1\t200\t2\t2\n";  // mixed line ends
  ASSERT_TRUE(dir.writeFile("warp.txt", original));
  ASSERT_TRUE(dir.writeFile("titlename.txt", "1\tab\n"));
  WarpPointFile warp;
  QStringList entries;
  ASSERT_TRUE(warp.Load(folder, &entries).ok());
  warp.append("2\t100\t1\t1\t200\t2\t2");
  ASSERT_TRUE(warp.Save().ok());
  // This state lies between the two writes of warp.txt. The first undo must land here and not on
  // the original bytes.
  const QByteArray afterFirst = dir.readFile("warp.txt");
  ASSERT_TRUE(AddLineToTable(folder, dir.filePath("titlename.txt"), "2\tcd").saved());
  warp.removeAt(0);
  ASSERT_TRUE(warp.Save().ok());

  WriteLog& log = folder.log();
  // The order of writes is warp.txt, titlename.txt, warp.txt. LastWrite names the newest one not
  // yet undone, so the undos below walk that list backwards.
  EXPECT_EQ(log.LastWrite(), QStringList{dir.filePath("warp.txt")});
  ASSERT_TRUE(UndoLastWrite(folder).ok());
  EXPECT_EQ(dir.readFile("warp.txt"), afterFirst);
  EXPECT_EQ(log.LastWrite(), QStringList{dir.filePath("titlename.txt")});
  ASSERT_TRUE(UndoLastWrite(folder).ok());
  EXPECT_EQ(dir.readFile("titlename.txt"), QByteArray("1\tab\n"));
  ASSERT_TRUE(UndoLastWrite(folder).ok());
  EXPECT_EQ(dir.readFile("warp.txt"), original);
  EXPECT_TRUE(log.LastWrite().isEmpty());
  // With no step left, undo reports a failure and does not pass as an empty success.
  EXPECT_FALSE(UndoLastWrite(folder).ok());
  // Each restore kept a backup of its own: three writes, two restores of warp.txt.
  EXPECT_EQ(Backups("warp.txt").size(), 4);
}

TEST_F(WriteLogTest, UndoOfAWriteThatCreatedTheFileRemovesIt) {
  WarpPointFile warp;
  QStringList entries;
  // Loading succeeds although warp.txt does not exist yet, so the save below is what creates it.
  ASSERT_TRUE(warp.Load(folder, &entries).ok());
  warp.append("1\t100\t1\t1\t200\t2\t2");
  ASSERT_TRUE(warp.Save().ok());
  ASSERT_TRUE(dir.exists("warp.txt"));
  ASSERT_TRUE(UndoLastWrite(folder).ok());
  // The state before the write was no file at all, so an empty warp.txt left behind would be
  // wrong.
  EXPECT_FALSE(dir.exists("warp.txt"));
}

TEST_F(WriteLogTest, UndoIsRefusedAfterAnOutsideChange) {
  ASSERT_TRUE(dir.writeFile("titleconfig.txt", "EQUIPITEM=1,TITLE=1\r\n"));
  ASSERT_TRUE(AddLineToTable(folder, dir.filePath("titleconfig.txt"), "EQUIPITEM=2,TITLE=2").saved());
  // The edit is added after the program's own write, so the file no longer matches what that write
  // left. Undoing now would lose the line added by hand.
  const QByteArray edited = dir.readFile("titleconfig.txt") + "# by hand\r\n";
  ASSERT_TRUE(dir.writeFile("titleconfig.txt", edited));
  const Status s = UndoLastWrite(folder);
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(s.message().contains(QStringLiteral("“titleconfig.txt”"))) << s.message().toStdString();
  // A refusal must leave the file alone, with the outside edit still in it.
  EXPECT_EQ(dir.readFile("titleconfig.txt"), edited);
  // Still refused later: the step is not dropped by a refusal.
  EXPECT_FALSE(folder.log().LastWrite().isEmpty());
}

TEST_F(WriteLogTest, NoBackupNoWrite) {
  const QByteArray titles = "1\tab\n";
  ASSERT_TRUE(dir.writeFile("titlename.txt", titles));
  // A plain file under this name keeps the backup folder from being created, so the backup fails
  // without any need for file permissions.
  ASSERT_TRUE(dir.writeFile("SCript", "a plain file where the folder should be"));
  const TableSave save = AddLineToTable(folder, dir.filePath("titlename.txt"), "2\tcd");
  EXPECT_FALSE(save.saved());
  EXPECT_TRUE(save.status.message().contains(QStringLiteral("备份"))) << save.status.message().toStdString();
  // The failed backup has to stop the write before the table is touched, so the old bytes are all
  // still there.
  EXPECT_EQ(dir.readFile("titlename.txt"), titles);
}

TEST_F(WriteLogTest, KeepsTheNewestBackupsAndUndoesAsFarAsTheyReach) {
  ASSERT_TRUE(dir.writeFile("titlename.txt", "0\tstart\n"));
  // Five writes more than the number of backups kept, so exactly the five oldest backups must have
  // been dropped.
  const int writes = kBackupsKept + 5;
  for (int i = 1; i <= writes; ++i) {
    ASSERT_TRUE(AddLineToTable(folder, dir.filePath("titlename.txt"), QStringLiteral("%1\tt").arg(i)).saved());
  }
  const QStringList backups = Backups("titlename.txt");
  ASSERT_EQ(backups.size(), kBackupsKept);
  // The oldest kept is the file before write 6: five lines added so far.
  EXPECT_EQ(Backup("titlename.txt", 0).count('\n'), 6);
  // The loop ends at the first undo that fails, which is expected once the kept backups are used
  // up.
  int undone = 0;
  while (UndoLastWrite(folder).ok()) ++undone;
  EXPECT_EQ(undone, kBackupsKept);
  // Undo cannot get back to the single starting line. It stops at that line plus the five from
  // writes whose backups are gone, which is 6.
  EXPECT_EQ(dir.readFile("titlename.txt").count('\n'), 6);
}

}  // namespace
}  // namespace gm

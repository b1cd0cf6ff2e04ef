// The backups and the program's own files as a hostile account or an odd set-up meets them:
// links planted in SCript, saves under other time zones and a stopped clock, the operator's own
// files beside the backups, saves that fail after their backup was made, edited backups.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "store/writer.h"
#include "store/undo.h"
#include "store/writelog.h"
#include "store/folderrules.h"
#include "forms/frmtitle/titles.h"
#include "forms/frmwarpw/warppoints.h"
#include "support/faultenv.h"
#include "support/sanitizers.h"
#include "support/textfixtures.h"

namespace gm {
namespace {

using test::U;

class BackupStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.valid());
    ASSERT_TRUE(outside.valid());
  }

  // The list runs from the oldest backup to the newest: the tests below expect index 0 to be the
  // oldest and the last index to be the table just before the latest save.
  QStringList Backups(const QString& table) const { return folder.log().BackupsOf(table); }
  // The index must lie within Backups(table), as at() does no recovery; callers assert the size of
  // the list first.
  QByteArray Backup(const QString& table, qsizetype i) const {
    return dir.readFile(QStringLiteral("SCript/备份/") + table + u'/' + Backups(table).at(i));
  }
  bool Link(const QString& target, const QString& where) const {
    return QFile::link(target, dir.filePath(where));
  }
  // Adds line n to titlename.txt; the table then holds lines 0..n.
  bool AddTitle(int n) const {
    // The line is passed without a line end, and the writer supplies it. Calls must count up by
    // one from the last line present, or the file no longer matches Titles(n).
    return AddLineToTable(folder, dir.filePath("titlename.txt"), QStringLiteral("%1\tt").arg(n)).saved();
  }
  // The expected bytes after line last was added, so Titles(1) is "0\tt\n1\tt\n", two lines and
  // not one.
  QByteArray Titles(int last) const {
    QByteArray bytes;
    for (int i = 0; i <= last; ++i) bytes += QByteArray::number(i) + "\tt\n";
    return bytes;
  }

  TempDir dir;
  TempDir outside;  // another folder of the machine, which no save may touch
  // Must stay declared after dir: members are initialised in the order of declaration, and this
  // one takes its path from dir.
  ServerFolder folder{dir.path()};
};

// A folder of another's, with files that must all stay.
void FillOutside(const TempDir& outside, int files) {
  // Names are padded to two digits, f00.txt, f01.txt and so on, and each file holds its own
  // number, so a swapped or rewritten file shows as well as a missing one. A failed ASSERT here
  // leaves only this helper, not the calling test.
  for (int i = 0; i < files; ++i) {
    ASSERT_TRUE(outside.writeFile(QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0')),
                                  QByteArray("precious ") + QByteArray::number(i)));
  }
}

void ExpectOutsideUntouched(const TempDir& outside, int files) {
  // The count is compared before the contents, so a file added beside the known ones fails the
  // test even when all the old ones are intact.
  const QStringList names = outside.entries();
  ASSERT_EQ(names.size(), files) << names.join(u' ').toStdString();
  for (int i = 0; i < files; ++i) {
    EXPECT_EQ(outside.readFile(QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'))),
              QByteArray("precious ") + QByteArray::number(i));
  }
}

TEST_F(BackupStoreTest, ALinkedBackupFolderRefusesTheSaveAndTouchesNothingElsewhere) {
  struct Case {
    const char* name;
    const char* link;  // below the data folder, pointing at the outside folder
  } cases[] = {
      {"table's backup folder is a link", "SCript/备份/warp.txt"},
      {"backup folder is a link", "SCript/备份"},
  };
  // Line ends are CRLF and the first row is blank but for its number; the file must come through
  // the refused save byte for byte.
  const QByteArray warp = "0\t\t\t\t\t\t\r\n1\t100\t1\t1\t200\t2\t2\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the link of the case before, which would be in the way: the first case needs 备份 as a
    // real folder, the second as a link. Qt's recursive removal deletes a link itself and does not
    // descend into its target.
    QDir(dir.filePath("SCript")).removeRecursively();
    // Makes only the parent of the link. For SCript/备份/warp.txt that is SCript/备份; for SCript/备份
    // it is SCript alone, so that the last part of the path is free for the link.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(dir.filePath(U(c.link))).path()));
    ASSERT_TRUE(Link(outside.path(), U(c.link)));
    FillOutside(outside, 25);
    ASSERT_TRUE(dir.writeFile("warp.txt", warp));

    WarpPointFile file;
    QStringList entries;
    ASSERT_TRUE(file.Load(folder, &entries).ok());
    file.append("2\t100\t1\t1\t200\t2\t2");
    // The save has a real change to write, so it has to come to the backup step and stop there.
    // The checks below hold it to that order: no backup means no write to the table.
    const Status saved = file.Save();
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(saved.message().contains(QStringLiteral("符号链接"))) << saved.message().toStdString();
    // Cuts the six letters of "SCript" off, so the message must contain "/备份/warp.txt" in the
    // first case and "/备份" in the second: the user is told which entry is the link.
    EXPECT_TRUE(saved.message().contains(U(c.link).mid(6))) << saved.message().toStdString();
    EXPECT_EQ(dir.readFile("warp.txt"), warp);
    ExpectOutsideUntouched(outside, 25);
    // The link is still there: the save neither deleted it nor put a real folder in its place.
    EXPECT_TRUE(QFileInfo(dir.filePath(U(c.link))).isSymLink());
    // A refused save must leave no entry in the log, or undo would offer to take back a write that
    // never took place.
    EXPECT_TRUE(folder.log().LastWrite().isEmpty());
  }
}

TEST_F(BackupStoreTest, OwnFilesPlantedAsLinksFifosOrHardLinksAreRefusedNotFollowed) {
  const QByteArray items = "铜剑 row\r\n";
  const QByteArray npc = "Warp,0,1,900001\r\n";
  ASSERT_TRUE(dir.writeFile("itemset.txt", items));
  ASSERT_TRUE(dir.writeFile("npc.txt", npc));
  ASSERT_TRUE(outside.writeFile("secret.txt", "outside\n"));
  ASSERT_TRUE(QDir().mkpath(dir.filePath("SCript")));

  // Replace goes through WriteNewTextFile and Append through AppendRecord. The two need separate
  // cases because replacing a name and adding to an open file reach a planted entry in different
  // ways.
  enum class Write { Replace, Append };
  enum class Plant { LinkToTable, LinkOutside, DanglingLink, Fifo, HardLinkToTable };
  struct Case {
    const char* name;
    Plant plant;
    Write write;
  } cases[] = {
      {"report over a link to the item table", Plant::LinkToTable, Write::Replace},
      {"script over a link to a file outside", Plant::LinkOutside, Write::Replace},
      {"script over a dangling link", Plant::DanglingLink, Write::Replace},
      {"script over a FIFO", Plant::Fifo, Write::Replace},
      {"private copy through a link to the NPC list", Plant::LinkToTable, Write::Append},
      {"private copy through a link outside", Plant::LinkOutside, Write::Append},
      {"private copy into a FIFO", Plant::Fifo, Write::Append},
      {"private copy through a hard link to the NPC list", Plant::HardLinkToTable, Write::Append},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One name serves all the cases, so the entry of the case before has to go first. The result
    // of the removal is not checked, since the first round finds nothing to remove.
    const QString name = QStringLiteral("planted.txt");
    const QString planted = dir.filePath(QStringLiteral("SCript/") + name);
    QFile::remove(planted);
    const QString table = dir.filePath(c.write == Write::Append ? "npc.txt" : "itemset.txt");
    switch (c.plant) {
      case Plant::LinkToTable:
        // A relative target is resolved from the folder holding the link, so "../npc.txt" seen
        // from SCript is the table in the data folder.
        ASSERT_TRUE(QFile::link(QStringLiteral("../") + QFileInfo(table).fileName(), planted));
        break;
      case Plant::LinkOutside:
        ASSERT_TRUE(QFile::link(outside.filePath("secret.txt"), planted));
        break;
      case Plant::DanglingLink:
        // Opening this link with permission to create would make missing.txt in the other folder,
        // which is why its absence is checked below.
        ASSERT_TRUE(QFile::link(outside.filePath("missing.txt"), planted));
        break;
      case Plant::Fifo:
        // A plain open of a FIFO for writing waits until someone reads from it, so code that does
        // not look at the kind of file first would hang here instead of failing.
        ASSERT_EQ(::mkfifo(QFile::encodeName(planted).constData(), 0666), 0);
        break;
      case Plant::HardLinkToTable:
        // A hard link is an ordinary file to every check for symbolic links. It shares its inode
        // with npc.txt, so an append through it would grow the NPC list; the link count is what
        // gives it away.
        ASSERT_EQ(::link(QFile::encodeName(table).constData(), QFile::encodeName(planted).constData()), 0);
        break;
    }
    const Status s = c.write == Write::Replace ? WriteNewTextFile(folder, planted, QStringLiteral("a short script"))
                                               : AppendRecord(folder, planted, QStringLiteral("Warp,0,2,900002"));
    EXPECT_FALSE(s.ok());
    EXPECT_TRUE(s.message().contains(name)) << s.message().toStdString();
    // Every file that any case could reach is checked in every round, whichever kind of entry was
    // planted.
    EXPECT_EQ(dir.readFile("itemset.txt"), items);
    EXPECT_EQ(dir.readFile("npc.txt"), npc);
    EXPECT_EQ(outside.readFile("secret.txt"), QByteArray("outside\n"));
    EXPECT_FALSE(outside.exists("missing.txt"));
  }
  // A hard link is no way out for a replacement either: the rename gives SCript a file of its
  // own and the table keeps its bytes.
  const QString hard = dir.filePath("SCript/hard.txt");
  ASSERT_EQ(::link(QFile::encodeName(dir.filePath("npc.txt")).constData(), QFile::encodeName(hard).constData()), 0);
  ASSERT_TRUE(WriteNewTextFile(folder, hard, QStringLiteral("new script")).ok());
  EXPECT_EQ(dir.readFile("npc.txt"), npc);
  EXPECT_EQ(dir.readFile("SCript/hard.txt"), QByteArray("new script"));
}

// The program's folder in whatever letter case it has on disk is guarded as SCript is: a link
// planted in it is refused, not followed into a table, and a save's backups go into it. Where no
// one spelling is the obvious one (two of them, or only a file of that name), SCript is made.
TEST_F(BackupStoreTest, TheProgramsFolderInAnyLetterCaseIsGuardedAsItsOwn) {
  // A case lists the folders and plain files that exist beforehand, and in used the folder name
  // the program must settle on. The case with two spellings needs a file system that tells upper
  // from lower case, since script and Script have to be two folders.
  const struct Case {
    const char* what;
    QStringList folders;
    QStringList files;
    const char* used;
  } cases[] = {
      {"SCript", {"SCript"}, {}, "SCript"},
      {"script", {"script"}, {}, "script"},
      {"Script", {"Script"}, {}, "Script"},
      {"SCRIPT", {"SCRIPT"}, {}, "SCRIPT"},
      {"two spellings", {"script", "Script"}, {}, "SCript"},
      {"a file named script", {}, {"script"}, "SCript"},
      {"none", {}, {}, "SCript"},
  };
  const QByteArray items = "0\tx\r\n";
  const QByteArray npc = "Warp,0,1,900001\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a data folder of its own in place of the fixture's, so that no spelling made
    // for one case is found by the next.
    TempDir data;
    ASSERT_TRUE(data.valid());
    const ServerFolder server(data.path());
    ASSERT_TRUE(data.writeFile("itemset.txt", items));
    ASSERT_TRUE(data.writeFile("npc.txt", npc));
    ASSERT_TRUE(data.writeFile("titlename.txt", Titles(0)));
    for (const QString& f : c.folders) ASSERT_TRUE(QDir().mkpath(data.filePath(f)));
    for (const QString& f : c.files) ASSERT_TRUE(data.writeFile(f, "a file"));
    // Has to come before ScriptFolder is compared: in the last three cases there is no usable
    // folder yet, and this call makes SCript. In the first four it must accept the folder that is
    // there.
    ASSERT_TRUE(EnsureScriptFolder(data.path()).ok());
    const QString used = QString::fromUtf8(c.used);
    const QString script = ScriptFolder(data.path());
    ASSERT_EQ(script, data.filePath(used));
    // The own-file rule has to follow the spelling found on disk. If it knew only "SCript", a file
    // under script/ would count as a table, and links to tables are followed.
    EXPECT_TRUE(OwnFileOf(server, script + "/npc~.txt"));

    // Both links lead from the program's folder to tables, one for the append and one for the
    // replacement, so each way of writing is tried under each spelling.
    ASSERT_TRUE(QFile::link("../npc.txt", script + "/copy.txt"));
    ASSERT_TRUE(QFile::link("../itemset.txt", script + "/report.txt"));
    EXPECT_FALSE(AppendRecord(server, script + "/copy.txt", QStringLiteral("Warp,0,2,900002")).ok());
    EXPECT_FALSE(WriteNewTextFile(server, script + "/report.txt", QStringLiteral("a report")).ok());
    EXPECT_EQ(data.readFile("npc.txt"), npc);
    EXPECT_EQ(data.readFile("itemset.txt"), items);
    EXPECT_TRUE(QFileInfo(script + "/copy.txt").isSymLink());

    // An ordinary save shows where backups go: the one backup must lie under the spelling in use
    // and hold the single line from before the save.
    ASSERT_TRUE(AddLineToTable(server, data.filePath("titlename.txt"), QStringLiteral("1\tt")).saved());
    ASSERT_EQ(server.log().BackupsOf("titlename.txt").size(), 1);
    EXPECT_EQ(data.readFile(used + QStringLiteral("/备份/titlename.txt/") +
                            server.log().BackupsOf("titlename.txt").at(0)),
              Titles(0));
    // With script in use, for example, none of SCript, Script and SCRIPT may have got a backup
    // folder, which would split the history between two places.
    for (const QString& other : QStringList{"SCript", "script", "Script", "SCRIPT"}) {
      if (other != used) EXPECT_FALSE(data.exists(other + QStringLiteral("/备份"))) << other.toStdString();
    }
  }
}

// A data folder that happens to be named script holds the tables: a table the user linked to a
// shared place is written there, not refused as a link planted among the program's own files.
TEST_F(BackupStoreTest, ADataFolderNamedScriptIsNoProgramFolder) {
  for (const char* name : {"SCript", "script", "SCRIPT"}) {
    SCOPED_TRACE(name);
    TempDir top;
    ASSERT_TRUE(top.valid());
    // The slash at the end matters, as file names are simply added to this path below.
    const QString data = top.filePath(QString::fromUtf8(name)) + u'/';
    ASSERT_TRUE(QDir().mkpath(data));
    // Written anew in each round, because the save of the round before left two lines in the
    // shared file.
    ASSERT_TRUE(outside.writeFile("titlename.txt", Titles(0)));
    ASSERT_TRUE(QFile::link(outside.filePath("titlename.txt"), data + "titlename.txt"));
    const ServerFolder server(data);
    ASSERT_TRUE(AddLineToTable(server, data + "titlename.txt", QStringLiteral("1\tt")).saved());
    // The new line arrives in the shared file and the link stays a link. A replacement of the link
    // itself would cut this data folder off from the shared table.
    EXPECT_EQ(outside.readFile("titlename.txt"), Titles(1));
    EXPECT_TRUE(QFileInfo(data + "titlename.txt").isSymLink());
  }
}

TEST_F(BackupStoreTest, TablesTheUserLinkedToASharedPlaceAreStillWrittenThere) {
  ASSERT_TRUE(outside.writeFile("titlename.txt", "0\tt\n"));
  ASSERT_TRUE(Link(outside.filePath("titlename.txt"), "titlename.txt"));
  ASSERT_TRUE(AddTitle(1));
  EXPECT_EQ(outside.readFile("titlename.txt"), Titles(1));
  EXPECT_TRUE(QFileInfo(dir.filePath("titlename.txt")).isSymLink());
  // The backup is made in the data folder's own SCript, although the table's bytes live elsewhere,
  // and it holds what was read through the link.
  ASSERT_EQ(Backups("titlename.txt").size(), 1);
  EXPECT_EQ(Backup("titlename.txt", 0), Titles(0));
}

// Runs f with TZ set to zone, and the zone of before afterwards.
template <typename F>
void InZone(const char* zone, F&& f) {
  // The value alone cannot tell an unset TZ from an empty one, as qgetenv returns an empty array
  // for both, yet the C library treats them differently. The flag decides whether to set or remove
  // the variable afterwards. A failed ASSERT inside a lambda passed as f returns from the lambda
  // only, so the zone is still put back.
  const QByteArray before = qgetenv("TZ");
  const bool had = qEnvironmentVariableIsSet("TZ");
  qputenv("TZ", zone);
  ::tzset();
  f();
  if (had) qputenv("TZ", before); else qunsetenv("TZ");
  ::tzset();
}

TEST_F(BackupStoreTest, TheNewestBackupsSurviveWhateverTheZoneOrTheClock) {
  struct Case {
    const char* name;
    // The clock of write i (1-based) of kBackupsKept + 5; null: the real one.
    std::function<QDateTime(int)> clock;
    const char* zoneOfLastWrite;
  } cases[] = {
      {"twenty saves in Shanghai, the last one from cron in UTC", nullptr, "UTC0"},
      {"a clock that stands still", [](int) { return QDateTime(QDate(2027, 1, 2), QTime(22, 0), Qt::UTC); }, "UTC0"},
      {"a clock put back a year before the last write",
       [](int i) {
         // With this base every write but the last comes one second after the one before, in
         // January 2027, and the last falls in January 2026. Ordering by time alone would make
         // that newest backup the oldest and prune it first.
         const QDateTime base(QDate(2027, 1, 2), QTime(22, 0), Qt::UTC);
         return i == kBackupsKept + 5 ? base.addYears(-1) : base.addSecs(i);
       },
       "UTC0"},
  };
  // Five more saves than backups are kept, so pruning must have dropped exactly the five oldest by
  // the end.
  const int writes = kBackupsKept + 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder = ServerFolder(dir.path());  // a new run: a log of its own
    QDir(dir.filePath("SCript")).removeRecursively();
    ASSERT_TRUE(dir.writeFile("titlename.txt", Titles(0)));
    for (int i = 1; i <= writes; ++i) {
      // A copy for the clock to hold: the clock set for the last write is still installed during
      // the undo loop below, when i no longer exists.
      int at = i;
      if (c.clock) folder.log().SetClockForTesting([&c, at] { return c.clock(at); });
      // POSIX zone strings count westwards, so CST-8 is eight hours ahead of UTC. A save at 22:00
      // there followed by one in UTC a minute later reads 14:01 in local time; names built from
      // local time would sort the newest backup before the others.
      InZone(i == writes ? c.zoneOfLastWrite : "CST-8", [&] { ASSERT_TRUE(AddTitle(i)); });
    }
    QStringList backups = Backups("titlename.txt");
    ASSERT_EQ(backups.size(), kBackupsKept);
    // removeDuplicates returns how many entries it dropped, so 0 means all names differ, even when
    // the clock gave every write the same time.
    EXPECT_EQ(backups.removeDuplicates(), 0);
    // The newest is the table before the last write, the oldest the table before write 6.
    EXPECT_EQ(Backup("titlename.txt", kBackupsKept - 1), Titles(writes - 1));
    EXPECT_EQ(Backup("titlename.txt", 0), Titles(writes - kBackupsKept));
    int undone = 0;
    while (UndoLastWrite(folder).ok()) {
      ++undone;
      ASSERT_EQ(dir.readFile("titlename.txt"), Titles(writes - undone));
    }
    EXPECT_EQ(undone, kBackupsKept);
  }
}

TEST_F(BackupStoreTest, PruningLeavesTheOperatorsOwnFilesAndTakesEarlierNamesFirst) {
  ASSERT_TRUE(dir.writeFile("titlename.txt", Titles(0)));
  // Hides the fixture's member of the same name: in this test folder is a path relative to the
  // data folder, while AddTitle still uses the ServerFolder.
  const QString folder = QStringLiteral("SCript/备份/titlename.txt/");
  // The names sort on both sides of a time stamp: "!原始.txt" and ".keep" come before any digit,
  // "zzz.txt" after. Pruning that took the first names of the sorted folder would delete them. The
  // last one starts like a stamped name but has nothing between "Z-" and ".txt", and so must not
  // be taken for a backup.
  const QStringList operators = {"000-开服原版.txt", "!原始.txt", ".keep", "说明.doc", "zzz.txt",
                                 "20270102-220000-000Z-.txt"};
  for (const QString& name : operators) ASSERT_TRUE(dir.writeFile(folder + name, "mine"));
  ASSERT_TRUE(QDir().mkpath(dir.filePath(folder + "旧的")));
  // Backups of an earlier version, named in local time (here far ahead of the clock).
  for (int i = 0; i < 5; ++i) {
    // Gives 29991231-235900-000.txt to 29991231-235904-000.txt. By name they sort after every
    // backup made now, so plain name order would keep these five and drop fresh ones.
    ASSERT_TRUE(dir.writeFile(folder + QStringLiteral("29991231-2359%1-000.txt").arg(i, 2, 10, QLatin1Char('0')), "old"));
  }
  for (int i = 1; i <= kBackupsKept + 3; ++i) ASSERT_TRUE(AddTitle(i));
  const QStringList names = dir.entries(folder);
  for (const QString& name : operators) {
    EXPECT_TRUE(names.contains(name)) << name.toStdString();
    EXPECT_EQ(dir.readFile(folder + name), QByteArray("mine"));
  }
  EXPECT_TRUE(names.contains(QStringLiteral("旧的")));
  const QStringList kept = Backups("titlename.txt");
  // Only backups count towards the limit: with the six files and the folder of the operator beside
  // them, the list still has exactly kBackupsKept names.
  ASSERT_EQ(kept.size(), kBackupsKept);
  for (const QString& name : kept) EXPECT_FALSE(name.startsWith(QLatin1String("2999"))) << name.toStdString();
  // The last save added line kBackupsKept + 3, so the newest backup ends one line earlier.
  EXPECT_EQ(Backup("titlename.txt", kBackupsKept - 1), Titles(kBackupsKept + 2));
}

TEST_F(BackupStoreTest, FailedSavesDoNotPushOutTheBackupOfTheLastRealOne) {
  ASSERT_TRUE(dir.writeFile("titlename.txt", Titles(0)));
  ASSERT_TRUE(AddTitle(1));
  FaultEnv env;
  {
    // Installed for this block only, so that the undo after it works on the real file system
    // again.
    ScopedEnv scoped(&env);
    env.Fail(FaultEnv::Op::Rename, "titlename.txt");
    // More failures than backups are kept: if each left its backup behind, pruning would have
    // thrown out the one real backup by the end. The numbers from 100 never reach the table.
    for (int i = 0; i < kBackupsKept + 5; ++i) EXPECT_FALSE(AddTitle(100 + i));
  }
  ASSERT_EQ(Backups("titlename.txt").size(), 1);
  EXPECT_EQ(Backup("titlename.txt", 0), Titles(0));
  ASSERT_TRUE(UndoLastWrite(folder).ok());
  EXPECT_EQ(dir.readFile("titlename.txt"), Titles(0));
}

TEST_F(BackupStoreTest, BackupsKeepTheTablesModeAndAnEditedBackupIsNotRestored) {
  for (const mode_t mode : {0600, 0640, 0644}) {
    SCOPED_TRACE(mode);
    // Empties the backup folder so that index 0 below is the backup of this round.
    QDir(dir.filePath("SCript")).removeRecursively();
    ASSERT_TRUE(dir.writeFile("titlename.txt", Titles(0)));
    // Set by chmod after the file exists, so the umask of the test run has no part in the mode.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("titlename.txt")).constData(), mode), 0);
    ASSERT_TRUE(AddTitle(1));
    const QString backup = dir.filePath(QStringLiteral("SCript/备份/titlename.txt/") + Backups("titlename.txt").at(0));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(backup).constData(), &st), 0);
    // The mask drops the file type bits. A backup with wider permissions than its table would let
    // others read a table that was closed to them.
    EXPECT_EQ(st.st_mode & 0777, mode);
  }
  // Someone changes the backup: undo would put their bytes in as the old table.
  const QString backup = dir.filePath(QStringLiteral("SCript/备份/titlename.txt/") + Backups("titlename.txt").at(0));
  ASSERT_TRUE(QFile::remove(backup));
  // path() ends in a slash, so cutting its length off leaves the relative name that writeFile
  // takes.
  ASSERT_TRUE(dir.writeFile(backup.mid(dir.path().size()), "9\tplanted\n"));
  const Status s = UndoLastWrite(folder);
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(s.message().contains(QStringLiteral("备份"))) << s.message().toStdString();
  EXPECT_EQ(dir.readFile("titlename.txt"), Titles(1));
}

TEST_F(BackupStoreTest, AScriptReplacedWhenAskedIsBackedUpAndUndone) {
  ASSERT_TRUE(dir.writeFile("SCript/warp.txt", "block\r\nold script\r\n"));
  // Backup here is the option type, although the fixture has a method of that name: before "::"
  // the compiler looks for types and namespaces only.
  ASSERT_TRUE(WriteNewTextFile(folder, dir.filePath("SCript/warp.txt"), QStringLiteral("new"), {}, Backup::Always).ok());
  // Backups of scripts go into a subfolder of their own. A script and a table may both be called
  // warp.txt, and in one folder their backups would mix.
  EXPECT_EQ(dir.entries("SCript/备份"), QStringList{"脚本"});
  ASSERT_EQ(dir.entries("SCript/备份/脚本/warp.txt").size(), 1);
  ASSERT_TRUE(UndoLastWrite(folder).ok());
  EXPECT_EQ(dir.readFile("SCript/warp.txt"), QByteArray("block\r\nold script\r\n"));
  // A new script has nothing to keep and nothing to undo.
  ASSERT_TRUE(WriteNewTextFile(folder, dir.filePath("SCript/other.txt"), QStringLiteral("x"), {}, Backup::Always).ok());
  // The first script's write was already undone, so an entry found here could only come from the
  // new file. Undoing such an entry would have no earlier bytes to restore.
  EXPECT_TRUE(folder.log().LastWrite().isEmpty());
}

// The second number of statm is the resident size in pages. If it cannot be read the result is 0,
// which makes the caller count the child's whole peak as undo's own and so can only make the test
// stricter.
long ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * ::sysconf(_SC_PAGESIZE);
}

TEST_F(BackupStoreTest, UndoOfALargeTableHoldsAtMostThreeTimesIt) {
#ifdef GM_ASAN
  GTEST_SKIP() << "AddressSanitizer's shadow memory makes resident sizes meaningless";
#endif
  // About 65 MB once the two million rows are added, at 27 to 33 bytes a row, so the bound of
  // three times the table is roughly 195 MB and the program's fixed costs hardly weigh.
  QByteArray table = "0\t\t\t\t\t\t\r\n";
  for (int i = 1; i <= 2000000; ++i) table += QByteArray::number(i) + "\t1000\t230\t110\t2000\t45\t67\r\n";
  ASSERT_TRUE(dir.writeFile("warp.txt", table));
  const qint64 size = table.size();
  // Frees the test's copy, once its size is noted, before the fork below; otherwise it would count
  // as part of the child's starting size.
  table = QByteArray();
  {
    // The inner block ends the life of the loaded table as well, so that only the log's knowledge
    // of the save is carried into the child.
    WarpPointFile file;
    QStringList entries;
    ASSERT_TRUE(file.Load(folder, &entries).ok());
    file.append("9999999\t1\t2\t3\t4\t5\t6");
    ASSERT_TRUE(file.Save().ok());
  }
  // The child starts with this process's present pages as its peak; what undo adds is its own.
  const pid_t pid = ::fork();
  // The child leaves through _exit, so it runs no destructors and no further tests. A normal
  // return would delete the temporary folders while the parent still uses them.
  if (pid == 0) {
    const long before = ResidentBytes();
    const bool undone = UndoLastWrite(folder).ok();
    struct rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, hence the factor. With a table of 65 MB, a start of 20 MB and
    // a peak of 150 MB the result is 2.0, within the bound.
    const double times = double(usage.ru_maxrss * 1024L - before) / double(size);
    std::fprintf(stderr, "undo of %lld bytes: peak %.2f times the table\n", (long long)size, times);
    ::_exit(!undone ? 2 : times <= 3.0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: more than three times the table; 2: undo refused";
}

}  // namespace
}  // namespace gm

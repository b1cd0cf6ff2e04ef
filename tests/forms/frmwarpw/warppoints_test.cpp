// The warp point list: the reading rule, the three boxes, the composed entry and its refusals,
// and above all the save, which must give back every line of warp.txt it does not show.
#include "forms/frmwarpw/warppoints.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/faultenv.h"
#include "support/textfixtures.h"

using gm::test::U;
using gm::test::Gbk;

namespace gm {
namespace {

std::string S(const QString& s) { return s.toStdString(); }

const char kChangedPrefix[] = "在本窗口打开之后已被其他程序改动";

// ---- reading rule ----

TEST(WarpPointReading, KeepsOnlyEntryLinesExactlyAsRead) {
  struct Case {
    const char* line;
    bool entry;
  };
  const Case cases[] = {
      {"# 1\t1000\t147\t154\t1001\t132", false},  // comment
      {"#", false},
      {"", false},
      {"0\t\t\t\t\t\t", false},           // the usual placeholder, 7 characters
      {"1234567890", false},              // 10 characters
      {"12345678901", true},              // 11 characters
      {" #1\t1000\t147\t154", true},      // a space first: not a comment
      {"  1\t2\t3\t4\t5\t6\t7  ", true},  // kept untrimmed
      {"\t\t\t\t\t\t\t\t\t\t\t", true},   // eleven TABs
      {"一二三四五六七八九十", false},    // 10 characters, 20 bytes in GBK
      {"一二三四五六七八九十壹", true},
      {"😀😀😀😀😀😀😀😀😀😀", false},  // 10 characters in 20 UTF-16 units
      {"😀😀😀😀😀😀😀😀😀😀😀", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(IsWarpPointEntry(U(c.line)), c.entry);
  }

  const QStringList lines = {U("#comment line here"), U(""),
                             U("1234567890"),         U("1\t1000\t230\t110\t2000\t45\t67"),
                             U(" #x\t1\t2\t3\t4\t5"), U("2\t1001\t1\t2\t2001\t3\t4\textra")};
  const QStringList expected = {U("1\t1000\t230\t110\t2000\t45\t67"), U(" #x\t1\t2\t3\t4\t5"),
                                U("2\t1001\t1\t2\t2001\t3\t4\textra")};
  EXPECT_EQ(ReadWarpPointList(lines), expected);
}

// ---- the three boxes ----

TEST(WarpPointSplit, ShowsExactlySevenPartsUntrimmed) {
  struct Case {
    const char* entry;
    const char* id;
    const char* source;
    const char* destination;
  };
  const Case cases[] = {
      {"1\t1000\t230\t110\t2000\t45\t67", "1", "1000,230,110", "2000,45,67"},
      {"5\t1000\t230\t110", "5", "1000,230,110", ",,"},
      {"9\t1\t2\t3\t4\t5\t6\t7\t8", "9", "1,2,3", "4,5,6"},
      {" 3 \t 10\t20 \t\t4\t\t", " 3 ", " 10,20 ,", "4,,"},
      {"12345678901", "12345678901", ",,", ",,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const WarpPointBoxes boxes = SplitWarpPointEntry(U(c.entry));
    EXPECT_EQ(S(boxes.id), c.id);
    EXPECT_EQ(S(boxes.source), c.source);
    EXPECT_EQ(S(boxes.destination), c.destination);
  }
}

// ---- composing an entry ----

TEST(WarpPointCompose, BuildsSevenFieldsOrRefuses) {
  const QStringList entries = {U("70\t1000\t1\t1\t2000\t2\t2"), U("a\t1\t2\t3\t4\t5\t6"),
                               U("12345678901"), U("中\t1\t2\t3\t4\t5\t6")};
  // The refusal names the entry holding the ID by its place in the list.
  const QString duplicate = U("ID重复：列表第1项已有ID“70”。");
  const QString badSource = U("Warp所在地图的格式应为“地图,X,Y”（用逗号隔开三项），未添加!");
  const QString badTarget = U("Warp目标地图的格式应为“地图,X,Y”（用逗号隔开三项），未添加!");
  const QString lineBreak = U("ID和坐标中不能含有换行符，未添加!");
  const QString comment = U("ID不能以#开头：warp.txt里以#开头的行是注释，不是传送点，未添加!");
  const QString tooShort =
      U("这一项不足11个字符：warp.txt里这样短的行不算传送点，请填完整ID和坐标，未添加!");
  struct Case {
    const char* name;
    const char* id;
    const char* source;
    const char* destination;
    QString refusal;    // empty: accepted
    const char* entry;  // when accepted
  };
  const Case cases[] = {
      {"7 beside 70", "7", "1000,230,110", "2000,45,67", {}, "7\t1000\t230\t110\t2000\t45\t67"},
      {"70 taken", "70", "1,2,3", "4,5,6", duplicate, ""},
      {"ID trimmed before the test", "  70 ", "1,2,3", "4,5,6", duplicate, ""},
      {"letter case counts", "A", "1,2,3", "4,5,6", {}, "A\t1\t2\t3\t4\t5\t6"},
      {"key of an entry without TAB", "12345678901", "1,2,3", "4,5,6",
       U("ID重复：列表第3项已有ID“12345678901”。"), ""},
      {"prefix of an entry without TAB", "1234", "1,2,3", "4,5,6", {}, "1234\t1\t2\t3\t4\t5\t6"},
      {"Chinese ID taken", "中", "1,2,3", "4,5,6", U("ID重复：列表第4项已有ID“中”。"), ""},
      {"ID with a TAB keyed like its line", "70\tx", "1,2,3", "4,5,6", duplicate, ""},
      {"spaces after commas kept",
       " 8 ",
       " 1000, 230, 110 ",
       "2000 ,45,67",
       {},
       "8\t1000\t 230\t 110\t2000 \t45\t67"},
      {"fourth part dropped",
       "9",
       "1000,230,110,9",
       "2000,45,67,1,2",
       {},
       "9\t1000\t230\t110\t2000\t45\t67"},
      // Lines the table's readers skip would be saved and gone from the list at the next load.
      {"empty parts: too short to be an entry", "10", ",,", ",,", tooShort, ""},
      {"empty parts in a long enough line", "1000", "1,,", ",,5", {}, "1000\t1\t\t\t\t\t5"},
      {"ID of a comment", "#5", "1000,230,110", "2000,45,67", comment, ""},
      {"ID of a comment after spaces", "  #5", "1000,230,110", "2000,45,67", comment, ""},
      {"# inside an ID", "5#", "1000,230,110", "2000,45,67", {}, "5#\t1000\t230\t110\t2000\t45\t67"},
      {"TABs are not trimmed", "\t11", "1,2,3", "4,5,6", {}, "\t11\t1\t2\t3\t4\t5\t6"},
      {"empty ID while no key is empty", "   ", "1,2,3", "4,5,6", {}, "\t1\t2\t3\t4\t5\t6"},
      {"two source parts", "12", "1000,230", "2000,45,67", badSource, ""},
      {"empty source", "12", "", "2000,45,67", badSource, ""},
      {"one destination part", "12", "1,2,3", "2000", badTarget, ""},
      {"duplicate reported before the points", "70", "1", "2", duplicate, ""},
      {"line break in the ID", "13\n14", "1,2,3", "4,5,6", lineBreak, ""},
      {"carriage return in a point", "13", "1,2,3\r", "4,5,6", lineBreak, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString entry = U("untouched");
    const Status status =
        ComposeWarpPointEntry(entries, U(c.id), U(c.source), U(c.destination), &entry);
    if (c.refusal.isEmpty()) {
      ASSERT_TRUE(status.ok()) << S(status.message());
      EXPECT_EQ(S(entry), c.entry);
    } else {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(S(status.message()), S(c.refusal));
      EXPECT_EQ(S(entry), "untouched");
    }
  }

  // An empty ID is refused once an entry's key is empty too.
  QString entry;
  EXPECT_FALSE(
      ComposeWarpPointEntry({U("\t1000\t1\t1\t2000\t2\t2")}, U(""), U("1,2,3"), U("4,5,6"), &entry)
          .ok());
}

// The first box holding a TAB or a line break is the one named; ideographic spaces and the
// like are ordinary text.
TEST(WarpPointCompose, BoxesWithABreakAreRefusedFirstOneNamed) {
  struct Case {
    const char* id;
    const char* source;
    const char* destination;
    const char* refusal;  // empty: accepted
  };
  const Case cases[] = {
      {"7", "1000,230,110", "2000,45,67", ""},
      {"\xE3\x80\x80" "7", "1000, 230,110", "2000,45,67\v", ""},
      {"7\t", "1,2\n", "4,5,6\r", "ID中不能含有制表符或换行符，未添加!"},
      {"7", "1,2\r", "\t4,5,6", "Warp所在地图中不能含有制表符或换行符，未添加!"},
      {"7", "1,2,3", "4,5,6\r\n", "Warp目标地图中不能含有制表符或换行符，未添加!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const Status status = CheckWarpPointBoxes(U(c.id), U(c.source), U(c.destination));
    EXPECT_EQ(status.ok(), *c.refusal == 0);
    EXPECT_EQ(S(status.message()), c.refusal);
  }
}

// ---- the file ----

class WarpPointFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.valid()); }

  // Loads appDir; the entries go to list_, as the list box would hold them.
  Status Load() { return file_.Load(dir_.path(), &list_); }
  void Add(const QString& entry) {
    list_.append(entry);
    file_.append(entry);
  }
  void Remove(qsizetype index) {
    list_.removeAt(index);
    file_.removeAt(index);
  }
  // The list stays what it was, now read from the written bytes.
  Status Save() {
    const Status saved = file_.Save();
    EXPECT_EQ(file_.entries(), list_);
    return saved;
  }
  QByteArray Disk(const char* name = kWarpFileName) const { return dir_.readFile(U(name)); }

  TempDir dir_;
  WarpPointFile file_;
  QStringList list_;
};

const QByteArray kMixed =
    "0\t\t\t\t\t\t\r\n"
    "# ID\tmap\tx\ty\r\n"
    "\r\n"
    "1\t1000\t147\t154\t1001\t132\t130\r\n"
    "short\r\n"
    "2\t1001\t225\t70\t2001\t73\t21\r\n"
    "3\t1002\t195\t59\t4000\t151\t79\r\n";

TEST_F(WarpPointFileTest, UnchangedListSavesTheIdenticalFile) {
  ASSERT_TRUE(dir_.writeFile(kWarpFileName, kMixed));
  ASSERT_TRUE(Load().ok());
  EXPECT_EQ(file_.state(), WarpPointFile::State::Loaded);
  EXPECT_EQ(list_, QStringList({U("1\t1000\t147\t154\t1001\t132\t130"),
                                U("2\t1001\t225\t70\t2001\t73\t21"),
                                U("3\t1002\t195\t59\t4000\t151\t79")}));
  ASSERT_TRUE(Save().ok());
  EXPECT_EQ(Disk(), kMixed);
  // No temporary file left behind; the backup every save of a table keeps.
  EXPECT_EQ(dir_.entries(), QStringList({U("SCript"), U("warp.txt")}));
  EXPECT_EQ(dir_.backupsOf(U("warp.txt")), QList<QByteArray>{kMixed});
}

TEST_F(WarpPointFileTest, DeleteOneAddOneTouchesOnlyThoseLines) {
  ASSERT_TRUE(dir_.writeFile(kWarpFileName, kMixed));
  ASSERT_TRUE(Load().ok());
  Remove(1);
  Add(U("4\t2000\t245\t53\t1002\t91\t76"));
  ASSERT_TRUE(Save().ok());
  QByteArray expected = kMixed;
  expected.replace("2\t1001\t225\t70\t2001\t73\t21\r\n", "");
  expected += "4\t2000\t245\t53\t1002\t91\t76\r\n";
  EXPECT_EQ(Disk(), expected);
}

TEST_F(WarpPointFileTest, KeepsTheFileLineEndAndEncoding) {
  struct Case {
    const char* name;
    QByteArray before;
    QByteArray after;  // after adding 中 1 2 3 4 5 6 and saving
  };
  const QByteArray added = Gbk(U("中\t1\t2\t3\t4\t5\t6"));
  const Case cases[] = {
      {"LF only", "#c\n\n1\t1000\t1\t1\t2000\t2\t2\n",
       "#c\n\n1\t1000\t1\t1\t2000\t2\t2\n" + added + "\n"},
      {"last line unterminated", "#c\r\n1\t1000\t1\t1\t2000\t2\t2",
       "#c\r\n1\t1000\t1\t1\t2000\t2\t2\r\n" + added + "\r\n"},
      {"lone CR", "1\t1000\t1\t1\t2000\t2\t2\r", "1\t1000\t1\t1\t2000\t2\t2\r" + added + "\r"},
      {"empty file", "", added + "\r\n"},
      {"UTF-8 with a byte order mark", "\xEF\xBB\xBF#\xE4\xB8\xAD\n",
       "\xEF\xBB\xBF#\xE4\xB8\xAD\n\xE4\xB8\xAD\t1\t2\t3\t4\t5\t6\n"},
      {"undecodable bytes stay", "#\xFF\xFF\r\n1\t\x81\x30\t1\t1\t2000\t2\t2\r\n",
       "#\xFF\xFF\r\n1\t\x81\x30\t1\t1\t2000\t2\t2\r\n" + added + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(dir_.writeFile(kWarpFileName, c.before));
    ASSERT_TRUE(Load().ok());
    ASSERT_TRUE(Save().ok());
    EXPECT_EQ(Disk(), c.before);
    Add(U("中\t1\t2\t3\t4\t5\t6"));
    ASSERT_TRUE(Save().ok());
    EXPECT_EQ(Disk(), c.after);
  }
}

TEST_F(WarpPointFileTest, DeletingTheUnterminatedLastLine) {
  ASSERT_TRUE(
      dir_.writeFile(kWarpFileName, "1\t1000\t1\t1\t2000\t2\t2\r\n2\t1000\t1\t1\t2000\t2\t2"));
  ASSERT_TRUE(Load().ok());
  Remove(1);
  Add(U("3\t1\t2\t3\t4\t5\t6"));
  ASSERT_TRUE(Save().ok());
  EXPECT_EQ(Disk(), QByteArray("1\t1000\t1\t1\t2000\t2\t2\r\n3\t1\t2\t3\t4\t5\t6\r\n"));
}

// Found with a fuzzing seed: with the entry between them deleted, the lone CR of the line
// before and the LF of the empty line after would read as one CR LF, and the empty line would
// be gone. The CR becomes CR LF; the empty line and every other byte stay.
TEST_F(WarpPointFileTest, DeletingBetweenALoneCrAndAnEmptyLfLineKeepsTheEmptyLine) {
  ASSERT_TRUE(dir_.writeFile(kWarpFileName,
                             "#c\r1\t1000\t1\t1\t2000\t2\t2\r\n\n2\t1001\t3\t3\t2001\t4\t4\n"));
  ASSERT_TRUE(Load().ok());
  ASSERT_EQ(list_.size(), 2);
  Remove(0);
  ASSERT_TRUE(Save().ok());
  EXPECT_EQ(Disk(), QByteArray("#c\r\n\n2\t1001\t3\t3\t2001\t4\t4\n"));
  // The editor goes on from the written file.
  Remove(0);
  ASSERT_TRUE(Save().ok());
  EXPECT_EQ(Disk(), QByteArray("#c\r\n\n"));
}

// Found by fuzzing: a GBK table once joined from two files holds a UTF-8 byte order mark at
// the start of a later line. Deleting the lines before it would make the file begin with the
// mark, and from then on it would be read, and added to, as UTF-8. Refused, the file kept.
TEST_F(WarpPointFileTest, DeletionThatBringsAByteOrderMarkToTheFrontIsRefused) {
  const QByteArray joined =
      "1\t1000\t1\t1\t2000\t2\t2\r\n\xEF\xBB\xBF" "2\t1000\t1\t1\t2000\t2\t2\r\n";
  ASSERT_TRUE(dir_.writeFile(kWarpFileName, joined));
  ASSERT_TRUE(Load().ok());
  ASSERT_EQ(list_.size(), 2);
  Remove(0);
  const Status refused = Save();
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.message().indexOf(U("warp.txt")), -1) << S(refused.message());
  EXPECT_EQ(Disk(), joined);
  // The editor is still usable: without that line too, the file can be saved.
  Remove(0);
  ASSERT_TRUE(Save().ok());
  EXPECT_EQ(Disk(), QByteArray());
}

// After a save the written file is the new starting point: further edits and saves go on from
// it, including deleting an entry added (and saved) in the same session.
TEST_F(WarpPointFileTest, EditsGoOnAfterASave) {
  ASSERT_TRUE(dir_.writeFile(kWarpFileName, kMixed));
  ASSERT_TRUE(Load().ok());
  Add(U("8\t1\t1"));  // shorter than a loaded entry may be, still tracked
  Add(U("9\t1\t2\t3\t4\t5\t6"));
  ASSERT_TRUE(Save().ok());
  Remove(3);
  Remove(0);
  ASSERT_TRUE(Save().ok());
  QByteArray expected = kMixed;
  expected.replace("1\t1000\t147\t154\t1001\t132\t130\r\n", "");
  expected += "9\t1\t2\t3\t4\t5\t6\r\n";
  EXPECT_EQ(Disk(), expected);
  Remove(2);
  ASSERT_TRUE(Save().ok());
  expected.replace("9\t1\t2\t3\t4\t5\t6\r\n", "");
  EXPECT_EQ(Disk(), expected);
}

TEST_F(WarpPointFileTest, ChangeOnDiskStopsTheSave) {
  struct Case {
    const char* name;
    const char* loaded;  // the file as the window loads it
    std::function<void(const TempDir&)> change;
    const char* file;     // the file whose bytes are checked afterwards
    QByteArray expected;  // its bytes then ("" = must not exist)
  };
  const Case cases[] = {
      {"rewritten", "warp.txt",
       [](const TempDir& d) { d.writeFile(U("warp.txt"), "x\t1000\t1\t1\t2\t2\t2\r\n"); },
       "warp.txt", "x\t1000\t1\t1\t2\t2\t2\r\n"},
      {"same size", "warp.txt",
       [](const TempDir& d) {
         QByteArray b = kMixed;
         b[b.size() - 4] = '8';
         d.writeFile(U("warp.txt"), b);
       },
       "warp.txt", QByteArray(kMixed).replace("151\t79", "151\t89")},
      {"deleted", "warp.txt", [](const TempDir& d) { QFile::remove(d.filePath(U("warp.txt"))); },
       "warp.txt", ""},
      // The exact name now wins over the spelling that was loaded.
      {"exact name appeared", "Warp.txt",
       [](const TempDir& d) { d.writeFile(U("warp.txt"), "other"); }, "Warp.txt", kMixed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(dir.writeFile(U(c.loaded), kMixed));
    WarpPointFile file;
    QStringList list;
    ASSERT_TRUE(file.Load(dir.path(), &list).ok());
    file.append(U("5\t1\t2\t3\t4\t5\t6"));
    c.change(dir);
    const Status saved = file.Save();
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.message().indexOf(U(kChangedPrefix)), -1) << S(saved.message());
    if (c.expected.isEmpty()) {
      EXPECT_FALSE(dir.exists(U(c.file)));
    } else {
      EXPECT_EQ(dir.readFile(U(c.file)), c.expected);
    }
  }
}

TEST_F(WarpPointFileTest, MissingFileIsCreatedAsGbkCrLf) {
  ASSERT_TRUE(Load().ok());
  EXPECT_EQ(file_.state(), WarpPointFile::State::Missing);
  EXPECT_TRUE(list_.isEmpty());
  Add(U("中\t1000\t1\t1\t2000\t2\t2"));
  Add(U("2\t1\t2\t3\t4\t5\t6"));
  ASSERT_TRUE(Save().ok());
  EXPECT_EQ(Disk(), Gbk(U("中\t1000\t1\t1\t2000\t2\t2\r\n2\t1\t2\t3\t4\t5\t6\r\n")));
  EXPECT_EQ(file_.state(), WarpPointFile::State::Loaded);
}

TEST_F(WarpPointFileTest, FileCreatedWhileTheListWasEmptyIsNotOverwritten) {
  ASSERT_TRUE(Load().ok());
  Add(U("2\t1\t2\t3\t4\t5\t6"));
  ASSERT_TRUE(dir_.writeFile(U("Warp.txt"), "someone else's"));
  const Status saved = Save();
  ASSERT_FALSE(saved.ok());
  EXPECT_NE(saved.message().indexOf(U(kChangedPrefix)), -1);
  EXPECT_EQ(dir_.entries(), QStringList({U("Warp.txt")}));
  EXPECT_EQ(Disk("Warp.txt"), QByteArray("someone else's"));
}

TEST_F(WarpPointFileTest, OtherLetterCaseIsTheTable) {
  ASSERT_TRUE(dir_.writeFile(U("Warp.txt"), kMixed));
  ASSERT_TRUE(Load().ok());
  EXPECT_EQ(list_.size(), 3);
  Add(U("9\t1\t2\t3\t4\t5\t6"));
  ASSERT_TRUE(Save().ok());
  EXPECT_EQ(dir_.entries(), QStringList({U("SCript"), U("Warp.txt")}));
  EXPECT_EQ(Disk("Warp.txt"), kMixed + "9\t1\t2\t3\t4\t5\t6\r\n");
  EXPECT_EQ(dir_.backupsOf(U("Warp.txt")), QList<QByteArray>{kMixed});
}

TEST_F(WarpPointFileTest, UnreadableOrAmbiguousFileIsNeverWritten) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&, FaultEnv&)> setup;
    QStringList named;  // the message must name these
  };
  const Case cases[] = {
      {"read fails",
       [](const TempDir& d, FaultEnv& env) {
         d.writeFile(U("warp.txt"), kMixed);
         env.Fail(FaultEnv::Op::Read, U("warp.txt"), U("Permission denied"));
       },
       {U("无法读取文件“warp.txt”：Permission denied")}},
      {"a folder",
       [](const TempDir& d, FaultEnv&) { QDir(d.path()).mkdir(U("warp.txt")); },
       {U("无法读取文件“warp.txt”")}},
      {"two spellings",
       [](const TempDir& d, FaultEnv&) {
         d.writeFile(U("Warp.txt"), kMixed);
         d.writeFile(U("WARP.TXT"), kMixed);
       },
       {U("WARP.TXT"), U("Warp.txt")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FaultEnv env;
    ScopedEnv scoped(&env);
    c.setup(dir, env);
    const QStringList before = dir.entries();
    WarpPointFile file;
    QStringList list;
    const Status loaded = file.Load(dir.path(), &list);
    ASSERT_FALSE(loaded.ok());
    for (const QString& name : c.named) {
      EXPECT_NE(loaded.message().indexOf(name), -1) << S(loaded.message());
    }
    EXPECT_EQ(file.state(), WarpPointFile::State::Unreadable);
    EXPECT_TRUE(list.isEmpty());
    env.Clear();
    file.append(U("5\t1\t2\t3\t4\t5\t6"));
    EXPECT_FALSE(file.Save().ok());
    EXPECT_EQ(env.calls(FaultEnv::Op::WriteBeforeTemp), 0);
    EXPECT_EQ(dir.entries(), before);
  }
}

TEST_F(WarpPointFileTest, FailedWriteLeavesFileAndRecordAsTheyWere) {
  ASSERT_TRUE(dir_.writeFile(kWarpFileName, kMixed));
  FaultEnv env;
  ScopedEnv scoped(&env);
  ASSERT_TRUE(Load().ok());
  Remove(0);
  Add(U("9\t1\t2\t3\t4\t5\t6"));
  for (FaultEnv::Op op :
       {FaultEnv::Op::WriteBeforeTemp, FaultEnv::Op::WriteAfterTemp, FaultEnv::Op::Rename}) {
    env.Fail(op, U("warp.txt"));
    const Status saved = Save();
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.message().indexOf(U("无法写入文件“warp.txt”")), -1) << S(saved.message());
    EXPECT_EQ(Disk(), kMixed);
    EXPECT_EQ(dir_.entries(), QStringList({U("warp.txt")}));
    env.Clear();
  }
  ASSERT_TRUE(Save().ok());
  EXPECT_EQ(Disk(), QByteArray(kMixed).replace("1\t1000\t147\t154\t1001\t132\t130\r\n", "") +
                        "9\t1\t2\t3\t4\t5\t6\r\n");
}

TEST_F(WarpPointFileTest, UnencodableEntryIsRefusedWholly) {
  ASSERT_TRUE(dir_.writeFile(kWarpFileName, kMixed));
  ASSERT_TRUE(Load().ok());
  const QString emoji = U("😀\t1\t2\t3\t4\t5\t6");
  const Status check = file_.CheckEncodable(emoji);
  ASSERT_FALSE(check.ok());
  EXPECT_NE(check.message().indexOf(U("warp.txt")), -1) << S(check.message());
  EXPECT_TRUE(file_.CheckEncodable(U("€中\t1\t2\t3\t4\t5\t6")).ok());
  // Should one reach the list anyway, the save refuses as a whole.
  Add(emoji);
  EXPECT_FALSE(Save().ok());
  EXPECT_EQ(Disk(), kMixed);
}

// Found by fuzzing: an ID clicked in a damaged file ends in a byte that makes no character
// (U+DCD2); typed on, that byte and the "E" after it are the GBK character U+893D, so the file
// would hold an entry other than the one listed.
TEST_F(WarpPointFileTest, EntryThatWouldReadBackAsOtherTextIsRefused) {
  const QByteArray damaged = "1\xD2\t1000\t1\t1\t2000\t2\t2\r\n";
  ASSERT_TRUE(dir_.writeFile(kWarpFileName, damaged));
  ASSERT_TRUE(Load().ok());
  ASSERT_EQ(list_, QStringList({QStringLiteral("1\xDCD2\t1000\t1\t1\t2000\t2\t2")}));
  const WarpPointBoxes boxes = SplitWarpPointEntry(list_.front());
  QString entry;
  ASSERT_TRUE(
      ComposeWarpPointEntry(list_, boxes.id + U("EQ"), boxes.source, boxes.destination, &entry).ok());
  const Status check = file_.CheckEncodable(entry);
  ASSERT_FALSE(check.ok());
  EXPECT_NE(check.message().indexOf(U("warp.txt")), -1) << S(check.message());
  // The byte before a TAB stays a byte of its own: that entry is held as it is.
  EXPECT_TRUE(file_.CheckEncodable(U("2\t") + boxes.id + U("\t1\t1\t2000\t2\t2")).ok());
  // Should one reach the list anyway, the save refuses as a whole.
  Add(entry);
  EXPECT_FALSE(Save().ok());
  EXPECT_EQ(Disk(), damaged);
}

TEST_F(WarpPointFileTest, SampleFolderRoundTrip) {
  QFile sample(QStringLiteral(GMSCRIBE_EXAMPLES_DIR "/warp.txt"));
  ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
  const QByteArray original = sample.readAll();
  ASSERT_TRUE(dir_.writeFile(kWarpFileName, original));
  ASSERT_TRUE(Load().ok());
  ASSERT_EQ(list_.size(), 30);
  EXPECT_TRUE(list_.front().startsWith(U("1\t")));
  EXPECT_TRUE(list_.back().startsWith(U("2000\t")));
  ASSERT_TRUE(Save().ok());
  EXPECT_EQ(Disk(), original);
  QString entry;
  EXPECT_FALSE(ComposeWarpPointEntry(list_, U("70"), U("1,2,3"), U("4,5,6"), &entry).ok());
  ASSERT_TRUE(
      ComposeWarpPointEntry(list_, U("7"), U("1000,230,110"), U("2000,45,67"), &entry).ok());
  Add(entry);
  ASSERT_TRUE(Save().ok());
  EXPECT_EQ(Disk(), original + "7\t1000\t230\t110\t2000\t45\t67\r\n");
}

// Tables of many megabytes are sorted into lines on several cores, in pieces cut after a LF.
// Whatever the line ends, and wherever the cuts fall, the list and a save are those of the one
// reading of the whole file.
TEST_F(WarpPointFileTest, LargeTablesReadAndSaveAsTheWholeFileDoes) {
  const char* const kinds[] = {"\r\n", "\n", "\r", "mixed"};
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    QByteArray table = "\xEF\xBB\xBF# \xE4\xB8\xAD\xE6\x96\x87\xE8\xA1\xA8\r\n";  // UTF-8
    const char* const ends[] = {"\r\n", "\n", "\r", "\r\n", "\n", "\n\r"};
    for (int i = 0; table.size() < (qsizetype(9) << 20); ++i) {
      const QByteArray end = QByteArray(kind) == "mixed" ? ends[i % 6] : kind;
      // Entries, short lines, comments, empty lines, and short ones with Chinese in them.
      switch (i % 5) {
        case 0: table += QByteArray::number(i) + "\t1000\t1\t1\t2000\t2\t2" + end; break;
        case 1: table += "short" + end; break;
        case 2: table += "#\t1000\t1\t1\t2000\t2\t2" + end; break;
        case 3: table += end; break;
        case 4: table += "\xE4\xB8\xAD" + QByteArray::number(i % 1000) + "\t1\t2\t3" + end; break;
      }
    }
    ASSERT_TRUE(dir_.writeFile(kWarpFileName, table));
    ASSERT_TRUE(Load().ok());
    const TextFile whole = ParseText(table);
    ASSERT_EQ(list_, ReadWarpPointList(whole.decodedLines()));
    ASSERT_GT(list_.size(), 100000);

    // Delete the first, one in the middle and the last entry, add one, save: the file less
    // exactly those lines, then the new one.
    QByteArray expected = whole.bytes.left(whole.bodyStart);
    std::vector<size_t> entryLines;
    for (size_t i = 0; i < whole.lineCount(); ++i) {
      if (IsWarpPointEntry(whole.line(i))) entryLines.push_back(i);
    }
    const std::vector<size_t> gone = {entryLines.front(), entryLines[entryLines.size() / 2],
                                      entryLines.back()};
    for (size_t i = 0; i < whole.lineCount(); ++i) {
      if (std::find(gone.begin(), gone.end(), i) != gone.end()) continue;
      const QByteArrayView raw = whole.rawLine(i);
      if (expected.endsWith('\r') && raw.startsWith('\n')) expected += '\n';
      expected += raw.toByteArray();
    }
    const QByteArray eol = LineEndBytes(whole.style.lineEnd);
    if (!expected.endsWith('\n') && !expected.endsWith('\r')) expected += eol;
    expected += "new\t1\t2\t3\t4\t5\t6" + eol;
    const qsizetype n = list_.size();
    Remove(n - 1);
    Remove(n / 2);
    Remove(0);
    Add(U("new\t1\t2\t3\t4\t5\t6"));
    ASSERT_TRUE(Save().ok());
    ASSERT_TRUE(Disk() == expected);
  }
}

// Whether an ID is taken is read from the file's bytes for loaded entries: it must say what
// comparing the decoded keys says, for raw bytes, characters the encoding lacks, added and
// deleted entries.
TEST_F(WarpPointFileTest, TakenKeysAreTheListsKeys) {
  const QByteArray gbk = Gbk(U("中\t1000\t1\t1\t2000\t2\t2\r\n")) +
                         "\x81\t1000\t1\t1\t2000\t2\t2\r\n"  // a byte that does not decode
                         "\t1000\t1\t1\t2000\t2\t2\r\n"       // an empty key
                         "12\t1000\t1\t1\t2000\t2\t2\r\n"
                         "whole-line-no-tab\r\n";
  const QByteArray utf8 = "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\t1000\t1\t1\t2000\t2\t2\n";
  struct Case {
    const QByteArray* table;
    QString key;
  };
  const Case cases[] = {
      {&gbk, U("中")},  {&gbk, QString(QChar(0xDC81))}, {&gbk, QString()},
      {&gbk, U("12")},  {&gbk, U("1")},                 {&gbk, U("12 ")},
      {&gbk, U("whole-line-no-tab")}, {&gbk, U("😀")},  {&gbk, U("文")},
      {&utf8, U("中文字")}, {&utf8, U("中")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.toStdString());
    ASSERT_TRUE(dir_.writeFile(kWarpFileName, *c.table));
    ASSERT_TRUE(Load().ok());
    const auto listed = [&] {
      return std::any_of(list_.begin(), list_.end(),
                         [&](const QString& e) { return WarpPointKey(e) == c.key; });
    };
    EXPECT_EQ(file_.HasKey(c.key), listed());
    Add(c.key + U("\t1\t2\t3\t4\t5\t6"));
    EXPECT_TRUE(file_.HasKey(c.key));
    while (!list_.isEmpty() && listed()) {
      const auto at = std::find_if(list_.begin(), list_.end(),
                                   [&](const QString& e) { return WarpPointKey(e) == c.key; });
      Remove(at - list_.begin());
    }
    EXPECT_FALSE(file_.HasKey(c.key));
  }
}

}  // namespace
}  // namespace gm

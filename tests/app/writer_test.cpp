// The writer's encoding invariant through every writer of the program: GBK text whose bytes
// happen to be valid UTF-8 must not turn a GBK file into one that is read as UTF-8, and the
// text written after it must still be GBK. Also the files no writer may write into.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "store/textio.h"
#include "os/paths.h"
#include "forms/frmebase/enemybase.h"
#include "forms/frmmain/scriptops.h"
#include "forms/frmtitle/titles.h"
#include "forms/frmwarp/warpstone.h"
#include "forms/frmwarpw/warppoints.h"
#include "support/faultenv.h"
#include "support/textfixtures.h"

namespace gm {
namespace {

using test::Gbk;
using test::U;

// One writer of the program: writes text into its file in dir (the file named file), and says
// whether the write went through.
struct Writer {
  const char* name;
  const char* file;        // relative to the folder
  QByteArray initial;      // what the file holds before; a null array: the file is missing
  std::function<Status(const TempDir& dir, const QString& text)> write;
  // How the text appears in the file: the writers put it in records of their own shape.
  std::function<QString(const QString& text)> shape;
};

Status FromStone(const StoneSaveResult& r) {
  return r.outcome == StoneSaveOutcome::Written ? Status::Ok()
                                                : Status::Error(r.status.message() + "(stone)");
}
Status FromEnemy(const SaveOutcome& r) {
  return r.result == SaveResult::Saved ? Status::Ok() : Status::Error(r.status.message() + "(enemy)");
}
Status FromTable(const TableSave& r) { return r.saved() ? Status::Ok() : r.status; }

// A new script saved as s.txt, replacing the one there as after a Yes to the question.
Status SaveNewScript(const TempDir& dir, const QString& text) {
  PreparedScript script;
  Status status = PrepareScript(dir.path(), "s", {text}, ScriptForm(), &script);
  ScriptTarget target;
  if (status.ok()) status = ProbeScriptFile(dir.path(), "s", &target);
  ScriptTarget written;
  if (status.ok()) status = WriteScriptFile(dir.path(), "s", script, target, &written);
  return status;
}

Status AddWarpPoint(const TempDir& dir, const QString& id) {
  WarpPointFile file;
  QStringList entries;
  Status status = file.Load(dir.path(), &entries);
  if (!status.ok()) return status;
  file.append(id + "\t100\t1\t1\t200\t2\t2");
  return file.Save();
}

std::vector<Writer> Writers() {
  auto same = [](const QString& t) { return t; };
  return {
      {"npc~.txt", "SCript/npc~.txt", QByteArray(),
       [](const TempDir& d, const QString& t) { return FromStone(SaveStoneCopy(d.path(), t)); }, same},
      {"npc.txt", "npc.txt", "Warp,0,1,900001\r\n",
       [](const TempDir& d, const QString& t) { return FromStone(AppendStoneToNpcList(d.path(), t)); },
       same},
      {"enemybase~.txt", "SCript/enemybase~.txt", QByteArray(),
       [](const TempDir& d, const QString& t) { return FromEnemy(SaveEnemyBaseCopy(d.path(), t)); },
       same},
      {"enemybase.txt", "enemybase.txt", "1\tname\n",
       [](const TempDir& d, const QString& t) { return FromEnemy(AppendToEnemyBase(d.path(), t)); },
       same},
      {"titlename.txt", "titlename.txt", "1\tab\n",
       [](const TempDir& d, const QString& t) {
         return FromTable(AddLineToTable(d.path(), d.filePath("titlename.txt"), "9\t" + t));
       },
       same},
      {"titleconfig.txt", "titleconfig.txt", "EQUIPITEM=1,TITLE=1\r\n",
       [](const TempDir& d, const QString& t) {
         return FromTable(AddLineToTable(d.path(), d.filePath("titleconfig.txt"), "#" + t));
       },
       same},
      // The real warp.txt of one public folder is pure ASCII.
      {"warp.txt", "warp.txt", "0\t\t\t\t\t\t\r\n1\t100\t1\t1\t200\t2\t2\r\n",
       [](const TempDir& d, const QString& t) { return AddWarpPoint(d, t); }, same},
      {"script", "SCript/s.txt", QByteArray(),
       [](const TempDir& d, const QString& t) { return SaveNewScript(d, t); }, same},
  };
}

// GBK texts whose bytes are also valid UTF-8, each too weak a sign to make a file UTF-8.
struct LookAlike {
  const char* name;
  const char* text;  // UTF-8 in this source; written as GBK
};
const LookAlike kLookAlikes[] = {
    {"two-byte", "为之一"},       // CE AA D6 AE D2 BB: U+03AA U+05AE U+04BB
    {"three-byte", "浣犲ソ"},     // E4 BD A0 E5 A5 BD: 你好
    {"four-byte-plane-15", "蟾宫"},  // F3 B8 B9 AC
    {"four-byte-plane-3", "鸩毒"},   // F0 B2 B6 BE
    {"four-byte-plane-7", "穹顶"},   // F1 B7 B6 A5
};

class WriterInvariant : public ::testing::Test {};

TEST_F(WriterInvariant, GbkThatLooksLikeUtf8KeepsTheFileGbk) {
  for (const Writer& w : Writers()) {
    for (const LookAlike& l : kLookAlikes) {
      SCOPED_TRACE(std::string(w.name) + " / " + l.name);
      TempDir d;
      ASSERT_TRUE(d.writeFile("SCript/.keep", ""));
      if (!w.initial.isNull()) ASSERT_TRUE(d.writeFile(w.file, w.initial));
      Status first = w.write(d, U(l.text));
      ASSERT_TRUE(first.ok()) << first.message().toStdString();
      // A second write, as in the seen cases: 传送石 after 蟾宫, 东门 after 穹顶.
      const QString second = QString(w.name) == "script" ? U(l.text) + U("东门") : U("东门");
      Status next = w.write(d, second);
      ASSERT_TRUE(next.ok()) << next.message().toStdString();
      const QByteArray bytes = d.readFile(w.file);
      EXPECT_EQ(int(DetectStyle(bytes).encoding), int(Encoding::Gbk));
      EXPECT_TRUE(bytes.contains(Gbk(U(l.text))));
      EXPECT_TRUE(bytes.contains(Gbk(U("东门"))));
      EXPECT_FALSE(bytes.contains(U("东门").toUtf8()));
    }
  }
}

// Enough look-alike characters are real evidence of UTF-8 (浣犲ソ涓栫晫 is 你好世界): the file would
// be read as UTF-8 next time, so every writer refuses it and leaves the file as it was.
TEST_F(WriterInvariant, AWriteThatWouldMakeTheFileReadAsUtf8IsRefused) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    TempDir d;
    ASSERT_TRUE(d.writeFile("SCript/.keep", ""));
    if (!w.initial.isNull()) ASSERT_TRUE(d.writeFile(w.file, w.initial));
    const QByteArray before = d.readFile(w.file);
    const Status s = w.write(d, U("浣犲ソ涓栫晫"));
    EXPECT_FALSE(s.ok());
    EXPECT_TRUE(s.message().contains("UTF-8")) << s.message().toStdString();
    EXPECT_EQ(d.readFile(w.file), before);
    EXPECT_EQ(d.exists(w.file), !w.initial.isNull());
  }
}

// A real UTF-8 table (one public enemy.txt is UTF-8 throughout) reads and takes additions as
// UTF-8.
TEST_F(WriterInvariant, ARealUtf8TableStaysUtf8) {
  for (const Writer& w : Writers()) {
    if (w.initial.isNull()) continue;  // the writers that create their files write GBK
    SCOPED_TRACE(w.name);
    TempDir d;
    ASSERT_TRUE(d.writeFile("SCript/.keep", ""));
    const QByteArray initial = w.initial + U("#宠物名称表，共三种").toUtf8() + "\r\n";
    ASSERT_TRUE(d.writeFile(w.file, initial));
    const Status s = w.write(d, U("东门"));
    ASSERT_TRUE(s.ok()) << s.message().toStdString();
    const QByteArray bytes = d.readFile(w.file);
    EXPECT_EQ(int(DetectStyle(bytes).encoding), int(Encoding::Utf8));
    EXPECT_TRUE(bytes.startsWith(initial));
    EXPECT_TRUE(bytes.contains(U("东门").toUtf8()));
  }
}

// UTF-16 tables, and a byte order mark in front of a body that is not UTF-8, are never written
// into; the message names the file.
TEST_F(WriterInvariant, FilesOfNoWritableEncodingAreNotWrittenInto) {
  const struct {
    const char* name;
    QByteArray bytes;
  } hazards[] = {
      {"utf-16le-bom", QByteArray("\xFF\xFE" "1\0\t\0a\0\r\0\n\0", 12)},
      {"utf-16be-bom", QByteArray("\xFE\xFF\0" "1\0\t\0a\0\r\0\n", 12)},
      {"utf-16le-no-bom", QByteArray("1\0\t\0a\0\t\0b\0\r\0\n\0", 14)},
      {"bom-before-gbk", QByteArray("\xEF\xBB\xBF" "1\t\xD6\xD0\xCE\xC4\r\n")},
  };
  for (const Writer& w : Writers()) {
    if (w.initial.isNull() || QString(w.name) == "script") continue;
    for (const auto& h : hazards) {
      SCOPED_TRACE(std::string(w.name) + " / " + h.name);
      TempDir d;
      ASSERT_TRUE(d.writeFile("SCript/.keep", ""));
      ASSERT_TRUE(d.writeFile(w.file, h.bytes));
      const Status s = w.write(d, "x");
      EXPECT_FALSE(s.ok());
      const QString shortName = DisplayName(QString::fromUtf8(w.file));
      EXPECT_TRUE(s.message().contains(QStringLiteral("“%1”").arg(shortName)))
          << s.message().toStdString();
      EXPECT_EQ(d.readFile(w.file), h.bytes);
    }
  }
}

TEST(Utf16Reading, IsAnErrorNamingTheFile) {
  TempDir d;
  ASSERT_TRUE(d.writeFile("tech.txt", QByteArray("\xFF\xFE" "a\0", 4)));
  TextFile file;
  const Status s = ReadTextFile(d.filePath("tech.txt"), &file);
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(s.message().contains(QStringLiteral("“tech.txt”")));
  EXPECT_TRUE(s.message().contains("UTF-16"));
}

// Random GBK Chinese text of real-table length is never taken for UTF-8: the evidence rule must
// hold for every length, not only for the examples above.
TEST(Utf8EvidenceTest, RandomGbkTextIsNotConvincing) {
  std::mt19937 rng(2026);
  std::uniform_int_distribution<int> level1(0xB0, 0xD7), level2(0xD8, 0xF7), trail(0xA1, 0xFE);
  int validUtf8 = 0;
  for (int round = 0; round < 200000; ++round) {
    QByteArray bytes;
    const int characters = 1 + round % 12;
    for (int i = 0; i < characters; ++i) {
      bytes.append(char(rng() % 3 ? level1(rng) : level2(rng)));
      bytes.append(char(trail(rng)));
      if (rng() % 4 == 0) bytes.append("\t1");
    }
    Utf8Evidence evidence;
    evidence.Add(bytes);
    if (evidence.wellFormed()) ++validUtf8;
    ASSERT_FALSE(evidence.convincing()) << QByteArray(bytes.toHex(' ')).toStdString();
  }
  EXPECT_GT(validUtf8, 0);  // the rounds did meet GBK that is valid UTF-8
}

}  // namespace
}  // namespace gm

// The item and pet catalog readers and the list-line operations the lookup bands rely on.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include "text/textfile.h"
#include "catalogs/catalog.h"
#include "support/faultenv.h"
#include "support/textfixtures.h"

using namespace gm;
using gm::test::U;
using gm::test::Gbk;

namespace {

// A row of TAB-separated columns.
QString Row(const QStringList& columns) { return columns.join(u'\t'); }

// Columns 0..count-1 filled with "c<i>" except where given.
QStringList Cols(int count, std::initializer_list<std::pair<int, QString>> set) {
  QStringList c;
  for (int i = 0; i < count; ++i) c << QStringLiteral("c%1").arg(i);
  // Every given index must be below count, because the list has exactly count entries by now. The
  // later entries of set win when an index is given twice.
  for (const auto& [i, text] : set) c[i] = text;
  return c;
}

// An item row with the given name and ID, padded with filler columns to reach totalChars.
QString ItemRow(const QString& col0, const QString& name, const QString& id, int totalChars) {
  // Columns 2 to 10 are emptied below, so the length before padding comes from col0, name, id and
  // the eleven TABs alone.
  QStringList c = Cols(12, {{0, col0}, {1, name}, {11, id}});
  for (int i = 2; i < 11; ++i) c[i] = QString();
  QString row = Row(c);
  if (row.size() < totalChars) {
    // Column 2 was empty, so the row grows by exactly the missing characters. ItemRow("0", "ab",
    // "7", 20) starts with 4 characters and 11 TABs, which makes 15, and gets 5 of "x". A row that
    // is already long enough stays as it is, so totalChars is a lower bound, not a fixed length.
    c[2] = QString(totalChars - row.size(), u'x');
    row = Row(c);
  }
  return row;
}

// A pet row of exactly totalChars characters (padding goes into column 1).
QString PetRow(const QString& name, const QString& c2, const QString& c3, const QString& c4,
               const QString& c5, const QString& c6, int totalChars) {
  QStringList c = {name, QString(), c2, c3, c4, c5, c6, QStringLiteral("tail")};
  QString row = Row(c);
  // totalChars must not be smaller than the unpadded row, or the padding count would be negative.
  // For 小鸡 with "1", "0", "1", "1", "" the row has 10 characters and 7 TABs, so a total of 100
  // needs 83 of "p".
  c[1] = QString(totalChars - row.size(), u'p');
  return Row(c);
}

// Each value fixes both the encoding and the line end. A new UTF-8 form needs its own case in
// Table(), whose default branch writes GBK.
enum class Form { GbkCrLf, GbkLf, GbkCr, Utf8Lf, Utf8BomCrLf };

QByteArray Table(const QStringList& rows, Form form, bool finalBreak = true) {
  // CR LF stays in force for the two forms not named below, GbkCrLf and Utf8BomCrLf.
  QString eol = QStringLiteral("\r\n");
  if (form == Form::GbkLf || form == Form::Utf8Lf) eol = QStringLiteral("\n");
  if (form == Form::GbkCr) eol = QStringLiteral("\r");
  QString text = rows.join(eol);
  // Without the final break the last row ends at the end of the file, which a reader must still
  // take as a whole row.
  if (finalBreak) text += eol;
  switch (form) {
    case Form::Utf8Lf:
      return text.toUtf8();
    case Form::Utf8BomCrLf:
      return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    default:
      return Gbk(text);
  }
}

// Each test gets a folder of its own through dir, writes its tables there and reads them back
// through the catalog readers. items() and pets() expect a successful load, so tests of missing or
// unreadable tables call ReadItemCatalog() and ReadPetCatalog() directly.
class CatalogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.valid()); }
  QString appDir() const { return dir.path(); }
  // A failed ASSERT returns from this helper only. The test is marked as failed but goes on with
  // its next statement.
  void write(const char* name, const QByteArray& bytes) { ASSERT_TRUE(dir.writeFile(name, bytes)); }
  QStringList items(int minLength = 20) {
    const CatalogRead r = ReadItemCatalog(appDir(), minLength);
    EXPECT_TRUE(r.loaded()) << r.status.message().toStdString();
    return r.lines;
  }
  QStringList pets(bool levelOneOnly) {
    const CatalogRead r = ReadPetCatalog(appDir(), levelOneOnly);
    EXPECT_TRUE(r.loaded()) << r.status.message().toStdString();
    return r.lines;
  }
  TempDir dir;
};

// ---- item rows ----

struct ItemCase {
  const char* what;
  QString row;
  // The row must have more characters than this to be used; exactly as many is too few.
  int minLength;
  QStringList expected;
};

TEST_F(CatalogTest, ItemRows) {
  // The rows with this name have 12 columns, so 8 characters, 11 TABs and the one digit of "9"
  // make 20 characters in 28 GBK bytes. The ID "19" adds one character and takes the row over the
  // threshold.
  const QString cjkName = U("铜剑铜剑铜剑铜剑");  // eight characters, sixteen bytes in GBK
  const ItemCase cases[] = {
      {"20 characters is not more than 20", ItemRow("0", "ab", "7", 20), 20, {}},
      {"21 characters is used", ItemRow("0", "ab", "7", 21), 20, {U("7  物品名:ab")}},
      // 20 characters but 28 bytes: the byte count alone would wrongly let it in.
      {"20 characters of CJK and ASCII", Row({"", cjkName, "", "", "", "", "", "", "", "", "", "9"}), 20, {}},
      {"21 characters of CJK and ASCII", Row({"", cjkName, "", "", "", "", "", "", "", "", "", "19"}), 20,
       {U("19  物品名:") + cjkName}},
      {"title window threshold 10", Row({"0", "ab", "xxxxxx"}), 10, {U("  物品名:ab")}},
      {"title window threshold 10, ten characters", Row({"0", "ab", "xxxxx"}), 10, {}},
      // Found by fuzzing: 餢 is F0 58, its second byte an ASCII "X"; ten characters in 17 bytes
      // were counted as eleven.
      {"GBK characters ending in an ASCII byte, ten characters", Row({"11", U("餢儐哥布林杀手")}), 10, {}},
      {"GBK characters ending in an ASCII byte, eleven characters", Row({"11", U("餢儐哥布林杀手王")}), 10,
       {U("  物品名:餢儐哥布林杀手王")}},
      {"comment row with every column", ItemRow("#0", U("旧铜剑"), "9999", 200), 20, {}},
      {"hash later in column 0 is no comment", ItemRow("0#", U("铜剑"), "12", 60), 20, {U("12  物品名:铜剑")}},
      {"empty name", ItemRow("0", "", "12", 60), 20, {}},
      {"fewer than 12 columns: empty ID", Row({"0", U("破旧的布条"), QString(40, u'z')}), 20,
       {U("  物品名:破旧的布条")}},
      {"13 and more columns use column 11", Row(Cols(90, {{1, U("木棍")}, {11, "4711"}, {12, "13"}})), 20,
       {U("4711  物品名:木棍")}},
      {"columns are not trimmed", Row(Cols(12, {{1, U(" 铜 剑 ")}, {11, " 12"}})), 20,
       {U(" 12  物品名: 铜 剑 ")}},
      {"user-defined-area glyph", ItemRow("0", U("\uE000龙牙剑"), "8001", 60), 20,
       {U("8001  物品名:\uE000龙牙剑")}},
      {"euro sign", ItemRow("0", U("纪念币€"), "8002", 60), 20, {U("8002  物品名:纪念币€")}},
  };
  for (const ItemCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The table holds just this one row, so the expected list is either empty or that row's single
    // line.
    write("itemset.txt", Table({c.row}, Form::GbkCrLf));
    EXPECT_EQ(items(c.minLength), c.expected);
  }
}

TEST_F(CatalogTest, UndecodableBytesSurviveIntoTheLine) {
  // 0xFF starts no character of code page 936; it is kept as its escape, not dropped.
  QByteArray row = Gbk(Row(Cols(12, {{1, "X"}, {11, "5"}})));
  // The filler columns are a small "c" and a number, so the capital "X" stands in the name column
  // alone. The literal is in two parts because "a" is a hexadecimal digit and would otherwise be
  // taken into the \xFF escape.
  row.replace("X", "\xFF" "a");
  write("itemset.txt", row);
  const QStringList lines = items();
  ASSERT_EQ(lines.size(), 1);
  // The escape is 0xDC00 plus the byte, so 0xFF becomes 0xDCFF. The "a" after it must stay a
  // character of its own and not be swallowed as a second byte.
  EXPECT_EQ(lines[0], U("5  物品名:") + QChar(0xDCFF) + "a");
}

// ---- pet rows ----

struct PetCase {
  const char* what;
  QString row;
  // The lines expected without the level-one filter; levelOne below holds those expected with it.
  // An empty list means that the row is skipped.
  QStringList unfiltered;
  QStringList levelOne;
};

// The line normally takes its ID from column 2 and its levels from columns 4 and 5. Where column 2
// begins with a small "a", the unfiltered list takes the ID from column 3 and the level from
// column 6 instead. The filter tests columns 4 and 5 for the exact text "1" and shows column 2 as
// the ID, so the 雷鸟 row gives 305 with level 30 in one list and a7 with level 1 in the other.
TEST_F(CatalogTest, PetRows) {
  const PetCase cases[] = {
      {"100 characters is skipped", PetRow(U("小鸡"), "1", "0", "1", "1", "", 100), {}, {}},
      {"101 characters is used", PetRow(U("小鸡"), "1", "0", "1", "1", "", 101), {U("1  宠物名:小鸡  1级")},
       {U("1  宠物名:小鸡  1级")}},
      {"hash row", PetRow(U("#旧哥布林"), "9", "3", "1", "1", "", 150), {}, {}},
      {"equals row", PetRow("=====", "9", "3", "1", "1", "", 150), {}, {}},
      {"level range", PetRow(U("野狼"), "31", "4", "10", "20", "", 150), {U("31  宠物名:野狼  10~20级")}, {}},
      {"one to three is not level one", PetRow(U("蘑菇怪"), "50", "1", "1", "3", "", 150),
       {U("50  宠物名:蘑菇怪  1~3级")}, {}},
      {"01 is not 1", PetRow(U("大蝙蝠"), "40", "4", "01", "1", "", 150), {U("40  宠物名:大蝙蝠  01~1级")}, {}},
      {"same level", PetRow(U("树精"), "90", "2", "5", "5", "", 150), {U("90  宠物名:树精  5级")}, {}},
      {"a layout", PetRow("Y", "a12", "300", "1", "5", "20", 150), {U("300  宠物名:Y  20级")}, {}},
      {"a layout judged by its own columns under the filter", PetRow(U("雷鸟"), "a7", "305", "1", "1", "30", 150),
       {U("305  宠物名:雷鸟  30级")}, {U("a7  宠物名:雷鸟  1级")}},
      {"capital A is no a layout", PetRow("Z", "A7", "305", "1", "1", "30", 150), {U("A7  宠物名:Z  1级")},
       {U("A7  宠物名:Z  1级")}},
      {"a layout with too few columns", Row({"W", QString(120, u'p'), "a1"}), {U("  宠物名:W  级")}, {}},
  };
  for (const PetCase& c : cases) {
    SCOPED_TRACE(c.what);
    write("enemy.txt", Table({c.row}, Form::GbkLf));
    EXPECT_EQ(pets(false), c.unfiltered);
    EXPECT_EQ(pets(true), c.levelOne);
  }
}

TEST_F(CatalogTest, PetLengthCountsCharactersNotBytes) {
  // 101 characters in 151 bytes, 100 characters in 150 bytes.
  const QString cjk(50, QChar(0x9F99));  // 龙
  // 丂 is 81 40: its second byte is an ASCII "@". 100 characters in 145 bytes (found by fuzzing).
  const QString asciiSecond(45, QChar(0x4E02));
  // The first row is 50 + 43 + 3 characters and 5 TABs, which makes 101; the second has one "p"
  // less. The third is 45 + 47 + 3 and 5 TABs, again 100.
  write("enemy.txt", Table({Row({cjk, QString(43, u'p'), "7", "", "1", "1"}),
                            Row({cjk, QString(42, u'p'), "8", "", "1", "1"}),
                            Row({asciiSecond, QString(47, u'p'), "9", "", "1", "1"})},
                           Form::GbkLf));
  // Only the row of 101 characters passes. All three rows are longer than 100 bytes, so a count of
  // bytes would let in the other two as well.
  EXPECT_EQ(pets(false), QStringList({"7  " + U("宠物名:") + cjk + U("  1级")}));
}

// The two levels are compared as text, not as numbers: "01" and "1" give a range, while two empty
// texts are equal and give the short form with nothing before 级.
TEST(CatalogLevelText, Cases) {
  EXPECT_EQ(PetLevelText("5", "5"), U("  5级"));
  EXPECT_EQ(PetLevelText("1", "10"), U("  1~10级"));
  EXPECT_EQ(PetLevelText("01", "1"), U("  01~1级"));
  EXPECT_EQ(PetLevelText("", ""), U("  级"));
}

// ---- every line end and encoding gives the same lines ----

TEST_F(CatalogTest, LineEndsAndEncodingsGiveTheSameLines) {
  // Three of the six rows give a line. The comment, the empty row and the last row, with exactly
  // 20 characters, must drop out; a reader that counted the line break into the length would let
  // that last row in.
  const QStringList itemRows = {
      U("#物品表"), ItemRow("0", U("铜剑"), "12", 60), QString(), ItemRow("0", U("铜盾"), "120", 60),
      ItemRow("0", U("\uE000龙牙剑"), "8001", 60), ItemRow("0", "ab", "7", 20)};
  // The last pet row must appear in the result, so the form without a final break shows that an
  // unterminated row is not lost.
  const QStringList petRows = {U("#宠物表"), PetRow(U("小鸡"), "1", "0", "1", "1", "", 130), QString(),
                               PetRow(U("雷鸟"), "a7", "305", "1", "1", "30", 130)};
  const QStringList expectedItems = {U("12  物品名:铜剑"), U("120  物品名:铜盾"), U("8001  物品名:\uE000龙牙剑")};
  const QStringList expectedPets = {U("1  宠物名:小鸡  1级"), U("305  宠物名:雷鸟  30级")};
  const struct {
    const char* what;
    Form form;
    bool finalBreak;
  } forms[] = {{"GBK CR LF", Form::GbkCrLf, true}, {"GBK LF", Form::GbkLf, true},
               {"GBK CR", Form::GbkCr, true},      {"GBK, no final break", Form::GbkCrLf, false},
               {"UTF-8 LF", Form::Utf8Lf, true},   {"UTF-8 with BOM", Form::Utf8BomCrLf, true}};
  for (const auto& f : forms) {
    SCOPED_TRACE(f.what);
    write("itemset.txt", Table(itemRows, f.form, f.finalBreak));
    write("enemy.txt", Table(petRows, f.form, f.finalBreak));
    EXPECT_EQ(items(), expectedItems);
    EXPECT_EQ(pets(false), expectedPets);
  }
}

TEST_F(CatalogTest, Utf8LengthCountsCharacters) {
  // Twenty characters take 40 bytes in UTF-8; they are still only twenty.
  const QString name = U("铜剑铜剑铜剑铜剑");
  // Eight name characters, 11 TABs and one digit make 20; the second row has two digits and so 21.
  // In UTF-8 the rows take 36 and 37 bytes, both well over the threshold.
  write("itemset.txt", Table({Row({"", name, "", "", "", "", "", "", "", "", "", "9"}),
                              Row({"", name, "", "", "", "", "", "", "", "", "", "19"})},
                             Form::Utf8Lf));
  EXPECT_EQ(items(), QStringList({U("19  物品名:") + name}));
}

// ---- big tables, read in pieces ----

// The item catalog made the plain way: the whole file decoded by the text layer, each line split.
QStringList ReferenceItems(const QByteArray& bytes, int minLength) {
  const TextFile file = ParseText(bytes);
  QStringList out;
  for (size_t i = 0; i < file.lineCount(); ++i) {
    const QString line = file.line(i);
    // toUcs4() counts a surrogate pair as one character, where QString::size() would count two.
    if (line.isEmpty() || line.toUcs4().size() <= minLength) continue;
    // The columns are filled up to 12 before any is looked at. A line without a TAB splits into
    // column 0 alone, and c[1] and c[11] would be out of range.
    QStringList c = line.split(u'\t');
    while (c.size() < 12) c << QString();
    if (c[1].isEmpty() || c[0].startsWith(u'#')) continue;
    out << c[11] + U("  物品名:") + c[1];
  }
  return out;
}

TEST_F(CatalogTest, BigTablesReadInPiecesGiveTheWholeFilesLines) {
  // Rows cross the reader's 1 MiB pieces everywhere; one CR LF is split exactly between two
  // pieces. Each table is checked against the reference, through the real file system and
  // through a test double (which hands out its ReadAll in pieces).
  auto rows = [](int count, const QString& name, int width) {
    QStringList r;
    for (int i = 0; i < count; ++i) {
      // The width changes with i % 37, so the row ends do not fall at regular distances from the
      // piece boundaries. The running number in both the name and the ID makes a lost, doubled or
      // swapped row show up in the comparison.
      r << Row({QString::number(i % 10), name + QString::number(i), QString(width + i % 37, u'd'), "", "", "", "", "",
                "", "", "", QString::number(100000 + i), "tail"});
    }
    return r;
  };
  QByteArray gbkCrLf = Table(rows(9000, U("铜剑"), 200), Form::GbkCrLf);
  {
    // Pad the first row so that the first piece ends between a CR and its LF.
    const qsizetype cr = gbkCrLf.indexOf('\r', (qsizetype(1) << 20) - 400);
    // The CR has to land on the last byte of the first piece, at offset 2^20 - 1, so the rows move
    // by the distance it still lacks. A row here takes at most 269 bytes with its break, so a
    // search that starts 400 bytes before the boundary finds a CR in front of it and the count is
    // not negative.
    gbkCrLf.insert(3, QByteArray((qsizetype(1) << 20) - 1 - cr, 'x'));
    ASSERT_EQ(gbkCrLf.at((qsizetype(1) << 20) - 1), '\r');
    ASSERT_EQ(gbkCrLf.at(qsizetype(1) << 20), '\n');
  }
  // UTF-8 whose first megabyte is plain ASCII: the verdict comes late.
  QByteArray lateUtf8 = Table(rows(6000, "ascii", 200), Form::Utf8Lf) + Table(rows(50, U("龙牙"), 10), Form::Utf8Lf);
  // GBK whose first megabyte happens to be valid UTF-8 (UTF-8 names in a GBK table): the
  // whole file is GBK, and so are the rows read before that was known.
  QByteArray lateGbk = Table(rows(6000, U("铜"), 200), Form::Utf8Lf) + Table(rows(50, U("铁剑"), 10), Form::GbkLf);
  // GBK in which every Chinese character is also a two-byte UTF-8 character: still GBK.
  QByteArray gbkLikeUtf8 = Table(rows(6000, U("为之一业"), 200), Form::GbkLf);
  const struct {
    const char* what;
    QByteArray bytes;
  } tables[] = {{"GBK CR LF split at a piece", gbkCrLf},
                {"GBK that reads as two-byte UTF-8", gbkLikeUtf8},
                {"UTF-8 after a megabyte of ASCII", lateUtf8},
                {"GBK after a megabyte of valid UTF-8", lateGbk},
                {"UTF-8 with BOM", QByteArray("\xEF\xBB\xBF") + Table(rows(6000, U("龙"), 200), Form::Utf8Lf)}};
  for (const auto& t : tables) {
    SCOPED_TRACE(t.what);
    // A table of one piece would prove nothing about rows that cross from one piece to the next.
    ASSERT_GT(t.bytes.size(), qsizetype(1) << 20);
    write("itemset.txt", t.bytes);
    const QStringList expected = ReferenceItems(t.bytes, 20);
    // Without this check two empty lists would compare as equal and the test would pass without
    // having read a row.
    ASSERT_GT(expected.size(), 5000);
    EXPECT_EQ(items(), expected);
    // The same file is read a second time, now through the test double, and must give the same
    // lines. env is declared before scoped and so is destroyed after it.
    FaultEnv env;
    ScopedEnv scoped(&env);
    EXPECT_EQ(items(), expected);
  }
  // The verdict belongs to the whole file: 50 GBK rows at the end outweigh 6000 rows that are
  // valid UTF-8, and 50 UTF-8 rows settle a table that was plain ASCII up to there.
  EXPECT_EQ(DetectStyle(lateGbk).encoding, Encoding::Gbk);
  EXPECT_EQ(DetectStyle(gbkLikeUtf8).encoding, Encoding::Gbk);
  EXPECT_EQ(DetectStyle(lateUtf8).encoding, Encoding::Utf8);
}

// ---- files ----

TEST_F(CatalogTest, MissingTablesAreNotFound) {
  const CatalogRead item = ReadItemCatalog(appDir(), 20);
  const CatalogRead pet = ReadPetCatalog(appDir(), false);
  EXPECT_FALSE(item.found);
  EXPECT_FALSE(pet.found);
  // A missing table is not an error. The status stays ok, so a caller must look at found or
  // loaded() to know whether a table was read.
  EXPECT_TRUE(item.status.ok());
  EXPECT_TRUE(item.lines.isEmpty());
  EXPECT_FALSE(pet.loaded());
}

TEST_F(CatalogTest, EmptyTableIsLoadedAndEmpty) {
  write("itemset.txt", QByteArray());
  const CatalogRead r = ReadItemCatalog(appDir(), 20);
  // An empty file counts as loaded, unlike a missing one, although both give no lines.
  EXPECT_TRUE(r.loaded());
  EXPECT_TRUE(r.lines.isEmpty());
}

TEST_F(CatalogTest, TableNameInAnotherLetterCaseIsFound) {
  write("ItemSet.TXT", Table({ItemRow("0", U("铜剑"), "12", 60)}, Form::GbkCrLf));
  EXPECT_EQ(items(), QStringList({U("12  物品名:铜剑")}));
}

TEST_F(CatalogTest, UnreadableTableIsFoundButNotLoaded) {
  write("itemset.txt", Table({ItemRow("0", U("铜剑"), "12", 60)}, Form::GbkCrLf));
  write("enemy.txt", Table({PetRow(U("小鸡"), "1", "0", "1", "1", "", 130)}, Form::GbkLf));
  FaultEnv env;
  ScopedEnv scoped(&env);
  // The fault is set after both tables are on disk and applies to reads of itemset.txt, so the pet
  // table at the end of the test must still load under the same environment.
  env.Fail(FaultEnv::Op::Read, "itemset.txt", "Permission denied");
  const CatalogRead item = ReadItemCatalog(appDir(), 20);
  // found stays true when the read fails, which tells an unreadable table from a missing one.
  EXPECT_TRUE(item.found);
  EXPECT_FALSE(item.loaded());
  EXPECT_TRUE(item.lines.isEmpty());
  EXPECT_TRUE(item.status.message().contains("itemset.txt"));
  EXPECT_TRUE(item.status.message().contains("Permission denied"));
  EXPECT_TRUE(ReadPetCatalog(appDir(), false).loaded());
}

TEST_F(CatalogTest, FolderInPlaceOfTheTableIsNotLoaded) {
  // The folder takes the table's name, so the lookup succeeds and the failure has to come from
  // reading it.
  ASSERT_TRUE(QDir().mkpath(dir.filePath("enemy.txt")));
  const CatalogRead pet = ReadPetCatalog(appDir(), true);
  EXPECT_TRUE(pet.found);
  EXPECT_FALSE(pet.loaded());
  EXPECT_TRUE(pet.status.message().contains("enemy.txt"));
}

// ---- list-line operations ----

TEST(CatalogLineOps, ItemIdOf) {
  // The ID is whatever stands before the first space. A line that begins with a space has an empty
  // ID, and an ID with a space inside, such as "12 3", is cut to "12".
  EXPECT_EQ(ItemIdOf(U("4711  物品名:木棍")), QString("4711"));
  EXPECT_EQ(ItemIdOf(U("  物品名:破旧的布条")), QString());
  EXPECT_EQ(ItemIdOf(U("a7  宠物名:雷鸟  1级")), QString("a7"));
  EXPECT_EQ(ItemIdOf(U("12 3  物品名:X")), QString("12"));
}

TEST(CatalogLineOps, IdAndNamePrefixes) {
  const QString line = U("4711  物品名:木棍");
  const struct {
    QString text;
    bool id;
    bool name;
  } cases[] = {
      {"4", true, false},        {"47", true, false},    {"4711", true, false}, {"4712", false, false},
      {"47110", false, false},   {"4711 ", false, false}, {"711", false, false},  {U("木"), false, true},
      {U("木棍"), false, true},  {U("木棍子"), false, false}, {U("棍"), false, false},
      {U(" 木"), false, false},  {U("物品名"), false, false},
  };
  // Each text is tried against both the ID and the name. "4711 " fails as an ID prefix because the
  // ID ends before the space, and 物品名 fails as a name prefix because the name starts after the
  // colon.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(ItemIdStartsWith(line, c.text), c.id);
    EXPECT_EQ(ItemNameStartsWith(line, c.text), c.name);
  }
  // An empty ID never matches; a name that begins with a space needs the space typed.
  EXPECT_FALSE(ItemIdStartsWith(U("  物品名:破旧的布条"), U("1")));
  EXPECT_TRUE(ItemNameStartsWith(U("  物品名:破旧的布条"), U("破旧")));
  EXPECT_TRUE(ItemNameStartsWith(U("5  物品名: 铜剑"), U(" 铜")));
  EXPECT_FALSE(ItemNameStartsWith(U("5  物品名: 铜剑"), U("铜")));
  // Pet lines: the level text is part of what follows the name.
  EXPECT_TRUE(ItemNameStartsWith(U("1  宠物名:小鸡  1级"), U("小鸡  1")));
}

TEST(CatalogLineOps, SearchesMatchTheLineTestsInListOrder) {
  // The list holds a duplicate line, IDs with "12" in the middle or at the end, an empty ID, an ID
  // with a space inside, a pet line, and a line with neither a space nor a colon.
  const QStringList lines = {U("12  物品名:铜剑"),   U("120  物品名:铜盾"), U("1234  物品名:铜甲"),
                             U("312  物品名:铁剑"),  U("1  物品名:布衣"),   U("  物品名:破旧的布条"),
                             U("12  物品名:铜剑"),   U("50012  物品名:铜剑鞘"), U("12 3  物品名:错位"),
                             U("a7  宠物名:雷鸟  1级"), U("x")};
  const QStringList texts = {"1", "12", "123", "12 ", "0", U("铜"), U("铜剑"), U("剑"), U("布"), U("破"), "a",
                             "x", U("3  物")};
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    // The expected lists are built from the single-line tests in list order, so the searches must
    // agree with those tests and keep both order and duplicates.
    QStringList byId, byName;
    for (const QString& l : lines) {
      if (ItemIdStartsWith(l, text)) byId << l;
      if (ItemNameStartsWith(l, text)) byName << l;
    }
    EXPECT_EQ(LinesWithIdPrefix(lines, text), byId);
    EXPECT_EQ(LinesWithNamePrefix(lines, text), byName);
  }
  // These results are written out because the loop above would also pass if the searches and the
  // single-line tests were wrong in the same way. "312" and "50012" stay out, and the duplicate 铜剑
  // line appears twice.
  EXPECT_EQ(LinesWithIdPrefix(lines, U("12")),
            QStringList({U("12  物品名:铜剑"), U("120  物品名:铜盾"), U("1234  物品名:铜甲"), U("12  物品名:铜剑"),
                         U("12 3  物品名:错位")}));
  EXPECT_EQ(LinesWithNamePrefix(lines, U("铜")),
            QStringList({U("12  物品名:铜剑"), U("120  物品名:铜盾"), U("1234  物品名:铜甲"), U("12  物品名:铜剑"),
                         U("50012  物品名:铜剑鞘")}));
  // An empty search text gives no lines, not the whole list.
  EXPECT_TRUE(LinesWithIdPrefix(lines, QString()).isEmpty());
  EXPECT_TRUE(LinesWithNamePrefix(lines, QString()).isEmpty());
}

// ---- the sample folder ----

class CatalogExamplesTest : public CatalogTest {
 protected:
  void SetUp() override {
    // The base class checks the temporary folder first, since the sample tables are copied into
    // it. The tests then read the copies, not the sample files themselves.
    CatalogTest::SetUp();
    for (const char* name : {"itemset.txt", "enemy.txt"}) {
      QFile f(QStringLiteral(GMSCRIBE_EXAMPLES_DIR "/") + name);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
      write(name, f.readAll());
    }
  }
};

TEST_F(CatalogExamplesTest, ItemTable) {
  const QStringList lines = items();
  // The number is tied to the contents of the sample table: adding or removing a usable row there
  // means changing it here. The same holds for the two pet counts in the next test.
  EXPECT_EQ(lines.size(), 37);
  EXPECT_TRUE(lines.contains(U("8001  物品名:\uE000龙牙剑")));
  EXPECT_TRUE(lines.contains(U("  物品名:破旧的布条")));
  EXPECT_FALSE(lines.contains(U("9999  物品名:旧铜剑")));
  EXPECT_EQ(LinesWithIdPrefix(lines, U("12")),
            QStringList({U("12  物品名:铜剑"), U("120  物品名:铜盾"), U("1234  物品名:铜甲")}));
  EXPECT_EQ(LinesWithNamePrefix(lines, U("铜")),
            QStringList({U("12  物品名:铜剑"), U("120  物品名:铜盾"), U("1234  物品名:铜甲"), U("50012  物品名:铜剑鞘")}));
}

TEST_F(CatalogExamplesTest, PetTable) {
  const QStringList all = pets(false);
  const QStringList one = pets(true);
  EXPECT_EQ(all.size(), 19);
  EXPECT_EQ(one.size(), 7);
  EXPECT_TRUE(all.contains(U("305  宠物名:雷鸟  30级")));
  EXPECT_TRUE(one.contains(U("a7  宠物名:雷鸟  1级")));
  EXPECT_TRUE(all.contains(U("40  宠物名:大蝙蝠  01~1级")));
  // The two spaces before the 1 matter: a range such as "01~1级" also ends in "1级" but must not
  // pass the filter.
  for (const QString& l : one) EXPECT_TRUE(l.endsWith(U("  1级"))) << l.toStdString();
}

}  // namespace

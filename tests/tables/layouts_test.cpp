// The tables' layouts on small fixtures: which rows count, which line each value is reported on
// (CR LF, LF-only and lone-CR files, and a CR LF cut by the reader's piece boundary), GBK values.
#include <gtest/gtest.h>

#include "text/textfile.h"
#include "support/faultenv.h"
#include "support/textfixtures.h"
#include "tables/layouts.h"
#include "tables/rules.h"

using namespace gm;
using gm::test::Gbk;
using gm::test::U;

namespace {

// Ten TABs after the name put the ID in column 11, counted from 0. The row has 14 characters
// besides name and ID, so "铜剑" with "12" makes 18: long enough for a limit of 10, too short for
// 20.
QString ItemRow(const QString& name, const QString& id) {
  return "0\t" + name + "\t\t\t\t\t\t\t\t\t\t" + id + "\t0";
}

QList<qsizetype> L(std::initializer_list<qsizetype> lines) { return QList<qsizetype>(lines); }

}  // namespace

TEST(Layouts, ItemIdsFollowTheCatalogRowsAndCountEveryLine) {
  for (const char* eol : {"\r\n", "\n", "\r"}) {
    TempDir dir;
    const QString e = QString::fromLatin1(eol);
    // Line 2 is empty, 3 a comment, 4 has no name, 5 is ten characters (too short for 10).
    const QString text = ItemRow(U("铜剑"), "12") + e + e + "#" + ItemRow("x", "13") + e +
                         ItemRow("", "14") + e + "0\tab\t\t\t\t15" + e + ItemRow(U("铜盾"), U("12")) +
                         e + ItemRow(U("铁剑"), U("甲1"));
    ASSERT_TRUE(dir.writeFile("itemset.txt", Gbk(text)));
    const TableIds items = ReadItemIds(dir.path(), 10);
    ASSERT_TRUE(items.loaded()) << eol;
    EXPECT_EQ(items.ids.values(), QStringList({"12", U("甲1")})) << eol;
    EXPECT_EQ(items.ids.linesOf("12"), L({1, 6})) << eol;
    EXPECT_EQ(items.ids.linesOf(U("甲1")), L({7})) << eol;
    EXPECT_FALSE(items.ids.contains("15"));
    EXPECT_EQ(ReadItemIds(dir.path(), 20).ids.distinct(), 0);  // every row is 20 or shorter
  }
}

TEST(Layouts, LineNumbersHoldAcrossPieceBoundaries) {
  // Rows of every line end and empty lines, long enough to pass the reader's 1 MiB pieces, with
  // a CR LF placed across each position near the first boundary.
  for (qsizetype shift = 0; shift < 3; ++shift) {
    QByteArray bytes;
    const char* ends[] = {"\r\n", "\n", "\r", "\r\n\r\n"};
    int n = 0;
    // Stops at least 40 bytes early. A row here with its line end is at most 24 bytes, so the last
    // one can't pass the point up to which the x bytes then fill exactly.
    while (bytes.size() < (qsizetype(1) << 20) - 40 - shift) {
      bytes += ItemRow("n", QString::number(n)).toLatin1() + ends[n % 4];
      ++n;
    }
    while (bytes.size() < (qsizetype(1) << 20) - 1 - shift) bytes += 'x';
    // The CR lands at offset 1 MiB - 1 - shift. With shift 0 it is the last byte of the first
    // piece and its LF opens the next; with shift 1 the pair ends the piece, with shift 2 it ends
    // one byte sooner.
    bytes += "\r\n" + ItemRow("n", "last").toLatin1() + "\r\n\n";
    TempDir dir;
    ASSERT_TRUE(dir.writeFile("itemset.txt", bytes));
    const TableIds items = ReadItemIds(dir.path(), 10);
    ASSERT_TRUE(items.loaded());
    const TextFile file = ParseText(bytes);
    // The n numbered rows and "last"; the line of x bytes has no TAB and so no ID.
    ASSERT_EQ(items.ids.occurrences(), n + 1);
    for (const QString& id : items.ids.values()) {
      for (qsizetype line : items.ids.linesOf(id)) {
        // linesOf counts lines from 1, TextFile::line from 0. Looking the ID up again in the
        // parsed text checks every reported number without a list of expected ones.
        EXPECT_EQ(TabColumn(file.line(size_t(line - 1)), 11), id) << "shift " << shift;
      }
    }
  }
}

TEST(Layouts, PetIdsWithoutTheLevelFilter) {
  TempDir dir;
  const QString pad(100, u'p');
  const QString text = U("石\t0\t55\t0\t1\t10\t0\t") + pad + "\n" +       // line 1
                       U("龙\t0\ta12\t300\t1\t5\t20\t") + pad + "\n" +   // line 2: "a" layout
                       U("=分隔\t0\t56\t0\t1\t1\t1\t") + pad + "\n" +    // line 3: separator
                       U("短\t0\t57\t0\t1\t1\t1\n");                     // line 4: too short
  ASSERT_TRUE(dir.writeFile("enemy.txt", Gbk(text)));
  const TableIds pets = ReadPetIds(dir.path());
  EXPECT_EQ(pets.ids.values(), QStringList({"55", "300"}));
  EXPECT_EQ(pets.ids.linesOf("300"), L({2}));
}

TEST(Layouts, SkillTitleWarpAndStoneIds) {
  TempDir dir;
  // Spaces before # still make a comment, so 7999 is left out. A TAB before it makes column 0
  // empty and the # part of column 1, so that row counts and gives 7400.
  ASSERT_TRUE(dir.writeFile("tech.txt", Gbk(U("攻击\t0\t0\t7300\t1\n  #注释\t0\t0\t7999\t1\n"
                                              "\t#不是注释\t0\t7400\n短\t\t\t7500\n"))));
  ASSERT_TRUE(dir.writeFile("titlename.txt", Gbk(U("#称号\n1\t勇者\n 无TAB的称号\n12\t王\n1\t重复\n"))));
  ASSERT_TRUE(dir.writeFile("warp.txt", QByteArray("0\t\t\t\t\t\t\n7\t1\t2\t3\t4\t5\t6\r\n#8\t1\t2\t3\t4\t5\t6\r\n"
                                                  " #9\t1\t2\t3\t4\t5\t6\r\n")));
  ASSERT_TRUE(dir.writeFile("npc.txt", Gbk(U("#Warp\t注\t0\t1\nWarp\t石\t0\t900001\t0\r\nNPC\tx\t0\t5\n"
                                             "Warp\t短\nWarps\t石\t0\t2\n"))));
  EXPECT_EQ(ReadSkillIds(dir.path()).ids.values(), QStringList({"7300", "7400"}));
  const TableIds titles = ReadTitleIds(dir.path());
  EXPECT_EQ(titles.ids.values(), QStringList({"1", "12"}));
  EXPECT_EQ(titles.ids.linesOf("1"), L({2, 5}));
  const TableIds warps = ReadWarpPointIds(dir.path());
  // Here only a # at the very start of the line makes a comment: "#8" is skipped, while " #9" is
  // an ID that keeps its space.
  EXPECT_EQ(warps.ids.values(), QStringList({"7", " #9"}));
  EXPECT_EQ(warps.ids.linesOf(" #9"), L({4}));
  const TableIds stones = ReadWarpStoneIds(dir.path());
  EXPECT_EQ(stones.ids.values(), QStringList({"900001", ""}));
  EXPECT_EQ(stones.ids.linesOf("900001"), L({2}));
}

TEST(Layouts, EnemyBaseIdsAndSkillReferences) {
  TempDir dir;
  auto record = [](const QString& name, const QString& id, const QString& skill37, const QString& skill46) {
    QStringList f(46, "1");
    f[0] = name;
    f[1] = id;
    for (int i = 36; i < 46; ++i) f[i] = "";
    f[36] = skill37;
    f[45] = skill46;
    return f.join(u'\t');
  };
  // A record cut short after its 38th field: the fields it lacks are empty, not another's.
  const QString cut = record(U("短的"), "903", "", "").section(u'\t', 0, 37) + QStringLiteral("\t7500");
  const QString text = U("#说明\n") + record(U("石头人"), "901", "7300", "7400") + "\n\n" +
                       record("", "", "7300", "") + "\n   \n" + "#" + record("x", "902", "1", "") + "\n" +
                       cut + "\n";
  ASSERT_TRUE(dir.writeFile("enemybase.txt", Gbk(text)));
  const EnemyBaseLayout table = ReadEnemyBaseLayout(dir.path());
  EXPECT_EQ(table.ids.values(), QStringList({"901", "903"}));
  EXPECT_EQ(table.ids.linesOf("901"), L({2}));
  EXPECT_EQ(table.skills.linesOf("7300"), L({2, 4}));
  EXPECT_EQ(table.skills.linesOf("7400"), L({2}));
  EXPECT_EQ(table.skills.linesOf("7500"), L({7}));
  EXPECT_EQ(table.skills.occurrences(), 4);
  EXPECT_FALSE(table.skills.contains("1"));
}

TEST(Layouts, TitleConfigReferencesAndLines) {
  TempDir dir;
  ASSERT_TRUE(dir.writeFile("titleconfig.txt",
                            "#EQUIPITEM=5,TITLE=5\nFAME>=0,TITLE=1\nEQUIPEVENT=0,EQUIPITEM=12,TITLE=12\n"
                            "EQUIPITEM = 120 , TITLE=3\nx=1\n  FAME<=9,TITLE=21\n"));
  const TitleConfigLayout config = ReadTitleConfigLayout(dir.path());
  EXPECT_EQ(config.titles.values(), QStringList({"1", "12", "3", "21"}));
  // The spaces around 120 are dropped, EQUIPEVENT=0 is not taken for an item, and the 5 of the
  // commented first line is absent.
  EXPECT_EQ(config.items.values(), QStringList({"12", "120"}));
  EXPECT_EQ(config.items.linesOf("120"), L({4}));
  EXPECT_EQ(config.lines.linesOf("EQUIPEVENT=0,EQUIPITEM=12,TITLE=12"), L({3}));
  EXPECT_FALSE(config.lines.contains("x=1"));  // five characters: not a configuration line
}

TEST(Layouts, MissingAndUnreadableTables) {
  TempDir dir;
  const TableIds none = ReadItemIds(dir.path(), 10);
  // A missing table is no error: found is false and the status stays ok. The unreadable one below
  // is found but not loaded.
  EXPECT_FALSE(none.found);
  EXPECT_TRUE(none.status.ok());
  // The length 4 is given because the literal holds a zero byte, at which a plain C string would
  // end. The first two bytes are the UTF-16 little-endian byte order mark.
  ASSERT_TRUE(dir.writeFile("tech.txt", QByteArray("\xFF\xFEz\0", 4) + QByteArray(64, '\0')));
  const TableIds utf16 = ReadSkillIds(dir.path());
  EXPECT_TRUE(utf16.found);
  EXPECT_FALSE(utf16.loaded());
  EXPECT_TRUE(utf16.ids.values().isEmpty());
}

// The server reads an ID as a number: spellings of one number are one ID, other text is its
// own spelling.
TEST(Rules, IdAsTheServerReadsIt) {
  struct Case {
    const char* id;
    std::optional<qint64> value;
    bool otherSpelling;
  };
  const Case cases[] = {
      {"1", 1, false},     {"4711", 4711, false}, {"0", 0, false},  {"-1", -1, false},
      {"01", 1, true},     {" 1", 1, true},       {"1 ", 1, true},  {"+1", 1, true},
      {"  007  ", 7, true}, {"-0", 0, true},      {"-01", -1, true}, {"000", 0, true},
      {"", {}, false},     {" ", {}, false},      {"a1", {}, false}, {"-", {}, false},
      {"１", {}, false},  // a full-width digit is no digit to the server
      // Read as atoi reads: the digits up to the first other character.
      {"1a", 1, true},     {"1 2", 1, true},      {"1.0", 1, true},  {"\t3", 3, true},
      {"123456789012345678", 123456789012345678, false},
      {"99999999999999999999", {}, false},  // beyond any number; kept as spelled
  };
  for (const Case& c : cases) {
    const QString id = QString::fromUtf8(c.id).replace(QLatin1String("\\t"), QLatin1String("\t"));
    EXPECT_EQ(ServerIdValue(id), c.value) << c.id;
    EXPECT_EQ(IsOtherSpellingOfNumber(id), c.otherSpelling) << c.id;
  }
}

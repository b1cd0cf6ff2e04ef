// The script area's reading of script lines: spans for a table of lines, the library's commands,
// the ID index over list lines, and what a number means in the item and pet lists.
#include <gtest/gtest.h>

#include <QStringList>

#include "catalogs/idindex.h"
#include "forms/frmmain/scriptsyntax.h"

using namespace gm;

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Spans as "[kind text]", a reference marked after the text: "[N 4711 item]".
QString Render(QStringView line, const std::vector<SyntaxSpan>& spans) {
  QStringList parts;
  for (const SyntaxSpan& s : spans) {
    static const char kinds[] = {'K', 'C', 'N', 'Q', 'O'};
    QString p = QStringLiteral("[%1 %2").arg(QChar(kinds[int(s.kind)])).arg(line.sliced(s.start, s.length));
    if (s.ref == IdRef::Item) p += QStringLiteral(" item");
    if (s.ref == IdRef::Pet) p += QStringLiteral(" pet");
    parts << p + u']';
  }
  return parts.join(u' ');
}

struct LineCase {
  const char* line;
  const char* spans;
};

TEST(ScriptSyntax, SpansOfLines) {
  ScriptSyntax syntax;
  syntax.SetCommands({"level ", "warp 0,", "  setlevel ", "item ", "CheckRealTime ", ":note only", "12abc"});
  const LineCase cases[] = {
      {"", ""},
      {"block ", "[K block]"},
      {"if itemspace >= 1 ", "[K if] [K itemspace] [O >=] [N 1]"},
      {"        Giveitem 4711", "[K Giveitem] [N 4711 item]"},
      {"        Givepet 12", "[K Givepet] [N 12 pet]"},
      {"item 4711 >= 1", "[K item] [N 4711 item] [O >=] [N 1]"},
      {"petlevel\t55 < 10", "[K petlevel] [N 55 pet] [O <] [N 10]"},
      // Only the number right after the word is a reference, and only with blanks between.
      {"item ,4711", "[K item] [N 4711]"},
      {"item x 4711", "[K item] [N 4711]"},
      {"item 47a 1", "[K item] [N 1]"},
      {"Window \"          \",next", "[K Window] [Q \"          \"] [K next]"},
      {"Endwindow \"你的物品栏满了!\"", "[K Endwindow] [Q \"你的物品栏满了!\"]"},
      // Nothing inside quotes counts, an open quote runs to the end of the line.
      {"window \"item 4711 == 3", "[K window] [Q \"item 4711 == 3]"},
      {"Window_Yes ,Yes,No,Next,Ok", "[K Window_Yes] [K Yes] [K No] [K Next] [K Ok]"},
      {"EndWindow  Window_No Window_OK", "[K EndWindow] [K Window_No] [K Window_OK]"},
      {"a == b != c <= d > e<f>=g", "[O ==] [O !=] [O <=] [O >] [O <] [O >=]"},
      {"x = 1 ! 2 && 3 || 4", "[N 1] [N 2] [N 3] [N 4]"},
      // Library commands by their first word; a script word stays one.
      {"level >= 10 && CheckRealTime", "[C level] [O >=] [N 10] [C CheckRealTime]"},
      {"warp 0,1000,230,110", "[C warp] [N 0] [N 1000] [N 230] [N 110]"},
      {"setlevel 3", "[C setlevel] [N 3]"},
      // Exact and case-sensitive, whole words only.
      {"Block ELSE endif2 items a12 _if", ""},
      {"Endif endif", "[K endif]"},
      {"物品4711", "[N 4711]"},
      // The server's commands in any case name IDs, as the table check reads them; words keep
      // their exact colouring.
      {"GiveItem 4711,1", "[N 4711 item] [N 1]"},
      {"KILLITEM 4711", "[N 4711 item]"},
      {"KillItemAll 4711", "[N 4711 item]"},
      {"block Item 4711 >= 1 && ITEM 9 >= 2", "[K block] [N 4711 item] [O >=] [N 1] [N 9 item] [O >=] [N 2]"},
      {"GivePet (12%30,13%70)", "[N 12 pet] [N 30] [N 13 pet] [N 70]"},
      {"GiveItem (4711%50,9)", "[N 4711 item] [N 50] [N 9 item]"},
      {"# Giveitem 4711", "[K Giveitem] [N 4711]"},
      {"Warp 0,1000,230,110", "[N 0] [N 1000] [N 230] [N 110]"},
  };
  for (const LineCase& c : cases) {
    const QString line = U(c.line);
    EXPECT_EQ(Render(line, syntax.Scan(line)).toStdString(), c.spans) << c.line;
  }
}

TEST(ScriptSyntax, CommandsAreReplacedNotAdded) {
  ScriptSyntax syntax;
  EXPECT_EQ(Render(u"level warp", syntax.Scan(u"level warp")), QString());
  syntax.SetCommands({"level "});
  EXPECT_EQ(Render(u"level warp", syntax.Scan(u"level warp")), "[C level]");
  syntax.SetCommands({"warp 0,", "petlevel "});
  EXPECT_EQ(Render(u"level warp petlevel", syntax.Scan(u"level warp petlevel")), "[C warp] [K petlevel]");
  syntax.SetCommands({"block"});  // a script word that is a command too is still a script word
  syntax.SetCommands({});
  EXPECT_EQ(Render(u"block warp", syntax.Scan(u"block warp")), "[K block]");
}

TEST(ScriptSyntax, CommandWord) {
  EXPECT_EQ(CommandWord(u"warp 0,"), u"warp");
  EXPECT_EQ(CommandWord(u"SetLoginPoint"), u"SetLoginPoint");
  EXPECT_EQ(CommandWord(u"  fame>"), u"fame");
  EXPECT_TRUE(CommandWord(u"").isEmpty());
  EXPECT_TRUE(CommandWord(u"12 x").isEmpty());
  EXPECT_TRUE(CommandWord(u"检查").isEmpty());
}

TEST(IdIndex, FindsTheFirstLineOfAnId) {
  const QStringList lines = {
      U("4711  物品名:铜剑"), U("  物品名:无编号"), U("47  物品名:短"), U("4711  物品名:重复"),
      U("471  物品名:x"), U("55  宠物名:Y  1~10级"),
  };
  const IdIndex index(lines);
  EXPECT_EQ(index.Find(u"4711"), 0);
  EXPECT_EQ(index.Find(u"47"), 2);
  EXPECT_EQ(index.Find(u"471"), 4);
  EXPECT_EQ(index.Find(u"55"), 5);
  EXPECT_EQ(index.Find(u"4"), -1);
  EXPECT_EQ(index.Find(u"47110"), -1);
  EXPECT_EQ(index.Find(u""), -1);  // the line without an ID is not found by it
  EXPECT_EQ(IdIndex::NameOf(lines[0]), U("铜剑"));
  EXPECT_EQ(IdIndex::NameOf(lines[5]), U("Y  1~10级"));
  EXPECT_EQ(IdIndex().Find(u"1"), -1);
  EXPECT_TRUE(IdIndex().isEmpty());
}

TEST(IdIndex, ManyLines) {
  QStringList lines;
  for (int i = 0; i < 100000; ++i) lines << QStringLiteral("%1  物品名:n%1").arg(i * 7);
  const IdIndex index(lines);
  for (int i = 0; i < 100000; i += 997) {
    ASSERT_EQ(index.Find(QString::number(i * 7)), i);
    ASSERT_EQ(index.Find(QString::number(i * 7 + 1)), -1);
  }
}

struct HoverCase {
  const char* line;
  int column;
  const char* text;  // empty: no hover text
};

TEST(ScriptSyntax, HoverTextsAndUnknownReferences) {
  const IdIndex items(QStringList{U("4711  物品名:铜剑"), U("55  物品名:药水"), U("9  物品名:石")});
  const IdIndex pets(QStringList{U("55  宠物名:小狗  1~10级"), U("12  宠物名:猫  5级")});
  const IdLists lists{&items, &pets};
  ScriptSyntax syntax;
  const HoverCase cases[] = {
      {"item 4711 >= 1", 5, "物品 4711：铜剑"},
      {"item 4711 >= 1", 8, "物品 4711：铜剑"},
      {"item 4711 >= 1", 9, ""},   // the space after it
      {"item 4711 >= 1", 2, ""},   // a word
      {"item 4711 >= 1", 13, "物品表和宠物表里都没有 1"},
      {"x 55", 2, "物品 55：药水\n宠物 55：小狗  1~10级"},
      {"Givepet 12", 9, "宠物 12：猫  5级"},
      // A reference its own list lacks says so first.
      {"Giveitem 12", 10, "物品表里没有 12\n宠物 12：猫  5级"},
      {"petlevel 9 > 1", 9, "宠物表里没有 9\n物品 9：石"},
      {"Givepet 777", 8, "物品表和宠物表里都没有 777"},
      {"\"4711\"", 2, ""},  // quoted text is no number
      // The server's commands in any case, their random lists too.
      {"GIVEITEM 12,1", 10, "物品表里没有 12\n宠物 12：猫  5级"},
      {"KillItemAll 55", 13, "物品 55：药水\n宠物 55：小狗  1~10级"},
      {"GivePet (4711%5,12%5)", 10, "宠物表里没有 4711\n物品 4711：铜剑"},
      {"Giveitem 04711", 10, "物品 04711：铜剑"},  // the server reads it as 4711
  };
  for (const HoverCase& c : cases) {
    EXPECT_EQ(HoverTextAt(syntax, U(c.line), c.column, lists).toStdString(), c.text)
        << c.line << " @" << c.column;
  }

  struct Unknown { const char* line; std::vector<bool> unknown; };  // one per number span
  const Unknown unknowns[] = {
      {"item 4711 >= 777", {false, false}},
      {"item 777 >= 4711", {true, false}},
      {"Giveitem 12", {true}},  // a pet's ID, not an item's
      {"Givepet 12", {false}},
      {"petlevel 4711 >= 1", {true, false}},
      {"if 777", {false}},
      {"GIVEITEM 777,1", {true, false}},
      {"KillItem (777%1)", {false, false}},  // no random form of this command
      {"GiveItem (4711%5,777%5)", {false, false, true, false}},
      {"givepet 12", {false}},
      {"GivePet 4711", {true}},
      {"Giveitem 04711", {false}},  // the server reads 04711 as 4711
      {"#Giveitem 777", {false}},
  };
  for (const Unknown& u : unknowns) {
    const QString line = U(u.line);
    std::vector<bool> got;
    for (const SyntaxSpan& s : syntax.Scan(line)) {
      if (s.kind == SyntaxKind::Number) got.push_back(IsUnknownReference(line, s, lists));
    }
    EXPECT_EQ(got, u.unknown) << u.line;
  }

  // A list that holds nothing (its table was not loaded) marks nothing.
  const IdIndex none;
  const QString line = QStringLiteral("item 777");
  EXPECT_FALSE(IsUnknownReference(line, syntax.Scan(line)[1], IdLists{&none, &pets}));
}

}  // namespace

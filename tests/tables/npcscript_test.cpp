// What NPC script lines and npc.txt rows say: the IDs of each command form in any case, nothing
// for what is not known, the script names of the rows that run one, and where a name points.
#include <gtest/gtest.h>

#include <QStringList>

#include "support/textfixtures.h"
#include "tables/npcscript.h"

namespace gm {
namespace {

using test::U;

// The references as "item:14637 pet:12", each with the command word it came with.
std::string Render(const QString& line) {
  QStringList parts;
  for (const ScriptReference& r : ScriptReferences(line)) {
    parts << QStringLiteral("%1:%2:%3")
                 .arg(line.mid(r.commandStart, r.commandLength))
                 .arg(r.ref == IdRef::Item ? "item" : r.ref == IdRef::Pet ? "pet" : "none")
                 .arg(line.mid(r.start, r.length));
  }
  return parts.join(u' ').toStdString();
}

TEST(NpcScriptLine, ReferencesOfEachForm) {
  struct Case {
    const char* line;
    const char* refs;
  };
  const Case cases[] = {
      {"GiveItem 14637", "GiveItem:item:14637"},
      {"GiveItem 14637,1", "GiveItem:item:14637"},
      {"giveitem\t14637 , 3", "giveitem:item:14637"},
      {"KillItem 100", "KillItem:item:100"},
      {"killitem 100,5", "killitem:item:100"},
      {"KillItemall 200", "KillItemall:item:200"},
      {"KILLITEMALL 200", "KILLITEMALL:item:200"},
      {"GivePet 12", "GivePet:pet:12"},
      {"givepet 12", "givepet:pet:12"},
      {"petlevel 55 >= 10", "petlevel:pet:55"},
      // Conditions after block or a window's answer, joined by &&.
      {"block Item 18660 >= 1", "Item:item:18660"},
      {"Window_YES Item 5 >= 1 && item 6>=2&&ITEM 7 == 0", "Item:item:5 item:item:6 ITEM:item:7"},
      {"block Item 1 >= 1 && GivePet 3", "Item:item:1 GivePet:pet:3"},
      // Random forms: each ID before its weight; a weight may be left out.
      {"GiveItem (100%30,200%70)", "GiveItem:item:100 GiveItem:item:200"},
      {"GiveItem ( 100 % 30 , 200 % 70 , 300 )", "GiveItem:item:100 GiveItem:item:200 GiveItem:item:300"},
      {"GiveItem(100%30)", "GiveItem:item:100"},
      {"GivePet (12%50)", "GivePet:pet:12"},
      // A list of another shape is no known form: nothing is guessed from it.
      {"GiveItem (100%30,abc)", ""},
      {"GiveItem (100%30,200", ""},
      {"GiveItem (100%,200)", ""},
      {"KillItem (100%30)", ""},
      // Comments, quotes, other commands and words that only look alike name nothing.
      {"# GiveItem 14637", ""},
      {"   \t#GiveItem 14637", ""},
      {"Window \"GiveItem 14637\"", ""},
      {"Window \"open quote GiveItem 14637", ""},
      {"Warp 0,1000,230,110", ""},
      {"GiveGold 14637", ""},
      {"ItemSpace >= 1", ""},
      {"GiveItems 14637", ""},
      {"MyGiveItem 14637", ""},
      {"Give_Item 14637", ""},
      {"GiveItem14637", ""},
      {"GiveItem ,14637", ""},
      {"GiveItem x 14637", ""},
      {"GiveItem 146a7", ""},
      {"GiveItem -1", ""},
      {"", ""},
      // Chinese around the words changes nothing.
      {"物品GiveItem 14637说明", "GiveItem:item:14637"},
  };
  for (const Case& c : cases) EXPECT_EQ(Render(U(c.line)), c.refs) << c.line;
}

TEST(NpcScriptLine, CommentLines) {
  EXPECT_TRUE(IsScriptComment(u"#"));
  EXPECT_TRUE(IsScriptComment(u" \t# note"));
  EXPECT_FALSE(IsScriptComment(u"GiveItem 1 # note"));
  EXPECT_FALSE(IsScriptComment(u""));
  EXPECT_FALSE(IsScriptComment(u"　#"));  // an ideographic space is no blank of the server's
}

QString Row(const QStringList& fields) { return fields.join(u'\t'); }

TEST(NpcListRow, ScriptNames) {
  QStringList event(25, QStringLiteral("0"));
  event[0] = QStringLiteral("Event");
  event[1] = U("村长");
  event[24] = QStringLiteral("cz.txt");
  struct Case {
    QString row;
    QStringList names;
  };
  QStringList eventUpper = event;
  eventUpper[0] = QStringLiteral("EVENT");
  eventUpper[24] = QStringLiteral(" sub\\Cz.TXT ");
  QStringList comment = event;
  comment[0] = QStringLiteral("#Event");
  const QList<Case> cases = {
      {Row(event), {"cz.txt"}},
      {Row(eventUpper), {"sub\\Cz.TXT"}},
      {Row({"WatchEx", U("守卫"), "0", "5", "guard.txt"}), {"guard.txt"}},
      {Row({"windowman", "a", "b.txt", "0"}), {"b.txt"}},
      {Row({"WatchEvent", "x", "w.txt"}), {"w.txt"}},
      {Row({"ItemCount", "x", "i.txt"}), {"i.txt"}},
      // Other kinds, comments and fields that only end in "txt" name no script.
      {Row({"Talker", "x", "t.txt"}), {}},
      {Row({"Warp", "x", "0", "1", "w.txt"}), {}},
      {Row(comment), {}},
      {Row({"Event", "x", ".txt", "atxt", "0"}), {}},
      {Row({"Event"}), {}},
      {QString(), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ScriptNamesOf(c.row), c.names) << c.row.toStdString();
}

TEST(NpcListRow, WhereAScriptNamePoints) {
  struct Case {
    const char* name;
    ScriptPlace::Kind kind;
    const char* joined;
  };
  const Case cases[] = {
      {"a.txt", ScriptPlace::Inside, "a.txt"},
      {"sub\\a.txt", ScriptPlace::Inside, "sub/a.txt"},
      {"sub/deeper\\a.txt", ScriptPlace::Inside, "sub/deeper/a.txt"},
      {"./sub//a.txt", ScriptPlace::Inside, "sub/a.txt"},
      {"sub\\..\\a.txt", ScriptPlace::Inside, "a.txt"},
      {"..\\a.txt", ScriptPlace::Outside, ""},
      {"sub/../../etc/passwd.txt", ScriptPlace::Outside, ""},
      {"/etc/a.txt", ScriptPlace::Outside, ""},
      {"\\a.txt", ScriptPlace::Outside, ""},
      {"C:\\gmsv\\npc\\a.txt", ScriptPlace::Outside, ""},
      {"c:a.txt", ScriptPlace::Outside, ""},
      {"", ScriptPlace::Empty, ""},
      {"./", ScriptPlace::Empty, ""},
  };
  for (const Case& c : cases) {
    const ScriptPlace place = ResolveScriptName(QString::fromUtf8(c.name));
    EXPECT_EQ(place.kind, c.kind) << c.name;
    EXPECT_EQ(place.joined().toStdString(), c.joined) << c.name;
  }
}

}  // namespace
}  // namespace gm

// IDs as the server reads them (atoi: "01", " 1" and "1 " are all 1), and the duplicate questions
// of the monster ability, warp stone and title windows, which must compare IDs that way: every
// spelling on disk against every spelling typed.
#include <gtest/gtest.h>

#include <optional>

#include "forms/frmebase/enemybase.h"
#include "forms/frmtitle/titles.h"
#include "forms/frmwarp/warpstone.h"
#include "support/faultenv.h"
#include "support/textfixtures.h"
#include "tables/findings.h"
#include "tables/layouts.h"
#include "tables/rules.h"

using namespace gm;
using gm::test::Gbk;
using gm::test::U;

namespace {

struct IdCase {
  const char* text;
  std::optional<qint64> value;
};

TEST(ServerIdValue, ReadsLikeAtoi) {
  const IdCase cases[] = {
      {"1", 1},
      {"01", 1},
      {" 1", 1},
      {"\t 1", 1},
      {"1 ", 1},
      {"1 2", 1},
      {"12abc", 12},
      {"+7", 7},
      {"-7", -7},
      {"-0", 0},
      {"000", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"00000000000000000000000000042", 42},  // leading zeros are no overflow
      // No number at all: compared as text.
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"abc", std::nullopt},
      {"a1", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"- 1", std::nullopt},
      {"１", std::nullopt},  // a full-width digit is no digit to atoi
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const IdCase& c : cases) {
    EXPECT_EQ(ServerIdValue(U(c.text)), c.value) << '"' << c.text << '"';
  }
}

TEST(ServerIdValue, IdsThatAreNoNumberAreOnlyTheirOwnText) {
  EXPECT_TRUE(SameServerId(u"abc", u"abc"));
  EXPECT_FALSE(SameServerId(u"abc", u" abc"));
  EXPECT_FALSE(SameServerId(u"", u"0"));  // atoi would make both 0; an empty ID is no number
  EXPECT_FALSE(SameServerId(u"abc", u"0"));
  EXPECT_TRUE(SameServerId(u"07", u" 7"));
  EXPECT_FALSE(SameServerId(u"7", u"-7"));
}

// ---- the three windows' duplicate questions ----

// The window whose question is asked, with a table on disk holding ID disk on line 2.
enum class Window { MonsterBase, WarpStone, WarpStoneBesideAnEvent, Title };

QString Record(const QString& name, const QString& id) {
  QStringList fields(46, QStringLiteral("1"));
  fields[0] = name;
  fields[1] = id;
  for (int i = 36; i < 46; ++i) fields[i] = QString();
  return fields.join(u'\t');
}

QString NpcLine(const QString& kind, const QString& id) {
  return kind + U("\t传送石\t0\t") + id +
         "\t0\t1\t1\t0\t1000\t230\t110\t230\t110\t230\t110\t230\t110\t1\t0\t0\t103011\t0\t1\t0\t"
         "0|2000|45|67|15||0|0|||||";
}

// Writes the table and returns the findings for adding typed.
QStringList Findings(Window window, const QString& disk, const QString& typed) {
  TempDir dir;
  switch (window) {
    case Window::MonsterBase:
      EXPECT_TRUE(dir.writeFile("enemybase.txt", Gbk(U("#怪物\n") + Record(U("石头人"), disk) + "\n")));
      return EnemyBaseFindings(dir.path(), Record(U("火龙"), typed));
    case Window::WarpStone:
    case Window::WarpStoneBesideAnEvent: {
      const QString kind = window == Window::WarpStone ? "Warp" : "Event";
      EXPECT_TRUE(dir.writeFile("npc.txt", Gbk(U("#NPC\r\n") + NpcLine(kind, disk) + "\r\n")));
      return NpcListFindings(dir.path(), NpcLine("Warp", typed));
    }
    case Window::Title:
      EXPECT_TRUE(dir.writeFile("titlename.txt", Gbk(U("#称号\n") + disk + U("\t勇者\n"))));
      return TitleFindings(dir.path(), typed);
  }
  return {};
}

const char* Name(Window w) {
  switch (w) {
    case Window::MonsterBase: return "enemybase";
    case Window::WarpStone: return "npc Warp";
    case Window::WarpStoneBesideAnEvent: return "npc Event";
    case Window::Title: return "titlename";
  }
  return "";
}

constexpr Window kWindows[] = {Window::MonsterBase, Window::WarpStone,
                               Window::WarpStoneBesideAnEvent, Window::Title};

TEST(DuplicateQuestions, EverySpellingOfTheNumberOnDiskMeetsEverySpellingTyped) {
  const char* const spellings[] = {"7", "07", " 7", "7 ", "+7", "0007", "7x"};
  for (const Window window : kWindows) {
    for (const char* disk : spellings) {
      for (const char* typed : spellings) {
        const QStringList found = Findings(window, disk, typed);
        const QString where = QStringLiteral("%1: \"%2\" on disk, \"%3\" typed")
                                  .arg(Name(window), disk, typed);
        ASSERT_EQ(found.size(), 1) << where.toStdString();
        // The line holding it, and the number both are read as.
        EXPECT_TRUE(found[0].contains(U("第2行"))) << found[0].toStdString();
        EXPECT_TRUE(found[0].contains(U("为7的"))) << found[0].toStdString();
      }
    }
  }
}

TEST(DuplicateQuestions, OtherNumbersAndTextsThatAreNoNumberAreNotTheSame) {
  struct Case {
    const char* disk;
    const char* typed;
    bool asked;
  };
  const Case cases[] = {
      {"7", "70", false},
      {"7", "-7", false},
      {"17", "7", false},
      {"x7", "7", false},        // atoi reads 0 there, but it is no number: its text alone
      {"abc", "abc", true},
      {"abc", "abcd", false},
      {"abc", "ABC", false},
      {"99999999999999999999", "99999999999999999999", true},
      {"99999999999999999999", "099999999999999999999", false},
  };
  for (const Window window : kWindows) {
    for (const Case& c : cases) {
      EXPECT_EQ(Findings(window, c.disk, c.typed).size(), c.asked ? 1 : 0)
          << Name(window) << ": \"" << c.disk << "\" on disk, \"" << c.typed << "\" typed";
    }
  }
}

TEST(DuplicateQuestions, TheNoteSaysWhichSpellingsTheServerReadsAsOne) {
  EXPECT_EQ(Findings(Window::MonsterBase, "7", "07"),
            QStringList({U("enemybase.txt第2行已有编号为7的记录（服务端按数字读取，“07”就是7）。")}));
  EXPECT_EQ(Findings(Window::Title, " 07", "7"),
            QStringList({U("titlename.txt第2行已有称号ID为7的称号（服务端按数字读取，“ 07”就是7）。")}));
  EXPECT_EQ(Findings(Window::WarpStone, "007", "+7"),
            QStringList({U("npc.txt第2行已有编号为7的传送石（服务端按数字读取，“+7”、“007”都是7）。")}));
  // The same spelling on both sides needs no note.
  EXPECT_EQ(Findings(Window::WarpStoneBesideAnEvent, "7", "7"),
            QStringList({U("npc.txt第2行已有编号为7的NPC（Event）。")}));
}

// Every NPC of the list holds its ID in the field the warp stone puts its own in: an Event on
// line 3 and a warp stone on line 5 both hold 5000; a comment on line 4 holds 5001 there and the
// column header on line 1 the word 编号.
TEST(DuplicateQuestions, AWarpStoneIdIsCheckedAgainstEveryKindOfNpcLine) {
  TempDir dir;
  ASSERT_TRUE(dir.writeFile(
      "npc.txt", Gbk(U("#种类\t名称\t?\t编号\n") + NpcLine("Talker", "301") + "\n" +
                     NpcLine("Event", "5000") + "\n#" + NpcLine("Event", "5001") + "\n" +
                     NpcLine("Warp", "05000") + "\nShop\tx\n")));
  EXPECT_EQ(NpcListFindings(dir.path(), NpcLine("Warp", "5000")),
            QStringList({U("npc.txt第3行已有编号为5000的NPC（Event）。"),
                         U("npc.txt第5行已有编号为5000的传送石（服务端按数字读取，“05000”就是5000）。")}));
  EXPECT_EQ(NpcListFindings(dir.path(), NpcLine("Warp", "301")),
            QStringList({U("npc.txt第2行已有编号为301的NPC（Talker）。")}));
  EXPECT_TRUE(NpcListFindings(dir.path(), NpcLine("Warp", "5001")).isEmpty());
  EXPECT_TRUE(NpcListFindings(dir.path(), NpcLine("Warp", U("编号"))).isEmpty());
  // A line of the code box that is no warp stone is asked about just the same.
  EXPECT_EQ(NpcListFindings(dir.path(), NpcLine("Talker", "0301")).size(), 1);
}

// The link question compares the pairs of a configuration line as the server reads them.
TEST(DuplicateQuestions, ConfigurationLinesAreTheSameWhenTheServerReadsThemAlike) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"EQUIPEVENT=0,EQUIPITEM=1234,TITLE=12", "EQUIPEVENT=0,EQUIPITEM=01234,TITLE=12", true},
      {"EQUIPEVENT=0,EQUIPITEM=1234,TITLE=12", "EQUIPEVENT=0, EQUIPITEM = 1234 ,TITLE=012", true},
      {"EQUIPEVENT=0,EQUIPITEM=1234,TITLE=12", "EQUIPITEM=1234,TITLE=12", false},
      {"EQUIPEVENT=0,EQUIPITEM=1234,TITLE=12", "EQUIPEVENT=0,EQUIPITEM=1234,TITLE=13", false},
      {"EQUIPEVENT=0,EQUIPITEM=1234,TITLE=12", "EQUIPEVENT=0,TITLE=12,EQUIPITEM=1234", false},
      {"EQUIPITEM=a,TITLE=12", "EQUIPITEM=a ,TITLE=12", true},  // spaces around a value go
      {"EQUIPITEM=a,TITLE=12", "EQUIPITEM=A,TITLE=12", false},
      {"FAME>=1,TITLE=1", "FAME>=01,TITLE=1", true},
      {"NOTE,TITLE=1", "NOTE ,TITLE=1", true},
      {"NOTE,TITLE=1", "NOTE=,TITLE=1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameConfigLine(U(c.a), U(c.b)), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(SameConfigLine(U(c.b), U(c.a)), c.same) << c.b << " / " << c.a;
  }
}

}  // namespace

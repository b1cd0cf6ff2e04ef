// A small data folder with an npc/ folder for the tests of the NPC scripts in the check: items
// 100-102, pets 500-502, two scripts named by npc.txt (lines 2 and 3) that use every known
// command form on known IDs, and the problems a check is expected to find.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "check/check.h"
#include "support/faultenv.h"
#include "support/textfixtures.h"

namespace gm::test {

inline QString Join(const QStringList& columns) { return columns.join(u'\t'); }

inline QString Item(const QString& name, const QString& id) {
  QStringList c(20, QStringLiteral("0"));
  c[1] = name;
  c[11] = id;
  return Join(c);
}

inline QString Pet(const QString& name, const QString& id) {
  QStringList c(40, QStringLiteral("1000"));
  c[0] = name;
  c[2] = id;
  return Join(c);
}

// The base abilities every Pet names, without skills.
inline QString Monster() {
  QStringList c(46, QStringLiteral("1"));
  c[0] = U("火蜥蜴");
  c[1] = QStringLiteral("1000");
  for (int f = 36; f < 46; ++f) c[f] = QString();
  return Join(c);
}

// An NPC-list row of a kind that runs a script: an Event row has it in the last of 25 fields.
inline QString EventRow(const QString& script, const QString& kind = QStringLiteral("Event")) {
  QStringList c(25, QStringLiteral("0"));
  c[0] = kind;
  c[1] = U("村长");
  c[24] = script;
  return Join(c);
}

inline QByteArray Lines(const QStringList& lines) { return Gbk(lines.join("\r\n") + "\r\n"); }

// A folder the check finds nothing in; each test changes its files.
struct Folder {
  QMap<QString, QByteArray> files = {
      {"itemset.txt", Lines({U("#物品"), Item(U("木剑"), "100"), Item(U("铁剑"), "101"),
                             Item(U("金剑"), "102")})},
      {"enemy.txt", Lines({U("#宠物"), Pet(U("小鸡"), "500"), Pet(U("小狗"), "501"),
                           Pet(U("小猫"), "502")})},
      {"npc.txt", Lines({U("#NPC"), EventRow("a.txt"), EventRow("sub\\b.txt", "WATCHEX")})},
      {"npc/a.txt", Lines({U("# 村长的脚本 GiveItem 777"), U("block Item 100 >= 1 && item 101>=2"),
                           U("Window_YES \"给你 GiveItem 778\""), "  GiveItem 100,1",
                           "  killitem 101", "  KillItemall 102", "  GiveItem (100%30,101%70)",
                           "  GivePet 500", "  givepet (501%50)", "  petlevel 502 >= 1",
                           "  GiveItem 0100", "  Warp 0,1000,230,110", "  GiveStone 777",
                           "  AddGold 999999", "endif"})},
      {"npc/sub/b.txt", Lines({U("block item 102 >= 1"), U("  Window \"你好\""), "  KILLITEM 102,1"})},
      // The tables these checks do not concern, there so that none is reported missing; the
      // pets' base abilities (column 3, 1000) are there too.
      {"enemybase.txt", Lines({U("#怪物"), Monster()})},
      {"tech.txt", ""}, {"titlename.txt", ""}, {"titleconfig.txt", ""},
      {"warp.txt", ""},
  };
  void writeTo(const TempDir& dir) const {
    for (auto it = files.begin(); it != files.end(); ++it) {
      ASSERT_TRUE(dir.writeFile(it.key(), *it)) << it.key().toStdString();
    }
  }
};

struct Expected {
  const char* file;
  qsizetype line;
  ProblemKind kind;
  const char* detail;  // a piece the detail must hold
};

inline QString Describe(const QList<Problem>& problems) {
  QString out;
  for (const Problem& p : problems) out += ProblemLine(p) + u'\n';
  return out;
}

inline void ExpectProblems(const QList<Problem>& got, const QList<Expected>& want, const char* name) {
  ASSERT_EQ(got.size(), want.size()) << name << "\n" << Describe(got).toStdString();
  for (qsizetype i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].file.toStdString(), want[i].file) << name;
    EXPECT_EQ(got[i].line, want[i].line) << name << " " << got[i].detail.toStdString();
    EXPECT_EQ(got[i].kind, want[i].kind) << name << " " << got[i].detail.toStdString();
    EXPECT_TRUE(got[i].detail.contains(U(want[i].detail)))
        << name << ": " << got[i].detail.toStdString();
  }
}

}  // namespace gm::test

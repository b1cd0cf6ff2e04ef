// Every record a window composes, written through the writer, read back by the rules the check
// and the windows read the table with: the ID comes back as it was typed, on the line it went
// to, and the check finds nothing wrong with the record.
#include <gtest/gtest.h>

#include <functional>

#include "check/check.h"
#include "forms/frmebase/enemybase.h"
#include "forms/frmtitle/titles.h"
#include "forms/frmwarp/warpstone.h"
#include "forms/frmwarpw/warppoints.h"
#include "store/tablenames.h"
#include "store/writer.h"
#include "support/faultenv.h"
#include "support/textfixtures.h"
#include "tables/layouts.h"
#include "tables/rules.h"

namespace gm {
namespace {

using test::Gbk;
using test::U;

QString StoneLine(const QString& name, const QString& id) {
  WarpStoneInputs in;
  in.name = name;
  in.id = id;
  in.source = QStringLiteral("100 20 30");
  in.destination = QStringLiteral("200 40 50");
  in.image = QStringLiteral("120001");
  const ComposedStone stone = ComposeWarpStoneRecord(in);
  EXPECT_EQ(stone.outcome, ComposeOutcome::Composed);
  return stone.record;
}

QString MonsterLine(const QString& name, const QString& id) {
  EnemyBaseInputs in;
  in.petname = name;
  in.petid = id;
  return ComposeEnemyBaseRecord(in);
}

QString WarpPoint(const QString& id) {
  QString entry;
  EXPECT_TRUE(ComposeWarpPointEntry(QStringList(), id, QStringLiteral("100,1,2"),
                                    QStringLiteral("200,3,4"), &entry)
                  .ok());
  return entry;
}

struct Case {
  const char* what;
  const char* table;
  QByteArray before;                     // the table before the record
  std::function<QString()> compose;      // the window's composer
  std::function<QString(const QString&)> windowId;  // the window's own rule for the ID of a line
  std::function<QList<qsizetype>(const QString& appDir, const QString& id)> checkLines;
  const char* id;
};

TEST(RoundTrip, EveryComposedRecordReadsBackByTheCheckAndTheWindow) {
  const Case cases[] = {
      {"warp stone in npc.txt", table::kNpcList, Gbk(StoneLine(U("旧石头"), QStringLiteral("900001"))) + "\r\n",
       [] { return StoneLine(U("石头"), QStringLiteral("900002")); },
       [](const QString& line) {
         QStringView id;
         return WarpStoneIdOf(line, &id) ? id.toString() : QString();
       },
       [](const QString& appDir, const QString& id) { return ReadWarpStoneIds(appDir).ids.linesOf(id); },
       "900002"},
      {"monster record in enemybase.txt", table::kEnemyBase, QByteArray(),
       [] { return MonsterLine(U("虎人"), QStringLiteral("9001")); },
       [](const QString& line) { return TabColumn(line, kEnemyBaseIdField).toString(); },
       [](const QString& appDir, const QString& id) { return ReadEnemyBaseLayout(appDir).ids.linesOf(id); },
       "9001"},
      {"title in titlename.txt", table::kTitleNames, "1\t" + Gbk(U("勇者")) + "\n",
       [] { return ComposeTitleLine(u"  7 ", U("新称号")); },
       [](const QString& line) { return TitleIdOf(line); },
       [](const QString& appDir, const QString& id) { return ReadTitleIds(appDir).ids.linesOf(id); },
       "7"},
      {"link in titleconfig.txt", table::kTitleConfig, "EQUIPITEM=1,TITLE=1\r\n",
       [] { return ComposeTitleLink(u"4711", u"7", true); },
       [](const QString& line) { return line.contains(QLatin1String("TITLE=7")) ? QStringLiteral("7") : QString(); },
       [](const QString& appDir, const QString& id) {
         return ReadTitleConfigLayout(appDir).titles.linesOf(id);
       },
       "7"},
      {"warp point in warp.txt", table::kWarpPoints, "0\t\t\t\t\t\t\r\n1\t100\t1\t1\t200\t2\t2\r\n",
       [] { return WarpPoint(QStringLiteral(" 42 ")); },
       [](const QString& line) { return WarpPointKey(line).toString(); },
       [](const QString& appDir, const QString& id) { return ReadWarpPointIds(appDir).ids.linesOf(id); },
       "42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_TRUE(dir.valid());
    const QString name = QString::fromUtf8(c.table);
    ASSERT_TRUE(dir.writeFile(name, c.before));
    const QString line = c.compose();
    const QString id = QString::fromUtf8(c.id);
    // The window's rule reads the ID of the composed line as typed.
    EXPECT_EQ(c.windowId(line), id) << line.toStdString();
    ASSERT_TRUE(AppendRecord(dir.path(), dir.filePath(name), line).ok());
    // The check's reader finds it on the line where it stands in the file, and only there.
    TextFile written;
    ASSERT_TRUE(ReadTextFile(dir.filePath(name), &written).ok());
    qsizetype expected = 0;
    for (size_t i = 0; i < written.lineCount(); ++i) {
      if (written.line(i) == line) expected = qsizetype(i) + 1;
    }
    ASSERT_GT(expected, 0) << "the record is not a line of the table as written";
    EXPECT_EQ(c.checkLines(dir.path(), id), QList<qsizetype>{expected});
    // And the check reports nothing about that line.
    const CheckResult result = CheckFolder(dir.path());
    for (const Problem& p : result.problems) {
      EXPECT_FALSE(p.file == name && p.line == expected) << p.detail.toStdString();
    }
  }
}

}  // namespace
}  // namespace gm

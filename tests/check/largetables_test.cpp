// The large tables checked on all cores say exactly what the ordinary reading says: the same
// problems on the same lines, however the file is cut into ranges and chunks (a range edge
// after the LF of a CR LF, a lone CR just before it, duplicates in different ranges). And the
// ID index filed in shards finds what a plain map finds.
#include <gtest/gtest.h>

#include <QFile>
#include <QHash>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>

#include <random>

#include "check/check.h"
#include "check/largetables.h"
#include "support/faultenv.h"
#include "support/textfixtures.h"
#include "store/serverfolder.h"
#include "tables/layouts.h"
#include "tables/rowranges.h"
#include "text/textfile.h"

namespace gm {
namespace {

using test::Gbk;
using test::U;

QByteArray ItemRow(const QString& name, const QString& id, int columns = 20) {
  QStringList c(columns, QStringLiteral("0"));
  c[1] = name;
  c[11] = id;
  return Gbk(c.join(u'\t'));
}

QByteArray PetRow(const QString& name, const QString& id, int columns = 40) {
  QStringList c(columns, QStringLiteral("1000"));
  c[0] = name;
  c[2] = id;
  return Gbk(c.join(u'\t'));
}

// An item table with something for every kind of problem the bytes and the IDs can hold, its
// line ends of every kind, so that ranges and chunks fall between all of them.
QByteArray Items() {
  std::mt19937 rng(7);
  const char* const ends[] = {"\r\n", "\n", "\r"};
  QByteArray b = Gbk(U("#物品表")) + "\r\n";
  for (int i = 0; i < 400; ++i) {
    QByteArray row;
    switch (i % 37) {
      case 3: row = ItemRow(U("铁剑"), QStringLiteral("7")); break;               // a duplicate
      case 5: row = ItemRow(U("木剑"), QStringLiteral("07")); break;              // another spelling
      case 9: row = ItemRow(U("金剑"), QStringLiteral(" 9")); break;              // spaces
      case 11:  // odd columns, too few to be a usual count
        row = ItemRow(U("银剑"), QString::number(1000 + i), i < 100 ? 33 : 20);
        break;
      case 13: row = ItemRow(U("铜剑"), QString::number(1000 + i)) + "\xff"; break;  // undecodable
      // A lead byte cut off by the line end, and two bad bytes in one row (the first is named).
      case 15: row = ItemRow(U("铅剑"), QString::number(1000 + i)) + "\xb0"; break;
      case 16: row = ItemRow(U("锡剑"), QString::number(1000 + i)).insert(2, "\xff") + "\xff"; break;
      case 17: row = QByteArray("#") + ItemRow(U("旧剑"), QString::number(i)); break;
      case 19: row = QByteArray(); break;                                       // empty line
      case 23: row = ItemRow(U("石剑"), QString::number(1000 + i)) + QByteArray(1, '\0'); break;
      case 29: row = ItemRow(QString(), QString::number(1000 + i)); break;        // no name
      case 31: row = Gbk(U("短行\t1")); break;                                     // too short
      case 33: {  // a UTF-8 line in the GBK table
        QStringList c(20, QStringLiteral("0"));
        c[1] = U("这是一把很长的宝剑");
        c[11] = QString::number(1000 + i);
        row = c.join(u'\t').toUtf8();
        break;
      }
      case 35:  // a line of GBK read as Latin-1 and saved as UTF-8
        row = QString::fromLatin1(ItemRow(U("铜剑神器"), QString::number(1000 + i))).toUtf8();
        break;
      default: row = ItemRow(U("木剑") + QChar(0xE000 + i % 50), QString::number(1000 + i));
    }
    b += row + ends[rng() % 3];
  }
  return b + ItemRow(U("末剑"), QStringLiteral("7"));  // no final line end, and a duplicate
}

QByteArray Pets() {
  QByteArray b = Gbk(U("#宠物表")) + "\n";
  for (int i = 0; i < 300; ++i) {
    if (i % 50 == 0) b += QByteArray(120, '=') + "\n";
    if (i % 43 == 7) b += Gbk(U("短宠物行\t1\t2")) + "\n";  // too short to be read
    QByteArray row = PetRow(U("小鸡"), QString::number(500 + i % 280), i % 41 == 0 ? 30 : 40);
    if (i % 7 == 3) row.replace("\t1000\t1000\t", "\t9999\t1000\t");  // a base that is not there
    b += row + "\n";
  }
  return b;
}

QString Describe(const QList<Problem>& problems) {
  QString out;
  for (const Problem& p : problems) out += ProblemLine(p) + u'\n';
  return out;
}

class LargeTables : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.writeFile("itemset.txt", Items()));
    ASSERT_TRUE(dir_.writeFile("enemy.txt", Pets()));
    ASSERT_TRUE(dir_.writeFile("titlename.txt", Gbk(U("1\t勇者\r\n"))));
    // The pets' base abilities (1000, not 9999).
    QStringList base(46, QStringLiteral("1"));
    base[0] = U("火蜥蜴");
    base[1] = QStringLiteral("1000");
    for (int f = 36; f < 46; ++f) base[f] = QString();
    ASSERT_TRUE(dir_.writeFile("enemybase.txt", Gbk(base.join(u'\t') + "\r\n")));
  }
  void TearDown() override {
    SetLargeTableScanForTesting(qint64(8) << 20);
    SetRangeReadForTesting(qint64(1) << 20, qint64(256) << 10, 0);
  }
  TempDir dir_;
};

TEST_F(LargeTables, ProblemsAreThoseOfTheOrdinaryReading) {
  SetLargeTableScanForTesting(qint64(1) << 40);  // never
  const CheckResult ordinary = CheckFolder(dir_.path());
  ASSERT_TRUE(ordinary.status.ok());
  // The fixture holds each kind it is meant to, or the comparison below proves little.
  for (const ProblemKind kind : {ProblemKind::DuplicateId, ProblemKind::SpacedId, ProblemKind::ColumnCount,
                                 ProblemKind::Undecodable, ProblemKind::MixedLineEnds,
                                 ProblemKind::NulBytes, ProblemKind::NoFinalLineEnd,
                                 ProblemKind::SkippedRow, ProblemKind::Utf8Line, ProblemKind::Reencoded}) {
    EXPECT_TRUE(std::any_of(ordinary.problems.begin(), ordinary.problems.end(),
                            [&](const Problem& p) { return p.kind == kind && p.file == "itemset.txt"; }))
        << int(kind);
  }
  for (const ProblemKind kind : {ProblemKind::SkippedRow, ProblemKind::MissingBase}) {
    EXPECT_TRUE(std::any_of(ordinary.problems.begin(), ordinary.problems.end(),
                            [&](const Problem& p) { return p.kind == kind && p.file == "enemy.txt"; }))
        << int(kind);
  }
  SetLargeTableScanForTesting(0);
  const struct {
    qsizetype ranges;
    qint64 chunk;
  } cuts[] = {{1, 1 << 20}, {2, 7}, {3, 64}, {5, 1}, {16, 100}, {64, 13}};
  for (const auto& cut : cuts) {
    SCOPED_TRACE(testing::Message() << cut.ranges << " ranges, chunks of " << cut.chunk);
    SetRangeReadForTesting(1, cut.chunk, cut.ranges);
    const CheckResult large = CheckFolder(dir_.path());
    ASSERT_TRUE(large.status.ok());
    EXPECT_EQ(Describe(large.problems), Describe(ordinary.problems));
    EXPECT_EQ(large.encodings, ordinary.encodings);
  }
}

// The pet table is read early, on other cores, while the item table's IDs are judged: a check
// that ends before the pet table's turn, cancelled or stopped, waits for that reading and leaves
// nothing running behind it.
TEST_F(LargeTables, ACheckEndedBeforeThePetTablesTurn) {
  SetLargeTableScanForTesting(0);
  SetRangeReadForTesting(1, 64, 4);
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way == 0 ? "cancelled" : "stopped");
    std::atomic<bool> stop{false};
    const CheckResult result = CheckFolder(
        ServerFolder(dir_.path()),
        [&](int done, int, const QString&) {
          if (done < 1) return true;
          if (way == 1) stop = true;
          return way == 1;
        },
        &stop);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(std::any_of(result.problems.begin(), result.problems.end(),
                             [](const Problem& p) { return p.file == "enemy.txt"; }));
  }
}

TEST_F(LargeTables, LinesCountsAndIdsOfTheScan) {
  SetLargeTableScanForTesting(0);
  SetRangeReadForTesting(1, 5, 7);
  const QByteArray items = Items();
  LargeTableScan scan;
  ASSERT_TRUE(ScanLargeTable(Env::Default(), dir_.filePath("itemset.txt"), LargeTable::Items, nullptr, &scan));
  EXPECT_EQ(scan.ends.lines, qsizetype(SplitLines(items).size()));
  LineEndCounter whole;
  whole.feed(items);
  const LineEndCounts want = whole.finish();
  EXPECT_EQ(scan.ends.crlf, want.crlf);
  EXPECT_EQ(scan.ends.lf, want.lf);
  EXPECT_EQ(scan.ends.cr, want.cr);
  EXPECT_EQ(scan.ends.firstNulLine, want.firstNulLine);
  EXPECT_TRUE(scan.ends.endsOpen);
  const TableIds ids = ReadItemIds(dir_.path(), 10, Detail::Shape);
  ASSERT_TRUE(ids.loaded());
  QStringList got, expected;
  scan.ids.ids.forEachEntry([&](QStringView id, qsizetype line) { got << QStringLiteral("%1@%2").arg(id).arg(line); });
  ids.ids.forEachEntry([&](QStringView id, qsizetype line) { expected << QStringLiteral("%1@%2").arg(id).arg(line); });
  EXPECT_EQ(got, expected);
}

TEST_F(LargeTables, LeftToTheOrdinaryReading) {
  SetLargeTableScanForTesting(0);
  SetRangeReadForTesting(1, 64, 4);
  LargeTableScan scan;
  // A test's Env: only the ordinary reader asks it.
  EnvWrapper wrapper;
  EXPECT_FALSE(ScanLargeTable(&wrapper, dir_.filePath("itemset.txt"), LargeTable::Items, nullptr, &scan));
  // Well-formed UTF-8 throughout, a byte order mark, UTF-16: the whole file decides.
  ASSERT_TRUE(dir_.writeFile("u.txt", U("木剑\t1\n铁剑\t2\n").toUtf8()));
  EXPECT_FALSE(ScanLargeTable(Env::Default(), dir_.filePath("u.txt"), LargeTable::Items, nullptr, &scan));
  ASSERT_TRUE(dir_.writeFile("b.txt", QByteArray("\xEF\xBB\xBF") + Items()));
  EXPECT_FALSE(ScanLargeTable(Env::Default(), dir_.filePath("b.txt"), LargeTable::Items, nullptr, &scan));
  ASSERT_TRUE(dir_.writeFile("w.txt", QByteArray("\xFF\xFE" "a\0b\0\r\0\n\0", 10)));
  EXPECT_FALSE(ScanLargeTable(Env::Default(), dir_.filePath("w.txt"), LargeTable::Items, nullptr, &scan));
  // Told to stop.
  const std::atomic<bool> stop{true};
  EXPECT_FALSE(ScanLargeTable(Env::Default(), dir_.filePath("itemset.txt"), LargeTable::Items, &stop, &scan));
}

#ifndef _WIN32
// A FIFO where the item table should be is refused, not waited on, by the reading on all cores
// as by the ordinary one. (Windows has no FIFOs in folders; its pipes are refused by the seam.)
TEST_F(LargeTables, AFifoInPlaceOfTheTableIsNotWaitedOn) {
  SetLargeTableScanForTesting(0);
  SetRangeReadForTesting(1, 64, 4);
  ASSERT_TRUE(QFile::remove(dir_.filePath("itemset.txt")));
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir_.filePath("itemset.txt")).constData(), 0600), 0);
  LargeTableScan scan;
  EXPECT_FALSE(ScanLargeTable(Env::Default(), dir_.filePath("itemset.txt"), LargeTable::Items, nullptr, &scan));
  QFile file;
  EXPECT_FALSE(OpenRegularFile(dir_.filePath("itemset.txt"), &file));
  const CheckResult result = CheckFolder(dir_.path());
  ASSERT_TRUE(result.status.ok());
  EXPECT_TRUE(std::any_of(result.problems.begin(), result.problems.end(), [](const Problem& p) {
    return p.file == "itemset.txt" && p.kind == ProblemKind::Unreadable;
  })) << Describe(result.problems).toStdString();
}
#endif

// More values than one table of the index takes, so that they are filed in shards on all cores;
// many of them repeated, some added after the index was built.
TEST(ShardedIndex, FirstLinesAndLookUpsAreThoseOfAPlainMap) {
  std::mt19937 rng(11);
  ValueLines values;
  QHash<QString, QList<qsizetype>> plain;
  qsizetype line = 0;
  auto add = [&](const QString& v) {
    ++line;
    values.add(QStringView(v), line);
    plain[v].append(line);
  };
  for (int i = 0; i < 150000; ++i) add(QString::number(rng() % 120000));
  std::vector<qsizetype> first;
  values.forEach([&](QStringView v, qsizetype l, qsizetype firstLine) {
    EXPECT_EQ(firstLine, plain.value(v.toString()).front()) << v.toString().toStdString() << "@" << l;
    first.push_back(firstLine);
  });
  ASSERT_EQ(first.size(), size_t(150000));
  EXPECT_EQ(values.distinct(), plain.size());
  for (int i = 0; i < 2000; ++i) add(QString::number(rng() % 130000));  // into the built index
  for (int i = 0; i < 3000; ++i) {
    const QString v = QString::number(rng() % 140000);
    EXPECT_EQ(values.linesOf(v), plain.value(v)) << v.toStdString();
  }
  EXPECT_EQ(values.distinct(), plain.size());
  const QStringList distinct = values.values();
  EXPECT_EQ(distinct.size(), plain.size());
}

}  // namespace
}  // namespace gm

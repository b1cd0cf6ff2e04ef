// The searches over a flat buffer against the searches over a list of strings: the same lines,
// in the same order, on a table of cases and on lists long enough to be scanned in pieces.
#include <gtest/gtest.h>

#include <QDir>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <utility>

#include "text/flatlines.h"
#include "catalogs/catalog.h"

namespace gm {
namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

QStringList Picked(const FlatLines& lines, const std::vector<uint32_t>& rows) {
  QStringList out;
  for (uint32_t r : rows) out.append(lines.string(r));
  return out;
}

QStringList Cases() {
  return {U("4711  物品名:铜剑"), U("47  物品名:铜"), U("4712  物品名:铁剑"), U("  物品名:无号"),
          U("4711  物品名:铜剑"), U("55  宠物名:Y  1~10级"), U("nospace"), U("9 "), U("9  物"),
          U("10001  物品名: 空格"), U("1  物品名:"), U("470  物品名:铜剑鞘")};
}

const char* const kTexts[] = {"4", "47", "4711", "4712", "47110", "9", " ", "1", "10001", "n",
                              "铜", "铜剑", "铜剑鞘x", " 空", "物", "Y", "Y  1", "x"};

TEST(FlatSearch, SameLinesAsTheStringSearches) {
  const QStringList list = Cases();
  const FlatLines flat = FlatLines::FromList(list);
  ASSERT_EQ(flat.toStringList(), list);
  for (const char* t : kTexts) {
    const QString text = U(t);
    EXPECT_EQ(Picked(flat, RowsWithIdPrefix(flat, text)), LinesWithIdPrefix(list, text)) << t;
    EXPECT_EQ(Picked(flat, RowsWithNamePrefix(flat, text)), LinesWithNamePrefix(list, text)) << t;
  }
  EXPECT_TRUE(RowsWithIdPrefix(flat, u"").empty());
  EXPECT_TRUE(RowsWithNamePrefix(flat, u"").empty());
}

TEST(FlatSearch, PiecesJoinInListOrder) {
  // Several hundred thousand lines, so that the scan runs in pieces on several threads; the
  // matches are spread over every piece and the rows must come back ascending and complete.
  QStringList list;
  const QStringList cases = Cases();
  for (int i = 0; i < 300000; ++i) {
    list.append(i % 7 == 0 ? cases[i % cases.size()]
                           : QString::number(i) + U("  物品名:") + QChar(u'铜' + (i % 5)));
  }
  const FlatLines flat = FlatLines::FromList(list);
  for (const char* t : {"4", "4711", "12", "299999", "铜", "铜剑", "物"}) {
    const QString text = U(t);
    const std::vector<uint32_t> rows = RowsWithIdPrefix(flat, text);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end())) << t;
    EXPECT_EQ(Picked(flat, rows), LinesWithIdPrefix(list, text)) << t;
    EXPECT_EQ(Picked(flat, RowsWithNamePrefix(flat, text)), LinesWithNamePrefix(list, text)) << t;
  }
}

TEST(FlatLines, AppendsAndJoins) {
  FlatLines a = FlatLines::FromList({U("a"), QString(), U("中文")});
  const FlatLines b = FlatLines::FromList({U("x"), U("")});
  a.append(b);
  a.append(u"end");
  EXPECT_EQ(a.toStringList(), (QStringList{U("a"), QString(), U("中文"), U("x"), U(""), U("end")}));
  EXPECT_EQ(a.size(), 6);
  a.squeeze();
  EXPECT_EQ(a.at(2), U("中文"));
}

}  // namespace
}  // namespace gm

namespace gm {
namespace {

// Item and pet tables of every line-end mix, read by the sequential reader and by the reader on
// all cores cut into ranges of a few bytes read a few bytes at a time, so that ranges and reads
// end inside rows, inside CR LF pairs and inside GBK characters: the same lines either way.
QByteArray ItemRow(int i, const QByteArray& name) {
  QByteArray row = QByteArray::number(i % 3 == 0 ? 7 : i) + '\t' + name;
  for (int c = 2; c < 11; ++c) row += '\t' + QByteArray::number(c);
  row += '\t' + QByteArray::number(1000 + i) + "\tmore\tcolumns";
  return row;
}

QByteArray PetRow(int i, const QByteArray& name) {
  QByteArray row = name + '\t' + "x\t" + (i % 4 == 0 ? QByteArray("a12\t300") : QByteArray::number(i) + "\t0") +
                   '\t' + QByteArray::number(i % 3) + '\t' + QByteArray::number(i % 2 + 1) + "\t20";
  while (row.size() <= 120) row += "\t0";
  return row;
}

TEST(ParallelRead, SameLinesAsTheSequentialReader) {
  const QByteArray names[] = {"\xcd\xad\xbd\xa3", "\xaa\xa1\xaa\xa2x", "abc", "\x80\xcc\xfa", "", "#c"};
  const QByteArray ends[] = {"\r\n", "\n", "\r", "\r\n\r\n", "\n\n"};
  for (int mix = 0; mix < 6; ++mix) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray items = "#comment\r\n", pets = "=====\n";
    for (int i = 0; i < 400; ++i) {
      const QByteArray& end = ends[(i * (mix + 1) + mix) % (mix == 5 ? 2 : 5)];
      items += (i % 17 == 5 ? QByteArray("short") : ItemRow(i, names[i % 6])) + end;
      pets += (i % 13 == 4 ? QByteArray("#") + PetRow(i, names[i % 6]) : PetRow(i, names[i % 6])) + end;
    }
    if (mix % 2) {
      items += ItemRow(999, "tail");  // no line end at the very end
      pets += PetRow(999, "tail");
    }
    const QString folder = dir.path() + '/';
    for (const auto& [name, bytes] : {std::pair{"itemset.txt", items}, std::pair{"enemy.txt", pets}}) {
      QFile f(folder + name);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(bytes);
    }
    SetParallelReadForTesting(qsizetype(1) << 40, 1 << 20, 256 << 10);
    const QStringList items1 = ReadItemLines(folder, 20).lines.toStringList();
    const QStringList pets1 = ReadPetLines(folder, false).lines.toStringList();
    const QStringList petsOne1 = ReadPetLines(folder, true).lines.toStringList();
    ASSERT_GT(items1.size(), 300);
    ASSERT_GT(pets1.size(), 300);
    for (qint64 range : {1, 7, 64, 1000, 100000}) {
      for (qint64 chunk : {1, 3, 50, 4096}) {
        SetParallelReadForTesting(1, range, chunk);
        const int before = ParallelReadsForTesting();
        const CatalogLines read = ReadItemLines(folder, 20);
        EXPECT_TRUE(read.loaded());
        EXPECT_EQ(ParallelReadsForTesting(), before + 1) << "not read on all cores";
        EXPECT_EQ(read.lines.toStringList(), items1) << mix << ' ' << range << ' ' << chunk;
        EXPECT_EQ(ReadPetLines(folder, false).lines.toStringList(), pets1) << mix << ' ' << range << ' ' << chunk;
        EXPECT_EQ(ReadPetLines(folder, true).lines.toStringList(), petsOne1) << mix << ' ' << range << ' ' << chunk;
      }
    }
    // Read while the caller does other work, the two tables sharing the cores: the same lines.
    for (const auto& [range, chunk] : {std::pair<qint64, qint64>{1, 1}, {7, 3}, {1000, 50}, {100000, 4096}}) {
      SetParallelReadForTesting(1, range, chunk);
      const int before = ParallelReadsForTesting();
      CatalogsInBackground reading(folder, 20, false);
      const CatalogLines items = reading.takeItems();
      const CatalogLines pets = reading.takePets();
      EXPECT_TRUE(items.loaded() && pets.loaded());
      EXPECT_EQ(ParallelReadsForTesting(), before + 2) << "not read on the cores";
      EXPECT_EQ(items.lines.toStringList(), items1) << mix << ' ' << range << ' ' << chunk;
      EXPECT_EQ(pets.lines.toStringList(), pets1) << mix << ' ' << range << ' ' << chunk;
      EXPECT_EQ(CatalogsInBackground(folder, 20, true).takePets().lines.toStringList(), petsOne1)
          << mix << ' ' << range << ' ' << chunk;
    }
    SetParallelReadForTesting(qsizetype(8) << 20, 1 << 20, 256 << 10);
  }
}

TEST(ParallelRead, InTheBackgroundAMissingOrUnreadableTableIsReportedAsByTheReaders) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.path() + '/';
  QByteArray items;
  for (int i = 0; i < 50; ++i) items += ItemRow(i, "abc") + "\r\n";
  {
    QFile f(folder + "itemset.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(items);
  }
  ASSERT_TRUE(QDir(folder).mkdir("enemy.txt"));  // a folder where the table should be
  SetParallelReadForTesting(1, 7, 3);
  const CatalogLines alone = ReadPetLines(folder, false);
  CatalogsInBackground reading(folder, 20, false);
  const CatalogLines read = reading.takeItems();
  const CatalogLines pets = reading.takePets();
  SetParallelReadForTesting(qsizetype(8) << 20, 1 << 20, 256 << 10);
  EXPECT_EQ(read.lines.toStringList(), ReadItemLines(folder, 20).lines.toStringList());
  EXPECT_EQ(read.lines.size(), 50);
  EXPECT_EQ(pets.found, alone.found);
  EXPECT_FALSE(pets.loaded());
  EXPECT_EQ(pets.status.message(), alone.status.message());
  EXPECT_TRUE(pets.lines.isEmpty());
#ifdef Q_OS_UNIX
  // A FIFO in place of a table is refused, not waited on by a reading thread.
  QTemporaryDir fifoDir;
  ASSERT_TRUE(fifoDir.isValid());
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifoDir.filePath("itemset.txt")).constData(), 0600), 0);
  SetParallelReadForTesting(1, 7, 3);
  CatalogsInBackground fromFifo(fifoDir.path() + '/', 20, false);
  const CatalogLines fifoItems = fromFifo.takeItems();
  const CatalogLines noPets = fromFifo.takePets();
  SetParallelReadForTesting(qsizetype(8) << 20, 1 << 20, 256 << 10);
  EXPECT_TRUE(fifoItems.found);
  EXPECT_FALSE(fifoItems.loaded());
  EXPECT_TRUE(fifoItems.status.message().contains(QStringLiteral("FIFO"))) << fifoItems.status.message().toStdString();
  EXPECT_FALSE(noPets.found);
#endif
}

}  // namespace
}  // namespace gm

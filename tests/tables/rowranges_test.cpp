// A big table's bytes read on all cores: the chunks of every range, in range order, are the
// file's bytes, each chunk starting where the one before it ended and ending after a LF (or at the
// end of the file); rows longer than a read, CR LF and lone CR line ends, a file without a last
// LF, more ranges than rows. And the TAB columns of a row, found sixteen or eight bytes at a time,
// are those of a plain split at TABs.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <random>
#include <vector>

#include "tables/rowranges.h"
#include "tables/rows.h"

namespace gm {
namespace {

struct Chunk {
  qint64 offset;
  QByteArray bytes;
};

// Rows of GBK text (never well-formed UTF-8, which the range reader leaves to the ordinary one).
QByteArray Table(std::mt19937& rng, int rows, bool lastEnd) {
  static const char* const ends[] = {"\n", "\r\n", "\r", "\n\n"};
  QByteArray out;
  for (int i = 0; i < rows; ++i) {
    const int length = rng() % 11 == 0 ? int(rng() % 700) : int(rng() % 60);
    QByteArray row;
    while (row.size() < length) row += (rng() % 3 == 0) ? QByteArray("\xC1\xFA") : QByteArray(1, char('a' + rng() % 26));
    if (rng() % 4 == 0) row += '\t';
    out += row;
    if (i + 1 < rows || lastEnd) out += ends[rng() % 4];
  }
  return out;
}

TEST(RowRanges, ChunksInRangeOrderAreTheFileBytes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::mt19937 rng(11);
  for (const int rows : {1, 3, 40, 900}) {
    for (const bool lastEnd : {true, false}) {
      const QByteArray bytes = Table(rng, rows, lastEnd);
      const QString path = dir.path() + "/t.txt";
      {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
      }
      for (const qsizetype ranges : {1, 2, 3, 7, 16}) {
        for (const qint64 chunk : {1, 2, 5, 64, 4096}) {
          SCOPED_TRACE(testing::Message() << rows << " rows, " << ranges << " ranges, chunk " << chunk
                                          << (lastEnd ? "" : ", no last LF"));
          SetRangeReadForTesting(1, chunk, ranges);
          std::vector<std::vector<Chunk>> got(static_cast<size_t>(ranges));
          const bool read = ReadInRanges(path, bytes.size(), ranges,
                                         [&](qsizetype k, qint64 offset, QByteArrayView b) {
                                           got[size_t(k)].push_back({offset, b.toByteArray()});
                                           return true;
                                         });
          SetRangeReadForTesting(1 << 20, 256 << 10);
          ASSERT_TRUE(read);
          QByteArray joined;
          for (const auto& range : got) {
            for (const Chunk& c : range) {
              ASSERT_EQ(c.offset, joined.size());
              ASSERT_FALSE(c.bytes.isEmpty());
              joined += c.bytes;
              if (joined.size() < bytes.size()) ASSERT_EQ(c.bytes.back(), '\n');
            }
          }
          ASSERT_EQ(joined, bytes);
        }
      }
    }
  }
}

TEST(RowRanges, AChunkThatSaysStopLeavesTheFileToTheOrdinaryReading) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::mt19937 rng(3);
  const QByteArray bytes = Table(rng, 300, true);
  const QString path = dir.path() + "/t.txt";
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  SetRangeReadForTesting(1, 16, 4);
  const bool read = ReadInRanges(path, bytes.size(), 4, [](qsizetype k, qint64, QByteArrayView) { return k != 2; });
  SetRangeReadForTesting(1 << 20, 256 << 10);
  EXPECT_FALSE(read);
}

template <size_t N>
void ExpectPlainSplit(const QByteArray& row) {
  const ColumnSet<N> got = Columns<N>(row);
  const QList<QByteArray> parts = row.split('\t');
  for (size_t i = 0; i < N; ++i) {
    // Column N-1 is cut at the next TAB as well; a missing one is empty.
    const QByteArray want = i < size_t(parts.size()) ? parts[qsizetype(i)] : QByteArray();
    ASSERT_EQ(got[i].toByteArray(), want) << "column " << i << " of \"" << row.toStdString() << '"';
  }
}

TEST(RowColumns, SameAsAPlainSplitAtTabs) {
  std::mt19937 rng(7);
  for (int n = 0; n < 20000; ++n) {
    const int length = int(rng() % 90);
    QByteArray row;
    // Dense TABs in some rows (more than twelve within sixteen bytes), sparse in others.
    const unsigned density = 2 + rng() % 9;
    for (int i = 0; i < length; ++i) row += rng() % density == 0 ? '\t' : char(0x80 | (rng() % 128));
    ExpectPlainSplit<12>(row);
    ExpectPlainSplit<7>(row);
    ExpectPlainSplit<1>(row);
  }
}

}  // namespace
}  // namespace gm

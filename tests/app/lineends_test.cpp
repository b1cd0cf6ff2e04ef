// The line ends and NULs of a file fed in pieces: the same counts and the same line of the first
// NUL however the bytes are cut (between a CR and its LF, inside a 64-byte block or at its edge),
// against a plain byte-by-byte count of the whole, and the same line count as the text layer.
#include <gtest/gtest.h>

#include <QByteArray>

#include <random>
#include <vector>

#include "text/lineends.h"
#include "text/textfile.h"

namespace gm {
namespace {

// The whole text, one byte at a time, as simply as it can be said.
LineEndCounts Reference(const QByteArray& b) {
  LineEndCounts c;
  qsizetype line = 1;
  for (qsizetype i = 0; i < b.size(); ++i) {
    if (b[i] == '\r') {
      if (i + 1 < b.size() && b[i + 1] == '\n') {
        ++c.crlf;
        ++i;
      } else {
        ++c.cr;
      }
      ++line;
    } else if (b[i] == '\n') {
      ++c.lf;
      ++line;
    } else if (b[i] == '\0') {
      ++c.nuls;
      if (c.firstNulLine == 0) c.firstNulLine = line;
    }
  }
  c.endsOpen = !b.isEmpty() && b.back() != '\r' && b.back() != '\n';
  c.lines = c.crlf + c.lf + c.cr + (c.endsOpen ? 1 : 0);
  return c;
}

LineEndCounts Counted(const QByteArray& b, const std::vector<qsizetype>& cuts) {
  LineEndCounter counter;
  qsizetype from = 0;
  for (qsizetype to : cuts) {
    counter.feed(QByteArrayView(b).sliced(from, to - from));
    from = to;
  }
  counter.feed(QByteArrayView(b).sliced(from));
  return counter.finish();
}

void ExpectSame(const LineEndCounts& got, const LineEndCounts& want) {
  EXPECT_EQ(got.crlf, want.crlf);
  EXPECT_EQ(got.lf, want.lf);
  EXPECT_EQ(got.cr, want.cr);
  EXPECT_EQ(got.nuls, want.nuls);
  EXPECT_EQ(got.firstNulLine, want.firstNulLine);
  EXPECT_EQ(got.lines, want.lines);
  EXPECT_EQ(got.endsOpen, want.endsOpen);
}

// Bytes of the kinds that matter, runs of text between them of the given lengths.
QByteArray Mixed(std::mt19937& rng, qsizetype size, int longestRun) {
  static const char kBreaks[][3] = {"\r\n", "\n", "\r", "\r\r", "\n\n", "\0", "\r\0"};
  QByteArray b;
  while (b.size() < size) {
    const int run = int(rng() % unsigned(longestRun + 1));
    for (int i = 0; i < run; ++i) b += (i % 3 == 2) ? char(0xB0) : 'a';  // GBK bytes too
    const unsigned k = rng() % 7;
    b += k == 5 ? QByteArray(1, '\0') : k == 6 ? QByteArray("\r\0", 2) : QByteArray(kBreaks[k]);
  }
  return b;
}

TEST(LineEndCounting, EveryCutOfShortTexts) {
  const QByteArray texts[] = {
      "",
      "a",
      "\r",
      "\n",
      "\r\n",
      "\n\r",
      "a\r\nb\nc\rd",
      "\r\r\n\n\r",
      QByteArray("x\0y\r\n\0", 6),
      QByteArray("a\r\n\0b\n", 6),  // the NUL right after a CR LF, on the second line
      QByteArray("a\r\r\0", 4),
      "1\t1000\r\n2\t1000\r\n3",
  };
  for (const QByteArray& text : texts) {
    SCOPED_TRACE(text.toHex().toStdString());
    const LineEndCounts want = Reference(text);
    EXPECT_EQ(want.lines, qsizetype(SplitLines(text).size()));
    ExpectSame(Counted(text, {}), want);
    for (qsizetype i = 0; i <= text.size(); ++i) {
      for (qsizetype j = i; j <= text.size(); ++j) {
        SCOPED_TRACE(testing::Message() << "cut at " << i << " and " << j);
        ExpectSame(Counted(text, {i, j}), want);
      }
    }
  }
}

// Texts longer than a block: CRs on the last byte of a block with the LF on the first byte of
// the next, NULs inside blocks, pieces of every small size and cut at random.
TEST(LineEndCounting, LongTextsInPiecesOfAnySize) {
  std::mt19937 rng(20270103);
  std::vector<QByteArray> texts;
  for (int longestRun : {0, 3, 70, 200}) {
    for (int n = 0; n < 6; ++n) texts.push_back(Mixed(rng, 700, longestRun));
  }
  // A CR LF across each block edge of the first blocks.
  QByteArray edges(64 * 6, 'a');
  for (int k = 1; k < 6; ++k) {
    edges[64 * k - 1] = '\r';
    edges[64 * k] = '\n';
  }
  edges[64 * 3 + 5] = '\0';
  texts.push_back(edges);
  // An LF-only table: no CR anywhere.
  QByteArray lf;
  for (int i = 0; i < 5000; ++i) lf += "1\t" + QByteArray::number(i) + "\t\xB0\xA1\n";
  lf += QByteArray("9\0", 2);
  texts.push_back(lf);

  for (const QByteArray& text : texts) {
    const LineEndCounts want = Reference(text);
    ASSERT_EQ(want.lines, qsizetype(SplitLines(text).size()));
    for (qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(63), qsizetype(64),
                            qsizetype(65), qsizetype(127), qsizetype(1000)}) {
      SCOPED_TRACE(testing::Message() << "pieces of " << piece << " bytes, text of " << text.size());
      std::vector<qsizetype> cuts;
      for (qsizetype at = piece; at < text.size(); at += piece) cuts.push_back(at);
      ExpectSame(Counted(text, cuts), want);
    }
    for (int round = 0; round < 20; ++round) {
      std::vector<qsizetype> cuts;
      for (qsizetype at = 0;;) {
        at += qsizetype(rng() % 150);
        if (at >= text.size()) break;
        cuts.push_back(at);
      }
      SCOPED_TRACE(testing::Message() << "random cuts, round " << round);
      ExpectSame(Counted(text, cuts), want);
    }
  }
}

}  // namespace
}  // namespace gm

// The text layer must hand every byte of a server table back exactly as it found it, whatever
// its encoding, line ends or damage, and must refuse rather than write a character it cannot hold.
#include "store/writer.h"
#include "os/paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <ostream>
#include <random>
#include <string>

#include "support/faultenv.h"

namespace gm {
namespace {

// The length is found by looking for the first NUL, so bytes given this way cannot contain a zero
// byte. In the literals passed here a hex escape takes in every hex digit that follows it, which
// is why some are split: "\x80" "5" is the byte 80 and the digit 5.
QByteArray B(const char* s) { return QByteArray(s); }
QByteArray B(const char* s, qsizetype n) { return QByteArray(s, n); }

// Assertions compare this dump instead of raw bytes, so a failure shows which byte differs even
// where the bytes are not printable text.
std::string Hex(QByteArrayView bytes) {
  std::string out;
  for (char c : bytes) {
    char buf[4];
    // The cast to uint8_t matters where char is signed: D6 would be widened to FFFFFFD6 and cut
    // off by the buffer, which has room for two digits, a space and the final NUL.
    std::snprintf(buf, sizeof buf, "%02X ", uint8_t(c));
    out += buf;
  }
  return out;
}

// Prints UTF-16 code units, not characters, so that a lone surrogate stays visible and comparable:
// U+1F600 becomes "D83D DE00 ", while an escaped byte 81 becomes "DC81 ".
std::string Units(const QString& s) {
  std::string out;
  for (QChar c : s) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X ", c.unicode());
    out += buf;
  }
  return out;
}

// Decodes and encodes again with the same encoding. The check is an EXPECT because a fatal
// assertion cannot be used in a function that returns a value; after a refusal the caller still
// gets the output and its own comparison runs as well.
QByteArray RoundTrip(QByteArrayView bytes, Encoding encoding) {
  QByteArray out;
  QString refused;
  EXPECT_TRUE(Encode(Decode(bytes, encoding), encoding, &out, &refused)) << Units(refused);
  return out;
}

// ---- line splitting ----

struct SplitCase {
  const char* name;
  QByteArray bytes;
  // Expected spans in file order. An empty terminator stands for a last line that has no line end.
  std::vector<std::pair<std::string, std::string>> lines;  // text, terminator
};
// GoogleTest finds this overload by argument-dependent lookup and shows the case name in its
// messages in place of a dump of the struct's memory.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }


class SplitLinesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLinesTest, SplitsAtEveryKindOfLineEndAndLosesNoByte) {
  const SplitCase& c = GetParam();
  const std::vector<LineSpan> spans = SplitLines(c.bytes);
  // This has to be fatal, because the loop below uses the span index to read the expected lines.
  ASSERT_EQ(spans.size(), c.lines.size());
  QByteArray rebuilt;
  for (size_t i = 0; i < spans.size(); ++i) {
    const LineSpan& s = spans[i];
    EXPECT_EQ(c.bytes.mid(s.begin, s.length).toStdString(), c.lines[i].first) << "line " << i;
    EXPECT_EQ(c.bytes.mid(s.begin + s.length, s.terminatorLength).toStdString(), c.lines[i].second)
        << "line " << i;
    // Each span must begin at the number of bytes already covered, so a gap or an overlap is
    // reported at the line where it happens. For "x\r\r\ny" the spans begin at 0, 2 and 4.
    EXPECT_EQ(s.begin, rebuilt.size()) << "line " << i << " does not start where the last ended";
    rebuilt += c.bytes.mid(s.begin, s.length + s.terminatorLength);
  }
  // The checks in the loop would not notice bytes missing after the last span; comparing the whole
  // does.
  EXPECT_EQ(rebuilt, c.bytes);
}

// The cases fix the rules of splitting: CR LF is taken as one end, LF CR as two, and a line end at
// the end of the data does not open another empty line. Empty data has no lines. In the last case
// the CR after the GBK lead byte 81 is still a line end and is not swallowed as its second byte.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, SplitLinesTest,
    ::testing::Values(
        SplitCase{"Empty", B(""), {}},
        SplitCase{"OneLineNoEnd", B("a"), {{"a", ""}}},
        SplitCase{"CrLf", B("a\r\nb\r\n"), {{"a", "\r\n"}, {"b", "\r\n"}}},
        SplitCase{"LfOnly", B("a\nb\n"), {{"a", "\n"}, {"b", "\n"}}},
        SplitCase{"CrOnly", B("a\rb\r"), {{"a", "\r"}, {"b", "\r"}}},
        SplitCase{"NoFinalLineEnd", B("a\r\nb"), {{"a", "\r\n"}, {"b", ""}}},
        SplitCase{"Mixed", B("a\r\nb\nc\rd"), {{"a", "\r\n"}, {"b", "\n"}, {"c", "\r"}, {"d", ""}}},
        SplitCase{"EmptyLines", B("a\n\n"), {{"a", "\n"}, {"", "\n"}}},
        SplitCase{"OnlyLineEnds", B("\r\n\r\n"), {{"", "\r\n"}, {"", "\r\n"}}},
        SplitCase{"LfCrIsTwoLineEnds", B("\n\r"), {{"", "\n"}, {"", "\r"}}},
        SplitCase{"CrBeforeCrLf", B("x\r\r\ny"), {{"x", "\r"}, {"", "\r\n"}, {"y", ""}}},
        SplitCase{"CrAtVeryEnd", B("x\r"), {{"x", "\r"}}},
        SplitCase{"GbkBytesAreNotLineEnds", B("\xD6\xD0\t\x81\r\n"), {{"\xD6\xD0\t\x81", "\r\n"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- style detection ----

struct StyleCase {
  const char* name;
  QByteArray bytes;
  Encoding encoding;
  // The expected first line end, or CR LF when the bytes contain none.
  LineEnd lineEnd;
};
void PrintTo(const StyleCase& c, std::ostream* os) { *os << c.name; }


class DetectStyleTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(DetectStyleTest, FindsEncodingAndFirstLineEnd) {
  const StyleCase& c = GetParam();
  const TextStyle style = DetectStyle(c.bytes);
  // The enums are compared as integers so that a failure prints plain numbers.
  EXPECT_EQ(int(style.encoding), int(c.encoding));
  EXPECT_EQ(int(style.lineEnd), int(c.lineEnd));
}

// Pure ASCII and text without enough evidence count as GBK, and a UTF-8 mark settles the matter by
// itself. Without a mark, being valid UTF-8 is not enough: one two-byte character beside three
// three-byte ones is accepted as UTF-8, but four two-byte ones beside the same three are taken for
// GBK. Changing the threshold in the detection shifts these cases first.
INSTANTIATE_TEST_SUITE_P(
    Files, DetectStyleTest,
    ::testing::Values(
        StyleCase{"Empty", B(""), Encoding::Gbk, LineEnd::CrLf},
        StyleCase{"AsciiOnlyIsGbk", B("0\t\t\t\t\t\t\n1\t2\n"), Encoding::Gbk, LineEnd::Lf},
        StyleCase{"FirstLineEndWins", B("a\r\nb\nc\r"), Encoding::Gbk, LineEnd::CrLf},
        StyleCase{"LfBeforeCrLf", B("a\nb\r\n"), Encoding::Gbk, LineEnd::Lf},
        StyleCase{"LoneCr", B("a\rb"), Encoding::Gbk, LineEnd::Cr},
        StyleCase{"NoLineEnd", B("\xD6\xD0\xCE\xC4"), Encoding::Gbk, LineEnd::CrLf},
        StyleCase{"Gbk", B("\xD6\xD0\xCE\xC4\r\n"), Encoding::Gbk, LineEnd::CrLf},
        // C1 AA CD A8 is an overlong form to a lax UTF-8 reader; it is GBK.
        StyleCase{"GbkThatLaxUtf8Accepts", B("\xC1\xAA\xCD\xA8\n"), Encoding::Gbk, LineEnd::Lf},
        // 为之 in GBK is also two valid two-byte UTF-8 characters (U+03AA U+05AE); about one
        // Chinese character in eleven is such a pair, so short GBK files read like this often.
        StyleCase{"GbkThatIsTwoByteUtf8", B("1\t\xCE\xAA\xD6\xAE\n"), Encoding::Gbk, LineEnd::Lf},
        StyleCase{"Utf8TwoByteAndChinese", B("\xC3\xA9\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\n"),
                  Encoding::Utf8, LineEnd::Lf},
        StyleCase{"EncodedSurrogateIsNotUtf8", B("\xED\xA0\x80\n"), Encoding::Gbk, LineEnd::Lf},
        StyleCase{"CutUtf8IsNotUtf8", B("\xE4\xB8\xAD\xE6\x96"), Encoding::Gbk, LineEnd::CrLf},
        StyleCase{"Utf8", B("\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\n"), Encoding::Utf8, LineEnd::Lf},
        StyleCase{"Utf8AfterLongAscii",
                  B("0123456789abcdefghij\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\r\n"), Encoding::Utf8,
                  LineEnd::CrLf},
        // Two Chinese characters of UTF-8 are too few to tell: 浣犲ソ in GBK is 你好 in UTF-8.
        StyleCase{"TwoUtf8CharactersStayGbk", B("\xE4\xBD\xA0\xE5\xA5\xBD\n"), Encoding::Gbk,
                  LineEnd::Lf},
        StyleCase{"MostlyTwoByteUtf8IsGbk",
                  B("\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xCE\xAA\xD6\xAE\xD2\xBB\xC3\xA9\n"),
                  Encoding::Gbk, LineEnd::Lf},
        StyleCase{"Utf8Bom", B("\xEF\xBB\xBF" "abc"), Encoding::Utf8Bom, LineEnd::CrLf},
        StyleCase{"Utf8BomLf", B("\xEF\xBB\xBFx\ny"), Encoding::Utf8Bom, LineEnd::Lf},
        StyleCase{"BomOnly", B("\xEF\xBB\xBF"), Encoding::Utf8Bom, LineEnd::CrLf}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- decoding ----

struct DecodeCase {
  const char* name;
  QByteArray bytes;
  Encoding encoding;
  // Expected UTF-16 text. A byte that cannot be decoded appears as the lone low surrogate DC00
  // plus its value, so 81 is written as DC81.
  std::u16string text;
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }


class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, DecodesAndEncodesBack) {
  const DecodeCase& c = GetParam();
  const QString text = Decode(c.bytes, c.encoding);
  // Comparing units keeps an escape such as DCFF distinct in the message, where printed text could
  // show the same replacement sign for different surrogates.
  EXPECT_EQ(Units(text), Units(QString::fromStdU16String(c.text)));
  // The second half of the contract: whatever the decoder made of the bytes, including escapes,
  // must encode to exactly the same bytes.
  EXPECT_EQ(Hex(RoundTrip(c.bytes, c.encoding)), Hex(c.bytes));
}

// When a sequence is broken, the bytes are escaped one by one and reading goes on with the next
// byte. 81 20 gives DC81 and a real space, so a tab, CR or letter after a stray lead byte keeps
// its meaning. In UTF-8, overlong forms, encoded surrogates and values above 10FFFF are escaped
// too, since decoding them leniently would lose the original byte form.
INSTANTIATE_TEST_SUITE_P(
    Bytes, DecodeTest,
    ::testing::Values(
        DecodeCase{"GbkAscii", B("warp\t0"), Encoding::Gbk, u"warp\t0"},
        DecodeCase{"GbkChinese", B("\xD6\xD0\xCE\xC4"), Encoding::Gbk, u"中文"},
        DecodeCase{"GbkEuro", B("\x80" "5"), Encoding::Gbk, u"\u20AC5"},
        DecodeCase{"GbkKana", B("\xA4\xA2?"), Encoding::Gbk, u"あ?"},
        DecodeCase{"GbkUserAreaFirst", B("\xAA\xA1"), Encoding::Gbk, u"\uE000"},
        DecodeCase{"GbkUserAreaSecond", B("\xF8\xA1\xFE\xFE"), Encoding::Gbk, u"\uE234\uE4C5"},
        DecodeCase{"GbkUserAreaThird", B("\xA1\x40\xA7\xA0"), Encoding::Gbk, u"\uE4C6\uE765"},
        DecodeCase{"GbkFF", B("\xFF"), Encoding::Gbk, u"\xDCFF"},
        DecodeCase{"GbkLeadAtEnd", B("\xD6\xD0\xD6"), Encoding::Gbk, u"中\xDCD6"},
        DecodeCase{"GbkLeadBeforeSpace", B("\x81 "), Encoding::Gbk, u"\xDC81 "},
        DecodeCase{"GbkLeadBefore7F", B("\x81\x7F"), Encoding::Gbk, u"\xDC81\x7F"},
        DecodeCase{"GbkLeadBeforeFF", B("\x81\xFF"), Encoding::Gbk, u"\xDC81\xDCFF"},
        DecodeCase{"GbkLeadBeforeCr", B("\xB0\r"), Encoding::Gbk, u"\xDCB0\r"},
        DecodeCase{"GbkPairAfterEscape", B("\xFF\xB0\xA1"), Encoding::Gbk, u"\xDCFF\u554A"},
        DecodeCase{"Utf8Chinese", B("\xE4\xB8\xAD\xE6\x96\x87"), Encoding::Utf8, u"中文"},
        DecodeCase{"Utf8Emoji", B("\xF0\x9F\x98\x80"), Encoding::Utf8, u"\U0001F600"},
        // Its low half, DC80, is also the escape of 0x80: it must still come back as 4 bytes.
        DecodeCase{"Utf8LowHalfLikeEscape", B("\xF0\x90\x82\x80"), Encoding::Utf8, u"\U00010080"},
        DecodeCase{"Utf8Max", B("\xF4\x8F\xBF\xBF"), Encoding::Utf8, u"\U0010FFFF"},
        DecodeCase{"Utf8Overlong2", B("\xC0\x80"), Encoding::Utf8, u"\xDCC0\xDC80"},
        DecodeCase{"Utf8Overlong3", B("\xE0\x80\xAF"), Encoding::Utf8, u"\xDCE0\xDC80\xDCAF"},
        DecodeCase{"Utf8Overlong4", B("\xF0\x80\x80\xAF"), Encoding::Utf8,
                   u"\xDCF0\xDC80\xDC80\xDCAF"},
        DecodeCase{"Utf8Surrogate", B("\xED\xA0\x80"), Encoding::Utf8, u"\xDCED\xDCA0\xDC80"},
        DecodeCase{"Utf8AboveMax", B("\xF4\x90\x80\x80"), Encoding::Utf8,
                   u"\xDCF4\xDC90\xDC80\xDC80"},
        DecodeCase{"Utf8F5", B("\xF5\x80"), Encoding::Utf8, u"\xDCF5\xDC80"},
        DecodeCase{"Utf8CutAtEnd", B("a\xE4\xB8"), Encoding::Utf8, u"a\xDCE4\xDCB8"},
        DecodeCase{"Utf8CutBeforeAscii", B("\xE4\xB8z"), Encoding::Utf8, u"\xDCE4\xDCB8z"},
        DecodeCase{"Utf8GbkBytes", B("\xD6\xD0"), Encoding::Utf8, u"\xDCD6\xDCD0"}),
    [](const auto& info) { return std::string(info.param.name); });

// Code page 936 gives every lead/trail pair a character (unassigned ones go to the private use
// area), and each must survive a round trip; a pair lost here turns one character of a table
// into two escapes. Anything else is two units: lead and trail byte each on its own.
// A table ID read from a damaged table and written elsewhere: the refusal says in words which
// byte, and which table and line it came from.
TEST(RawBytesTest, RefusalNamesTheTableAndLineTheByteCameFrom) {
  TempDir dir;
  ASSERT_TRUE(dir.writeFile("itemset.txt", "1\t\xB2\xBC\xD2\xC2\r\n12\x81\t\xCD\xAD\r\n"));
  // Builds the ID as the decoder would return it from that table: the digits 12 followed by the
  // escape of byte 81.
  const QString id = QStringLiteral("12") + QChar(0xDC81);
  Status s = RefuseRawBytes(QStringLiteral("item ") + id + QStringLiteral(" "), "a.txt", dir.path());
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(),
            QStringLiteral("要写入文件“a.txt”的文字里有不是GBK文字的字节（0x81）：它来自itemset.txt第2行，那一行有"
                           "不是GBK编码的字节。请先在那个表格里改正这一处，未写入任何内容。"));
  // Not found in any table, or no folder to look in: said without a place.
  for (const QString& folder : {dir.path(), QString()}) {
    s = RefuseRawBytes(QStringLiteral("x") + QChar(0xDCFE), "a.txt", folder);
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.message().contains(QStringLiteral("（0xFE）：它是从某个表格里读来的"))) << s.message().toStdString();
  }
  // An emoji is a surrogate pair, D83D DE00, and contains no escape. This check is about raw bytes
  // alone, so it passes the text even though GBK cannot hold the emoji; refusing that is left to
  // Encode.
  EXPECT_TRUE(RefuseRawBytes(QStringLiteral("item 12 \U0001F600"), "a.txt", dir.path()).ok());
}

TEST(GbkTableTest, EveryTwoByteSequenceRoundTrips) {
  // The range starts and ends one past the real lead bytes 81 to FE. 80 is a character of its own
  // and FF an escape, so both must give two units with whatever follows.
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int trail = 0; trail <= 0xFF; ++trail) {
      const char pair[2] = {char(lead), char(trail)};
      const QByteArrayView bytes(pair, 2);
      const QString text = Decode(bytes, Encoding::Gbk);
      ASSERT_EQ(Hex(RoundTrip(bytes, Encoding::Gbk)), Hex(bytes)) << Units(text);
      // The code page 936 pair rule: lead 81 to FE, trail 40 to FE without 7F.
      const bool validPair =
          lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
      ASSERT_EQ(text.size(), validPair ? 1 : 2) << Hex(bytes) << "-> " << Units(text);
      if (validPair) {
        // The encoder turns DC80 to DCFF back into single bytes, so a pair decoded into that range
        // could not be told from a damaged byte.
        ASSERT_FALSE(text.at(0).unicode() >= 0xDC80 && text.at(0).unicode() <= 0xDCFF)
            << Hex(bytes) << "is a character of the code page, not an undecodable byte";
      }
    }
  }
}

TEST(GbkTableTest, UserDefinedAreasMapToPrivateUseBothWays) {
  struct Area {
    int leadFrom, leadTo, trailFrom, trailTo;
  };
  // The order Windows numbers them in: E000.. for AA-AF, then F8-FE, then A1-A7 with 40-A0.
  const Area areas[] = {{0xAA, 0xAF, 0xA1, 0xFE}, {0xF8, 0xFE, 0xA1, 0xFE}, {0xA1, 0xA7, 0x40, 0xA0}};
  // Runs on through all three areas without a reset, because each area starts where the one before
  // ended: the second at E234, the third at E4C6.
  char16_t expected = 0xE000;
  for (const Area& area : areas) {
    for (int lead = area.leadFrom; lead <= area.leadTo; ++lead) {
      for (int trail = area.trailFrom; trail <= area.trailTo; ++trail) {
        // 7F is not a trail byte and has no number in the sequence. Counting it would shift every
        // later expectation by one.
        if (trail == 0x7F) continue;
        const char pair[2] = {char(lead), char(trail)};
        ASSERT_EQ(Units(Decode(QByteArrayView(pair, 2), Encoding::Gbk)),
                  Units(QString(QChar(expected))))
            << Hex(QByteArrayView(pair, 2));
        QByteArray out;
        // The reverse direction is tested from the character itself and not through the decoded
        // text, so an error that cancels itself out in a round trip is still found.
        ASSERT_TRUE(Encode(QString(QChar(expected)), Encoding::Gbk, &out));
        ASSERT_EQ(Hex(out), Hex(QByteArrayView(pair, 2)));
        ++expected;
      }
    }
  }
  // Guards the loop bounds above: 6 leads of 94 trails, 7 of 94 and 7 of 96 make 1894 characters,
  // hex 766, so the next free value is E766.
  EXPECT_EQ(int(expected), 0xE766);
}

TEST(RoundTripTest, AllSingleBytesAloneAndTogether) {
  QByteArray all;
  for (int b = 0; b < 256; ++b) {
    // A named variable is needed because the views below point at it.
    const char one = char(b);
    for (Encoding e : {Encoding::Gbk, Encoding::Utf8}) {
      ASSERT_EQ(Hex(RoundTrip(QByteArrayView(&one, 1), e)), Hex(QByteArrayView(&one, 1)));
    }
    all.append(one);
  }
  QByteArray reversed = all;
  // The order decides which bytes pair up in GBK. Ascending, the high half reads as 81 82 up to FD
  // FE; descending, as FE FD down to 82 81. The reversed copy therefore goes through a different
  // set of pairs and different broken UTF-8 sequences.
  std::reverse(reversed.begin(), reversed.end());
  for (Encoding e : {Encoding::Gbk, Encoding::Utf8}) {
    EXPECT_EQ(Hex(RoundTrip(all, e)), Hex(all));
    EXPECT_EQ(Hex(RoundTrip(reversed, e)), Hex(reversed));
  }
}

// Appends a random well-formed UTF-8 character of one to four bytes.
void AppendRandomUtf8(std::mt19937& rng, QByteArray* bytes) {
  // Mostly Chinese, as a real UTF-8 table is: enough evidence for the whole file to be UTF-8.
  static const char32_t ranges[][2] = {
      {0x4E00, 0x9FFF}, {0x4E00, 0x9FFF}, {0x4E00, 0x9FFF}, {0x4E00, 0x9FFF}, {0x4E00, 0x9FFF},
      {0x4E00, 0x9FFF}, {0x4E00, 0x9FFF}, {0x4E00, 0x9FFF}, {0x3000, 0x303F}, {0x80, 0x7FF},
      {0x800, 0xD7FF},  {0xE000, 0xFFFF}, {0x10000, 0x323AF}};
  // Eight of the thirteen entries are the same Chinese block, which gives it its weight without a
  // separate distribution. The ranges leave out D800 to DFFF, since surrogates are not characters
  // and have no well-formed UTF-8.
  const auto& range = ranges[rng() % std::size(ranges)];
  // Both ends of a range are included, hence the plus one.
  const char32_t cp = range[0] + rng() % (range[1] - range[0] + 1);
  bytes->append(QString::fromUcs4(&cp, 1).toUtf8());
}

// Random bytes, split into lines, each line decoded and encoded on its own as an editor does,
// then put together with the original terminators. Even rounds are GBK-like byte soup, odd
// rounds well-formed UTF-8 (so that the UTF-8 path of a whole file is taken too).
TEST(RoundTripTest, RandomBytesThroughLines) {
  // The seed is fixed, so a failing round comes up again when the test is run again with the same
  // standard library.
  std::mt19937 rng(936);
  // Draws 0 to 4 with these weights in percent; the numbers are the case labels of the switch
  // below.
  std::discrete_distribution<int> kind({40, 30, 10, 10, 10});
  std::uniform_int_distribution<int> byte(0, 255), ascii(0x20, 0x7E), high(0x80, 0xFF);
  for (int round = 0; round < 20; ++round) {
    const bool utf8 = round % 2 == 1;
    QByteArray bytes;
    for (int i = 0; i < 8192; ++i) {
      switch (kind(rng)) {
        case 0: bytes.append(char(ascii(rng))); break;
        case 1:
          // In even rounds high bytes are drawn singly, so valid pairs, stray lead bytes, 80 and
          // FF all turn up next to each other.
          if (utf8) AppendRandomUtf8(rng, &bytes); else bytes.append(char(high(rng)));
          break;
        // Even rounds take any byte here, including NUL and the line ends; odd rounds stay with
        // ASCII so that the text remains well-formed.
        case 2: bytes.append(char(utf8 ? ascii(rng) : byte(rng))); break;
        // CR and LF are drawn separately, so lone ones are common and a CR LF appears where the
        // two happen to meet.
        case 3: bytes.append(rng() % 2 ? '\n' : '\r'); break;
        default:
          if (!utf8 || rng() % 10 == 0) {
            // The three bytes of the UTF-8 mark mostly land inside the text, where they are
            // ordinary content and must be kept. At the very start they make the file one with a
            // mark.
            bytes.append("\xEF\xBB\xBF");
          } else {
            AppendRandomUtf8(rng, &bytes);
          }
          break;
      }
    }
    const TextFile file = ParseText(bytes);
    // The mark is tested first because a random file can begin with it in either kind of round,
    // and it then overrides what the other bytes suggest.
    const Encoding expected = bytes.startsWith("\xEF\xBB\xBF") ? Encoding::Utf8Bom
                              : utf8                              ? Encoding::Utf8
                                                                  : Encoding::Gbk;
    ASSERT_EQ(int(file.style.encoding), int(expected)) << "round " << round;
    // The lines do not contain the mark, so the rebuilt file has to start with the bytes before
    // the body: three with a mark, none otherwise.
    QByteArray rebuilt = bytes.left(file.bodyStart);
    for (size_t i = 0; i < file.lineCount(); ++i) {
      QByteArray encoded;
      QString refused;
      ASSERT_TRUE(Encode(file.line(i), file.style.encoding, &encoded, &refused))
          << "round " << round << " line " << i << ": " << Units(refused);
      ASSERT_EQ(Hex(encoded), Hex(file.lineBytes(i))) << "round " << round << " line " << i;
      rebuilt += encoded;
      // The raw line is the line's bytes plus its terminator, so what is left after the line's
      // length is the original line end. Taking it from the file keeps mixed line ends intact.
      rebuilt += file.rawLine(i).sliced(file.lineBytes(i).size());
    }
    ASSERT_EQ(rebuilt, bytes) << "round " << round;
    // The whole buffer goes through both encodings, the wrong one included. Guessing the encoding
    // wrongly must still not cost a byte.
    for (Encoding e : {Encoding::Gbk, Encoding::Utf8}) {
      ASSERT_EQ(RoundTrip(bytes, e), bytes) << "round " << round;
    }
  }
}

// ---- encoding refusals ----

struct RefusalCase {
  const char* name;
  std::u16string text;
  Encoding encoding;
  // The refused characters in order of first appearance, each listed once.
  std::u16string refused;  // empty: encodable
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }


class EncodeRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(EncodeRefusalTest, RefusesWhatTheEncodingCannotHold) {
  const RefusalCase& c = GetParam();
  // Filled beforehand so that an Encode which refuses but leaves the output alone fails the check
  // below.
  QByteArray out("stale");
  QString refused;
  const bool ok = Encode(QString::fromStdU16String(c.text), c.encoding, &out, &refused);
  // An empty list of refused characters is what marks a case as encodable, so the result and the
  // list are bound to agree.
  EXPECT_EQ(ok, c.refused.empty());
  EXPECT_EQ(Units(refused), Units(QString::fromStdU16String(c.refused)));
  if (!ok) EXPECT_TRUE(out.isEmpty()) << "a refused text must not leave half its bytes";
}

// The surrogate cases sit around the edges of the escape range: DC7F lies just below it and is
// refused, DC80 and DCFF are its ends and encode as the bytes 80 and FF. An emoji is reported as
// one whole character, not as two halves.
INSTANTIATE_TEST_SUITE_P(
    Characters, EncodeRefusalTest,
    ::testing::Values(
        RefusalCase{"GbkChinese", u"中文€\uE000", Encoding::Gbk, u""},
        RefusalCase{"GbkEmojiOnceEach", u"a😀b😁c😀", Encoding::Gbk, u"😀😁"},
        RefusalCase{"GbkHangulAndMacron", u"한Ā中", Encoding::Gbk, u"한Ā"},
        RefusalCase{"GbkLoneHighSurrogate", u"x\xD800y", Encoding::Gbk, u"\xD800"},
        RefusalCase{"GbkLowSurrogateBelowEscapes", u"\xDC7F", Encoding::Gbk, u"\xDC7F"},
        RefusalCase{"Utf8Emoji", u"a😀", Encoding::Utf8, u""},
        RefusalCase{"Utf8LoneHighSurrogate", u"\xD83D", Encoding::Utf8, u"\xD83D"},
        RefusalCase{"Utf8LoneLowSurrogate", u"\xDE00", Encoding::Utf8, u"\xDE00"},
        RefusalCase{"EscapesAlwaysEncode", u"\xDC80\xDCFF", Encoding::Gbk, u""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EncodeTextTest, ConvertsEveryLineBreakToTheStyle) {
  // The end of the text holds two breaks, a lone CR and then CR LF. It must become exactly two
  // line ends of the target style, so a converter that handles CR and LF separately would produce
  // one too many.
  const QString text = QStringLiteral("甲\r\n乙\n丙\r\r\n");
  struct {
    LineEnd lineEnd;
    QByteArray expected;
  } cases[] = {
      {LineEnd::CrLf, B("\xBC\xD7\r\n\xD2\xD2\r\n\xB1\xFB\r\n\r\n")},
      {LineEnd::Lf, B("\xBC\xD7\n\xD2\xD2\n\xB1\xFB\n\n")},
      {LineEnd::Cr, B("\xBC\xD7\r\xD2\xD2\r\xB1\xFB\r\r")},
  };
  for (const auto& c : cases) {
    QByteArray out;
    ASSERT_TRUE(EncodeText(text, {Encoding::Gbk, c.lineEnd}, &out).ok());
    EXPECT_EQ(Hex(out), Hex(c.expected)) << int(c.lineEnd);
  }
  QByteArray out;
  // The style asks for a mark, yet the encoded text has none. Otherwise text appended to an
  // existing file would put a second mark in its middle.
  ASSERT_TRUE(EncodeText(QStringLiteral("中\n"), {Encoding::Utf8Bom, LineEnd::CrLf}, &out).ok());
  EXPECT_EQ(Hex(out), Hex(B("\xE4\xB8\xAD\r\n"))) << "the mark belongs to the file, not the text";
}

TEST(EncodeTextTest, MessageNamesFileAndCharacters) {
  QByteArray out;
  // The default style is GBK, which is why the emoji is refused.
  Status s = EncodeText(QStringLiteral("a😀b"), {}, &out, QStringLiteral("npc.txt"));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(), QStringLiteral("文件“npc.txt”的编码无法保存这些字符：😀，未写入任何内容。"));
  // A lone surrogate cannot be shown as a character, so the message gives its code as U+D800. It
  // is added as a QChar because it is not valid text for a literal.
  s = EncodeText(QStringLiteral("😀한") + QChar(0xD800), {}, &out, QStringLiteral("npc.txt"));
  EXPECT_EQ(s.message(),
            QStringLiteral("文件“npc.txt”的编码无法保存这些字符：😀、한、U+D800，未写入任何内容。"));
}

// ---- whole files ----

TEST(TextFileTest, KeepsMarkOutOfTheLines) {
  const TextFile file = ParseText(B("\xEF\xBB\xBF\xE5\xAE\xA0\xE7\x89\xA9\n1\t2"));
  EXPECT_EQ(file.style, (TextStyle{Encoding::Utf8Bom, LineEnd::Lf}));
  // The offset of the first byte after the mark; line contents are counted from here.
  EXPECT_EQ(file.bodyStart, 3);
  ASSERT_EQ(file.lineCount(), 2u);
  EXPECT_EQ(file.line(0), QStringLiteral("宠物"));
  EXPECT_EQ(file.decodedLines(), QStringList({QStringLiteral("宠物"), QStringLiteral("1\t2")}));
  // The raw line keeps its terminator, while line() and decodedLines() leave it out.
  EXPECT_EQ(file.rawLine(0).toByteArray(), B("\xE5\xAE\xA0\xE7\x89\xA9\n"));
  EXPECT_FALSE(file.endsWithLineEnd());
}

TEST(TextFileTest, EmptyAndTerminatedFiles) {
  EXPECT_EQ(ParseText(QByteArray()).lineCount(), 0u);
  EXPECT_FALSE(ParseText(QByteArray()).endsWithLineEnd());
  // A mark alone is a file without lines, so its last byte does not count as a line end.
  EXPECT_FALSE(ParseText(B("\xEF\xBB\xBF")).endsWithLineEnd());
  const TextFile file = ParseText(B("# \xA4\xA2?\xA4\xA4\r\nFAME>=10\r\n"));
  ASSERT_EQ(file.lineCount(), 2u);
  EXPECT_TRUE(file.endsWithLineEnd());
  EXPECT_EQ(file.line(0), QStringLiteral("# あ?い"));
  EXPECT_EQ(file.line(1), QStringLiteral("FAME>=10"));
}

// A lone CR ends the last line as CR LF and LF do; only a file whose last byte is no line end
// at all (or one without lines) has none.
TEST(TextFileTest, LastLineEndOfEveryKind) {
  // Two literals are split after the mark because the next letter, a, is a hex digit and would be
  // read as part of the escape.
  const struct {
    const char* what;
    QByteArray bytes;
    bool ends;
  } cases[] = {
      {"CR LF", "a\r\nb\r\n", true},
      {"LF", "a\nb\n", true},
      {"CR", "a\rb\r", true},
      {"none", "a\r\nb", false},
      {"CR after CR LF lines", "a\r\nb\r", true},
      {"an empty last line ended by CR", "a\r\n\r", true},
      {"CR alone", "\r", true},
      {"LF CR", "a\n\r", true},
      {"mark, then CR", "\xEF\xBB\xBF" "a\r", true},
      {"mark, no line end", "\xEF\xBB\xBF" "a", false},
      {"GBK character, then CR", "\xC1\xFA\r", true},
      {"no bytes", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseText(c.bytes).endsWithLineEnd(), c.ends) << c.what;
  }
}

class TextFileIoTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works on a folder that
  // could not be created.
  void SetUp() override { ASSERT_TRUE(dir.valid()); }
  TempDir dir;
};

TEST_F(TextFileIoTest, WriteNewDefaultsToGbkCrLfAndAddsNothing) {
  // Without a style argument the text is written as GBK with CR LF. The LF in the text becomes CR
  // LF, and no line end is added after the last line.
  ASSERT_TRUE(WriteNewTextFile(dir.path(), dir.filePath("a.txt"), QStringLiteral("甲\n乙")).ok());
  EXPECT_EQ(Hex(dir.readFile("a.txt")), Hex(B("\xBC\xD7\r\n\xD2\xD2")));
  // The same path is written a second time: an existing file is replaced, and empty text leaves a
  // file of zero bytes rather than none.
  ASSERT_TRUE(WriteNewTextFile(dir.path(), dir.filePath("a.txt"), QString()).ok());
  EXPECT_TRUE(dir.exists("a.txt"));
  EXPECT_EQ(dir.readFile("a.txt"), QByteArray());
}

// Read, change one line, write back in the file's own style: the untouched lines (escaped
// bytes, kana comment, user-area glyph) must come back byte for byte.
TEST_F(TextFileIoTest, RewriteKeepsStyleAndUntouchedBytes) {
  // The UTF-8 case without a mark has three Chinese characters because fewer would be detected as
  // GBK; the one with a mark needs just one character.
  struct {
    const char* name;
    QByteArray bytes;
    QByteArray expected;
  } cases[] = {
      {"gbk-crlf", B("#\xA4\xA2?\x81\r\n\xAA\xA1\t1\r\nold\r\n"),
       B("#\xA4\xA2?\x81\r\n\xAA\xA1\t1\r\nnew\r\n")},
      {"gbk-lf", B("0\t\t\n\xFF\x80\nold\n"), B("0\t\t\n\xFF\x80\nnew\n")},
      {"utf8-bom-lf", B("\xEF\xBB\xBF\xE5\xAE\xA0\nold\n"),
       B("\xEF\xBB\xBF\xE5\xAE\xA0\nnew\n")},
      {"utf8-crlf", B("\xE5\xAE\xA0\xE7\x89\xA9\xE8\xA1\xA8\r\nold\r\n"), B("\xE5\xAE\xA0\xE7\x89\xA9\xE8\xA1\xA8\r\nnew\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(dir.writeFile("t.txt", c.bytes));
    TextFile file;
    ASSERT_TRUE(ReadTextFile(dir.filePath("t.txt"), &file).ok());
    QStringList lines = file.decodedLines();
    lines.last() = QStringLiteral("new");
    // The lines come without terminators, so they are joined with a plain LF, which the writer
    // turns into the line end of the file's style.
    QString text = lines.join(u'\n');
    // Joining puts nothing after the last line. The final line end is added back only if the file
    // had one, or the rewrite would change its last bytes.
    if (file.endsWithLineEnd()) text += u'\n';
    // The text does not contain the mark, so for a file that had one the writer has to put it
    // back, as the style says.
    ASSERT_TRUE(WriteNewTextFile(dir.path(), dir.filePath("t.txt"), text, file.style).ok());
    EXPECT_EQ(Hex(dir.readFile("t.txt")), Hex(c.expected));
  }
}

TEST_F(TextFileIoTest, AppendKeepsTheFilesStyle) {
  // Begins with a line end, as records do. After a terminated line this makes a blank line; after
  // an unterminated one, as in "a\rb", it just ends that line.
  const QString record = QStringLiteral("\r\n记录\t1\r\n");
  struct {
    const char* name;
    bool exists;
    QByteArray before;
    QByteArray after;
  } cases[] = {
      {"missing-file", false, {}, B("\r\n\xBC\xC7\xC2\xBC\t1\r\n")},
      {"empty-file", true, {}, B("\r\n\xBC\xC7\xC2\xBC\t1\r\n")},
      {"gbk-crlf", true, B("a\r\n"), B("a\r\n\r\n\xBC\xC7\xC2\xBC\t1\r\n")},
      {"lf-only-stays-lf-only", true, B("0\t\t\n1\t2\n"), B("0\t\t\n1\t2\n\n\xBC\xC7\xC2\xBC\t1\n")},
      {"cr-only", true, B("a\rb"), B("a\rb\r\xBC\xC7\xC2\xBC\t1\r")},
      {"utf8-lf", true, B("\xE5\xAE\xA0\xE7\x89\xA9\xE8\xA1\xA8\n"), B("\xE5\xAE\xA0\xE7\x89\xA9\xE8\xA1\xA8\n\n\xE8\xAE\xB0\xE5\xBD\x95\t1\n")},
      {"utf8-bom-not-repeated", true, B("\xEF\xBB\xBFx\r\n"),
       B("\xEF\xBB\xBFx\r\n\r\n\xE8\xAE\xB0\xE5\xBD\x95\t1\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left, since the first kind of case needs the file to be
    // absent.
    QFile::remove(dir.filePath("npc.txt"));
    if (c.exists) ASSERT_TRUE(dir.writeFile("npc.txt", c.before));
    ASSERT_TRUE(AppendTextToFile(dir.path(), dir.filePath("npc.txt"), record).ok());
    EXPECT_EQ(Hex(dir.readFile("npc.txt")), Hex(c.after));
  }
}

// The message after an added record names the lines it now has: the number an editor shows for
// that line, whatever the file's line ends and however its last line ended.
TEST_F(TextFileIoTest, AppendedRecordKnowsItsLines) {
  struct Case {
    const char* name;
    bool exists;
    QByteArray before;
    QString record;
    // One-based and inclusive, as an editor shows them.
    qsizetype first, last;
  };
  const Case cases[] = {
      {"missing-file", false, {}, "x", 1, 1},
      {"empty-file", true, {}, "x", 2, 2},
      {"crlf", true, B("a\r\nb\r\n"), "x", 4, 4},
      {"last-line-unended", true, B("a\r\nb"), "x", 3, 3},
      {"lf", true, B("a\nb\nc\n"), "x", 5, 5},
      {"cr", true, B("a\rb"), "x", 3, 3},
      // An LF file whose last line ends in a lone CR: the LF put after it makes one CR LF.
      {"lf-after-lone-cr", true, B("a\nb\nc\r"), "x", 4, 4},
      {"utf8-bom", true, B("\xEF\xBB\xBFx\r\n"), "y", 3, 3},
      {"empty-lines-at-end", true, B("a\r\n\r\n\r\n"), "x", 5, 5},
      {"record-of-three-lines", true, B("a\r\n"), "x\r\ny\nz", 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(dir.filePath("npc.txt"));
    if (c.exists) ASSERT_TRUE(dir.writeFile("npc.txt", c.before));
    WrittenPlace place;
    ASSERT_TRUE(AppendRecord(dir.path(), dir.filePath("npc.txt"), c.record, &place).ok());
    EXPECT_EQ(place.path, dir.filePath("npc.txt"));
    EXPECT_EQ(place.firstLine, c.first);
    EXPECT_EQ(place.lastLine, c.last);
    // And the file, read back, has the record's first line there.
    const TextFile after = ParseText(dir.readFile("npc.txt"));
    ASSERT_GE(qsizetype(after.lineCount()), c.first);
    // Line numbers count from one, the index from zero. CR LF stands first in the pattern so that
    // it is matched as one separator before its two halves are tried.
    EXPECT_EQ(after.line(size_t(c.first - 1)), c.record.section(QRegularExpression("\r\n|\n|\r"), 0, 0));
  }
  // A refused record names no place.
  WrittenPlace place{"untouched", 7, 7};
  EXPECT_FALSE(AppendRecord(dir.path(), dir.filePath("npc.txt"), QStringLiteral("😀"), &place).ok());
  EXPECT_EQ(place.path, QStringLiteral("untouched"));
}

TEST(WrittenPlace, SaysFileAndLines) {
  // With no places to report the message stays as it is, without a trailing line break.
  EXPECT_EQ(SuccessText(QStringLiteral("保存成功！"), {}), QStringLiteral("保存成功！"));
  const QString file = QDir::toNativeSeparators(QStringLiteral("/srv/gmsv/npc.txt"));
  // The doubled slash must be gone in the message. Equal first and last lines are given as one
  // number, different ones as a range, and a place without line numbers names just the file. Two
  // places in the same file are not merged.
  EXPECT_EQ(SuccessText(QStringLiteral("保存成功！"), {{"/srv/gmsv//npc.txt", 12, 12}}),
            QStringLiteral("保存成功！\n已写入“%1”第12行。").arg(file));
  EXPECT_EQ(WrittenPlaceText({"/srv/gmsv/npc.txt", 12, 14}), QStringLiteral("已写入“%1”第12至14行。").arg(file));
  EXPECT_EQ(SuccessText(QStringLiteral("A"), {{"/srv/gmsv/npc.txt"}, {"/srv/gmsv/npc.txt"}}),
            QStringLiteral("A\n已写入“%1”。\n已写入“%1”。").arg(file));
}

TEST_F(TextFileIoTest, UnencodableTextWritesNothing) {
  const QByteArray old = B("\xD6\xD0\r\n");
  const QString text = QStringLiteral("名字😀\r\n");
  ASSERT_TRUE(dir.writeFile("npc.txt", old));

  Status s = AppendTextToFile(dir.path(), dir.filePath("npc.txt"), text);
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(s.message().contains(QStringLiteral("“npc.txt”")));
  EXPECT_TRUE(s.message().contains(QStringLiteral("😀")));
  s = WriteNewTextFile(dir.path(), dir.filePath("npc.txt"), text);
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(s.message().contains(QStringLiteral("😀")));
  // Both refusals must come before the file is touched, so the old bytes are compared once after
  // the two calls.
  EXPECT_EQ(dir.readFile("npc.txt"), old);

  EXPECT_FALSE(AppendTextToFile(dir.path(), dir.filePath("new.txt"), text).ok());
  EXPECT_FALSE(WriteNewTextFile(dir.path(), dir.filePath("new2.txt"), text).ok());
  // The refused calls on two names that did not exist must not have created them, not even as
  // empty files.
  EXPECT_EQ(dir.entries(), QStringList{QStringLiteral("npc.txt")});

  // The same text fits a UTF-8 file.
  ASSERT_TRUE(dir.writeFile("pet.txt", B("\xE5\xAE\xA0\xE7\x89\xA9\xE8\xA1\xA8\r\n")));
  ASSERT_TRUE(AppendTextToFile(dir.path(), dir.filePath("pet.txt"), text).ok());
  EXPECT_EQ(dir.readFile("pet.txt"),
            B("\xE5\xAE\xA0\xE7\x89\xA9\xE8\xA1\xA8\r\n\xE5\x90\x8D\xE5\xAD\x97\xF0\x9F\x98\x80\r\n"));
}

TEST_F(TextFileIoTest, FailedWriteLeavesOldFileAndNamesIt) {
  const QByteArray old = B("0\t\t\t\t\t\t\r\n1\t2\t3\t4\t5\t6\t7\r\n");
  // The write is made to fail at three stages, before the temporary file, while it is being
  // written and when it is renamed over the old file. The outcome for the folder must be the same
  // each time.
  struct {
    const char* name;
    FaultEnv::Op op;
  } cases[] = {
      {"before-temp", FaultEnv::Op::WriteBeforeTemp},
      {"while-writing-temp", FaultEnv::Op::WriteAfterTemp},
      {"rename", FaultEnv::Op::Rename},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written before the failing environment is set up, so that the preparation itself is not hit
    // by the fault.
    ASSERT_TRUE(dir.writeFile("warp.txt", old));
    FaultEnv env;
    env.Fail(c.op, QStringLiteral("warp.txt"));
    // Declared after env, so it is destroyed first and does not outlive the object it points to.
    ScopedEnv scoped(&env);
    const Status s = WriteNewTextFile(dir.path(), dir.filePath("warp.txt"), QStringLiteral("9\t9\r\n"));
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.message().contains(QStringLiteral("“warp.txt”"))) << s.message().toStdString();
    EXPECT_EQ(dir.readFile("warp.txt"), old);
    // The old file must be the sole entry: a failed write has to clean up its temporary file too.
    EXPECT_EQ(dir.entries(), QStringList{QStringLiteral("warp.txt")}) << "a temporary file was left";
  }
}

TEST_F(TextFileIoTest, FailedAppendOrReadLeavesFileAlone) {
  const QByteArray old = B("1\t2\n");
  ASSERT_TRUE(dir.writeFile("enemybase.txt", old));
  {
    FaultEnv env;
    env.Fail(FaultEnv::Op::Append, QStringLiteral("enemybase.txt"));
    ScopedEnv scoped(&env);
    const Status s = AppendTextToFile(dir.path(), dir.filePath("enemybase.txt"), QStringLiteral("\n3\t4\n"));
    ASSERT_FALSE(s.ok());
    // The message joins the file's display name with the system's reason for the failure.
    EXPECT_EQ(s.message(), QStringLiteral("无法写入文件“enemybase.txt”：No space left on device"));
  }
  {
    // Without the file's style the append cannot know its line end: it must not guess.
    FaultEnv env;
    env.Fail(FaultEnv::Op::Read, QStringLiteral("enemybase.txt"));
    ScopedEnv scoped(&env);
    const Status s = AppendTextToFile(dir.path(), dir.filePath("enemybase.txt"), QStringLiteral("\n3\t4\n"));
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.message().contains(QStringLiteral("“enemybase.txt”")));
    // Checks that the append was not even tried; an unchanged file alone would not show that.
    EXPECT_EQ(env.calls(FaultEnv::Op::Append), 0);
  }
  EXPECT_EQ(dir.readFile("enemybase.txt"), old);
}

TEST_F(TextFileIoTest, FolderInPlaceOfFileIsAnErrorNamingIt) {
  // Writing a file below this name makes warp.txt a folder, which none of the three calls can open
  // as a file.
  ASSERT_TRUE(dir.writeFile("warp.txt/keep", B("x")));
  TextFile file;
  Status s = ReadTextFile(dir.filePath("warp.txt"), &file);
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(s.message().contains(QStringLiteral("“warp.txt”"))) << s.message().toStdString();
  s = WriteNewTextFile(dir.path(), dir.filePath("warp.txt"), QStringLiteral("1\r\n"));
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(s.message().contains(QStringLiteral("“warp.txt”"))) << s.message().toStdString();
  s = AppendTextToFile(dir.path(), dir.filePath("warp.txt"), QStringLiteral("1\r\n"));
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(s.message().contains(QStringLiteral("“warp.txt”"))) << s.message().toStdString();
  // The folder and its content must survive: the replacing write must not remove it to make way
  // for the new file.
  EXPECT_EQ(dir.readFile("warp.txt/keep"), B("x"));
  EXPECT_EQ(dir.entries(), QStringList{QStringLiteral("warp.txt")});
}

TEST(DisplayNameTest, LastPartOfPath) {
  EXPECT_EQ(DisplayName(QStringLiteral("/srv/gmsv/warp.txt")), QStringLiteral("warp.txt"));
  EXPECT_EQ(DisplayName(QStringLiteral("/srv/gmsv/SCript/npc~.txt")), QStringLiteral("npc~.txt"));
  // A backslash separates folders as well, whatever platform the test runs on.
  EXPECT_EQ(DisplayName(QStringLiteral("D:\\gmsv\\NPC常用代码.txt")), QStringLiteral("NPC常用代码.txt"));
  // A slash at the end is ignored, so a folder path gives the folder's name and not an empty
  // string.
  EXPECT_EQ(DisplayName(QStringLiteral("/srv/gmsv/SCript/")), QStringLiteral("SCript"));
  EXPECT_EQ(DisplayName(QStringLiteral("itemset.txt")), QStringLiteral("itemset.txt"));
}

}  // namespace
}  // namespace gm

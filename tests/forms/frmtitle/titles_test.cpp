// Title records: which lines the lists show, title IDs and name prefixes, the composed lines,
// and adding a line to a table without losing any byte the table holds.
#include <gtest/gtest.h>

#include <QFile>

#include "os/env.h"
#include "text/textfile.h"
#include "forms/frmtitle/titles.h"
#include "support/faultenv.h"
#include "support/textfixtures.h"

using namespace gm;
using gm::test::U;

namespace {

// A sample that cannot be opened gives empty bytes instead of ending the program. The tests have
// to notice that themselves, through an assertion or through the line counts they expect.
QByteArray SampleBytes(const char* name) {
  QFile file(QStringLiteral(GMSCRIBE_EXAMPLES_DIR "/") + QString::fromLatin1(name));
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  return file.readAll();
}

// ---- which lines the lists show ----

struct TitleLineCase {
  // Written as UTF-8 and turned into a QString by U(), so lengths in the rows are to be counted in
  // characters, not in the bytes seen here.
  const char* line;
  bool listed;
};

// The limit under test is more than two characters, a TAB counting as one: "99" is dropped, "8"
// TAB 王 is kept. Ordinary spaces before a "#" do not hide a comment.
class TitleLineFilter : public testing::TestWithParam<TitleLineCase> {};

TEST_P(TitleLineFilter, ListsLongerNonCommentLines) {
  EXPECT_EQ(IsTitleLine(U(GetParam().line)), GetParam().listed) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Titles, TitleLineFilter,
    testing::Values(TitleLineCase{"", false}, TitleLineCase{"99", false},
                    TitleLineCase{"8\t王", true},        // three characters, one of them Chinese
                    TitleLineCase{"王者", false},        // two characters, four bytes
                    TitleLineCase{"abc", true},          // no TAB: still a line of the list
                    TitleLineCase{"#1\tx", false}, TitleLineCase{"   #以下为特殊称号", false},
                    TitleLineCase{"\t#1", true},         // a TAB is not trimmed
                    TitleLineCase{"\xE3\x80\x80#1", true},  // nor an ideographic space
                    TitleLineCase{"1\t#x", true},        // "#" only counts at the start
                    TitleLineCase{"\xF0\x9F\x98\x80" "a", false}));  // two characters, three units

struct TitleConfigCase {
  const char* line;
  // Expected result when the second argument of IsTitleConfigLine is true, which lets the lines
  // starting with "FA" through.
  bool shownTicked;
  // Expected result with that argument false. Comments and short lines are hidden in both states,
  // so the two fields differ for "FA" lines alone.
  bool shownUnticked;
};

class TitleConfigFilter : public testing::TestWithParam<TitleConfigCase> {};

TEST_P(TitleConfigFilter, HidesCommentsShortLinesAndFameLocksWhenAsked) {
  const TitleConfigCase& c = GetParam();
  EXPECT_EQ(IsTitleConfigLine(U(c.line), true), c.shownTicked) << c.line;
  EXPECT_EQ(IsTitleConfigLine(U(c.line), false), c.shownUnticked) << c.line;
}

// The limit here is six characters, against three for title lines. It is taken before any
// trimming, as the row of six spaces shows. The "FA" test skips ordinary spaces in front, is
// case-sensitive and does not skip a TAB.
INSTANTIATE_TEST_SUITE_P(
    Titles, TitleConfigFilter,
    testing::Values(TitleConfigCase{"END=0", false, false},   // exactly five characters
                    TitleConfigCase{"END=01", true, true},    // six
                    TitleConfigCase{"称号配置表", false, false},
                    TitleConfigCase{"称号配置表一", true, true},
                    TitleConfigCase{"FAME>=0,FAME<=999,TITLE=1", true, false},
                    TitleConfigCase{"FAX=1,TITLE=2", true, false},  // any "FA" start
                    TitleConfigCase{"fame>=0,TITLE=1", true, true},
                    TitleConfigCase{"Fame>=0,TITLE=1", true, true},
                    TitleConfigCase{"   FAME>=5000,TITLE=57", true, false},
                    TitleConfigCase{"\tFAME>=5000,TITLE=57", true, true},
                    TitleConfigCase{"#FAME>=0,TITLE=1", false, false},
                    TitleConfigCase{"  # \xE3\x81\x93\xE3\x81\x93?", false, false},
                    TitleConfigCase{"EQUIPEVENT=0,EQUIPITEM=12,TITLE=12", true, true},
                    TitleConfigCase{"      ", true, true}));  // six spaces: no "#", no "FA"

// ---- title IDs and names ----

TEST(TitleIdOf, IsTheTextBeforeTheFirstTab) {
  EXPECT_EQ(TitleIdOf(U("12\t铜剑大师")), QString("12"));
  EXPECT_EQ(TitleIdOf(U("a\tb\tc")), QString("a"));
  EXPECT_EQ(TitleIdOf(U(" 7 \tx")), QString(" 7 "));
  // An empty ID before the TAB and a line without a TAB give the same result, so a caller cannot
  // tell the two apart by the ID.
  EXPECT_EQ(TitleIdOf(U("\tx")), QString());
  EXPECT_EQ(TitleIdOf(U("abc")), QString());  // no TAB, no ID
}

struct TitleNameCase {
  const char* line;
  const char* text;
  bool matches;
};

class TitleNameSearch : public testing::TestWithParam<TitleNameCase> {};

// The line comes first and the searched text second. The name is what follows the first TAB, so
// for "1", TAB, "x", TAB, 勇 it begins with x, and a search for 勇 fails.
TEST_P(TitleNameSearch, MatchesTheStartOfTheName) {
  const TitleNameCase& c = GetParam();
  EXPECT_EQ(TitleNameStartsWith(U(c.line), U(c.text)), c.matches) << c.line << " / " << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Titles, TitleNameSearch,
    testing::Values(TitleNameCase{"4\t勇者", "勇", true}, TitleNameCase{"4\t勇者", "勇者", true},
                    TitleNameCase{"4\t勇者", "勇者之证", false},   // longer than the name
                    TitleNameCase{"12\t铜剑大师", "剑", false},    // inside, not at the start
                    TitleNameCase{"勇者", "勇", false},            // no TAB: no name
                    TitleNameCase{"1\tx\t勇", "勇", false},        // only after the first TAB
                    TitleNameCase{"1\tAbc", "a", false},           // case counts
                    TitleNameCase{"1\t 勇者", "勇", false}));      // no trimming

TEST(TitleCompose, TitleLineTrimsOnlyOrdinarySpaces) {
  // Both parts are trimmed at their ends before the TAB is put between them.
  EXPECT_EQ(ComposeTitleLine(U("  12 "), U(" 新称号  ")), U("12\t新称号"));
  EXPECT_EQ(ComposeTitleLine(U("\t1"), U("\xE3\x80\x80名")), U("\t1\t\xE3\x80\x80名"));
  // A blank ID is not refused here: the result is a line that starts with its TAB, from which
  // TitleIdOf would read an empty ID. A caller that needs an ID has to check for it first.
  EXPECT_EQ(ComposeTitleLine(U("   "), U("x")), U("\tx"));
}

TEST(TitleCompose, LinkFormsKeepTheIdsAsGiven) {
  // The flag adds "EQUIPEVENT=0," in front; the rest of the line is the same in both forms.
  EXPECT_EQ(ComposeTitleLink(U("1234"), U("56"), true), U("EQUIPEVENT=0,EQUIPITEM=1234,TITLE=56"));
  EXPECT_EQ(ComposeTitleLink(U("1234"), U("56"), false), U("EQUIPITEM=1234,TITLE=56"));
  // Unlike ComposeTitleLine, this one trims nothing, so stray spaces end up in the table unless
  // the caller removes them.
  EXPECT_EQ(ComposeTitleLink(U(" 0"), U("5 "), false), U("EQUIPITEM= 0,TITLE=5 "));
}

// ---- adding a line to a table ----

struct TitleAddCase {
  // Also used as the name of the generated test, so it must be unique among the rows and consist
  // of letters, digits and underscores.
  const char* name;
  // Raw file bytes, in whatever encoding the row is about; line, in contrast, is UTF-8 and has to
  // be converted to match.
  QByteArray before;
  const char* line;  // UTF-8
  QByteArray after;
};

class TitleLineAdded : public testing::TestWithParam<TitleAddCase> {};

TEST_P(TitleLineAdded, KeepsEveryByteAndEndsTheNewLineAsTheFileDoes) {
  const TitleAddCase& c = GetParam();
  // A recognisable starting value: the comparison below fails if the call reports success without
  // filling the output.
  QByteArray out = "untouched";
  ASSERT_TRUE(WithLineAdded(ParseText(c.before), U(c.line), "t.txt", &out).ok());
  EXPECT_EQ(out, c.after);
}

// A last line without an end is first closed in the file's own style, so "#c\nab" gains "\n"
// before X. Where the file has no line end to copy, CR LF is used: "ab" becomes "ab\r\nX\r\n". The
// new text takes the encoding of the table: 勇者 is written as D3 C2 D5 DF in a GBK file, while 王
// takes three bytes in a UTF-8 file, with or without a mark at its start.
INSTANTIATE_TEST_SUITE_P(
    Titles, TitleLineAdded,
    testing::Values(
        TitleAddCase{"CrLf", "#c\r\nab\r\n", "X", "#c\r\nab\r\nX\r\n"},
        TitleAddCase{"LfOnly", "#c\nab\n", "X", "#c\nab\nX\n"},
        TitleAddCase{"LoneCr", "#c\rab\r", "X", "#c\rab\rX\r"},
        TitleAddCase{"UnterminatedLast", "#c\nab", "X", "#c\nab\nX\n"},
        TitleAddCase{"OneLineNoEnd", "ab", "X", "ab\r\nX\r\n"},
        TitleAddCase{"Empty", "", "X", "X\r\n"},
        TitleAddCase{"EmptyLinesStay", "a\n\n\n", "X", "a\n\n\nX\n"},
        // The first line end decides; later ones stay as they are.
        TitleAddCase{"Mixed", "a\nb\r\nc", "X", "a\nb\r\nc\nX\n"},
        TitleAddCase{"GbkName", "1\t\xD3\xC2\xD5\xDF\n", "2\t勇者", "1\t\xD3\xC2\xD5\xDF\n2\t\xD3\xC2\xD5\xDF\n"},
        // User-defined-area glyph, euro byte and a byte that is no character at all.
        TitleAddCase{"OddBytes", "\xAA\xA1\x80\xFF\r\n", "8\t王", "\xAA\xA1\x80\xFF\r\n8\t\xCD\xF5\r\n"},
        TitleAddCase{"Utf8WithMark", "\xEF\xBB\xBF" "a\n", "王", "\xEF\xBB\xBF" "a\n\xE7\x8E\x8B\n"},
        TitleAddCase{"Utf8", "\xE7\x8E\x8B\xE7\x89\xA9\xE8\xA1\xA8\n", "王", "\xE7\x8E\x8B\xE7\x89\xA9\xE8\xA1\xA8\n\xE7\x8E\x8B\n"}),
    [](const testing::TestParamInfo<TitleAddCase>& info) { return std::string(info.param.name); });

TEST(TitleLineAdded, RefusesWhatTheFileCannotHoldAndLineBreaks) {
  const TextFile file = ParseText("a\r\n");
  // The first two hold an emoji and a Hangul syllable, neither of which fits this table's
  // encoding. The other two would split into two records when the table is read again.
  for (const char* line : {"8\t\xF0\x9F\x98\x80", "8\t\xED\x95\x9C", "a\nb", "a\rb"}) {
    QByteArray out = "untouched";
    const Status status = WithLineAdded(file, U(line), "titlename.txt", &out);
    EXPECT_FALSE(status.ok()) << line;
    EXPECT_TRUE(status.message().contains("titlename.txt")) << status.message().toStdString();
    // On failure the output keeps its old value, so a refused line leaves no partial table behind
    // for a caller to write.
    EXPECT_EQ(out, QByteArray("untouched"));
  }
}

// U+DC80..U+DCFF alone is how the text layer carries a byte that did not decode: in a new line it
// can only be a pasted lone surrogate and is refused; the same unit in a real pair is a character.
TEST(TitleLineAdded, RefusesARawByteButNotASurrogatePair) {
  QByteArray out = "untouched";
  // 0xDC81 stands for the raw byte 0x81. Written out before "A" (0x41) it would form a valid
  // two-byte GBK character with it, so the table would read back as something else than was
  // entered.
  Status status = WithLineAdded(ParseText("a\r\n"), QStringLiteral("8\t") + QChar(0xDC81) + "A",
                                "titlename.txt", &out);
  EXPECT_FALSE(status.ok());
  EXPECT_TRUE(status.message().contains(QStringLiteral("不是GBK文字的字节（0x81）"))) << status.message().toStdString();
  EXPECT_EQ(out, QByteArray("untouched"));
  // U+10080 is the pair D800 DC80 in UTF-16, so its second unit lies in the range used for raw
  // bytes. The table has to be UTF-8 here, as GBK has no code for this character.
  status = WithLineAdded(ParseText("\xE7\x8E\x8B\xE7\x89\xA9\xE8\xA1\xA8\n"), QString::fromUcs4(U"8\t\U00010080"), "titlename.txt", &out);
  ASSERT_TRUE(status.ok()) << status.message().toStdString();
  EXPECT_EQ(out, QByteArray("\xE7\x8E\x8B\xE7\x89\xA9\xE8\xA1\xA8\n8\t\xF0\x90\x82\x80\n"));
}

TEST(TitleTableWrite, AddsToTheFileAsItIsNowAndNeverCreatesOne) {
  TempDir dir;
  const QString path = dir.filePath("titleconfig.txt");
  TableSave save = AddLineToTable(dir.path(), path, "EQUIPITEM=1,TITLE=2");
  // A missing table is not an error: found is false while the status stays ok, so a caller has to
  // look at both. The folder stays empty, without even a SCript folder.
  EXPECT_FALSE(save.found);
  EXPECT_TRUE(save.status.ok());
  EXPECT_TRUE(dir.entries().isEmpty());

  const QByteArray sample = SampleBytes("titleconfig.txt");
  // Guards the checks below: with empty sample bytes they would be testing an empty table.
  ASSERT_FALSE(sample.isEmpty());
  ASSERT_TRUE(dir.writeFile("titleconfig.txt", sample));
  save = AddLineToTable(dir.path(), path, "EQUIPITEM=1,TITLE=2");
  EXPECT_TRUE(save.saved()) << save.status.message().toStdString();
  // The sample uses LF and ends with a line end, so exactly the new line and one "\n" are
  // appended.
  EXPECT_EQ(dir.readFile("titleconfig.txt"), sample + "EQUIPITEM=1,TITLE=2\n");
  EXPECT_EQ(dir.entries(), (QStringList{"SCript", "titleconfig.txt"}));
  // One backup exists, and it holds the bytes from before the addition.
  EXPECT_EQ(dir.backupsOf("titleconfig.txt"), QList<QByteArray>{sample});
}

TEST(TitleTableWrite, FailuresNameTheFileAndLeaveItAsItWas) {
  const struct {
    const char* name;
    // When false, no fault is armed and op is just a filler; the failure then comes from the line
    // itself.
    bool fault;
    FaultEnv::Op op;
    const char* line;
  } cases[] = {
      {"unreadable", true, FaultEnv::Op::Read, "1\tx"},
      {"disk full", true, FaultEnv::Op::WriteBeforeTemp, "1\tx"},
      {"half written", true, FaultEnv::Op::WriteAfterTemp, "1\tx"},
      {"rename refused", true, FaultEnv::Op::Rename, "1\tx"},
      {"unencodable", false, FaultEnv::Op::Read, "1\t\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so that leftovers of one failure cannot show up in the next.
    TempDir dir;
    const QByteArray before = "#c\n2\ty\n";
    // Written before the fault is armed, so the failure hits AddLineToTable and not the
    // preparation.
    ASSERT_TRUE(dir.writeFile("titlename.txt", before));
    FaultEnv env;
    if (c.fault) env.Fail(c.op, "titlename.txt");
    ScopedEnv scoped(&env);
    const TableSave save = AddLineToTable(dir.path(), dir.filePath("titlename.txt"), U(c.line));
    // The table exists in each case, so found is true even when reading it fails. That is what
    // sets these failures apart from a missing table.
    EXPECT_TRUE(save.found) << c.name;
    EXPECT_FALSE(save.status.ok()) << c.name;
    EXPECT_TRUE(save.status.message().contains("titlename.txt")) << c.name;
    EXPECT_EQ(dir.readFile("titlename.txt"), before) << c.name;
    // The exact list also rules out a SCript folder: a failed addition leaves no trace in the
    // folder, even when it gets as far as the rename.
    EXPECT_EQ(dir.entries(), QStringList{"titlename.txt"}) << c.name;  // no temporary file left
  }
}

// ---- reading the tables ----

TEST(TitleTableRead, SampleTablesGiveTheListedLines) {
  TempDir dir;
  ASSERT_TRUE(dir.writeFile("titlename.txt", SampleBytes("titlename.txt")));
  ASSERT_TRUE(dir.writeFile("titleconfig.txt", SampleBytes("titleconfig.txt")));

  const TitleTableRead names = ReadTitleNames(dir.path());
  EXPECT_TRUE(names.loaded());
  EXPECT_EQ(names.lines.size(), 20);
  EXPECT_EQ(names.lines.first(), U("1\t新手冒险者"));
  EXPECT_FALSE(names.lines.contains("99"));

  const TitleTableRead ticked = ReadTitleConfig(dir.path(), true);
  const TitleTableRead unticked = ReadTitleConfig(dir.path(), false);
  EXPECT_EQ(ticked.lines.size(), 26);
  // The six lines fewer than in the ticked list are those that start with "FA". The first ticked
  // line is one of them, so the two lists also begin differently.
  EXPECT_EQ(unticked.lines.size(), 20);
  EXPECT_EQ(ticked.lines.first(), U("FAME>=0,FAME<=999,TITLE=1"));
  EXPECT_EQ(unticked.lines.first(), U("EQUIPEVENT=0,EQUIPITEM=12,TITLE=12"));
  // "END=0" has five characters and falls under the limit for config lines, just as the
  // two-character "99" does for names.
  EXPECT_FALSE(ticked.lines.contains("END=0"));
}

TEST(TitleTableRead, LinesAreKeptAsReadAndTheNameMayDifferInCase) {
  TempDir dir;
  // The name differs in case from titlename.txt, under which the reader looks for it. The second
  // line holds bytes that partly do not decode, but counts as three characters and so passes the
  // length filter.
  ASSERT_TRUE(dir.writeFile("TitleName.TXT", "  1\t\xD3\xC2 \r\n\xAA\xA1\xFF\x80\r\n"));
  const TitleTableRead names = ReadTitleNames(dir.path());
  ASSERT_TRUE(names.loaded());
  ASSERT_EQ(names.lines.size(), 2);
  EXPECT_EQ(names.lines.at(0), U("  1\t勇 "));
  // Two spaces, the digit, the TAB, 勇 and the closing space make six: filtering looks past leading
  // spaces without removing them from the line.
  EXPECT_EQ(names.lines.at(0).size(), 6);
  QByteArray back;
  // Encoding the line back must give the same four bytes, so the undecodable one has travelled
  // through the QString without being replaced.
  ASSERT_TRUE(Encode(names.lines.at(1), Encoding::Gbk, &back));
  EXPECT_EQ(back, QByteArray("\xAA\xA1\xFF\x80"));
}

TEST(TitleTableRead, MissingAndUnreadableTables) {
  TempDir dir;
  TitleTableRead read = ReadTitleConfig(dir.path(), true);
  // Not found with an ok status means the table is simply absent, which a caller can treat as an
  // empty list without an error to report.
  EXPECT_FALSE(read.found);
  EXPECT_TRUE(read.status.ok());
  EXPECT_TRUE(read.lines.isEmpty());

  ASSERT_TRUE(dir.writeFile("titleconfig.txt", "EQUIPITEM=1,TITLE=2\n"));
  FaultEnv env;
  env.Fail(FaultEnv::Op::Read, "titleconfig.txt");
  ScopedEnv scoped(&env);
  read = ReadTitleConfig(dir.path(), true);
  // The file is there but cannot be read: found stays true, loaded() is false, and the status
  // carries the message with the file name. No lines are handed out in this state.
  EXPECT_TRUE(read.found);
  EXPECT_FALSE(read.loaded());
  EXPECT_TRUE(read.status.message().contains("titleconfig.txt"));
  EXPECT_TRUE(read.lines.isEmpty());
}

}  // namespace

// The warp stone's NPC-list line must come out field for field as the server reads it, and
// adding it to npc.txt must never disturb a byte of what the file already holds.
#include "forms/frmwarp/warpstone.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "store/writer.h"
#include "support/faultenv.h"
#include "support/textfixtures.h"

using gm::test::Gbk;

namespace gm {
namespace {

// Exercises the warp stone functions on two levels. Colour lookup, point splitting, history and
// record composing are fed literals and checked by their return values; the composing tests start
// from Example() and change single inputs, so an outcome can be traced to one box. The saving
// tests go through the WarpStoneSaveTest fixture, which gives each test its own temporary folder,
// and compare raw file bytes, because encoding and line ends are what they are about. This record
// links both halves: it is what composing Example() must yield and also the text that is saved.
const QString kExampleRecord = QString::fromUtf8(
    "Warp\t传送石\t0\t501\t0\t1\t1\t0\t1000\t230\t110\t230\t110\t230\t110\t230\t110\t1\t0\t0\t"
    "103011\t0\t1\t0\t0|2000|45|67|15||0|0|||||");

// ---- colour ----

struct ColourCase {
  // Held as UTF-8 bytes and decoded in the test body, so a case can be written with plain
  // literals.
  const char* colour;
  const char* current;
  // Equals the current image in the rows where the colour is not recognised; that is how a row
  // says nothing changed.
  const char* expected;
};

class WarpStoneImageTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(WarpStoneImageTest, ColourNamesSetTheirImageAndAnythingElseKeepsTheCurrentOne) {
  const ColourCase& c = GetParam();
  // Both arguments matter: the second is the fallback that comes back when the first is no known
  // colour name.
  EXPECT_EQ(StoneImageFor(QString::fromUtf8(c.colour), QString::fromUtf8(c.current)),
            QString::fromUtf8(c.expected));
}

// Without an instantiation the TEST_P body above would not run. In the four rows with a known
// colour the current image differs from the expected one, so a lookup that merely returned its
// second argument would fail. The near misses of red start from an image other than 103011, so
// trimming or prefix matching would show as well.
INSTANTIATE_TEST_SUITE_P(
    WarpStoneColours, WarpStoneImageTest,
    ::testing::Values(ColourCase{"蓝色", "103011", "103010"}, ColourCase{"红色", "103010", "103011"},
                      ColourCase{"黄色", "103010", "103012"}, ColourCase{"绿色", "103010", "103013"},
                      // Typed names that are not in the list, and near misses, change nothing.
                      ColourCase{"紫色", "103011", "103011"}, ColourCase{" 红色", "103010", "103010"},
                      ColourCase{"红色 ", "103012", "103012"}, ColourCase{"", "103013", "103013"},
                      ColourCase{"红", "103010", "103010"}));

// ---- points ----

struct SplitCase {
  const char* text;
  const char* map;
  const char* x;
  // Takes everything after the second space, further spaces included: "1000 230 110 5" leaves "110
  // 5" here.
  const char* y;
};

class WarpStoneSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(WarpStoneSplitTest, CutsAtTheFirstTwoSpacesAfterTrimming) {
  const SplitCase& c = GetParam();
  const std::optional<MapPoint> p = SplitSpacedPoint(QString::fromUtf8(c.text));
  // Has to stop the test on an empty result, since the checks below dereference the optional.
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->map, QString::fromUtf8(c.map));
  EXPECT_EQ(p->x, QString::fromUtf8(c.x));
  EXPECT_EQ(p->y, QString::fromUtf8(c.y));
}

// In "1000  230 110" the first space ends the map and the second follows at once, so X is empty
// and Y gets the rest, "230 110". Runs of spaces are therefore not merged. Outer spaces go before
// the cut, or "   1000 230 110  " would yield an empty map.
INSTANTIATE_TEST_SUITE_P(
    WarpStonePoints, WarpStoneSplitTest,
    ::testing::Values(SplitCase{"1000 230 110", "1000", "230", "110"},
                      SplitCase{"   1000 230 110  ", "1000", "230", "110"},
                      SplitCase{"1000  230 110", "1000", "", "230 110"},
                      SplitCase{"1000 230 110 5", "1000", "230", "110 5"},
                      // Only U+0020 is a space: a TAB stays inside its part.
                      SplitCase{"\t1000 230 110\t", "\t1000", "230", "110\t"}));

TEST(WarpStoneSplit, FewerThanTwoSpacesAfterTrimmingHaveNoResult) {
  // " 1000 230 " holds three spaces, but only the inner one is left after trimming, so there is no
  // second cut. The last two texts contain no U+0020 at all: their gaps are TABs and ideographic
  // spaces.
  for (const char* text : {"", "   ", "1000", "1000 230", " 1000 230 ", "1000\t230\t110",
                           "1000　230　110"}) {
    EXPECT_FALSE(SplitSpacedPoint(QString::fromUtf8(text)).has_value()) << text;
  }
}

// ---- history ----

TEST(WarpStoneHistory, EnterAppendsAlwaysEvenEmptyOrRepeated) {
  QStringList list;
  EXPECT_TRUE(RememberTypedText(&list, "1000 1 1", HistoryTrigger::EnterKey));
  EXPECT_TRUE(RememberTypedText(&list, "1000 1 1", HistoryTrigger::EnterKey));
  // The empty text also differs from the last item here, but with the Enter key no comparison is
  // made at all, as the repeated text just above shows.
  EXPECT_TRUE(RememberTypedText(&list, "", HistoryTrigger::EnterKey));
  EXPECT_EQ(list, QStringList({"1000 1 1", "1000 1 1", ""}));
}

TEST(WarpStoneHistory, LeavingAppendsOnlyWhatDiffersFromTheLastItem) {
  QStringList list;
  // With no last item to compare to, an empty text counts as unchanged, so merely passing through
  // an untouched box leaves no entry.
  EXPECT_FALSE(RememberTypedText(&list, "", HistoryTrigger::FocusLeft));  // empty list, empty text
  EXPECT_TRUE(list.isEmpty());
  EXPECT_TRUE(RememberTypedText(&list, "a", HistoryTrigger::FocusLeft));
  EXPECT_FALSE(RememberTypedText(&list, "a", HistoryTrigger::FocusLeft));
  EXPECT_TRUE(RememberTypedText(&list, "b", HistoryTrigger::FocusLeft));
  // An earlier item is not the last one: it is remembered again.
  EXPECT_TRUE(RememberTypedText(&list, "a", HistoryTrigger::FocusLeft));
  // Nothing is trimmed: a trailing space makes a different text.
  EXPECT_TRUE(RememberTypedText(&list, "a ", HistoryTrigger::FocusLeft));
  // Unlike at the start of this test, the list now ends in "a ", so the empty text is a difference
  // and is stored.
  EXPECT_TRUE(RememberTypedText(&list, "", HistoryTrigger::FocusLeft));
  EXPECT_EQ(list, QStringList({"a", "b", "a", "a ", ""}));
}

TEST(WarpStoneHistory, EnterThenLeavingRemembersOnce) {
  QStringList list;
  RememberTypedText(&list, "1000 230 110", HistoryTrigger::EnterKey);
  // Pressing Enter and then leaving the box triggers both paths for one typed text. The comparison
  // with the last item is what keeps the second path from storing it twice.
  EXPECT_FALSE(RememberTypedText(&list, "1000 230 110", HistoryTrigger::FocusLeft));
  EXPECT_EQ(list.size(), 1);
}

// ---- the record ----

WarpStoneInputs Example() {
  // Returned by value, so a test may alter its copy freely. The initialiser follows the member
  // order: name, ID, source, destination, image.
  return {QString::fromUtf8("传送石"), "501", "1000 230 110", "2000 45 67", "103011"};
}

TEST(WarpStoneRecord, WorkedExample) {
  const ComposedStone stone = ComposeWarpStoneRecord(Example());
  ASSERT_EQ(stone.outcome, ComposeOutcome::Composed);
  EXPECT_EQ(stone.record, kExampleRecord);
  // 24 TABs separate 25 fields. The 12 bars all lie in the last field, which packs the destination
  // as map, X and Y.
  EXPECT_EQ(stone.record.count(u'\t'), 24);
  EXPECT_EQ(stone.record.count(u'|'), 12);
}

TEST(WarpStoneRecord, NameAndIdAreTrimmedPointsSplitAndTheRestCopiedAsTyped) {
  WarpStoneInputs in = Example();
  in.name = QString::fromUtf8("  传 送　 ");  // the ideographic space is no space here
  // Only the outer spaces go; the inner one stays, giving "5 01".
  in.id = " 5 01 ";
  in.source = " 1000  230 110 ";  // doubled space: empty X, Y keeps the rest
  // The fourth part is not dropped: it stays attached to Y, which becomes "67 8" inside the last
  // field.
  in.destination = "2000 45 67 8";
  in.image = "103010";
  const ComposedStone stone = ComposeWarpStoneRecord(in);
  ASSERT_EQ(stone.outcome, ComposeOutcome::Composed);
  const QStringList fields = stone.record.split(u'\t');
  // Guards the indexing below, which reaches up to field 24.
  ASSERT_EQ(fields.size(), 25);
  EXPECT_EQ(fields[1], QString::fromUtf8("传 送　"));
  EXPECT_EQ(fields[3], "5 01");
  EXPECT_EQ(fields[8], "1000");
  // The source X and Y are written four times, as the pairs 9/10, 11/12, 13/14 and 15/16. The
  // doubled space makes X empty, so each odd field is empty and each even one holds "230 110".
  for (int i = 9; i <= 15; i += 2) {
    EXPECT_EQ(fields[i], "") << i;
    EXPECT_EQ(fields[i + 1], "230 110") << i;
  }
  EXPECT_EQ(fields[20], "103010");
  EXPECT_EQ(fields[24], "0|2000|45|67 8|15||0|0|||||");
}

TEST(WarpStoneRecord, NothingIsComposedFromAnEmptyNameOrPoint) {
  struct Case {
    // A pointer to member lets a row name the box it overwrites, so one loop can serve all the
    // boxes.
    QString WarpStoneInputs::*field;
    QString value;
    ComposeOutcome expected;
  };
  const Case cases[] = {
      {&WarpStoneInputs::name, "", ComposeOutcome::MissingInput},
      {&WarpStoneInputs::source, "", ComposeOutcome::MissingInput},
      {&WarpStoneInputs::destination, "", ComposeOutcome::MissingInput},
      // Spaces are typed text: only the exactly empty text counts as missing.
      {&WarpStoneInputs::source, "   ", ComposeOutcome::BadSource},
      {&WarpStoneInputs::source, "1000 230", ComposeOutcome::BadSource},
      {&WarpStoneInputs::destination, "2000", ComposeOutcome::BadDestination},
      // The ID is not examined.
      {&WarpStoneInputs::id, "", ComposeOutcome::Composed},
      {&WarpStoneInputs::id, "   ", ComposeOutcome::Composed},
      {&WarpStoneInputs::name, "  ", ComposeOutcome::Composed},
  };
  for (const Case& c : cases) {
    WarpStoneInputs in = Example();
    in.*(c.field) = c.value;
    const ComposedStone stone = ComposeWarpStoneRecord(in);
    EXPECT_EQ(stone.outcome, c.expected) << c.value.toStdString();
    // A refused stone must carry no text, so a caller cannot pick up a half-built record by
    // overlooking the outcome.
    if (c.expected != ComposeOutcome::Composed) EXPECT_TRUE(stone.record.isEmpty());
  }
  // An empty ID (or one of spaces) leaves field 4 empty: two TABs in a row.
  WarpStoneInputs blankId = Example();
  blankId.id = "   ";
  EXPECT_TRUE(ComposeWarpStoneRecord(blankId).record.startsWith(QString::fromUtf8("Warp\t传送石\t0\t\t0\t1\t")));
  // An empty box wins over a point that cannot be split; the source is named before the
  // destination.
  WarpStoneInputs in = Example();
  // Two things are wrong at once here, an empty name and a source that cannot be split, which
  // shows which test comes first.
  in.name = "";
  in.source = "x";
  EXPECT_EQ(ComposeWarpStoneRecord(in).outcome, ComposeOutcome::MissingInput);
  in = Example();
  // The inputs were reset just before; with the name still empty the outcome would again be
  // MissingInput and the order of the two points would go untested.
  in.source = "x";
  in.destination = "y";
  EXPECT_EQ(ComposeWarpStoneRecord(in).outcome, ComposeOutcome::BadSource);
}

// A break is looked for after the emptiness test (an empty box still says nothing) and before
// the points are split (a point with a pasted TAB is not reported as badly written).
TEST(WarpStoneRecord, ABreakInABoxComesBetweenTheEmptyTestAndTheSplit) {
  struct Case {
    const char* why;
    WarpStoneInputs in;
    ComposeOutcome expected;
  };
  const WarpStoneInputs ex = Example();
  // Rows carry whole inputs because some need two faults at once. In "break before a bad point"
  // the source "1" cannot be split, yet the destination's TAB is reported: the boxes are searched
  // for breaks before either point is split. In "source before destination" both points hold a
  // break and the source is named.
  const Case cases[] = {
      {"empty name wins", {"", ex.id, "1000\t230 110", ex.destination, ex.image}, ComposeOutcome::MissingInput},
      {"TAB in the name", {"a\tb", ex.id, ex.source, ex.destination, ex.image}, ComposeOutcome::BrokenName},
      {"LF in the ID", {ex.name, "501\n", ex.source, ex.destination, ex.image}, ComposeOutcome::BrokenId},
      {"CR in a blank ID", {ex.name, "\r", ex.source, ex.destination, ex.image}, ComposeOutcome::BrokenId},
      {"TAB instead of a space", {ex.name, ex.id, "1000\t230 110", ex.destination, ex.image}, ComposeOutcome::BrokenSource},
      {"source before destination", {ex.name, ex.id, "1 2 3\r\n", "4 5\n6", ex.image}, ComposeOutcome::BrokenSource},
      {"break before a bad point", {ex.name, ex.id, "1", "2000 45 67\t", ex.image}, ComposeOutcome::BrokenDestination},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const ComposedStone stone = ComposeWarpStoneRecord(c.in);
    EXPECT_EQ(stone.outcome, c.expected);
    EXPECT_TRUE(stone.record.isEmpty());
  }
}

TEST(WarpStoneRecord, BadPointMessagesNameTheBoxAndTheForm) {
  const QString source = BadPointMessage(ComposeOutcome::BadSource);
  const QString destination = BadPointMessage(ComposeOutcome::BadDestination);
  EXPECT_TRUE(source.contains(QString::fromUtf8("所在地图")));
  EXPECT_TRUE(destination.contains(QString::fromUtf8("目的地图")));
  // Whichever box is at fault, the message also has to spell out the expected form, map X Y with
  // spaces.
  for (const QString& m : {source, destination}) EXPECT_TRUE(m.contains(QString::fromUtf8("地图 X Y")));
}

// ---- writing ----

class WarpStoneSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works on a folder that
    // was not made.
    ASSERT_TRUE(dir.valid());
    ASSERT_TRUE(QDir().mkdir(dir.filePath("SCript")));
  }
  QByteArray copy() const { return dir.readFile("SCript/npc~.txt"); }
  // GoogleTest builds a new fixture object for each test, so files written by one test are not
  // seen by another.
  TempDir dir;
};

TEST_F(WarpStoneSaveTest, FirstCopyIsTheTextAndOneLineBreakThenEachFurtherOneAfterABreak) {
  EXPECT_EQ(SaveStoneCopy(dir.path(), kExampleRecord).outcome, StoneSaveOutcome::Written);
  const QByteArray line = Gbk(kExampleRecord);
  EXPECT_EQ(copy(), line + "\r\n");
  EXPECT_EQ(SaveStoneCopy(dir.path(), kExampleRecord).outcome, StoneSaveOutcome::Written);
  // The second save writes a line break, the text and a line break. As the file already ended in
  // one, an empty line separates the two records.
  EXPECT_EQ(copy(), line + "\r\n\r\n" + line + "\r\n");
}

TEST_F(WarpStoneSaveTest, OnlySpacesCountAsEmpty) {
  struct Case {
    const char* code;
    StoneSaveOutcome outcome;
    QByteArray file;
  };
  const Case cases[] = {
      {"", StoneSaveOutcome::EmptyCode, "<none>"},
      {"    ", StoneSaveOutcome::EmptyCode, "<none>"},
      {"\r\n\r\n", StoneSaveOutcome::Written, "\r\n\r\n\r\n"},
      {"\t", StoneSaveOutcome::Written, "\t\r\n"},
      {"  a b  ", StoneSaveOutcome::Written, "  a b  \r\n"},
  };
  for (const Case& c : cases) {
    // Saving appends, so a copy left by the previous row would end up in this row's expected
    // bytes.
    QFile::remove(dir.filePath("SCript/npc~.txt"));
    const StoneSaveResult r = SaveStoneCopy(dir.path(), c.code);
    EXPECT_EQ(r.outcome, c.outcome) << c.code;
    EXPECT_EQ(dir.exists("SCript/npc~.txt") ? copy() : QByteArray("<none>"), c.file) << c.code;
  }
}

TEST_F(WarpStoneSaveTest, CopyKeepsTheExistingFilesLineEnds) {
  ASSERT_TRUE(dir.writeFile("SCript/npc~.txt", "old\n"));
  EXPECT_EQ(SaveStoneCopy(dir.path(), "a\r\nb").outcome, StoneSaveOutcome::Written);
  // Each break follows the LF of the existing file: the one before the text, the CR LF inside the
  // pasted text and the one after it.
  EXPECT_EQ(copy(), QByteArray("old\n\na\nb\n"));
}

TEST_F(WarpStoneSaveTest, ScriptFolderRemovedMeanwhileIsMadeAgain) {
  ASSERT_TRUE(QDir(dir.filePath("SCript")).removeRecursively());
  EXPECT_EQ(SaveStoneCopy(dir.path(), "a").outcome, StoneSaveOutcome::Written);
  EXPECT_EQ(copy(), QByteArray("a\r\n"));
}

TEST_F(WarpStoneSaveTest, ScriptAsAPlainFileIsReportedAndLeftAlone) {
  ASSERT_TRUE(QDir(dir.filePath("SCript")).removeRecursively());
  ASSERT_TRUE(dir.writeFile("SCript", "mine"));
  // A file occupies the name the folder needs, so the folder cannot be made; the user's file must
  // not be replaced to make room.
  const StoneSaveResult r = SaveStoneCopy(dir.path(), "a");
  EXPECT_EQ(r.outcome, StoneSaveOutcome::Failed);
  EXPECT_FALSE(r.status.ok());
  EXPECT_TRUE(r.status.message().contains("npc~.txt"));
  EXPECT_EQ(dir.readFile("SCript"), QByteArray("mine"));
}

TEST_F(WarpStoneSaveTest, FolderThatCannotBeMadeIsReported) {
  ASSERT_TRUE(QDir(dir.filePath("SCript")).removeRecursively());
  FaultEnv env;
  env.Fail(FaultEnv::Op::MakeDir);
  // The fault takes effect only while this object lives, so it must be declared after the folder
  // has been removed and stay in scope during the save.
  ScopedEnv scoped(&env);
  const StoneSaveResult r = SaveStoneCopy(dir.path(), "a");
  EXPECT_EQ(r.outcome, StoneSaveOutcome::Failed);
  EXPECT_TRUE(r.status.message().contains("SCript"));
  EXPECT_FALSE(dir.exists("SCript"));
}

TEST_F(WarpStoneSaveTest, UnencodableTextIsRefusedWholeInBothFiles) {
  const QString code = QString::fromUtf8("Warp\t传送石😀\t0");
  // A new copy is not created at all ...
  StoneSaveResult r = SaveStoneCopy(dir.path(), code);
  EXPECT_EQ(r.outcome, StoneSaveOutcome::Failed);
  EXPECT_TRUE(r.status.message().contains(QString::fromUtf8("😀")));
  EXPECT_FALSE(dir.exists("SCript/npc~.txt"));
  // The folder must be empty, not merely lack npc~.txt: a refusal may leave no temporary file
  // behind either.
  EXPECT_EQ(dir.entries("SCript"), QStringList());
  // ... and existing files keep every byte.
  const QByteArray before = "x\r\n";
  ASSERT_TRUE(dir.writeFile("SCript/npc~.txt", before));
  EXPECT_EQ(SaveStoneCopy(dir.path(), code).outcome, StoneSaveOutcome::Failed);
  EXPECT_EQ(copy(), before);
  // The list has to exist first, otherwise the append would end in NoNpcList before the text is
  // looked at.
  ASSERT_TRUE(dir.writeFile("npc.txt", before));
  r = AppendStoneToNpcList(dir.path(), code);
  EXPECT_EQ(r.outcome, StoneSaveOutcome::Failed);
  EXPECT_TRUE(r.status.message().contains("npc.txt"));
  EXPECT_EQ(dir.readFile("npc.txt"), before);
}

// U+DC80..U+DCFF carries an undecodable byte through the text layer; pasted into the code box it
// would be written as that byte (here DC81 and "A" would make the GBK character 0x81 0x41).
TEST_F(WarpStoneSaveTest, PastedRawByteIsRefusedInBothFiles) {
  // The unit is built from its number because a lone surrogate has no valid UTF-8 form and cannot
  // come out of a fromUtf8 literal.
  const QString code = QStringLiteral("Warp\t") + QChar(0xDC81) + QStringLiteral("A\t0");
  StoneSaveResult r = SaveStoneCopy(dir.path(), code);
  EXPECT_EQ(r.outcome, StoneSaveOutcome::Failed);
  EXPECT_TRUE(r.status.message().contains(QStringLiteral("不是GBK文字的字节（0x81）"))) << r.status.message().toStdString();
  EXPECT_FALSE(dir.exists("SCript/npc~.txt"));
  ASSERT_TRUE(dir.writeFile("npc.txt", "x\r\n"));
  r = AppendStoneToNpcList(dir.path(), code);
  EXPECT_EQ(r.outcome, StoneSaveOutcome::Failed);
  EXPECT_TRUE(r.status.message().contains("npc.txt"));
  EXPECT_EQ(dir.readFile("npc.txt"), QByteArray("x\r\n"));
}

TEST_F(WarpStoneSaveTest, NpcListIsNeverCreatedAndIsTestedBeforeTheCode) {
  // Both conditions fail here, no list and no text, and the missing list is the one reported.
  EXPECT_EQ(AppendStoneToNpcList(dir.path(), "").outcome, StoneSaveOutcome::NoNpcList);
  EXPECT_EQ(AppendStoneToNpcList(dir.path(), "a").outcome, StoneSaveOutcome::NoNpcList);
  EXPECT_FALSE(dir.exists("npc.txt"));
  ASSERT_TRUE(dir.writeFile("npc.txt", "a"));
  EXPECT_EQ(AppendStoneToNpcList(dir.path(), "  ").outcome, StoneSaveOutcome::EmptyCode);
  EXPECT_EQ(dir.readFile("npc.txt"), QByteArray("a"));
}

TEST_F(WarpStoneSaveTest, NpcListAppendsKeepTheFilesOwnStyle) {
  struct Case {
    const char* name;
    QByteArray before;
    QString code;
    QByteArray after;
  };
  const QByteArray gbkName = Gbk(QString::fromUtf8("传送石"));
  // The break before the text is written whatever the file ends in. After "a" it merely ends that
  // line, giving "a\r\nb\r\n"; after "a\r\n" it makes an empty line; in an empty file it becomes a
  // leading empty line. The break style and the encoding come from the existing bytes, so a UTF-8
  // list receives UTF-8 and a CR-only list gets CR.
  const Case cases[] = {
      {"crlf", "a\r\n", "b", "a\r\n\r\nb\r\n"},
      {"no last line end", "a", "b", "a\r\nb\r\n"},
      {"lf only", "a\nb\n", "x\r\ny", "a\nb\n\nx\ny\n"},
      {"lone cr", "a\rb", "x", "a\rb\rx\r"},
      {"gbk", "a\r\n", QString::fromUtf8("传送石"), "a\r\n\r\n" + gbkName + "\r\n"},
      {"utf-8", "\xE4\xBC\xA0\xE7\x89\xA9\xE8\xA1\xA8\n", QString::fromUtf8("传送石"), "\xE4\xBC\xA0\xE7\x89\xA9\xE8\xA1\xA8\n\n\xE4\xBC\xA0\xE9\x80\x81\xE7\x9F\xB3\n"},
      {"empty", "", "b", "\r\nb\r\n"},
      // Bytes that are no GBK character stay exactly as they were.
      {"damaged", "\xFF\xFF\r\n", "b", "\xFF\xFF\r\n\r\nb\r\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(dir.writeFile("npc.txt", c.before));
    EXPECT_EQ(AppendStoneToNpcList(dir.path(), c.code).outcome, StoneSaveOutcome::Written) << c.name;
    EXPECT_EQ(dir.readFile("npc.txt"), c.after) << c.name;
  }
}

TEST_F(WarpStoneSaveTest, NpcListFoundWhateverItsLetterCase) {
  ASSERT_TRUE(dir.writeFile("NPC.txt", "a\r\n"));
  // The lookup ignores case, and the append goes to the spelling found on disk instead of starting
  // a second list beside it.
  EXPECT_EQ(AppendStoneToNpcList(dir.path(), "b").outcome, StoneSaveOutcome::Written);
  EXPECT_EQ(dir.readFile("NPC.txt"), QByteArray("a\r\n\r\nb\r\n"));
  EXPECT_FALSE(dir.exists("npc.txt"));
}

TEST_F(WarpStoneSaveTest, FailedAppendIsReportedWithTheFileName) {
  ASSERT_TRUE(dir.writeFile("npc.txt", "a\r\n"));
  FaultEnv env;
  // The third argument is the reason the failing call reports; it must reach the user's message
  // along with the file name.
  env.Fail(FaultEnv::Op::Append, "npc.txt", "磁盘已满");
  ScopedEnv scoped(&env);
  const StoneSaveResult r = AppendStoneToNpcList(dir.path(), "b");
  EXPECT_EQ(r.outcome, StoneSaveOutcome::Failed);
  EXPECT_TRUE(r.status.message().contains("npc.txt"));
  EXPECT_TRUE(r.status.message().contains(QString::fromUtf8("磁盘已满")));
  EXPECT_EQ(dir.readFile("npc.txt"), QByteArray("a\r\n"));
}

}  // namespace
}  // namespace gm

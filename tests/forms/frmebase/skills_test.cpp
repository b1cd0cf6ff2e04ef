// The skill table as the monster ability window lists it, and the search on skill names.
#include "forms/frmebase/skills.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "os/env.h"
#include "support/faultenv.h"
#include "support/textfixtures.h"

using namespace gm;
using gm::test::U;

namespace {

// Checks how the bytes of tech.txt become list lines, each made of the number, a space, the mark
// 技能名: and the name, and how a search picks lines by the start of the name. Parsing is tried on
// raw bytes, on the bundled sample and through a file that can be missing, unreadable or a folder.
// The search works on the composed lines and not on the table, so the line format and the search
// have to change together. A sample that cannot be opened yields no bytes, which the expected line
// count then catches.
QByteArray ReadExample(const char* name) {
  QFile f(QStringLiteral(GMSCRIBE_EXAMPLES_DIR "/") + QLatin1String(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(SkillTable, LinesAsListed) {
  struct Case {
    const char* what;
    // Raw bytes and not text, because decoding GBK and keeping undecodable bytes are part of what
    // is tested.
    QByteArray bytes;
    QStringList expected;
  };
  // The length limit counts decoded characters, tabs included: "abcd\tefghi" has ten and is
  // dropped, "abcd\tefghij" has eleven and is listed with an empty number, as it has no fourth
  // column. Rows meant to be listed must therefore be longer than ten.
  const Case cases[] = {
      {"name and number from columns 1 and 4",
       "\xB9\xA5\xBB\xF7\tdesc\t0\t7300\t59\t1\r\n", {U("7300 技能名:攻击")}},
      {"comments with and without leading spaces",
       "# a comment line\r\n    #indented comment\r\nname\tx\ty\t12\r\n", {U("12 技能名:name")}},
      {"TAB before # is no comment",
       "\t#not a comment\tz\t5\r\n", {U("5 技能名:")}},
      {"exactly ten characters skipped, eleven taken",
       "abcd\tefghi\r\nabcd\tefghij\r\n", {U(" 技能名:abcd")}},
      {"ten Chinese characters are ten, not twenty bytes",
       QByteArray("\xB9\xA5\xBB\xF7").repeated(5) + "\r\n", {}},
      {"nothing trimmed",
       " sp \tdesc\t0\t 7300 \tz\r\n", {U(" 7300  技能名: sp ")}},
      {"columns after the fourth ignored; empty columns stay empty",
       "name\t\t\t\t9\t9\t9\r\n", {U(" 技能名:name")}},
      {"LF, lone CR and a last line without end",
       "line one\t\t\t1\nline two\t\t\t2\rline three\t\t\t3", {U("1 技能名:line one"), U("2 技能名:line two"), U("3 技能名:line three")}},
      {"empty and short lines",
       "\r\n\r\nshort\r\n", {}},
      {"duplicates kept in file order",
       "dup_skill\t\t\t7\r\nother_one\t\t\t8\r\ndup_skill\t\t\t7\r\n",
       {U("7 技能名:dup_skill"), U("8 技能名:other_one"), U("7 技能名:dup_skill")}},
      {"undecodable bytes survive as one character each",
       "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\t\t\t7", {U("7 技能名:") + QString(7, QChar(0xDCFF))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In the undecodable row, seven bytes, three tabs and the 7 make eleven characters, just
    // enough to be listed.
    EXPECT_EQ(SkillLinesFromBytes(c.bytes), c.expected);
  }
}

TEST(SkillTable, ExampleFile) {
  const QStringList lines = SkillLinesFromBytes(ReadExample("tech.txt"));
  EXPECT_EQ(lines.size(), 30);
  EXPECT_TRUE(lines.contains(U("7300 技能名:攻击")));
  EXPECT_TRUE(lines.contains(U("7400 技能名:防御")));
  for (const QString& l : lines) EXPECT_FALSE(l.contains(u'#')) << l.toStdString();
}

TEST(SkillTable, MissingUnreadableAndFolder) {
  TempDir dir;
  const SkillTable missing = ReadSkillTable(Env::Default(), dir.filePath("tech.txt"));
  EXPECT_FALSE(missing.loaded);
  // A missing table is no error. Callers have to read both values: not loaded with an ok status
  // means no table, not loaded with a failed status means it could not be read.
  EXPECT_TRUE(missing.status.ok());
  EXPECT_TRUE(missing.lines.isEmpty());

  ASSERT_TRUE(dir.writeFile("tech.txt", "skill_name\t\t\t1\r\n"));
  const SkillTable read = ReadSkillTable(Env::Default(), dir.filePath("tech.txt"));
  EXPECT_TRUE(read.loaded);
  EXPECT_EQ(read.lines, QStringList{U("1 技能名:skill_name")});

  {
    FaultEnv env;
    ScopedEnv scoped(&env);
    env.Fail(FaultEnv::Op::Read, "tech.txt");
    // Env::Default() has to be called while the ScopedEnv is alive, or the fault would not apply.
    // The same file was read well just before, so only the fault can explain the failure.
    const SkillTable failed = ReadSkillTable(Env::Default(), dir.filePath("tech.txt"));
    EXPECT_FALSE(failed.loaded);
    EXPECT_FALSE(failed.status.ok());
    EXPECT_TRUE(failed.status.message().contains("tech.txt"));
    EXPECT_TRUE(failed.lines.isEmpty());
  }

  TempDir other;
  // A folder under the table's name counts as a failure, unlike a missing file.
  ASSERT_TRUE(QDir(other.path()).mkdir("tech.txt"));
  const SkillTable folder = ReadSkillTable(Env::Default(), other.filePath("tech.txt"));
  EXPECT_FALSE(folder.loaded);
  EXPECT_FALSE(folder.status.ok());
}

TEST(SkillSearch, NameStartsWith) {
  struct Case {
    const char* line;
    const char* query;
    bool expected;
  };
  // Where the mark is present, the name starts right after it: in "73 00 技能名:火墙", going five on
  // from the first space would land inside the mark. Without a mark that rule does apply: in "ab
  // cdefgh" the space is at index 2, so the name starts at 7 with "gh". With no space the position
  // counts as -1, which gives index 4 and "xyz" in "abcdxyz".
  const Case cases[] = {
      {"2601 技能名:火球术", "火", true},
      {"2601 技能名:火球术", "火球术", true},
      {"2601 技能名:火球术", "火球术!", false},   // longer than the name
      {"2601 技能名:火球术", "球", false},        // inside the name
      {"2601 技能名:火球术", "26", false},        // the number is not searched
      {"2601 技能名:火球术", "技能名", false},
      {"7 技能名:Fire", "fire", false},           // case-sensitive
      {"7 技能名:Fire", "Fire", true},
      {"7 技能名:big fire", "big ", true},        // spaces in the name
      {"7 技能名: lead", "lead", false},          // nothing trimmed
      {" 技能名:short row", "short", true},       // empty number column
      {"7300 技能名:", "a", false},
      {"73 00 技能名:火墙", "火", true},           // a space inside the number column
      {"abcdxyz", "xy", true},                    // no space and no mark: from the fifth character
      {"ab cdefgh", "gh", true},                  // first space, then five on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " / " + c.query);
    EXPECT_EQ(SkillNameStartsWith(U(c.line), U(c.query)), c.expected);
  }
}

TEST(SkillSearch, OverAList) {
  const QStringList lines = {U("1 技能名:火球术"), U("2 技能名:冰箭"), U("3 技能名:火墙"),
                             U("4 技能名:大火球"), U("1 技能名:火球术")};
  // Matches keep the order of the list, and the repeated line is returned twice.
  EXPECT_EQ(SearchSkills(lines, U("火")),
            (QStringList{U("1 技能名:火球术"), U("3 技能名:火墙"), U("1 技能名:火球术")}));
  EXPECT_EQ(SearchSkills(lines, U("火球")), (QStringList{U("1 技能名:火球术"), U("1 技能名:火球术")}));
  // Every string starts with an empty one, so an empty query needs its own rule to find nothing.
  EXPECT_TRUE(SearchSkills(lines, U("")).isEmpty());
  EXPECT_TRUE(SearchSkills(lines, U("3")).isEmpty());
}

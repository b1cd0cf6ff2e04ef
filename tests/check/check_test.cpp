// The table check on small folders: a clean one gives nothing, each fault one problem of its
// kind on its line; the command line's output and exit statuses; the report's bytes.
#include <gtest/gtest.h>

#include <QSet>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#ifndef _WIN32
#include <sys/resource.h>  // the memory cap below: a POSIX resource limit
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "check/check.h"
#include "check/encodings.h"
#include "catalogs/catalog.h"
#include "store/textio.h"
#include "os/paths.h"
#include "text/detect.h"
#include "cli/cli.h"
#include "support/sanitizers.h"
#include "support/faultenv.h"
#include "support/textfixtures.h"
#include "tables/layouts.h"
#include "tables/rows.h"

namespace gm {
namespace {

using test::Gbk;
using test::U;

// Joins the columns with TABs and adds no line end. Those come from Folder::writeTo, so a row
// built here can still be lengthened by appending "\t0".
QString Join(const QStringList& columns) { return columns.join(u'\t'); }

// The name goes into field 1 and the ID into field 11, counted from 0. A row therefore needs at
// least 12 columns, and the short one of 17 in the cases below still carries its ID.
QString Item(const QString& name, const QString& id, int columns = 20) {
  QStringList c(columns, QStringLiteral("0"));
  c[1] = name;
  c[11] = id;
  return Join(c);
}

// Column 3 names the pet's base abilities in enemybase.txt (the fixture's monsters).
QString Pet(const QString& name, const QString& id, int columns = 40,
            const QString& base = QStringLiteral("9001")) {
  QStringList c(columns, QStringLiteral("1000"));
  c[0] = name;
  c[2] = id;
  c[3] = base;
  return Join(c);
}

// Eight columns with the number in field 3. Appending "\t1" to the result makes a row of nine,
// which one case uses as a row out of step.
QString Skill(const QString& name, const QString& number) {
  return Join({name, U("说明"), QStringLiteral("1"), number, "10", "1", "0", "100"});
}

// 46 columns with the ID in field 1 and one skill in field 36. Callers must pass a skill that
// Folder's tech.txt lists, unless the missing skill is what they test.
QString Monster(const QString& id, const QString& skill) {
  QStringList c(46, QStringLiteral("1"));
  c[0] = U("火蜥蜴");
  c[1] = id;
  // Clears the filler "1" from fields 36 to 45. No skill in the tech.txt used here has the number
  // 1, so a leftover there could be taken for a reference to a missing skill.
  for (int f = 36; f < 46; ++f) c[f] = QString();
  c[36] = skill;
  return Join(c);
}

// An npc.txt row of a kind other than a warp stone, with fields fields.
QString NpcRow(const QString& kind, const QString& id, int fields) {
  QStringList c(fields, QStringLiteral("0"));
  c[0] = kind;
  c[1] = U("村长");
  c[3] = id;
  c[fields - 1] = QStringLiteral("msg=%1|").arg(id);
  return Join(c);
}

// GBK text as it comes out of being read as Latin-1 and saved as UTF-8.
QByteArray ReadAsWesternSavedAsUtf8(const QString& text) {
  return QString::fromLatin1(Gbk(text)).toUtf8();
}

// GBK bytes as an editor that reads Windows-1252 shows them and saves them, as UTF-8: its
// bytes 0x80 to 0x9F are letters and signs of their own (the others as Latin-1 has them).
QByteArray ReadAsWindows1252SavedAsUtf8(const QByteArray& gbk) {
  static const char16_t high[32] = {
      0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  QString text;
  for (const char c : gbk) {
    const auto b = static_cast<unsigned char>(c);
    text += b >= 0x80 && b <= 0x9F ? QChar(high[b - 0x80]) : QChar(b);
  }
  return text.toUtf8();
}

// Eleven columns with the ID in field 3. The ID is what callers vary, so the same ID given twice
// makes two identical rows.
QString Stone(const QString& id) {
  return Join({"Warp", U("传送石"), "0", id, "0", "1", "1", "0", "1000", "120", "88"});
}

// The tables of a folder the check finds nothing in, as text; each case changes one of them.
struct Folder {
  QMap<QString, QStringList> tables = {
      {"itemset.txt", {U("#物品表"), Item(U("木剑"), "100"), Item(U("铁剑"), "101"),
                       Item(U("金剑"), "102")}},
      {"enemy.txt", {U("#宠物表"), Pet(U("小鸡"), "500"), Pet(U("小狗"), "501"),
                     Pet(U("小猫"), "502")}},
      {"tech.txt", {U("#技能表"), Skill(U("火球术"), "2601"), Skill(U("冰箭"), "2701"),
                    Skill(U("风刃"), "2801")}},
      {"enemybase.txt", {U("#怪物"), Monster("9001", "2601"), Monster("9002", "2701"),
                         Monster("9003", "2801")}},
      {"titlename.txt", {U("1\t勇者"), U("2\t贤者"), U("3\t王者")}},
      {"titleconfig.txt", {U("#链接"), "FAME>=0,FAME<=999,TITLE=1", "TITLE=2,EQUIPITEM=101",
                           "TITLE=3,EQUIPITEM=102"}},
      {"warp.txt", {"0\t\t\t\t\t\t", "1\t1000\t147\t154\t1001\t132\t130",
                    "2\t1000\t10\t10\t2000\t20\t20"}},
      {"npc.txt", {U("#NPC"), Stone("401"), Stone("402")}},
  };
  QMap<QString, QByteArray> raw;  // tables given as bytes, in place of the text above

  // Must return void, because a failed ASSERT returns from the function it stands in. It leaves
  // this function alone: the caller goes on with a half-written folder, in a test already marked
  // as failed.
  void writeTo(const TempDir& dir) const {
    for (auto it = tables.begin(); it != tables.end(); ++it) {
      if (raw.contains(it.key())) continue;
      // The join puts CR LF between the lines and the extra one closes the last. Without it each
      // text table would end in an open line and be reported as NoFinalLineEnd.
      ASSERT_TRUE(dir.writeFile(it.key(), Gbk(it.value().join("\r\n") + "\r\n")));
    }
    for (auto it = raw.begin(); it != raw.end(); ++it) ASSERT_TRUE(dir.writeFile(it.key(), *it));
  }
};

struct Expected {
  const char* file;
  qsizetype line;
  ProblemKind kind;
  const char* detail;  // a piece the detail must hold
};

// Meant for failure messages: gtest evaluates what is streamed after an assertion when that
// assertion fails, so passing tests do not pay for it.
QString Describe(const QList<Problem>& problems) {
  QString out;
  for (const Problem& p : problems) out += ProblemLine(p) + u'\n';
  return out;
}

// The caller owns the directory, so the files outlive the check and a test can go on to write or
// read a report there. Pass a fresh one, since tables left by an earlier folder would be checked
// too.
CheckResult Check(const Folder& folder, TempDir* dir) {
  folder.writeTo(*dir);
  return CheckFolder(dir->path());
}

TEST(TableCheck, CleanFolderAndTheSampleFolder) {
  TempDir dir;
  const CheckResult clean = Check(Folder(), &dir);
  // Asserted before the problems are looked at, because a folder that could not be read also gives
  // an empty list.
  ASSERT_TRUE(clean.status.ok());
  EXPECT_TRUE(clean.problems.isEmpty()) << Describe(clean.problems).toStdString();
  EXPECT_EQ(SummaryText(clean.problems), U("没有发现问题。"));

  // What a new user sees first: notices only (rows the readers skip on purpose), no error.
  const CheckResult sample = CheckFolder(QStringLiteral(GMSCRIBE_EXAMPLES_DIR "/"));
  ASSERT_TRUE(sample.status.ok());
  EXPECT_EQ(sample.errors(), 0) << Describe(sample.problems).toStdString();
}

TEST(TableCheck, EachKindOfProblem) {
  struct Case {
    const char* name;
    std::function<void(Folder*)> change;
    QList<Expected> expected;
  };
  const QList<Case> cases = {
      {"duplicate item", [](Folder* f) { f->tables["itemset.txt"].append(Item(U("铜剑"), "101")); },
       {{"itemset.txt", 5, ProblemKind::DuplicateId, "第3行"}}},
      {"duplicate pet, twice",
       [](Folder* f) {
         f->tables["enemy.txt"].append(Pet(U("小猪"), "500"));
         f->tables["enemy.txt"].append(Pet(U("小牛"), "500"));
       },
       {{"enemy.txt", 5, ProblemKind::DuplicateId, "第2行"},
        {"enemy.txt", 6, ProblemKind::DuplicateId, "第2行"}}},
      {"duplicate skill", [](Folder* f) { f->tables["tech.txt"].append(Skill(U("冰箭"), "2601")); },
       {{"tech.txt", 5, ProblemKind::DuplicateId, "“2601”"}}},
      {"duplicate monster",
       [](Folder* f) { f->tables["enemybase.txt"].append(Monster("9001", "2601")); },
       {{"enemybase.txt", 5, ProblemKind::DuplicateId, "“9001”"}}},
      {"duplicate title", [](Folder* f) { f->tables["titlename.txt"].append(U("2\t又一个")); },
       {{"titlename.txt", 4, ProblemKind::DuplicateId, "第2行"}}},
      {"duplicate warp point",
       [](Folder* f) { f->tables["warp.txt"].append("1\t2000\t1\t1\t3000\t2\t2"); },
       {{"warp.txt", 4, ProblemKind::DuplicateId, "第2行"}}},
      {"duplicate warp stone", [](Folder* f) { f->tables["npc.txt"].append(Stone("401")); },
       {{"npc.txt", 4, ProblemKind::DuplicateId, "第2行"}}},
      // The server reads IDs as numbers: another spelling of a number is the same record.
      {"monster ID spelled with a leading zero and with spaces",
       [](Folder* f) {
         f->tables["enemybase.txt"].append(Monster("09001", "2601"));
         f->tables["enemybase.txt"].append(Monster(" 9002", "2701"));
         f->tables["enemybase.txt"].append(Monster("9003 ", "2801"));
       },
       {{"enemybase.txt", 5, ProblemKind::DuplicateId, "ID“09001”与第2行的ID“9001”是同一个数"},
        {"enemybase.txt", 6, ProblemKind::SpacedId, "“ 9002”"},
        {"enemybase.txt", 6, ProblemKind::DuplicateId, "与第3行的ID“9002”"},
        {"enemybase.txt", 7, ProblemKind::SpacedId, "“9003 ”"},
        {"enemybase.txt", 7, ProblemKind::DuplicateId, "与第4行的ID“9003”"}}},
      {"warp stone ID with a leading zero",
       [](Folder* f) { f->tables["npc.txt"].append(Stone("0401")); },
       {{"npc.txt", 4, ProblemKind::DuplicateId, "ID“0401”与第2行的ID“401”"}}},
      {"plain title ID after another spelling: the later line is named, the earlier one given",
       [](Folder* f) { f->tables["titlename.txt"] = QStringList{U("01	勇者"), U("2	贤者"), U("3	王者"), U("1	又一个")}; },
       {{"titlename.txt", 4, ProblemKind::DuplicateId, "ID“1”与第1行的ID“01”"}}},
      {"two other spellings of one number, and a repeat of one of them",
       [](Folder* f) {
         f->tables["titlename.txt"].append(U("001	甲"));
         f->tables["titlename.txt"].append(U("+1	乙"));
         f->tables["titlename.txt"].append(U("001	丙"));
       },
       {{"titlename.txt", 4, ProblemKind::DuplicateId, "ID“001”与第1行的ID“1”"},
        {"titlename.txt", 5, ProblemKind::DuplicateId, "ID“+1”与第1行的ID“1”"},
        {"titlename.txt", 6, ProblemKind::DuplicateId, "ID“001”重复，第一次出现在第4行"}}},
      {"IDs that are no numbers are told apart by their spelling",
       [](Folder* f) {
         f->tables["titlename.txt"].append(U("a1	甲"));
         f->tables["titlename.txt"].append(U("a01	乙"));
         f->tables["titlename.txt"].append(U("-	丙"));
       },
       {}},
      {"references by another spelling of a number find their target",
       [](Folder* f) {
         f->tables["titleconfig.txt"].append("TITLE=02,EQUIPITEM=0101");
         f->tables["enemybase.txt"].append(Monster("9004", "02601"));
       },
       {}},
      {"title link to no title",
       [](Folder* f) { f->tables["titleconfig.txt"].append("TITLE=9,EQUIPITEM=100"); },
       {{"titleconfig.txt", 5, ProblemKind::MissingTitle, "TITLE=“9”"}}},
      {"title link to no item",
       [](Folder* f) { f->tables["titleconfig.txt"].append("TITLE=1,EQUIPITEM=777"); },
       {{"titleconfig.txt", 5, ProblemKind::MissingItem, "EQUIPITEM=“777”"}}},
      {"monster skill missing from tech.txt",
       [](Folder* f) { f->tables["enemybase.txt"].append(Monster("9004", "3999")); },
       {{"enemybase.txt", 5, ProblemKind::MissingSkill, "“3999”"}}},
      {"byte that is no GBK character",
       [](Folder* f) {
         f->raw["titlename.txt"] = Gbk(U("1\t勇者\r\n")) + "2\tab\xff" "c\r\n" + Gbk(U("3\t王者\r\n"));
       },
       {{"titlename.txt", 2, ProblemKind::Undecodable, "第5个字节（0xff）"}}},
      {"UTF-16 table",
       [](Folder* f) {
         const QString text = f->tables["warp.txt"].join("\r\n");
         f->raw["warp.txt"] = QByteArray("\xff\xfe") +
             QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
       },
       {{"warp.txt", 0, ProblemKind::Utf16, "UTF-16"}}},
      {"item row out of step",
       [](Folder* f) { f->tables["itemset.txt"].append(Item(U("银剑"), "103", 17)); },
       {{"itemset.txt", 5, ProblemKind::ColumnCount, "有17列，此表的行多为20列"}}},
      {"pet, skill, monster and warp stone rows out of step",
       [](Folder* f) {
         f->tables["enemy.txt"].append(Pet(U("小猪"), "503", 41));
         f->tables["tech.txt"].append(Skill(U("落石"), "2901") + "\t1");
         f->tables["enemybase.txt"].append(Monster("9004", "2601") + "\t0");
         f->tables["npc.txt"].append(Stone("403") + "\t0");
       },
       {{"enemy.txt", 5, ProblemKind::ColumnCount, "41"},
        {"tech.txt", 5, ProblemKind::ColumnCount, "9"},
        {"enemybase.txt", 5, ProblemKind::ColumnCount, "47"},
        {"npc.txt", 4, ProblemKind::ColumnCount, "12"}}},
      {"empty IDs",
       [](Folder* f) {
         f->tables["itemset.txt"].append(Item(U("银剑"), ""));
         f->tables["enemybase.txt"].append(Monster("", "2601"));
         f->tables["titlename.txt"].append(U("\t无名"));
       },
       {{"itemset.txt", 5, ProblemKind::EmptyId, ""},
        {"enemybase.txt", 5, ProblemKind::EmptyId, ""},
        {"titlename.txt", 4, ProblemKind::EmptyId, ""}}},
      {"ID with spaces around it",
       [](Folder* f) { f->tables["itemset.txt"].append(Item(U("银剑"), " 103 ")); },
       {{"itemset.txt", 5, ProblemKind::SpacedId, "“ 103 ”"}}},
      {"mixed line ends: the line named is the first of the rarer kind",
       [](Folder* f) {
         f->raw["warp.txt"] = "0\t\t\t\t\t\t\r\n1\t1000\t147\t154\t1001\t132\t130\n"
                              "2\t1000\t10\t10\t2000\t20\t20\n";
       },
       {{"warp.txt", 1, ProblemKind::MixedLineEnds, "CR LF 1行，LF 2行；较少的CR LF"}}},
      {"mixed line ends, the rarer kind further down",
       [](Folder* f) {
         f->raw["titlename.txt"] = Gbk(U("1\t勇者\r\n2\t贤者\r\n3\t王者\n4\t智者\r\n"));
       },
       {{"titlename.txt", 3, ProblemKind::MixedLineEnds, "较少的LF"}}},
      {"byte order mark in front of GBK",
       [](Folder* f) { f->raw["titlename.txt"] = QByteArray(kUtf8Bom) + Gbk(U("1\t勇者\r\n2\t贤者\r\n3\t王者\r\n")); },
       {{"titlename.txt", 1, ProblemKind::ByteOrderMark, "EF BB BF"}}},
      {"NUL bytes",
       [](Folder* f) {
         f->raw["titlename.txt"] = Gbk(U("1\t勇者\r\n")) + QByteArray("2\tx\0\0y\r\n", 8) + Gbk(U("3\t王者\r\n"));
       },
       {{"titlename.txt", 2, ProblemKind::NulBytes, "2个NUL"}}},
      {"last line without a line end",
       [](Folder* f) { f->raw["titlename.txt"] = Gbk(U("1\t勇者\r\n2\t贤者\r\n3\t王者")); },
       {{"titlename.txt", 3, ProblemKind::NoFinalLineEnd, ""}}},
      // Rows the readers leave out are said to be so, and why.
      {"item row whose name went missing with an extra TAB",
       [](Folder* f) {
         QString row = Item(U("银剑"), "103");
         row.replace(U("\t银剑"), U("\t\t银剑"));
         f->tables["itemset.txt"].append(row);
       },
       {{"itemset.txt", 5, ProblemKind::SkippedRow, "第2列（名称）是空的"}}},
      {"short item row that is no comment",
       [](Folder* f) { f->tables["itemset.txt"].append(U("木盾\t1")); },
       {{"itemset.txt", 5, ProblemKind::SkippedRow, "只有4个字符，读表时只读超过10个字符的行"}}},
      {"item row the title window lists but the main window does not",
       [](Folder* f) { f->tables["itemset.txt"].append(U("0\t小刀\t0\t0\t0\t0")); },
       {{"itemset.txt", 5, ProblemKind::EmptyId, ""},
        {"itemset.txt", 5, ProblemKind::ColumnCount, "有6列"},
        {"itemset.txt", 5, ProblemKind::SkippedRow, "只有12个字符，主窗口的物品列表只列出超过20个字符的行"}}},
      {"pet row under 100 characters",
       [](Folder* f) { f->tables["enemy.txt"].append(Pet(U("小猪"), "503", 12)); },
       {{"enemy.txt", 5, ProblemKind::SkippedRow, "读表时只读超过100个字符的行"}}},
      {"short rows of the skill, title and link tables; blank and comment lines are none",
       [](Folder* f) {
         f->tables["tech.txt"] << U("落石\t2901") << "     " << "  #x";
         f->tables["titlename.txt"] << "4" << "  ";
         f->tables["titleconfig.txt"] << "TITLE" << "#";
       },
       {{"tech.txt", 5, ProblemKind::SkippedRow, "只有7个字符，读表时只读超过10个字符的行"},
        {"titlename.txt", 4, ProblemKind::SkippedRow, "只有1个字符，读表时只读超过2个字符的行"},
        {"titleconfig.txt", 5, ProblemKind::SkippedRow, "只有5个字符，读表时只读超过5个字符的行"}}},
      {"comments and separators of the pet table are no finding",
       [](Folder* f) {
         f->tables["enemy.txt"].append(QString(120, u'='));
         f->tables["enemy.txt"].append(U("#") + Pet(U("旧猪"), "504", 12));
       },
       {}},
      // Lines of TABs or of "=" are said to be what they are, not records with an empty ID.
      {"TAB-only and ==== lines where the readers take records",
       [](Folder* f) {
         f->tables["tech.txt"].append(QString(12, u'\t'));
         f->tables["enemybase.txt"].append(QString(30, u'='));
         f->tables["titlename.txt"].append(QStringLiteral("\t\t\t"));
         f->tables["warp.txt"].append(QString(20, u'='));
         f->tables["npc.txt"].append(QStringLiteral("=====\t====="));
         f->tables["itemset.txt"].append(QString(30, u'\t'));
         f->tables["enemy.txt"].append(QString(120, u'\t'));
       },
       {{"itemset.txt", 5, ProblemKind::NotARecord, "只有TAB"},
        {"enemy.txt", 5, ProblemKind::NotARecord, "只有TAB"},
        {"tech.txt", 5, ProblemKind::NotARecord, "只有TAB"},
        {"enemybase.txt", 5, ProblemKind::NotARecord, "一串“=”"},
        {"titlename.txt", 4, ProblemKind::NotARecord, "只有TAB"},
        {"warp.txt", 4, ProblemKind::NotARecord, "行首没有#"},
        {"npc.txt", 4, ProblemKind::NotARecord, "一串“=”"}}},
      // Every npc.txt row against the usual count of its kind, kinds in any case.
      {"npc rows of a kind with a wrong field count, and exact copies",
       [](Folder* f) {
         QStringList& npc = f->tables["npc.txt"];
         npc << NpcRow("Event", "301", 25) << NpcRow("EVENT", "302", 25)
             << NpcRow("event", "303", 25) << NpcRow("EVENT", "304", 24)
             << NpcRow("Talker", "305", 20) << NpcRow("Talker", "306", 21)
             << NpcRow("Event", "301", 25) << Stone("401");
       },
       {{"npc.txt", 7, ProblemKind::ColumnCount, "这一行有24个字段，Event类的行多为25个字段"},
        {"npc.txt", 10, ProblemKind::DuplicateRow, "与第4行完全相同"},
        {"npc.txt", 11, ProblemKind::DuplicateId, "第2行"}}},
      {"three warp stones of one wrong count among forty",
       [](Folder* f) {
         for (int i = 0; i < 38; ++i) f->tables["npc.txt"] << Stone(QString::number(500 + i));
         for (int i = 0; i < 3; ++i) f->tables["npc.txt"] << Stone(QString::number(600 + i)) + "\t0";
       },
       {{"npc.txt", 42, ProblemKind::ColumnCount, "Warp类的行多为11个字段"},
        {"npc.txt", 43, ProblemKind::ColumnCount, "12个字段"},
        {"npc.txt", 44, ProblemKind::ColumnCount, "12个字段"}}},
      {"warp point and title rows out of step",
       [](Folder* f) {
         f->tables["warp.txt"] << "3\t1000\t11\t11\t2000\t21\t21" << "4\t1000\t12\t12\t2000\t22\t22"
                               << "5\t1000\t13\t13\t2000\t23\t23\t9";
         f->tables["titlename.txt"] << U("4\t智者") << U("5\t隐者\t多余");
       },
       {{"titlename.txt", 5, ProblemKind::ColumnCount, "有3列，此表的行多为2列"},
        {"warp.txt", 6, ProblemKind::ColumnCount, "有8列，此表的行多为7列"}}},
      {"pet whose base abilities are not in enemybase.txt",
       [](Folder* f) {
         f->tables["enemy.txt"] << Pet(U("小猪"), "503", 40, "304500")
                                << Pet(U("小牛"), "504", 40, "09002");  // 9002 as the server reads it
         // The other layout keeps its ID in column 3: not a base-ability reference.
         QStringList a(40, QStringLiteral("1000"));
         a[0] = U("雷鸟");
         a[2] = "a7";
         a[3] = "777";
         f->tables["enemy.txt"] << Join(a);
       },
       {{"enemy.txt", 5, ProblemKind::MissingBase, "基本能力编号“304500”（第4列）在enemybase.txt里没有"}}},
      {"pets are not judged against a missing enemybase.txt",
       [](Folder* f) {
         f->tables.remove("enemybase.txt");
         f->tables["enemy.txt"] << Pet(U("小猪"), "503", 40, "304500");
       },
       {{"enemybase.txt", 0, ProblemKind::MissingTable, ""}}},
      // A trailing space is named on its own row; the rows that refer to the ID find it.
      {"skill number with a trailing space, referred to without it",
       [](Folder* f) {
         f->tables["tech.txt"].append(Skill(U("落石"), "530 "));
         f->tables["enemybase.txt"].append(Monster("9004", "530"));
       },
       {{"tech.txt", 5, ProblemKind::SpacedId, "ID“530 ”后面有空格；服务端按数字读作530"}}},
      {"near-duplicates are duplicates for the server",
       [](Folder* f) {
         f->tables["tech.txt"].append(Skill(U("落石"), "2601 "));
         f->tables["tech.txt"].append(Skill(U("地裂"), "02701"));
       },
       {{"tech.txt", 5, ProblemKind::SpacedId, "后面有空格"},
        {"tech.txt", 5, ProblemKind::DuplicateId, "与第2行的ID“2601”是同一个数"},
        {"tech.txt", 6, ProblemKind::DuplicateId, "与第3行的ID“2701”是同一个数"}}},
      // Encodings named by what happened, and what to do.
      {"whole table GBK read as a Western code page and saved as UTF-8: once",
       [](Folder* f) {
         f->tables["enemy.txt"].append(Pet(U("虎人"), "503"));
         f->raw["enemy.txt"] = ReadAsWesternSavedAsUtf8(f->tables["enemy.txt"].join("\r\n") + "\r\n");
       },
       {{"enemy.txt", 0, ProblemKind::Reencoded, "整个文件像是被转换过编码的GBK文字"}}},
      {"a UTF-8 line inside a GBK table",
       [](Folder* f) {
         f->raw["titlename.txt"] = Gbk(U("1\t勇者\r\n2\t贤者\r\n3\t王者\r\n")) +
                                   U("4\t虎人\r\n5\t火蜥蜴的守护者\r\n").toUtf8();
       },
       {{"titlename.txt", 4, ProblemKind::Utf8Line, "这一行是UTF-8：它写的是“4 虎人”"},
        {"titlename.txt", 5, ProblemKind::Utf8Line, "备份"}}},
      {"a few lines of a GBK table re-encoded: each named on its line, with what it was",
       [](Folder* f) {
         f->raw["titlename.txt"] = Gbk(U("1\t勇者\r\n2\t贤者\r\n3\t王者\r\n")) +
                                   ReadAsWesternSavedAsUtf8(U("4\t铜剑神器\r\n")) + Gbk(U("5\t隐者\r\n")) +
                                   ReadAsWindows1252SavedAsUtf8(Gbk(U("6\t火焰之王的守护者\r\n"))) +
                                   // B0 85 became C2 B0 E2 80 A6: A6 before the digit is no GBK,
                                   // a symptom only.
                                   ReadAsWindows1252SavedAsUtf8(Gbk(U("7\t铜剑神器")) + "\xb0\x85" "1\r\n");
         // A table whose one line with Chinese is re-encoded: too little to call the whole table
         // so, and the line is named.
         f->raw["warp.txt"] = (f->tables["warp.txt"].join("\r\n") + "\r\n").toLatin1() +
                              ReadAsWesternSavedAsUtf8(U("#新手村的传送点\r\n"));
       },
       {{"titlename.txt", 4, ProblemKind::Reencoded,
         "这一行像是被转换过编码的GBK文字：它原是GBK，被当成西欧编码（Windows-1252）读入后又存成了UTF-8，"
         "服务端读到的是乱码；它现在是“4 Í­½£ÉñÆ÷”，原本是“4 铜剑神器”；请从备份（SCript/备份/titlename.txt"},
        {"titlename.txt", 6, ProblemKind::Reencoded, "原本是“6 火焰之王的守护者”"},
        {"titlename.txt", 7, ProblemKind::Reencoded, "它现在是“7 Í­½£ÉñÆ÷°…1”"},
        {"warp.txt", 4, ProblemKind::Reencoded, "原本是“#新手村的传送点”"}}},
      {"GBK lines that are UTF-8 of Latin letters by chance stay GBK",
       [](Folder* f) {
         // 忙毛猫貌 is "æëèò" in UTF-8, and 脙脙脙脙 "ÃÃÃÃ".
         f->raw["titlename.txt"] = Gbk(U("1\t勇者\r\n2\t贤者\r\n3\t王者\r\n4\t忙毛猫貌\r\n5\t脙脙脙脙\r\n"));
       },
       {}},
      {"a table that is UTF-8 throughout is read as UTF-8: nothing to say",
       [](Folder* f) {
         f->tables["enemy.txt"].append(Pet(U("虎人"), "503"));
         f->raw["enemy.txt"] = (f->tables["enemy.txt"].join("\n") + "\n").toUtf8();
       },
       {}},
      {"a small table all UTF-8, read as GBK for want of Chinese to tell by: once",
       [](Folder* f) {
         f->raw["titlename.txt"] = U("1\t勇\r\n2\t贤\r\n").toUtf8();
         f->tables["titleconfig.txt"] = QStringList{"TITLE=1", "TITLE=2"};
       },
       {{"titlename.txt", 0, ProblemKind::Utf8Line, "整个文件是UTF-8"}}},
      {"GBK lines that are UTF-8 by chance stay GBK",
       [](Folder* f) {
         // 娅版蹈 and 为 are UTF-8 byte for byte too, but read as UTF-8 they are no text.
         f->raw["titlename.txt"] = Gbk(U("1\t勇者\r\n2\t贤者\r\n3\t王者\r\n4\t娅版蹈\r\n5\t为\r\n"));
       },
       {}},
      {"missing title table: one notice, links not checked",
       [](Folder* f) {
         f->tables.remove("titlename.txt");
         f->tables["titleconfig.txt"].append("TITLE=9");
       },
       {{"titlename.txt", 0, ProblemKind::MissingTable, ""}}},
      {"missing skill table: monster skills not checked",
       [](Folder* f) {
         f->tables.remove("tech.txt");
         f->tables["enemybase.txt"].append(Monster("9004", "3999"));
       },
       {{"tech.txt", 0, ProblemKind::MissingTable, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    c.change(&folder);
    TempDir dir;
    const CheckResult result = Check(folder, &dir);
    ASSERT_TRUE(result.status.ok());
    ASSERT_EQ(result.problems.size(), c.expected.size()) << Describe(result.problems).toStdString();
    for (int i = 0; i < c.expected.size(); ++i) {
      const Problem& p = result.problems[i];
      const Expected& e = c.expected[i];
      EXPECT_EQ(p.file, QString::fromLatin1(e.file));
      EXPECT_EQ(p.line, e.line);
      EXPECT_EQ(p.kind, e.kind) << ProblemLine(p).toStdString();
      EXPECT_TRUE(p.detail.contains(U(e.detail))) << p.detail.toStdString();
    }
  }
}

// A last line is open only when no line end of any kind follows it: a lone CR ends a line as CR LF
// and LF do (the server and the text layer read it so), and a table written with CR ends must not
// be reported as missing its last line end. Also where the CR is the last piece of a large table
// on its own, and where the file has a single line.
TEST(TableCheck, LastLineEndOfEveryKind) {
  const QString rows[] = {U("1\t勇者"), U("2\t贤者"), U("3\t王者")};
  const auto table = [&](const char* eol, const char* last) {
    QByteArray bytes;
    for (const QString& row : rows) bytes += Gbk(row) + (&row == &rows[2] ? last : eol);
    return bytes;
  };
  // Item rows past the reader's 1 MiB pieces, the last piece holding only the final line end.
  const auto bigItems = [](const char* eol, const char* last) {
    QByteArray bytes = Gbk(U("#物品表"));
    int id = 100;
    while (true) {
      const QByteArray row = Gbk(Item(U("木剑"), QString::number(id++)));
      if (bytes.size() + qsizetype(std::strlen(eol)) + row.size() > kRowPieceSize) break;
      bytes += eol + row;
    }
    bytes += QByteArray(kRowPieceSize - bytes.size(), 'x');  // the last row made to end there
    return bytes + last;
  };
  constexpr qsizetype kLast = -1;
  const struct {
    const char* what;
    const char* file;
    QByteArray bytes;
    qsizetype openLine;  // the line reported as having no line end; 0: none; kLast: the last one
  } cases[] = {
      {"CR LF", "titlename.txt", table("\r\n", "\r\n"), 0},
      {"LF", "titlename.txt", table("\n", "\n"), 0},
      {"CR", "titlename.txt", table("\r", "\r"), 0},
      {"none after CR LF", "titlename.txt", table("\r\n", ""), 3},
      {"none after LF", "titlename.txt", table("\n", ""), 3},
      {"none after CR", "titlename.txt", table("\r", ""), 3},
      {"one line, CR", "titlename.txt", Gbk(U("1\t勇者\r")), 0},
      {"one line, none", "titlename.txt", Gbk(U("1\t勇者")), 1},
      {"large table, CR alone in the last piece", "itemset.txt", bigItems("\r", "\r"), 0},
      {"large table, CR LF alone in the last piece", "itemset.txt", bigItems("\r\n", "\r\n"), 0},
      {"large table, none", "itemset.txt", bigItems("\r", ""), kLast},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder;
    folder.raw[QString::fromLatin1(c.file)] = c.bytes;
    TempDir dir;
    const CheckResult result = Check(folder, &dir);
    ASSERT_TRUE(result.status.ok()) << result.status.message().toStdString();
    QList<qsizetype> open;
    for (const Problem& p : result.problems) {
      if (p.kind == ProblemKind::NoFinalLineEnd) {
        EXPECT_EQ(p.file, QString::fromLatin1(c.file));
        open << p.line;
      }
    }
    const qsizetype want = c.openLine == kLast ? qsizetype(ParseText(c.bytes).lineCount()) : c.openLine;
    EXPECT_EQ(open, want ? QList<qsizetype>{want} : QList<qsizetype>()) << Describe(result.problems).toStdString();
  }
}

TEST(TableCheck, SeveritiesLinesAndSummary) {
  TempDir dir;
  Folder folder;
  folder.tables["itemset.txt"].append(Item(U("铜剑"), "101"));
  folder.tables["itemset.txt"].append(Item(U("银剑"), " 103 "));
  folder.tables.remove("npc.txt");
  const CheckResult result = Check(folder, &dir);
  ASSERT_EQ(result.problems.size(), 3) << Describe(result.problems).toStdString();
  EXPECT_EQ(result.errors(), 1);
  EXPECT_EQ(result.notices(), 2);
  EXPECT_EQ(ProblemLine(result.problems[0]),
            U("itemset.txt:5: 错误: ID“101”重复，第一次出现在第3行；服务端只认其中一行，"
              "请改掉其中一个ID或删去多余的一行"));
  EXPECT_EQ(ProblemLine(result.problems[2]),
            U("npc.txt: 提示: 找不到这个表格，与它有关的引用都没有检查；服务端用到它时，请把它放回数据文件夹"));
  // The folder as the user named it goes in front, joined as it is ("%2" is no placeholder).
  EXPECT_TRUE(ProblemLine(result.problems[0], U("服务端/100%2/"))
                  .startsWith(U("服务端/100%2/itemset.txt:5: 错误: ID“101”")))
      << ProblemLine(result.problems[0], U("服务端/100%2/")).toStdString();
  EXPECT_EQ(ProblemLine(result.problems[2], "data/"),
            U("data/npc.txt: 提示: 找不到这个表格，与它有关的引用都没有检查；服务端用到它时，请把它放回数据文件夹"));
  EXPECT_EQ(SummaryText(result.problems),
            U("错误 1 个（重复ID 1）；提示 2 个（ID带空格 1，缺少表格 1）"));
}

// Covers a path that does not exist and one that names a plain file. Both are told by the status,
// never by a problem in the list.
TEST(TableCheck, FolderThatCannotBeRead) {
  TempDir dir;
  const CheckResult missing = CheckFolder(dir.path() + "nothing/");
  EXPECT_FALSE(missing.status.ok());
  EXPECT_TRUE(missing.problems.isEmpty());
  ASSERT_TRUE(dir.writeFile("plain", "x"));
  EXPECT_FALSE(CheckFolder(dir.filePath("plain") + "/").status.ok());
}

TEST(TableCheck, FolderWithNoneOfTheTables) {
  TempDir empty;
  TempDir other;
  ASSERT_TRUE(other.writeFile("readme.txt", "not a server folder\n"));
  ASSERT_TRUE(other.writeFile("sub/itemset.txt", "a table one folder too deep\n"));
  for (const TempDir* dir : {&empty, &other}) {
    const CheckResult result = CheckFolder(dir->path());
    EXPECT_FALSE(result.status.ok());
    EXPECT_TRUE(result.status.message().contains(U("没有任何一个服务端的表格")))
        << result.status.message().toStdString();
    EXPECT_TRUE(result.status.message().contains(QDir::toNativeSeparators(dir->path())))
        << result.status.message().toStdString();
    EXPECT_TRUE(result.problems.isEmpty());
  }
#ifndef _WIN32  // a Windows folder holds one of two names that differ in letter case alone
  // Tables spelled twice are a server's folder all the same: checked, and the notice names both.
  TempDir twice;
  ASSERT_TRUE(twice.writeFile("Warp.txt", "1\t1000\t147\t154\t1001\t132\t130\r\n"));
  ASSERT_TRUE(twice.writeFile("WARP.TXT", "1\t1000\t147\t154\t1001\t132\t130\r\n"));
  const CheckResult result = CheckFolder(twice.path());
  ASSERT_TRUE(result.status.ok()) << result.status.message().toStdString();
  const auto warp = std::find_if(result.problems.begin(), result.problems.end(),
                                 [](const Problem& p) { return p.file == "warp.txt"; });
  ASSERT_NE(warp, result.problems.end());
  EXPECT_EQ(warp->kind, ProblemKind::MissingTable);
  EXPECT_TRUE(warp->detail.contains("WARP.TXT") && warp->detail.contains("Warp.txt"))
      << warp->detail.toStdString();
#endif
}

// Of each kind a table lists the problems of its first lines; the rest are one entry that says
// how many, and every count (summary, errors, the report) holds them all.
TEST(TableCheck, ProblemsOfAKindAreListedUpToTheCap) {
  TempDir dir;
  Folder folder;
  const qsizetype extra = kListedPerKind + 1500;
  for (qsizetype i = 0; i < extra; ++i) folder.tables["titlename.txt"].append(U("2\t又一个"));
  // Undecodable bytes, one in every row, in a table whose rows are no records.
  QByteArray npc = Gbk(U("#NPC\r\n"));
  for (qsizetype i = 0; i < kListedPerKind + 7; ++i) npc += "Talker\t" + QByteArray::number(i) + "\xff\r\n";
  folder.raw["npc.txt"] = npc;
  const CheckResult result = Check(folder, &dir);
  ASSERT_TRUE(result.status.ok());

  QList<Problem> duplicates, undecodable;
  for (const Problem& p : result.problems) {
    if (p.kind == ProblemKind::DuplicateId) duplicates << p;
    if (p.kind == ProblemKind::Undecodable) undecodable << p;
  }
  ASSERT_EQ(duplicates.size(), kListedPerKind + 1);
  EXPECT_EQ(duplicates.front().line, 4);
  EXPECT_EQ(duplicates[kListedPerKind - 1].line, 3 + kListedPerKind);
  EXPECT_EQ(duplicates[kListedPerKind - 1].unlisted, 0);
  const Problem& more = duplicates.back();
  EXPECT_EQ(more.file, "titlename.txt");
  EXPECT_EQ(more.line, 0);
  EXPECT_EQ(more.unlisted, 1500);
  EXPECT_TRUE(more.detail.contains(U("另有1500个同类问题（重复ID）未列出"))) << more.detail.toStdString();
  ASSERT_EQ(undecodable.size(), kListedPerKind + 1);
  EXPECT_EQ(undecodable.back().unlisted, 7);

  EXPECT_EQ(result.errors(), extra + kListedPerKind + 7);
  EXPECT_EQ(SummaryText(result.problems),
            U("错误 %1 个（重复ID %2，无法解码 %3）；提示 0 个")
                .arg(extra + kListedPerKind + 7)
                .arg(extra)
                .arg(kListedPerKind + 7));
  ASSERT_TRUE(WriteReport(dir.path(), result.problems).ok());
  const QByteArray report = dir.readFile(U("SCript/数据检查报告.txt"));
  EXPECT_EQ(report.count("\r\n"), 2 * (kListedPerKind + 1) + 1);
  EXPECT_TRUE(report.contains(Gbk(U("titlename.txt: 错误: ……另有1500个同类问题（重复ID）未列出"))));
}

// Rows left out, UTF-8 lines and re-encoded lines are kept up to the same cap as every kind:
// the rest counted.
TEST(TableCheck, LeftOutRowsAndUtf8LinesAreCapped) {
  TempDir dir;
  Folder folder;
  for (qsizetype i = 0; i < kListedPerKind + 5; ++i) folder.tables["enemy.txt"].append(U("短\t%1").arg(i));
  QByteArray titles = Gbk(U("1\t勇者\r\n2\t贤者\r\n3\t王者\r\n"));
  for (qsizetype i = 0; i < kListedPerKind + 3; ++i) titles += U("%1\t虎人\r\n").arg(i + 10).toUtf8();
  // Re-encoded lines, fewer than the others with Chinese in them: each its own finding.
  for (qsizetype i = 0; i < kListedPerKind + 4; ++i) {
    titles += ReadAsWesternSavedAsUtf8(U("%1\t铜剑神器\r\n").arg(i + 5000));
  }
  folder.raw["titlename.txt"] = titles;
  const CheckResult result = Check(folder, &dir);
  ASSERT_TRUE(result.status.ok());
  qsizetype skipped = 0, utf8 = 0, reencoded = 0;
  qsizetype skippedMore = 0, utf8More = 0, reencodedMore = 0;
  for (const Problem& p : result.problems) {
    if (p.kind == ProblemKind::SkippedRow) (p.unlisted ? skippedMore : skipped) += p.weight();
    if (p.kind == ProblemKind::Utf8Line) (p.unlisted ? utf8More : utf8) += p.weight();
    if (p.kind == ProblemKind::Reencoded) (p.unlisted ? reencodedMore : reencoded) += p.weight();
  }
  EXPECT_EQ(skipped, kListedPerKind);
  EXPECT_EQ(skippedMore, 5);
  EXPECT_EQ(utf8, kListedPerKind);
  EXPECT_EQ(utf8More, 3);
  EXPECT_EQ(reencoded, kListedPerKind);
  EXPECT_EQ(reencodedMore, 4);
}

// Memory that runs out anywhere in the check ends as a result that says so, never as an
// exception: a reader that throws (as an allocation deep in it would), in the middle of the
// folder, costs that table only.
class ThrowingEnv : public EnvOverReadAllAndWriteAtomic {
 public:
  explicit ThrowingEnv(const QString& name) : name_(name) {}
  Status ReadAll(const QString& path, QByteArray* out) override {
    if (DisplayName(path) == name_) throw std::bad_alloc();
    return EnvWrapper::ReadAll(path, out);
  }

 private:
  QString name_;
};

TEST(TableCheck, OutOfMemoryIsAResultNotAnException) {
  TempDir dir;
  Folder folder;
  folder.tables["npc.txt"].append(Stone("401"));
  folder.writeTo(dir);
  ThrowingEnv env("titlename.txt");
  const ScopedEnv scoped(&env);
  CheckResult result;
  ASSERT_NO_THROW(result = CheckFolder(dir.path()));
  EXPECT_TRUE(result.outOfMemory);
  EXPECT_TRUE(result.status.ok());
  QStringList lines;
  for (const Problem& p : result.problems) lines << ProblemLine(p);
  EXPECT_TRUE(lines.contains(U("titlename.txt: 错误: 内存不足，这个表格没有检查完（其他表格照常检查）")))
      << lines.join('\n').toStdString();
  // The tables after it were checked.
  EXPECT_TRUE(lines.contains(U("npc.txt:4: 错误: ID“401”重复，第一次出现在第2行；服务端只认其中一行，"
                               "请改掉其中一个ID或删去多余的一行")))
      << lines.join('\n').toStdString();
}

// A table whose read does not end (a file on a network folder that keeps coming): the stop flag
// is looked at between its pieces, not only between tables.
class EndlessEnv : public EnvWrapper {
 public:
  Status ReadPieces(const QString& path, qsizetype pieceSize,
                    const std::function<bool(QByteArrayView piece)>& consume) override {
    if (DisplayName(path) != "itemset.txt") return EnvWrapper::ReadPieces(path, pieceSize, consume);
    // Comment rows only: nothing of them is kept, so the test needs no memory however long.
    QByteArray piece;
    while (piece.size() < pieceSize) piece += "#\r\n";
    for (int i = 0; i < kMaxPieces; ++i) {
      if (i == kStopAfter) stop.store(true);
      if (stop) ++servedAfterStop;
      if (!consume(piece)) break;
    }
    return Status::Ok();
  }
  static constexpr int kStopAfter = 3;
  static constexpr int kMaxPieces = 20000;
  std::atomic<bool> stop{false};
  int servedAfterStop = 0;
};

TEST(TableCheck, StopFlagIsLookedAtInsideATable) {
  TempDir dir;
  Folder().writeTo(dir);
  EndlessEnv env;
  const ScopedEnv scoped(&env);
  QStringList seen;
  const CheckResult result = CheckFolder(
      dir.path(),
      [&](int, int, const QString& file) {
        seen << file;
        return true;
      },
      &env.stop);
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(seen, QStringList{"itemset.txt"});
  // The piece during which the window went is the last one looked at.
  EXPECT_LE(env.servedAfterStop, 1);
  EXPECT_TRUE(result.problems.isEmpty());
}

// The callback's answer decides whether the check goes on. The third call is the one refused, and
// a fourth name in the list would mean the answer was ignored.
TEST(TableCheck, StopsWhenProgressSaysSo) {
  TempDir dir;
  Folder().writeTo(dir);
  QStringList seen;
  const CheckResult result = CheckFolder(dir.path(), [&](int done, int total, const QString& file) {
    EXPECT_EQ(total, 8);
    // Noted before the answer is given, so the table at which the check was stopped, tech.txt, is
    // in the list as well.
    seen << file;
    return done < 2;
  });
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(seen, (QStringList{"itemset.txt", "enemy.txt", "tech.txt"}));
}

TEST(TableCheck, ColumnCountsOfATable) {
  struct Case {
    QList<qsizetype> rows;
    QList<qsizetype> usual;
  };
  const QList<Case> cases = {
      {{}, {}},
      {{20, 20, 19}, {20}},
      {{7, 9}, {7}},                           // a tie: the smaller one
      {{80, 84, 80, 84, 100, 100, 12}, {80, 84, 100}},  // item rows of several widths
  };
  for (const Case& c : cases) {
    ColumnCounts counts;
    for (int i = 0; i < c.rows.size(); ++i) counts.add(i + 1, c.rows[i]);
    EXPECT_EQ(counts.usual(), c.usual);
  }
  // A table of one layout: another count is usual only for four rows and one in five.
  const auto rows = [](qsizetype usual, qsizetype other, qsizetype otherCount) {
    QList<qsizetype> out(usual, 11);
    out << QList<qsizetype>(otherCount, other);
    return out;
  };
  const QList<Case> oneLayout = {
      {rows(37, 12, 3), {11}},        // three stones of one wrong count among forty
      {rows(74, 12, 3), {11}},
      {rows(12, 12, 4), {11, 12}},    // four of sixteen: a second layout
      {rows(30, 12, 5), {11}},        // five of thirty-five: fewer than one in five
      {{7, 8}, {7}},
  };
  for (const Case& c : oneLayout) {
    ColumnCounts counts(ColumnCounts::Widths::One);
    for (int i = 0; i < c.rows.size(); ++i) counts.add(i + 1, c.rows[i]);
    EXPECT_EQ(counts.usual(), c.usual) << c.rows.size();
  }
}

// Looks at raw bytes under a given encoding, without a folder. For a broken pair the position is
// that of its lead byte: 3 for "abc\xc3(", not the bracket after it.
TEST(TableCheck, UndecodableBytes) {
  struct Case {
    QByteArray bytes;
    Encoding encoding;
    // Counted from 0, with -1 when everything decodes. The problem's detail text counts from 1
    // instead, so index 4 reads there as the fifth byte.
    qsizetype at;
  };
  const QList<Case> cases = {
      {Gbk(U("勇者之剑abcdefgh")), Encoding::Gbk, -1},
      {QByteArray("\xaa\xa1\x80x"), Encoding::Gbk, -1},  // a glyph of the game, the euro sign
      {QByteArray("abcdefghij\xff"), Encoding::Gbk, 10},
      {QByteArray("ab\x81"), Encoding::Gbk, 2},          // a lead byte cut off
      {U("勇者").toUtf8(), Encoding::Utf8, -1},
      {QByteArray("abc\xc3("), Encoding::Utf8, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(UndecodableAt(c.bytes, c.encoding), c.at) << c.bytes.toHex().constData();
}

// Bytes valid in both encodings: a row is called UTF-8 only when its UTF-8 reading is Chinese
// text made of more common characters than its GBK reading; genuine GBK lines stay GBK.
TEST(TableCheck, Utf8RowsAreToldFromGbkRows) {
  const struct {
    const char* what;
    QByteArray bytes;
    bool utf8;
    const char* asUtf8;  // for a UTF-8 row: what it says
  } cases[] = {
      {"UTF-8 Chinese", U("虎人").toUtf8(), true, "虎人"},
      {"UTF-8 row with TABs and digits", U("4\t火蜥蜴的守护者\t100").toUtf8(), true, "4 火蜥蜴的守护者 100"},
      {"UTF-8 punctuation and a game glyph", U("“传送石”\uE001").toUtf8(), true, "“传送石”\uE001"},
      // 浣犲ソ in GBK is 你好 in UTF-8: the GBK text is itself what a UTF-8 line looks like.
      {"GBK 浣犲ソ", Gbk(U("浣犲ソ")), true, "你好"},
      // Both readings plain text: the UTF-8 one has only common characters (寺缺).
      {"GBK 瀵虹己", Gbk(U("瀵虹己")), true, "寺缺"},
      {"GBK 娅版蹈: its UTF-8 reading is rarer", Gbk(U("娅版蹈")), false, ""},
      {"GBK 为: UTF-8 by chance, but no three-byte character", Gbk(U("为")), false, ""},
      {"GBK text that is no UTF-8", Gbk(U("勇者之剑\t1001")), false, ""},
      {"ASCII", QByteArray("1\t2\t3"), false, ""},
      {"UTF-8 Latin letters", QString::fromUtf8("café crème").toUtf8(), false, ""},
      {"UTF-8 Cyrillic with one CJK character", U("Пётр火").toUtf8(), false, ""},
      {"GBK read as Western and saved as UTF-8", ReadAsWesternSavedAsUtf8(U("虎人")), false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Utf8Reading reading;
    EXPECT_EQ(IsUtf8Row(c.bytes, &reading), c.utf8) << c.bytes.toHex().constData();
    if (c.utf8) {
      EXPECT_EQ(reading.asUtf8, U(c.asUtf8));
      EXPECT_EQ(reading.asGbk, Decode(c.bytes, Encoding::Gbk).replace(u'\t', u' '));
    }
  }
  // Text of the common characters alone is never called UTF-8: of GB 2312 level one, only the
  // characters whose two bytes are a two-byte UTF-8 sequence start one, and after such a one no
  // level-one character begins a three-byte sequence. Every pair of which the first is one of
  // those is tried.
  qsizetype called = 0;
  QByteArray pair(5, 'x');
  for (int lead = 0xC2; lead <= 0xD7; ++lead) {
    for (int trail = 0xA1; trail <= 0xBF; ++trail) {
      pair[0] = char(lead);
      pair[1] = char(trail);
      for (int lead2 = 0xB0; lead2 <= 0xD7; ++lead2) {
        for (int trail2 = 0xA1; trail2 <= 0xFE; ++trail2) {
          pair[2] = char(lead2);
          pair[3] = char(trail2);
          if (IsUtf8Row(pair)) ++called;
        }
      }
    }
  }
  EXPECT_EQ(called, 0);

  // The bytes the real folder had: 虎人 became »¢ÈË, C2 BB C2 A2 C3 88 C3 8B.
  QString original;
  EXPECT_TRUE(IsReencodedRow(QByteArray::fromHex("c2bbc2a2c388c38b"), &original));
  EXPECT_EQ(original, U("虎人"));
  // Through Windows-1252, where 0x80 is the euro sign (U+20AC) and 0x93 a curly quote.
  EXPECT_TRUE(IsReencodedRow(U("\u20AC\u00C4\u00E3").toUtf8(), &original));
  EXPECT_EQ(original, Decode(QByteArray("\x80\xc4\xe3"), Encoding::Gbk));
  for (const QByteArray& no : {Gbk(U("虎人")), U("虎人").toUtf8(), QByteArray("plain"),
                               QString::fromUtf8("café").toUtf8()}) {
    EXPECT_FALSE(IsReencodedRow(no)) << no.toHex().constData();
  }
}

// A single line, without the rest of its table to go by, is called re-encoded only on evidence
// enough: genuine GBK that is UTF-8 of Latin letters by chance, and UTF-8 Latin text itself,
// stay what they are.
TEST(TableCheck, ReencodedLinesAreToldFromGbkLines) {
  // A GBK/3 character (81 93) whose trail byte is a curly quote in Windows-1252.
  const QByteArray withQuote = Gbk(U("31\t铜剑神器\t")) + "\x81\x93";
  const struct {
    const char* what;
    QByteArray bytes;
    bool reencoded;
    QString original;  // for a re-encoded line: what it was
  } cases[] = {
      {"a row through Latin-1", ReadAsWesternSavedAsUtf8(U("31\t铜剑神器\t说明文字")), true,
       U("31 铜剑神器 说明文字")},
      {"a row through Windows-1252", ReadAsWindows1252SavedAsUtf8(withQuote), true,
       Decode(withQuote, Encoding::Gbk).replace(u'\t', u' ')},
      {"two characters", ReadAsWesternSavedAsUtf8(U("4\t虎人")), true, U("4 虎人")},
      {"one character is too little", ReadAsWesternSavedAsUtf8(U("4\t虎")), false, {}},
      // Common characters whose bytes are UTF-8 of Latin letters: 忙毛猫貌 reads as "æëèò".
      {"GBK common characters, UTF-8 by chance", Gbk(U("5\t忙毛猫貌\t没么每")), false, {}},
      {"GBK 脙脙 (UTF-8 \"ÃÃ\")", Gbk(U("6\t脙脙")), false, {}},
      {"GBK 脙脙脙脙", Gbk(U("6\t脙脙脙脙")), false, {}},
      // Accented capitals unwind to common GBK (ÇÃ to 敲, ÀÉ to 郎); as GBK they read as rare
      // characters alone.
      {"UTF-8 Portuguese capitals", QString::fromUtf8("OPÇÃO e OPÇÕES").toUtf8(), false, {}},
      {"UTF-8 French capitals", QString::fromUtf8("ÀÉÈÊ").toUtf8(), false, {}},
      {"UTF-8 Latin letters", QString::fromUtf8("café crème, Müller").toUtf8(), false, {}},
      {"GBK Chinese", Gbk(U("31\t铜剑神器")), false, {}},
      {"UTF-8 Chinese", U("31\t铜剑神器").toUtf8(), false, {}},
      {"ASCII", QByteArray("1\t2\t3"), false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReencodedReading reading;
    EXPECT_EQ(IsReencodedLine(c.bytes, &reading), c.reencoded) << c.bytes.toHex().constData();
    if (!c.reencoded) continue;
    EXPECT_EQ(reading.original, c.original);
    // As it stands: the UTF-8 reading, a control character of it not passed on to a terminal.
    QString stored = QString::fromUtf8(c.bytes).replace(u'\t', u' ');
    for (QChar& ch : stored) {
      if (ch.unicode() >= 0x80 && ch.unicode() <= 0x9F) ch = QChar(0xFFFD);
    }
    EXPECT_EQ(reading.asStored, stored);
  }
  // Through Latin-1 a GBK/3 trail byte is a C1 control character: 0x9B starts an escape
  // sequence in some terminals.
  ReencodedReading reading;
  ASSERT_TRUE(IsReencodedLine(ReadAsWesternSavedAsUtf8(U("铜剑神器")) + QByteArray("\xc2\x81\xc2\x9b"), &reading));
  EXPECT_FALSE(reading.asStored.contains(QChar(0x9B)));
  EXPECT_TRUE(reading.asStored.endsWith(QStringLiteral("\uFFFD\uFFFD")));
  // Nor does an escape sequence of the row itself reach one, in either reading.
  ASSERT_TRUE(IsReencodedLine(ReadAsWesternSavedAsUtf8(U("\x1b[2J铜剑神器")), &reading));
  EXPECT_EQ(reading.asStored.left(4), QStringLiteral("\uFFFD[2J"));
  EXPECT_EQ(reading.original, QStringLiteral("\uFFFD[2J") + U("铜剑神器"));

  // Text of common characters alone is never called re-encoded, however they follow each other:
  // every run of two to four of the level-one characters whose bytes are a Windows-1252
  // character in UTF-8 (C2 A1 to C2 BF, C3 A1 to C3 BF, and 4 of lead C5) is tried.
  QList<QByteArray> latin;
  const auto add = [&](int lead, int trail) {
    const char pair[] = {char(lead), char(trail)};
    latin << QByteArray(pair, 2);
  };
  for (int lead = 0xC2; lead <= 0xC3; ++lead) {
    for (int trail = 0xA1; trail <= 0xBF; ++trail) add(lead, trail);
  }
  for (const int trail : {0xA1, 0xB8, 0xBD, 0xBE}) add(0xC5, trail);
  for (const QByteArray& pair : latin) {
    ASSERT_EQ(Decode(pair, Encoding::Gbk).size(), 1) << pair.toHex().constData();
    ASSERT_EQ(QString::fromUtf8(pair).size(), 1) << pair.toHex().constData();
  }
  // What the sweep would call re-encoded if only the unwound bytes were looked at: 啊 (B0 A1)
  // comes out of C2 B0 C2 A1, common characters both.
  ASSERT_TRUE(IsReencodedRow(QByteArray("\xc2\xb0\xc2\xa1\xc2\xb0\xc2\xa1")));
  qsizetype called = 0, tried = 0;
  QByteArray run;
  for (const QByteArray& a : latin) {
    for (const QByteArray& b : latin) {
      run = a + b;
      called += IsReencodedLine(run);
      for (const QByteArray& c : latin) {
        run = a + b + c;
        called += IsReencodedLine(run);
        for (const QByteArray& d : latin) {
          run.truncate(6);
          run += d;
          called += IsReencodedLine(run);
          ++tried;
        }
      }
    }
  }
  EXPECT_EQ(tried, qsizetype(latin.size()) * latin.size() * latin.size() * latin.size());
  EXPECT_EQ(called, 0);

  // Real Chinese rows: the sample folder's tables. As they are, none is called re-encoded; read
  // as Latin-1 and saved as UTF-8, nearly all of those with Chinese in them are.
  qsizetype rows = 0, found = 0;
  for (const QString& table : QDir(QStringLiteral(GMSCRIBE_EXAMPLES_DIR)).entryList({"*.txt"})) {
    QFile file(QStringLiteral(GMSCRIBE_EXAMPLES_DIR "/") + table);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    for (QByteArray line : file.readAll().split('\n')) {
      if (line.endsWith('\r')) line.chop(1);
      if (!std::any_of(line.begin(), line.end(), [](char c) { return c & 0x80; })) continue;
      EXPECT_FALSE(IsReencodedLine(line)) << table.toStdString() << ": " << line.toHex().constData();
      ++rows;
      found += IsReencodedLine(QString::fromLatin1(line).toUtf8());
    }
  }
  // Those left are short names, and rows whose bytes read as common characters both ways
  // (大蝙蝠 stored is 麓贸貌霉貌冒, as good GBK as any).
  EXPECT_GE(rows, 100);
  EXPECT_GE(found * 5, rows * 4) << found << " of " << rows;
}

// What the check calls a row the readers skip is what the lists leave out: every row of the
// sample item table is listed by the title window, a comment, or reported as skipped, and none
// is two of these; of those listed, the ones reported as too short for the main window are
// exactly those its list leaves out.
TEST(TableCheck, SkippedRowsAreThoseTheListLeavesOut) {
  const QString examples = QStringLiteral(GMSCRIBE_EXAMPLES_DIR "/");
  TempDir dir;
  Folder folder;
  QStringList& items = folder.tables["itemset.txt"];
  items << U("木盾\t1") << QString(30, u'\t') << QString(30, u'=') << U("#") + Item(U("旧剑"), "9")
        << U("0\t小刀\t0\t0\t0\t0");  // 12 characters: the title window lists it, the main one not
  QString noName = Item(U("银剑"), "103");
  noName.replace(U("\t银剑"), U("\t\t银剑"));
  items << noName;
  folder.writeTo(dir);
  for (const QString& appDir : {examples, dir.path()}) {
    SCOPED_TRACE(appDir.toStdString());
    const TableIds ids = ReadItemIds(appDir, kTitleItemMinLength, Detail::Shape);
    ASSERT_TRUE(ids.loaded());
    QSet<qsizetype> seen;
    ids.ids.forEachEntry([&](QStringView, qsizetype line) { EXPECT_TRUE(!seen.contains(line)); seen.insert(line); });
    EXPECT_EQ(ReadItemCatalog(appDir, kTitleItemMinLength).lines.size(), seen.size());
    qsizetype notInTheMainList = 0;
    for (const LeftOutRow& row : ids.leftOut.rows) {
      if (row.takenElsewhere) {
        EXPECT_TRUE(seen.contains(row.line)) << row.line;
        ++notInTheMainList;
        continue;
      }
      EXPECT_FALSE(seen.contains(row.line)) << row.line;
      seen.insert(row.line);
    }
    EXPECT_EQ(ReadItemCatalog(appDir, kMainItemMinLength).lines.size(),
              ids.ids.occurrences() - notInTheMainList);
    TextFile file;
    ASSERT_TRUE(ReadTextFile(appDir + "itemset.txt", &file).ok());
    for (size_t i = 0; i < file.lineCount(); ++i) {
      const QString line = file.line(i);
      const bool comment = line.startsWith(u'#') || line.isEmpty();
      EXPECT_NE(seen.contains(qsizetype(i) + 1), comment) << i + 1 << ": " << line.left(30).toStdString();
    }
  }
}

TEST(TableCheck, LineOfATable) {
  TempDir dir;
  ASSERT_TRUE(dir.writeFile("t.txt", Gbk(U("一\r\n二\n\r三\r\n四"))));
  const QString path = dir.filePath("t.txt");
  EXPECT_EQ(TableLine(Env::Default(), path, 1, Encoding::Gbk), U("一"));
  EXPECT_EQ(TableLine(Env::Default(), path, 2, Encoding::Gbk), U("二"));
  EXPECT_EQ(TableLine(Env::Default(), path, 3, Encoding::Gbk), QString());
  EXPECT_EQ(TableLine(Env::Default(), path, 4, Encoding::Gbk), U("三"));
  EXPECT_EQ(TableLine(Env::Default(), path, 5, Encoding::Gbk), U("四"));
  EXPECT_EQ(TableLine(Env::Default(), path, 6, Encoding::Gbk), QString());
}

TEST(TableCheck, ReportGoesIntoTheScriptFolderAsSpelled) {
  TempDir dir;
  Folder().writeTo(dir);
  ASSERT_TRUE(QDir(dir.path()).mkdir("script"));
  EXPECT_EQ(ReportPath(dir.path()), dir.path() + U("script/数据检查报告.txt"));
  EXPECT_EQ(ReportPlace(dir.path()), U("script/数据检查报告.txt"));
  ASSERT_TRUE(WriteReport(dir.path(), CheckFolder(dir.path()).problems).ok());
  EXPECT_EQ(dir.readFile(U("script/数据检查报告.txt")), Gbk(U("没有发现问题。\r\n")));
  EXPECT_EQ(dir.entries(), (QStringList{"enemy.txt", "enemybase.txt", "itemset.txt", "npc.txt",
                                        "script", "tech.txt", "titleconfig.txt", "titlename.txt",
                                        "warp.txt"}));
}

TEST(TableCheck, ReportIsGbkWithCrLf) {
  TempDir dir;
  Folder folder;
  folder.tables["itemset.txt"].append(Item(U("铜剑"), "101"));
  const CheckResult result = Check(folder, &dir);
  ASSERT_TRUE(WriteReport(dir.path(), result.problems).ok());
  const QByteArray report = dir.readFile(U("SCript/数据检查报告.txt"));
  EXPECT_EQ(report, Gbk(U("itemset.txt:5: 错误: ID“101”重复，第一次出现在第3行；服务端只认其中一行，"
                          "请改掉其中一个ID或删去多余的一行\r\n"
                          "错误 1 个（重复ID 1）；提示 0 个\r\n")));
}

// A report cut down to a scope names it and counts with the unlisted problems in, as the
// summary does; the written count is only set when the report is written.
TEST(TableCheck, ReportOfAScope) {
  TempDir dir;
  const QList<Problem> problems = {
      {"titlename.txt", 3, ProblemKind::DuplicateId, U("甲"), 0},
      {"titlename.txt", 0, ProblemKind::DuplicateId, U("……另有5个"), 5},
      {"titlename.txt", 4, ProblemKind::SpacedId, U("乙"), 0},
      {"npc.txt", 0, ProblemKind::MissingTable, U("丙"), 0},
  };
  EXPECT_EQ(ProblemCount(problems), 8);
  ProblemScope scope;
  scope.file = "titlename.txt";
  scope.severity = Severity::Error;
  qsizetype written = -1;
  ASSERT_TRUE(WriteReport(dir.path(), problems, scope, &written).ok());
  EXPECT_EQ(written, 6);
  EXPECT_EQ(dir.readFile(U("SCript/数据检查报告.txt")),
            Gbk(U("筛选：文件 titlename.txt，类别 错误\r\n"
                  "本报告列出 6 个问题，共 8 个问题\r\n"
                  "titlename.txt:3: 错误: 甲\r\n"
                  "titlename.txt: 错误: ……另有5个\r\n"
                  "错误 6 个（重复ID 6）；提示 0 个\r\n")));

  TempDir blocked;
  ASSERT_TRUE(blocked.writeFile("SCript", "a file where the folder should be"));
  written = -1;
  EXPECT_FALSE(WriteReport(blocked.path(), problems, scope, &written).ok());
  EXPECT_EQ(written, -1);
}

// ---- the command line ----

struct Outcome {
  // Stays -1 when the program did not start, ran out of time or crashed, so it cannot be mistaken
  // for the statuses 0, 1 and 2 the tests expect.
  int code = -1;
  QString out, err;
};

// Runs the real program as a child process. The display variables are removed so that a check
// which needed a window system would fail here, even when the tests themselves run on a desktop.
Outcome Program(const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.remove("QT_QPA_PLATFORM");
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(GMSCRIBE_PROGRAM), args);
  if (!p.waitForFinished(60000)) return {};
  // An exit code means something only after a normal exit. The two streams are kept apart because
  // the tests expect problems on standard output and the summary on standard error.
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

TEST(CheckCommandLine, OutputAndExitStatus) {
  TempDir clean;
  Folder().writeTo(clean);
  const Outcome ok = Program({"--check", clean.path()});
  EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
  EXPECT_EQ(ok.out, QString());
  EXPECT_TRUE(ok.err.contains(U("没有发现问题"))) << ok.err.toStdString();

  TempDir faulty;
  Folder folder;
  folder.tables["itemset.txt"].append(Item(U("铜剑"), "101"));
  folder.tables["itemset.txt"].append(Item(U("银剑"), " 103 "));
  folder.writeTo(faulty);
  const Outcome errors = Program({"--check", faulty.path()});
  EXPECT_EQ(errors.code, 1);
  // Each file named with the folder as given, so that an editor opens file:line from here.
  EXPECT_EQ(errors.out, faulty.path() + U("itemset.txt:5: 错误: ID“101”重复，第一次出现在第3行；"
                                          "服务端只认其中一行，请改掉其中一个ID或删去多余的一行\n") +
                            faulty.path() + U("itemset.txt:6: 提示: ID“ 103 ”前后有空格；"
                                              "服务端按数字读作103，请删去空格\n"));
  EXPECT_TRUE(errors.err.contains(U("错误 1 个"))) << errors.err.toStdString();

  // Notices alone are no failure.
  TempDir notices;
  Folder onlyNotices;
  onlyNotices.tables.remove("npc.txt");
  onlyNotices.writeTo(notices);
  EXPECT_EQ(Program({"--check", notices.path()}).code, 0);

  const Outcome none = Program({"--check", clean.path() + "nothing"});
  EXPECT_EQ(none.code, 2);
  EXPECT_EQ(none.out, QString());
  EXPECT_TRUE(none.err.contains(U("无法读取文件夹"))) << none.err.toStdString();
  EXPECT_EQ(Program({"--check", clean.path(), "two"}).code, 2);

  // A cron job pointed at the wrong folder is told so, not "no errors".
  TempDir empty;
  const Outcome wrong = Program({"--check", empty.path()});
  EXPECT_EQ(wrong.code, 2);
  EXPECT_EQ(wrong.out, QString());
  EXPECT_TRUE(wrong.err.contains(U("没有任何一个服务端的表格"))) << wrong.err.toStdString();
  EXPECT_TRUE(wrong.err.contains(QDir::toNativeSeparators(empty.path()))) << wrong.err.toStdString();
}

#ifndef _WIN32

// Under an address-space cap, as on a small server: twelve million duplicate IDs were gigabytes
// of problems and an abort. Now a cap the table itself fits in gives the capped list, and one
// it does not fit in gives exit status 3 and a message; never a signal.
TEST(CheckCommandLine, UnderAMemoryCap) {
#ifdef GM_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any cap leaves";
#endif
  TempDir dir;
  ASSERT_TRUE(dir.writeFile("titlename.txt", QByteArray("1\tA\r\n").repeated(4000000)));
  auto capped = [&](long megabytes) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    p.setProcessEnvironment(env);
    p.setChildProcessModifier([megabytes] {
      const rlim_t cap = rlim_t(megabytes) << 20;
      struct rlimit limit = {cap, cap};
      ::setrlimit(RLIMIT_AS, &limit);
    });
    p.start(QStringLiteral(GMSCRIBE_PROGRAM), {"--check", dir.path()});
    p.waitForFinished(120000);
    return Outcome{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                   QString::fromUtf8(p.readAllStandardOutput()),
                   QString::fromUtf8(p.readAllStandardError())};
  };
  const Outcome enough = capped(1000);
  EXPECT_EQ(enough.code, 1) << enough.err.toStdString();
  EXPECT_TRUE(enough.out.contains(U("titlename.txt: 错误: ……另有3998999个同类问题（重复ID）未列出")))
      << enough.out.right(400).toStdString();
  EXPECT_TRUE(enough.err.contains(U("错误 3999999 个"))) << enough.err.toStdString();
  const Outcome tight = capped(150);
  EXPECT_EQ(tight.code, 3) << tight.err.toStdString();
  EXPECT_TRUE(tight.err.contains(U("内存不足"))) << tight.err.toStdString();
}
#endif

// The program placed in a folder as a user places it: a link on POSIX (the link's folder is the
// program's), a copy on Windows, where its DLLs are found on the path.
QString PlaceProgram(const TempDir& dir) {
#ifdef _WIN32
  const QString placed = dir.filePath("gmscribe.exe");
  return QFile::copy(QStringLiteral(GMSCRIBE_PROGRAM), placed) ? placed : QString();
#else
  const QString placed = dir.filePath("gmscribe");
  return QFile::link(QStringLiteral(GMSCRIBE_PROGRAM), placed) ? placed : QString();
#endif
}

TEST(CheckCommandLine, DefaultFolderIsTheProgramsOwn) {
  TempDir dir;
  Folder folder;
  folder.tables["titleconfig.txt"].append("TITLE=9");
  folder.writeTo(dir);
  const QString program = PlaceProgram(dir);
  ASSERT_FALSE(program.isEmpty());
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(QDir::tempPath());
  p.start(program, {"--check"});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 1);
  // Not the folder the check was started in: each file is named with the program's folder.
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  EXPECT_TRUE(out.startsWith(QDir::toNativeSeparators(dir.path()) + "titleconfig.txt:5: "))
      << out.toStdString();
}

// A program reading the JSON tells the kinds apart by their key: every kind has one of its own,
// and a name for the window and the summary.
TEST(CheckCommandLine, EveryKindHasItsOwnKeyAndName) {
  QSet<QString> keys, names;
  for (int k = 0; k < kProblemKinds; ++k) {
    const auto kind = static_cast<ProblemKind>(k);
    SCOPED_TRACE(k);
    EXPECT_FALSE(KindKey(kind).isEmpty());
    EXPECT_FALSE(KindName(kind).isEmpty());
    keys.insert(KindKey(kind));
    names.insert(KindName(kind));
  }
  EXPECT_EQ(keys.size(), kProblemKinds);
  EXPECT_EQ(names.size(), kProblemKinds);
}

// --format json: one object a line (JSON Lines) that a program parses, with the file as the
// text output names it, the severity and kind as fixed words and the IDs; exit statuses as
// without it, and the summary still on standard error.
TEST(CheckCommandLine, JsonLines) {
  TempDir dir;
  Folder folder;
  folder.tables["itemset.txt"].append(Item(U("铜剑"), "101"));
  folder.tables["titleconfig.txt"].append("TITLE=9,EQUIPITEM=100");
  // A raw byte carried in an ID, and a quote and a backslash in one: the line stays valid.
  folder.raw["titlename.txt"] = Gbk(U("1\t勇者\r\n2\t贤者\r\n3\t王者\r\n")) + "a\"\\\x01\xff\t1\r\n" +
                                "a\"\\\x01\xff\t2\r\n";
  folder.writeTo(dir);
  for (const QStringList& format : {QStringList{"--format", "json"}, QStringList{"--format=json"}}) {
    const Outcome json = Program(QStringList{"--check"} + format + QStringList{dir.path()});
    EXPECT_EQ(json.code, 1) << json.err.toStdString();
    EXPECT_TRUE(json.err.contains(U("错误 5 个"))) << json.err.toStdString();
    const QStringList lines = json.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << json.out.toStdString();
    QList<QJsonObject> objects;
    for (const QString& line : lines) {
      QJsonParseError error;
      const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
      ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
      ASSERT_TRUE(doc.isObject());
      objects << doc.object();
    }
    const QJsonObject& duplicate = objects[0];
    EXPECT_EQ(duplicate["file"].toString(), dir.path() + "itemset.txt");
    EXPECT_EQ(duplicate["line"].toInt(), 5);
    EXPECT_EQ(duplicate["severity"].toString(), "error");
    EXPECT_EQ(duplicate["kind"].toString(), "duplicate-id");
    EXPECT_EQ(duplicate["kindName"].toString(), U("重复ID"));
    EXPECT_TRUE(duplicate["message"].toString().startsWith(U("ID“101”重复"))) << lines[0].toStdString();
    EXPECT_EQ(duplicate["ids"].toArray(), QJsonArray{"101"});
    EXPECT_FALSE(duplicate.contains("unlisted"));
    // The second row with the odd ID repeats the first: a duplicate after the byte it holds.
    const QJsonObject& odd = objects[3];
    EXPECT_EQ(odd["file"].toString(), dir.path() + "titlename.txt");
    EXPECT_EQ(odd["line"].toInt(), 5);
    EXPECT_EQ(odd["kind"].toString(), "duplicate-id") << lines[3].toStdString();
    EXPECT_EQ(odd["ids"].toArray(), QJsonArray{U("a\"\\\u0001\uFFFD")}) << lines[3].toStdString();
    QStringList kinds;
    for (const QJsonObject& o : objects) kinds << o["kind"].toString();
    EXPECT_EQ(kinds, (QStringList{"duplicate-id", "undecodable", "undecodable", "duplicate-id",
                                  "missing-title"}))
        << json.out.toStdString();
    EXPECT_EQ(objects[4]["ids"].toArray(), QJsonArray{"9"});
    EXPECT_EQ(objects[4]["severity"].toString(), "error");
  }
  // Text stays the default and the word "text" asks for it.
  const Outcome text = Program({"--check", "--format", "text", dir.path()});
  EXPECT_EQ(text.out, Program({"--check", dir.path()}).out);
  EXPECT_TRUE(text.out.startsWith(dir.path() + U("itemset.txt:5: 错误: ID“101”重复"))) << text.out.toStdString();
  const Outcome wrong = Program({"--check", "--format", "xml", dir.path()});
  EXPECT_EQ(wrong.code, 2);
  EXPECT_EQ(wrong.out, QString());
  EXPECT_TRUE(wrong.err.contains(U("只接受 text 或 json"))) << wrong.err.toStdString();
  EXPECT_EQ(Program({"--format", "json", dir.path()}).code, 2);
}

// Without a folder the check takes the one the desktop program would: its own when that holds a
// table, else the current folder when that does; with neither it names both and checks nothing.
TEST(CheckCommandLine, DefaultFolderFollowsTheStartRule) {
  TempDir programDir;
  const QString program = PlaceProgram(programDir);
  ASSERT_FALSE(program.isEmpty());
  TempDir server;
  Folder folder;
  folder.tables["titleconfig.txt"].append("TITLE=9");
  folder.writeTo(server);
  TempDir empty;
  auto runIn = [&](const TempDir& cwd) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(cwd.path());
    p.start(program, {"--check"});
    p.waitForFinished(60000);
    return Outcome{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                   QString::fromUtf8(p.readAllStandardError())};
  };
  const Outcome current = runIn(server);
  EXPECT_EQ(current.code, 1) << current.err.toStdString();
  EXPECT_TRUE(current.out.startsWith("titleconfig.txt:5: ")) << current.out.toStdString();
  const Outcome neither = runIn(empty);
  EXPECT_EQ(neither.code, 2);
  EXPECT_EQ(neither.out, QString());
  EXPECT_TRUE(neither.err.contains(U("都没有服务端的表格"))) << neither.err.toStdString();
}

// A folder named in Chinese, and in characters no narrow code page holds together (Japanese
// kana, Korean, an emoji), reaches the check whole: on Windows the narrow command line turned
// each into "?", and the check refused a folder that is not there.
TEST(CheckCommandLine, FolderNamedInAnyCharacters) {
  TempDir dir;
  for (const char* name : {"中文目录", "データ 한글 😀"}) {
    const QString folder = dir.filePath(U(name));
    Folder tables;
    tables.tables["titleconfig.txt"].append("TITLE=9");
    for (auto it = tables.tables.begin(); it != tables.tables.end(); ++it) {
      ASSERT_TRUE(dir.writeFile(U(name) + "/" + it.key(), Gbk(it.value().join("\r\n") + "\r\n")));
    }
    const Outcome run = Program({"--check", folder});
    EXPECT_EQ(run.code, 1) << name << ": " << run.err.toStdString();
    // Named with the folder as it was given.
    EXPECT_TRUE(run.out.startsWith(ShownFolder(folder, folder, QString()) + "titleconfig.txt:5: "))
        << name << ": " << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QDir::toNativeSeparators(folder))) << name << ": " << run.err.toStdString();
  }
}

// Both options must print to standard output and leave with 0, without being given a folder.
TEST(CheckCommandLine, HelpAndVersion) {
  const Outcome help = Program({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_TRUE(help.out.contains("gmscribe --check")) << help.out.toStdString();
  const Outcome version = Program({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_TRUE(version.out.startsWith("gmscribe ")) << version.out.toStdString();
}

}  // namespace
}  // namespace gm

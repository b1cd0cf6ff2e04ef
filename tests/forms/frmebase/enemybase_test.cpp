// The monster base-ability record and its two saves.
#include "forms/frmebase/enemybase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <set>

#include "os/env.h"
#include "support/faultenv.h"

using namespace gm;

namespace {

// Checks how a monster record is put together from the window's inputs as tab-separated fields,
// and how the finished text is saved either as a private copy under SCript or at the end of
// enemybase.txt. The record tests need no disk. The save tests work in temporary folders and
// compare exact bytes, because encoding and line ends are part of what must hold. Failures are
// injected through a FaultEnv, which takes effect while a ScopedEnv holds it. The two saves treat
// a missing target differently: the copy and its folder are created, the table is not.
QStringList FieldsOf(const QString& record) { return record.split(u'\t'); }

// A valid starting point from which a test changes only what it examines. It must stay free of
// tabs and line breaks, since one test expects FieldBreakingRecord to find nothing in it.
EnemyBaseInputs AfterLoad() {
  EnemyBaseInputs in;
  in.wh1 = in.wh2 = in.wh3 = QStringLiteral("100");
  in.jngs = QStringLiteral("0");
  in.jn[0] = QStringLiteral("7300");
  in.jn[1] = QStringLiteral("7400");
  return in;
}

}  // namespace

TEST(EnemyBaseRecord, PositionsAndComputedFields) {
  // The f-names count fields from 1, while the split list counts from 0, so f5 is checked at f[4]
  // and f36 at f[35].
  struct Case {
    const char* what;
    int petzz, nd, tjdj, fyen;
    const char* jngs;
    const char* f5;
    const char* f11;
    const char* f12;
    const char* f30;
    const char* f36;
  };
  // Field 11 is computed as 50 * (nd + 1): nd 0 gives 50, 3 gives 200, 6 gives 350, and -1 gives
  // 0. The other three indexes are written as they are, -1 included, and jngs keeps its typed text
  // with the spaces.
  const Case cases[] = {
      {"first items", 0, 0, 0, 0, "0", "0", "50", "0", "0", "0"},
      {"last items", 9, 6, 10, 1, "10", "9", "350", "10", "10", "1"},
      {"middle", 8, 3, 1, 1, "4", "8", "200", "1", "4", "1"},
      {"typed text", -1, -1, -1, -1, " 12 slots ", "-1", "0", "-1", " 12 slots ", "-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EnemyBaseInputs in = AfterLoad();
    in.petzz = c.petzz;
    in.nd = c.nd;
    in.tjdj = c.tjdj;
    in.fyen = c.fyen;
    in.jngs = QString::fromUtf8(c.jngs);
    const QStringList f = FieldsOf(ComposeEnemyBaseRecord(in));
    // Stops the test here on a wrong count, because the checks below index up to 35 and would run
    // past the end of a shorter list.
    ASSERT_EQ(f.size(), 46);
    EXPECT_EQ(f[4], QString::fromUtf8(c.f5));
    EXPECT_EQ(f[10], QString::fromUtf8(c.f11));
    EXPECT_EQ(f[11], QString::fromUtf8(c.f12));
    EXPECT_EQ(f[29], QString::fromUtf8(c.f30));
    EXPECT_EQ(f[35], QString::fromUtf8(c.f36));
    // The fixed fields never move.
    EXPECT_EQ(f[31], "100");
    EXPECT_EQ(f[32], "0");
    // An empty field still keeps its tab, otherwise the fields after it would move up by one.
    EXPECT_EQ(f[34], "");
  }
}

TEST(EnemyBaseRecord, EveryInputLandsInItsOwnField) {
  // Each text input gets a distinct value, so that two swapped fields cannot pass.
  EnemyBaseInputs in;
  // The order here is the order of the fields in the record, so the numbers in the expected text
  // rise from left to right. An input added in the middle renumbers all that follow it.
  QString* texts[] = {&in.petname, &in.petid, &in.petbp, &in.petbpar, &in.sm, &in.gj, &in.fy,
                      &in.mj, &in.mf, &in.wh1, &in.mz, &in.sd, &in.dsx, &in.ssx, &in.hsx,
                      &in.fss, &in.kd, &in.ks, &in.ksh, &in.kz, &in.khl, &in.kyw, &in.wh2,
                      &in.wh3, &in.bs, &in.fj, &in.jngs, &in.xxid, &in.tjbh};
  int n = 0;
  for (QString* t : texts) *t = QStringLiteral("v%1").arg(++n);
  // The counter runs on from the 29 texts, so the ten skills become v30 to v39 and end up in
  // fields 37 to 46.
  for (QString& j : in.jn) j = QStringLiteral("v%1").arg(++n);
  in.petzz = 2;
  in.nd = 1;
  in.tjdj = 3;
  in.fyen = 1;
  // The plain numbers come from elsewhere: 2 is petzz, the first 100 is computed from nd 1, 3 is
  // tjdj, and the 1 after the empty field is fyen. The 100 and 0 after v28 are fixed.
  const QString expected =
      "v1\tv2\tv3\tv4\t2\tv5\tv6\tv7\tv8\tv9\t100\t3\tv10\tv11\tv12\tv13\tv14\tv15\tv16\tv17\t"
      "v18\tv19\tv20\tv21\tv22\tv23\tv24\tv25\tv26\tv27\tv28\t100\t0\tv29\t\t1\tv30\tv31\tv32\t"
      "v33\tv34\tv35\tv36\tv37\tv38\tv39";
  EXPECT_EQ(ComposeEnemyBaseRecord(in), expected);
}

TEST(EnemyBaseRecord, TabsAndLineBreaksInAnInputAreFound) {
  const auto fields = EnemyBaseFields();
  auto indexOf = [&](const char* control) {
    for (int i = 0; i < int(fields.size()); ++i) {
      if (qstrcmp(fields[i].control, control) == 0) return i;
    }
    // Not -1, because FieldBreakingRecord returns that for a clean record, and a misspelt control
    // name could then pass as a match.
    return -2;
  };
  EXPECT_EQ(FieldBreakingRecord(AfterLoad()), -1);

  EnemyBaseInputs in = AfterLoad();
  in.petname = QStringLiteral("  spaces are fine ");
  // The full-width space is an ordinary character here; only tabs and line breaks would split the
  // record.
  in.tjbh = QStringLiteral("全角　空格");
  EXPECT_EQ(FieldBreakingRecord(in), -1);

  struct Case {
    const char* control;
    // A pointer to member lets each row spoil a different input while the rest keep their valid
    // values.
    QString EnemyBaseInputs::*member;
    const char* value;
  };
  const Case cases[] = {
      {"petname", &EnemyBaseInputs::petname, "a\tb"},
      {"kyw", &EnemyBaseInputs::kyw, "1\n"},
      {"jngs", &EnemyBaseInputs::jngs, "\r4"},
      {"tjbh", &EnemyBaseInputs::tjbh, "8\r\n8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    EnemyBaseInputs bad = AfterLoad();
    bad.*c.member = QString::fromUtf8(c.value);
    EXPECT_EQ(FieldBreakingRecord(bad), indexOf(c.control));
  }
  EnemyBaseInputs skill = AfterLoad();
  // The array counts from 0 and the controls from 1, so jn[9] belongs to jn10. The last skill is
  // used to show that the search reaches the end of the array.
  skill.jn[9] = QStringLiteral("7\t300");
  EXPECT_EQ(FieldBreakingRecord(skill), indexOf("jn10"));
}

TEST(EnemyBasePresets, NameOnlyExistingControlsAndListItems) {
  // A set, so a control name listed twice would count once. The expected 43 equals the 46 fields
  // of a record less the three fixed ones.
  std::set<QString> controls;
  for (const EnemyBaseField& f : EnemyBaseFields()) controls.insert(QString::fromLatin1(f.control));
  EXPECT_EQ(controls.size(), 43u);
  for (Preset p : {Preset::Boss, Preset::Freak, Preset::Reset}) {
    for (const PresetValue& v : PresetValues(p)) {
      const QString name = QString::fromLatin1(v.control);
      SCOPED_TRACE(name.toStdString());
      EXPECT_TRUE(controls.count(name));
      // A negative item is no list index, so only values from 0 up are held against the length of
      // the list.
      if (v.item >= 0) EXPECT_LT(v.item, ComboItems(name).size());
    }
  }
  EXPECT_EQ(PresetValues(Preset::Reset).size(), 43u);
}

// ---- saving ----

class EnemyBaseSave : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so no test sees files left by another.
  TempDir dir;
  QString copyPath() const { return dir.filePath("SCript/enemybase~.txt"); }
};

TEST_F(EnemyBaseSave, EmptyCodeIsRefusedBeforeAnythingElse) {
  EXPECT_EQ(SaveEnemyBaseCopy(dir.path(), QString()).result, SaveResult::EmptyCode);
  // There is no enemybase.txt yet, so this result also shows that the code is checked before the
  // table is looked for; otherwise it would be NoTable.
  EXPECT_EQ(AppendToEnemyBase(dir.path(), QString()).result, SaveResult::EmptyCode);
  ASSERT_TRUE(dir.writeFile("enemybase.txt", "x\r\n"));
  EXPECT_EQ(AppendToEnemyBase(dir.path(), QString()).result, SaveResult::EmptyCode);
  EXPECT_EQ(dir.readFile("enemybase.txt"), QByteArray("x\r\n"));
  // The exact listing proves that a refusal leaves no SCript folder and no backup behind.
  EXPECT_EQ(dir.entries(), QStringList{"enemybase.txt"});
}

TEST_F(EnemyBaseSave, CopyIsCreatedThenAppendedWithAnEmptyLineBetween) {
  ASSERT_TRUE(QDir().mkpath(dir.filePath("SCript")));
  const QString record = QStringLiteral("石头人\t901");
  EXPECT_EQ(SaveEnemyBaseCopy(dir.path(), record).result, SaveResult::Saved);
  EXPECT_EQ(dir.readFile("SCript/enemybase~.txt"), QByteArray("\xCA\xAF\xCD\xB7\xC8\xCB\t901\r\n"));
  // The second save writes a line end before the record as well as after it, which makes the empty
  // line between the two.
  EXPECT_EQ(SaveEnemyBaseCopy(dir.path(), record).result, SaveResult::Saved);
  EXPECT_EQ(dir.readFile("SCript/enemybase~.txt"),
            QByteArray("\xCA\xAF\xCD\xB7\xC8\xCB\t901\r\n\r\n\xCA\xAF\xCD\xB7\xC8\xCB\t901\r\n"));
}

TEST_F(EnemyBaseSave, CopyKeepsTheCodeAsItIs) {
  // Spaces only count as code; the code box's own line breaks are kept.
  EXPECT_EQ(SaveEnemyBaseCopy(dir.path(), "   ").result, SaveResult::Saved);
  EXPECT_EQ(dir.readFile("SCript/enemybase~.txt"), QByteArray("   \r\n"));
  EXPECT_EQ(SaveEnemyBaseCopy(dir.path(), "a\r\n\r\nb ").result, SaveResult::Saved);
  EXPECT_EQ(dir.readFile("SCript/enemybase~.txt"), QByteArray("   \r\n\r\na\r\n\r\nb \r\n"));
}

TEST_F(EnemyBaseSave, CopyRemakesARemovedScriptFolder) {
  EXPECT_FALSE(dir.exists("SCript"));
  EXPECT_EQ(SaveEnemyBaseCopy(dir.path(), "r").result, SaveResult::Saved);
  EXPECT_EQ(dir.readFile("SCript/enemybase~.txt"), QByteArray("r\r\n"));
}

TEST_F(EnemyBaseSave, CopyFailuresAreReportedWithTheFileName) {
  {
    // SCript is a plain file: the folder rule leaves it alone and the copy cannot go there.
    ASSERT_TRUE(dir.writeFile("SCript", "keep"));
    const SaveOutcome out = SaveEnemyBaseCopy(dir.path(), "r");
    EXPECT_EQ(out.result, SaveResult::Failed);
    EXPECT_TRUE(out.status.message().contains("enemybase~.txt")) << out.status.message().toStdString();
    EXPECT_EQ(dir.readFile("SCript"), QByteArray("keep"));
  }
  // A new folder is needed, since in dir the plain file SCript would make the save fail even
  // without the injected fault.
  TempDir other;
  FaultEnv env;
  // Declared after env so that it is destroyed first and the fault environment outlives its use.
  ScopedEnv scoped(&env);
  env.Fail(FaultEnv::Op::MakeDir, "SCript");
  const SaveOutcome out = SaveEnemyBaseCopy(other.path(), "r");
  EXPECT_EQ(out.result, SaveResult::Failed);
  EXPECT_TRUE(out.status.message().contains("SCript"));
}

TEST_F(EnemyBaseSave, UnencodableCodeWritesNothing) {
  // Both targets exist beforehand, so unchanged bytes show that nothing was cut off or partly
  // written.
  ASSERT_TRUE(dir.writeFile("SCript/enemybase~.txt", "old\r\n"));
  ASSERT_TRUE(dir.writeFile("enemybase.txt", "old\r\n"));
  // The first character can be encoded in GBK and the last cannot. Converting and writing piece by
  // piece would leave the first part in the file.
  const QString code = QString::fromUtf8("龙\t😀");
  const SaveOutcome copy = SaveEnemyBaseCopy(dir.path(), code);
  EXPECT_EQ(copy.result, SaveResult::Failed);
  EXPECT_TRUE(copy.status.message().contains(QString::fromUtf8("😀")));
  const SaveOutcome table = AppendToEnemyBase(dir.path(), code);
  EXPECT_EQ(table.result, SaveResult::Failed);
  EXPECT_TRUE(table.status.message().contains("enemybase.txt"));
  EXPECT_EQ(dir.readFile("SCript/enemybase~.txt"), QByteArray("old\r\n"));
  EXPECT_EQ(dir.readFile("enemybase.txt"), QByteArray("old\r\n"));
}

// A pasted lone surrogate in U+DC80..U+DCFF would be written as the raw byte it stands for.
TEST_F(EnemyBaseSave, PastedRawByteWritesNothing) {
  ASSERT_TRUE(dir.writeFile("enemybase.txt", "old\r\n"));
  // 0xDCFF less 0xDC00 is 0xFF, the byte that the message has to name.
  const QString code = QStringLiteral("x\t") + QChar(0xDCFF);
  const SaveOutcome copy = SaveEnemyBaseCopy(dir.path(), code);
  EXPECT_EQ(copy.result, SaveResult::Failed);
  EXPECT_TRUE(copy.status.message().contains("enemybase~.txt"));
  EXPECT_TRUE(copy.status.message().contains(QStringLiteral("不是GBK文字的字节（0xFF）")));
  EXPECT_FALSE(dir.exists("SCript/enemybase~.txt"));
  const SaveOutcome table = AppendToEnemyBase(dir.path(), code);
  EXPECT_EQ(table.result, SaveResult::Failed);
  EXPECT_EQ(dir.readFile("enemybase.txt"), QByteArray("old\r\n"));
}

TEST_F(EnemyBaseSave, MissingTableIsNeverCreated) {
  EXPECT_EQ(AppendToEnemyBase(dir.path(), "r").result, SaveResult::NoTable);
  EXPECT_EQ(dir.entries(), QStringList());
}

TEST_F(EnemyBaseSave, AppendKeepsTheTablesOwnStyle) {
  struct Case {
    const char* what;
    QByteArray before;
    const char* code;
    QByteArray after;
  };
  // A line end goes before the code and another after it. After "a\r\n" the first makes an empty
  // line, but after an unended "a" it only closes that line. The table decides the style: with LF
  // only, the CR LF inside "r1\r\nr2" becomes LF, and the same character is written as B9 D6 or as
  // E6 80 AA depending on the table's encoding.
  const Case cases[] = {
      {"CR LF, last line ended", "a\r\n", "r", "a\r\n\r\nr\r\n"},
      {"last line without end", "a", "r", "a\r\nr\r\n"},
      {"LF only", "#c\na\n", "r1\r\nr2", "#c\na\n\nr1\nr2\n"},
      {"empty file", "", "r", "\r\nr\r\n"},
      {"GBK stays GBK", "\xB9\xD6\n", "怪", "\xB9\xD6\n\n\xB9\xD6\n"},
      {"UTF-8 stays UTF-8", "\xE6\x80\xAA\xE7\x89\xA9\xE8\xA1\xA8\r\n", "怪", "\xE6\x80\xAA\xE7\x89\xA9\xE8\xA1\xA8\r\n\r\n\xE6\x80\xAA\r\n"},
      {"undecodable bytes survive", "\xFF\xFF\r\n", "r", "\xFF\xFF\r\n\r\nr\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    ASSERT_TRUE(d.writeFile("enemybase.txt", c.before));
    EXPECT_EQ(AppendToEnemyBase(d.path(), QString::fromUtf8(c.code)).result, SaveResult::Saved);
    EXPECT_EQ(d.readFile("enemybase.txt"), c.after);
  }
}

TEST_F(EnemyBaseSave, AppendFindsTheTableIgnoringLetterCase) {
  ASSERT_TRUE(dir.writeFile("EnemyBase.txt", "a\r\n"));
  EXPECT_EQ(AppendToEnemyBase(dir.path(), "r").result, SaveResult::Saved);
  EXPECT_EQ(dir.readFile("EnemyBase.txt"), QByteArray("a\r\n\r\nr\r\n"));
  // Backed up under the table's own spelling; no second table made.
  EXPECT_EQ(dir.entries(), (QStringList{"EnemyBase.txt", "SCript"}));
  // Exactly one backup is expected, holding the bytes from before the append.
  EXPECT_EQ(dir.backupsOf("EnemyBase.txt"), QList<QByteArray>{"a\r\n"});
}

TEST_F(EnemyBaseSave, FailedAppendLeavesTheTableAsItWas) {
  ASSERT_TRUE(dir.writeFile("enemybase.txt", "a\r\n"));
  FaultEnv env;
  ScopedEnv scoped(&env);
  env.Fail(FaultEnv::Op::Append, "enemybase.txt");
  const SaveOutcome out = AppendToEnemyBase(dir.path(), "r");
  EXPECT_EQ(out.result, SaveResult::Failed);
  EXPECT_TRUE(out.status.message().contains("enemybase.txt"));
  EXPECT_EQ(dir.readFile("enemybase.txt"), QByteArray("a\r\n"));

  // Drops the append fault, so that the next failure comes from reading alone.
  env.Clear();
  env.Fail(FaultEnv::Op::Read, "enemybase.txt");
  EXPECT_EQ(AppendToEnemyBase(dir.path(), "r").result, SaveResult::Failed);
  // The read fault is still set here, so this check relies on the fixture's own readFile not going
  // through the faulted environment.
  EXPECT_EQ(dir.readFile("enemybase.txt"), QByteArray("a\r\n"));
}

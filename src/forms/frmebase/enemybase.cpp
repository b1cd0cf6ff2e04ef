#include "forms/frmebase/enemybase.h"

#include "tables/layouts.h"
#include "tables/rules.h"

#include "store/folderrules.h"
#include "os/env.h"
#include "store/writer.h"
#include "os/paths.h"
#include "text/textops.h"

namespace gm {

namespace {

using K = FieldKind;

// The position of a row is the input number used in RecordFields and returned by
// FieldBreakingRecord, so a row moved here must be renumbered there. The fourth column is the text
// that Reset puts back; combos ignore it and go to position 0.
constexpr EnemyBaseField kFields[] = {
    {"petname", "宠物的名字:", K::Text, "", 1},
    {"petid", "编号(不可重复):", K::Text, "", 1},
    {"petbp", "BP总值:", K::Text, "", 1},
    {"petbpar", "误差BP点数:", K::Text, "", 1},
    {"petzz", "种族:", K::Combo, "", 1},
    {"sm", "生命档:", K::Text, "", 1},
    {"gj", "攻击档:", K::Text, "", 1},
    {"fy", "防御档:", K::Text, "", 1},
    {"mj", "敏捷档:", K::Text, "", 2},
    {"mf", "魔法档:", K::Text, "", 2},
    {"nd", "捕捉难度:", K::Combo, "", 2},
    {"tjdj", "图鉴等级:", K::Combo, "", 2},
    {"wh1", "?:", K::Text, "100", 2},
    {"mz", "命中:", K::Narrow, "", 2},
    {"sd", "闪躲:", K::Narrow, "", 2},
    {"dsx", "地:", K::Narrow, "", 2},
    {"ssx", "水:", K::Narrow, "", 2},
    {"hsx", "火:", K::Narrow, "", 2},
    {"fss", "风:", K::Narrow, "", 2},
    {"kd", "抗毒:", K::Narrow, "", 2},
    {"ks", "抗睡:", K::Narrow, "", 2},
    {"ksh", "抗石:", K::Narrow, "", 2},
    {"kz", "抗醉:", K::Narrow, "", 3},
    {"khl", "抗混乱:", K::Narrow, "", 3},
    {"kyw", "抗遗忘:", K::Narrow, "", 3},
    {"wh2", "?:", K::Text, "100", 3},
    {"wh3", "?:", K::Text, "100", 3},
    {"bs", "比杀:", K::Narrow, "", 3},
    {"fj", "反击:", K::Narrow, "", 3},
    {"jngs", "技能格数:", K::Combo, "", 3},
    {"xxid", "形象ID:", K::Text, "", 3},
    {"tjbh", "图鉴编号(若无留空):", K::Text, "", 3},
    {"fyen", "能否封印:", K::Combo, "", 4},
    {"jn1", "出生自带技能:", K::Text, "7300", 4},
    {"jn2", "出生自带技能:", K::Text, "7400", 4},
    {"jn3", "出生自带技能:", K::Text, "", 4},
    {"jn4", "出生自带技能:", K::Text, "", 4},
    {"jn5", "出生自带技能:", K::Text, "", 4},
    {"jn6", "出生自带技能:", K::Text, "", 4},
    {"jn7", "出生自带技能:", K::Text, "", 5},
    {"jn8", "出生自带技能:", K::Text, "", 5},
    {"jn9", "出生自带技能:", K::Text, "", 5},
    {"jn10", "出生自带技能:", K::Text, "", 5},
};
// Inputs 0 to 42. This catches an added or dropped row, but not two rows that changed places.
static_assert(std::size(kFields) == 43);

QStringList ZeroToTen() {
  QStringList items;
  for (int i = 0; i <= 10; ++i) items.append(QString::number(i));
  return items;
}

// One field of the record and the input it comes from (-1 for the fixed fields).
struct RecordField {
  // Index into kFields.
  int input;
  QString value;
};

// The order here is the column order of the record: 43 inputs plus three fixed fields make 46.
// After the fixed fields input numbers and columns part: input 31 (tjbh) lands at zero-based
// column 33, and input 33 (the first of jn) at 36. Most combos give their position as the number,
// while jngs gives its text.
std::array<RecordField, 46> RecordFields(const EnemyBaseInputs& in) {
  const QString empty;
  return {{
      {0, in.petname},
      {1, in.petid},
      {2, in.petbp},
      {3, in.petbpar},
      {4, QString::number(in.petzz)},
      {5, in.sm},
      {6, in.gj},
      {7, in.fy},
      {8, in.mj},
      {9, in.mf},
      // Capture difficulty counts in steps of 50; a typed text (position -1) gives 0.
      {10, QString::number((in.nd + 1) * 50)},
      {11, QString::number(in.tjdj)},
      {12, in.wh1},
      {13, in.mz},
      {14, in.sd},
      {15, in.dsx},
      {16, in.ssx},
      {17, in.hsx},
      {18, in.fss},
      {19, in.kd},
      {20, in.ks},
      {21, in.ksh},
      {22, in.kz},
      {23, in.khl},
      {24, in.kyw},
      {25, in.wh2},
      {26, in.wh3},
      {27, in.bs},
      {28, in.fj},
      {29, in.jngs},
      {30, in.xxid},
      {-1, QStringLiteral("100")},
      {-1, QStringLiteral("0")},
      {31, in.tjbh},
      {-1, empty},
      {32, QString::number(in.fyen)},
      {33, in.jn[0]},
      {34, in.jn[1]},
      {35, in.jn[2]},
      {36, in.jn[3]},
      {37, in.jn[4]},
      {38, in.jn[5]},
      {39, in.jn[6]},
      {40, in.jn[7]},
      {41, in.jn[8]},
      {42, in.jn[9]},
  }};
}

void AddText(std::vector<PresetValue>& out, std::initializer_list<const char*> controls,
             const char* text) {
  for (const char* c : controls) out.push_back({c, -1, text});
}

// At namespace scope the array behind the list lives as long as the list, so both presets can read
// it at run time.
const std::initializer_list<const char*> kResistances = {"kd", "ks", "ksh", "kz", "khl", "kyw"};

}  // namespace

std::span<const EnemyBaseField> EnemyBaseFields() { return kFields; }

// The order of the items is part of the record format: petzz, tjdj and fyen are stored as
// positions and nd as (position + 1) * 50, so its first item gives 50 and its last, position 6,
// gives 350. Inserting an item shifts the meaning of those after it. An unknown control gets an
// empty list.
QStringList ComboItems(QStringView control) {
  if (control == u"petzz") {
    return {QStringLiteral("人型系"), QStringLiteral("龙型系"), QStringLiteral("不死系"),
            QStringLiteral("飞行系"), QStringLiteral("昆虫系"), QStringLiteral("植物系"),
            QStringLiteral("野兽系"), QStringLiteral("特殊系"), QStringLiteral("金属系"),
            QStringLiteral("邪魔系")};
  }
  if (control == u"nd") {
    return {QStringLiteral("很低"), QStringLiteral("较低"), QStringLiteral("低"),
            QStringLiteral("中"),   QStringLiteral("高"),   QStringLiteral("很高"),
            QStringLiteral("巨高")};
  }
  if (control == u"tjdj" || control == u"jngs") return ZeroToTen();
  if (control == u"fyen") return {QStringLiteral("不能"), QStringLiteral("能")};
  return {};
}

QString ComposeEnemyBaseRecord(const EnemyBaseInputs& inputs) {
  QStringList fields;
  fields.reserve(46);
  for (const RecordField& f : RecordFields(inputs)) fields.append(f.value);
  // Empty fields still get their tab, 45 in all, so later columns keep their place.
  return fields.join(u'\t');
}

// Returns the first input, in record order, whose text holds a tab or line break, or -1 when there
// is none. Such a text would shift the columns after it or cut the record in two.
int FieldBreakingRecord(const EnemyBaseInputs& inputs) {
  for (const RecordField& f : RecordFields(inputs)) {
    if (f.input >= 0 && HasFieldBreak(f.value)) return f.input;
  }
  return -1;
}

// A value with position -1 carries text; one with a position selects a combo item and leaves the
// text empty. Reset covers every field, while Boss and Freak list only the controls they change.
std::vector<PresetValue> PresetValues(Preset preset) {
  std::vector<PresetValue> out;
  switch (preset) {
    case Preset::Reset:
      for (const EnemyBaseField& f : kFields) {
        if (f.kind == FieldKind::Combo) {
          out.push_back({f.control, 0, ""});
        } else {
          out.push_back({f.control, -1, f.initial});
        }
      }
      break;
    case Preset::Boss:
      out.push_back({"petzz", 9, ""});
      out.push_back({"nd", 6, ""});
      AddText(out, kResistances, "100");
      out.push_back({"fyen", 0, ""});
      break;
    case Preset::Freak:
      out.push_back({"petzz", 9, ""});
      out.push_back({"nd", 6, ""});
      out.push_back({"tjdj", 0, ""});
      AddText(out, {"mz", "sd"}, "100");
      AddText(out, kResistances, "100");
      AddText(out, {"bs", "fj"}, "100");
      // Position 10 is also the item "10", since this list counts from 0.
      out.push_back({"jngs", 10, ""});
      out.push_back({"fyen", 0, ""});
      break;
  }
  return out;
}

SaveOutcome SaveEnemyBaseCopy(const ServerFolder& folder, const QString& code) {
  const QString& appDir = folder.path();
  if (code.isEmpty()) return {SaveResult::EmptyCode, {}, {}};
  // The folder may have been removed since start-up; the copy would otherwise be lost.
  const Status made = EnsureScriptFolder(appDir);
  if (!made.ok()) return {SaveResult::Failed, made, {}};
  const QString path = ScriptFolder(appDir) + u'/' + QLatin1String(kEnemyBaseCopy);
  SaveOutcome saved;
  const Status written = AppendRecord(folder, path, code, &saved.place);
  if (!written.ok()) return {SaveResult::Failed, written, {}};
  return saved;
}

QStringList EnemyBaseFindings(const QString& appDir, const QString& code) {
  QStringList findings;
  const EnemyBaseLayout table = ReadEnemyBaseLayout(appDir);
  const TableIds skills = ReadSkillIds(appDir);
  const QStringList lines = CodeLines(code);
  qsizetype records = 0;
  for (const QString& line : lines) records += IsEnemyBaseRecord(line) ? 1 : 0;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& record = lines[i];
    if (!IsEnemyBaseRecord(record)) continue;
    // Several records in the code box: each finding says which one it is about.
    const QString where = records > 1 ? QStringLiteral("代码区第%1行：").arg(i + 1) : QString();
    if (TabColumn(record, kEnemyBaseNameField).isEmpty()) {
      findings.append(where + QStringLiteral("要添加的记录没有名字（第1栏为空）。"));
    }
    const QString id = TabColumn(record, kEnemyBaseIdField).toString();
    if (id.isEmpty()) {
      findings.append(where + QStringLiteral("要添加的记录没有编号（第2栏为空）。"));
    } else if (table.loaded()) {
      // The server reads the ID as a number: " 1" or "01" beside a record 1 is its duplicate.
      QStringList spellings;
      const QList<qsizetype> lines = table.ids.linesOfId(id, &spellings);
      if (!lines.isEmpty()) {
        const IdNaming named = NameServerId(id, spellings);
        findings.append(where + QStringLiteral("%1%2已有编号为%3的记录%4。")
                                    .arg(DisplayName(table.path), LinesText(lines), named.id,
                                         named.note));
      }
    }
    if (!skills.loaded()) continue;
    for (int f = 0; f < kEnemyBaseSkillFields; ++f) {
      const QString skill = TabColumn(record, kEnemyBaseFirstSkillField + f).toString();
      if (skill.isEmpty() || skills.ids.containsId(skill)) continue;
      findings.append(where + QStringLiteral("技能编号%1（第%2栏）在%3中找不到。")
                                  .arg(skill)
                                  .arg(kEnemyBaseFirstSkillField + f + 1)
                                  .arg(DisplayName(skills.path)));
    }
  }
  return findings;
}

SaveOutcome AppendToEnemyBase(const ServerFolder& folder, const QString& code,
                              const ConfirmWrite& confirm) {
  const QString& appDir = folder.path();
  if (code.isEmpty()) return {SaveResult::EmptyCode, {}, {}};
  const QString path = TablePath(appDir, QLatin1String(kEnemyBaseTable));
  if (!folder.env()->Exists(path)) return {SaveResult::NoTable, {}, {}};
  if (confirm && !Confirmed(EnemyBaseFindings(appDir, code), confirm)) {
    return {SaveResult::Declined, {}, {}};
  }
  SaveOutcome saved;
  const Status written = AppendRecord(folder, path, code, &saved.place);
  if (!written.ok()) return {SaveResult::Failed, written, {}};
  return saved;
}

}  // namespace gm

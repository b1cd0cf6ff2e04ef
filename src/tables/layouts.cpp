// Only itemset.txt and enemy.txt reach a million rows; they are read from their bytes as the
// catalogs read them. The other tables are read whole through the text layer and decoded line by
// line, as their windows read them: ten thousand rows take a few milliseconds.
#include "tables/layouts.h"

#include <algorithm>

#include "app/appdir.h"
#include "app/env.h"
#include "app/gbktext.h"
#include "tables/rows.h"
#include "tables/rules.h"

namespace gm {

void ValueLines::add(const QString& value, qsizetype line) {
  const qsizetype at = qsizetype(lines_.size());
  lines_.push_back(line);
  next_.push_back(-1);
  auto it = index_.find(value);
  if (it == index_.end()) {
    index_.insert(value, Chain{at, at});
    return;
  }
  next_[size_t(it->last)] = at;
  it->last = at;
}

QList<qsizetype> ValueLines::linesOf(const QString& value) const {
  QList<qsizetype> out;
  const auto it = index_.constFind(value);
  if (it == index_.cend()) return out;
  for (qsizetype i = it->first; i >= 0; i = next_[size_t(i)]) out.append(lines_[size_t(i)]);
  return out;
}

QStringList ValueLines::values() const {
  std::vector<std::pair<qsizetype, QString>> firsts;
  firsts.reserve(size_t(index_.size()));
  for (auto it = index_.cbegin(); it != index_.cend(); ++it) {
    firsts.emplace_back(it->first, it.key());
  }
  std::sort(firsts.begin(), firsts.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  QStringList out;
  out.reserve(qsizetype(firsts.size()));
  for (auto& f : firsts) out.append(std::move(f.second));
  return out;
}

namespace {

template <typename Result>
bool Locate(const QString& appDir, const char* name, Result* result) {
  result->path = TablePath(appDir, QString::fromLatin1(name));
  result->found = Env::Default()->Exists(result->path);
  return result->found;
}

// The big tables, row by row from their bytes: addRow(row, encoding, line, &result).
template <typename Result, typename AddRow>
void ReadByRows(const QString& appDir, const char* name, Result* result, AddRow addRow) {
  if (!Locate(appDir, name, result)) return;
  result->status = ReadRows(
      result->path,
      [&](QByteArrayView row, Encoding encoding, qsizetype line) {
        addRow(row, encoding, line, result);
      },
      [&] { *result = Result{static_cast<const TableRead&>(*result)}; });
  if (!result->status.ok()) *result = Result{static_cast<const TableRead&>(*result)};
}

// The small tables, whole through the text layer: addLine(decoded line, line number, &result).
template <typename Result, typename AddLine>
void ReadByLines(const QString& appDir, const char* name, Result* result, AddLine addLine) {
  if (!Locate(appDir, name, result)) return;
  TextFile file;
  result->status = ReadTextFile(result->path, &file);
  if (!result->status.ok()) return;
  for (size_t i = 0; i < file.lineCount(); ++i) addLine(file.line(i), qsizetype(i) + 1, result);
}

}  // namespace

TableIds ReadItemIds(const QString& appDir, int minLength) {
  TableIds result;
  ReadByRows(appDir, "itemset.txt", &result,
             [minLength](QByteArrayView row, Encoding encoding, qsizetype line, TableIds* out) {
               ColumnSet<12> col;
               if (!UsedItemRow(row, minLength, encoding, &col)) return;
               out->ids.add(Decode(col[kItemIdColumn], encoding), line);
             });
  return result;
}

TableIds ReadPetIds(const QString& appDir) {
  TableIds result;
  ReadByRows(appDir, "enemy.txt", &result,
             [](QByteArrayView row, Encoding encoding, qsizetype line, TableIds* out) {
               std::array<QByteArrayView, 7> col;
               if (!UsedPetRow(row, false, encoding, &col)) return;
               out->ids.add(Decode(col[2], encoding), line);
             });
  return result;
}

TableIds ReadSkillIds(const QString& appDir) {
  TableIds result;
  ReadByLines(appDir, "tech.txt", &result, [](const QString& text, qsizetype line, TableIds* out) {
    if (IsSkillRow(text)) out->ids.add(TabColumn(text, kSkillNumberColumn).toString(), line);
  });
  return result;
}

TableIds ReadTitleIds(const QString& appDir) {
  TableIds result;
  ReadByLines(appDir, "titlename.txt", &result,
              [](const QString& text, qsizetype line, TableIds* out) {
                if (!IsTitleLine(text) || !text.contains(u'\t')) return;
                out->ids.add(TitleIdOf(text), line);
              });
  return result;
}

TableIds ReadWarpPointIds(const QString& appDir) {
  TableIds result;
  ReadByLines(appDir, "warp.txt", &result, [](const QString& text, qsizetype line, TableIds* out) {
    if (IsWarpPointEntry(text)) out->ids.add(WarpPointKey(text).toString(), line);
  });
  return result;
}

TableIds ReadWarpStoneIds(const QString& appDir) {
  TableIds result;
  ReadByLines(appDir, "npc.txt", &result, [](const QString& text, qsizetype line, TableIds* out) {
    QStringView id;
    if (WarpStoneIdOf(text, &id)) out->ids.add(id.toString(), line);
  });
  return result;
}

EnemyBaseLayout ReadEnemyBaseLayout(const QString& appDir) {
  EnemyBaseLayout result;
  ReadByLines(appDir, "enemybase.txt", &result,
              [](const QString& text, qsizetype line, EnemyBaseLayout* out) {
                if (!IsEnemyBaseRecord(text)) return;
                const QStringView id = TabColumn(text, kEnemyBaseIdField);
                if (!id.isEmpty()) out->ids.add(id.toString(), line);
                for (int f = 0; f < kEnemyBaseSkillFields; ++f) {
                  const QStringView skill = TabColumn(text, kEnemyBaseFirstSkillField + f);
                  if (!skill.isEmpty()) out->skills.add(skill.toString(), line);
                }
              });
  return result;
}

TitleConfigLayout ReadTitleConfigLayout(const QString& appDir) {
  TitleConfigLayout result;
  ReadByLines(appDir, "titleconfig.txt", &result,
              [](const QString& text, qsizetype line, TitleConfigLayout* out) {
                if (!IsTitleConfigLine(text, true)) return;
                out->lines.add(text, line);
                bool found = false;
                const QStringView title = TitleConfigValue(text, u"TITLE", &found);
                if (found) out->titles.add(title.toString(), line);
                const QStringView item = TitleConfigValue(text, u"EQUIPITEM", &found);
                if (found) out->items.add(item.toString(), line);
              });
  return result;
}

}  // namespace gm

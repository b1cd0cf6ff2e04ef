/*
 * Turns the bytes of the skill table into list lines and searches those lines by skill name. The
 * same mark that joins number and name when a line is built is what the search looks for to find
 * the name.
 */
#include "forms/frmebase/skills.h"

#include "os/env.h"
#include "store/textio.h"
#include "text/textops.h"
#include "tables/rules.h"

namespace gm {

namespace {

constexpr QStringView kNameMark = u" 技能名:";

}  // namespace

QString SkillListLine(QStringView number, QStringView name) {
  QString line;
  line.reserve(number.size() + kNameMark.size() + name.size());
  line.append(number).append(kNameMark).append(name);
  return line;
}

QStringList SkillLinesFromBytes(QByteArray bytes) {
  const TextFile file = ParseText(std::move(bytes));
  QStringList lines;
  lines.reserve(qsizetype(file.lineCount()));
  for (size_t i = 0; i < file.lineCount(); ++i) {
    const QString line = file.line(i);
    if (!IsSkillRow(line)) continue;
    lines.append(SkillListLine(TabColumn(line, kSkillNumberColumn), TabColumn(line, kSkillNameColumn)));
  }
  return lines;
}

SkillTable ReadSkillTable(Env* env, const QString& path) {
  SkillTable table;
  if (!env->Exists(path)) return table;
  QByteArray bytes;
  table.status = env->ReadAll(path, &bytes);
  if (!table.status.ok()) return table;
  // Checked before parsing, because the bytes are moved away below and loaded must stay false for
  // a refused file.
  if (LooksLikeUtf16(bytes)) {
    table.status = RefuseUtf16(path);
    return table;
  }
  table.lines = SkillLinesFromBytes(std::move(bytes));
  table.loaded = true;
  return table;
}

// For "12 技能名:火" the mark is at 2 and five characters long, so the name starts at 7.
bool SkillNameStartsWith(QStringView line, QStringView query) {
  qsizetype start;
  const qsizetype mark = line.indexOf(kNameMark);
  if (mark >= 0) {
    // Found by its mark rather than by the first space, so that a number column holding a
    // space still has its name searched.
    start = mark + kNameMark.size();
  } else {
    const qsizetype space = line.indexOf(u' ');
    // Without a mark the name is assumed to start five characters after the first space; no space
    // counts as position -1, hence 4.
    start = space < 0 ? 4 : space + kNameMark.size();
  }
  // Keeps sliced() within the line; an empty name matches only an empty query.
  if (start >= line.size()) return query.isEmpty();
  return line.sliced(start).startsWith(query);
}

QStringList SearchSkills(const QStringList& lines, QStringView query) {
  QStringList found;
  if (query.isEmpty()) return found;
  for (const QString& line : lines) {
    if (SkillNameStartsWith(line, query)) found.append(line);
  }
  return found;
}

}  // namespace gm

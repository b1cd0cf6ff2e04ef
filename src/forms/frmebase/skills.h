// The skill lookup of the monster ability window: how the server's skill table tech.txt becomes
// the list lines "number 技能名:name", and the search for lines whose skill name starts with what
// the user typed.
#pragma once

#include "os/env.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "store/tablenames.h"
#include "base/status.h"

namespace gm {

inline constexpr const char* kSkillTable = table::kSkills;

// number + " " + "技能名:" + name
QString SkillListLine(QStringView number, QStringView name);

// The list lines of a skill table's bytes, in file order: every line longer than ten characters
// that is not a "#" comment (after leading spaces only), name from the first TAB column and
// number from the fourth, a missing column counting as empty.
QStringList SkillLinesFromBytes(QByteArray bytes);

struct SkillTable {
  QStringList lines;
  bool loaded = false;  // the file existed and was read
  Status status;        // why an existing file could not be read
};

// Reads the skill table at path. A missing file is not an error: no lines, loaded false.
SkillTable ReadSkillTable(Env* env, const QString& path);

// Whether the name part of a list line begins with query (exact, case-sensitive).
bool SkillNameStartsWith(QStringView line, QStringView query);

// The lines whose skill name begins with query, in their order; none for an empty query.
QStringList SearchSkills(const QStringList& lines, QStringView query);

}  // namespace gm

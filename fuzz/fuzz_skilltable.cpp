// The skill table reader: the input is tech.txt. Its list lines must be the design's, one per
// long non-comment line in file order, and the skill search must find a skill by the start of
// its name (and only by its name) whenever the number column leaves the name where it belongs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "text/textfile.h"
#include "text/textops.h"
#include "forms/frmebase/skills.h"
#include "fuzzcheck.h"
#include "memenv.h"

using namespace gm;

namespace {

qsizetype Characters(QStringView text) { return text.toUcs4().size(); }

struct Skill {
  QString number;
  QString name;
};

std::vector<Skill> ExpectedSkills(const TextFile& file) {
  std::vector<Skill> skills;
  for (size_t i = 0; i < file.lineCount(); ++i) {
    const QString line = file.line(i);
    if (Characters(line) <= 10) continue;
    if (TrimLeadingSpaces(line).startsWith(u'#')) continue;
    QStringList columns = line.split(u'\t');
    columns.resize(4);
    skills.push_back({columns[3], columns[0]});
  }
  return skills;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  MemEnv& env = FuzzEnv();
  const QString path = QLatin1String(kFuzzAppDir) + QLatin1String(kSkillTable);
  env.Put(path, bytes);

  const SkillTable table = ReadSkillTable(gm::Env::Default(), path);
  if (LooksLikeUtf16(bytes)) {
    Require(!table.status.ok() && table.lines.isEmpty(), "a UTF-16 table is refused");
    return 0;
  }
  Require(table.loaded && table.status.ok(), "an in-memory table is read");
  const TextFile file = ParseText(bytes);
  Require(table.lines.size() <= qsizetype(file.lineCount()), "no more list lines than lines");

  const std::vector<Skill> skills = ExpectedSkills(file);
  Require(table.lines.size() == qsizetype(skills.size()), "one list line per skill line");
  for (size_t i = 0; i < skills.size(); ++i) {
    const QString& line = table.lines.at(qsizetype(i));
    Require(line == skills[i].number + QStringLiteral(" 技能名:") + skills[i].name,
            "list line is number, space, label, name, in file order");
    // A number with a space in it moves the name for the design's position rule, so the
    // promise holds for the others only.
    if (skills[i].number.contains(u' ')) continue;
    const QString& name = skills[i].name;
    if (!name.isEmpty()) {
      Require(SkillNameStartsWith(line, QStringView(name).left(1 + qsizetype(i % 3))),
              "a skill is found by the start of its name");
    }
    Require(!SkillNameStartsWith(line, name + QStringLiteral("\x01")),
            "a query longer than the name does not match");
  }

  // The search keeps the matching lines in list order.
  if (!skills.empty()) {
    const QString& name = skills[size % skills.size()].name;
    const QString query = name.left(1 + qsizetype(size % 2));
    QStringList expected;
    if (!query.isEmpty()) {
      for (const QString& line : table.lines) {
        if (SkillNameStartsWith(line, query)) expected.append(line);
      }
    }
    Require(SearchSkills(table.lines, query) == expected, "search is the line test in order");
  }
  return 0;
}

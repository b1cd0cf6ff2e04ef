/*
 * Finds the item and pet IDs named in script lines, and the script files named in list rows.
 * ScriptReferences walks a line once from left to right, stepping over quoted text, and looks each
 * word up in kCommands; a match is followed by one number or, for some commands, a list that
 * RandomList parses. ScriptNamesOf takes script names from a row's TAB fields, and
 * ResolveScriptName turns a name into path parts without touching the disk. The functions share no
 * mutable state.
 */
#include "tables/npcscript.h"

#include "text/textops.h"

namespace gm {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

struct CommandWord {
  const char16_t* word;
  IdRef ref;
  bool randomForm;  // also takes "(N%w,...)"
};
constexpr CommandWord kCommands[] = {
    {u"item", IdRef::Item, false},        {u"giveitem", IdRef::Item, true},
    {u"killitem", IdRef::Item, false},    {u"killitemall", IdRef::Item, false},
    {u"givepet", IdRef::Pet, true},       {u"petlevel", IdRef::Pet, false},
};

const CommandWord* CommandOf(QStringView word) {
  for (const CommandWord& c : kCommands) {
    if (word.compare(QStringView(c.word), Qt::CaseInsensitive) == 0) return &c;
  }
  return nullptr;
}

// The end of the run of digits at i when it is a whole number (no letter right after it), or
// -1.
qsizetype NumberEnd(QStringView line, qsizetype i) {
  qsizetype j = i;
  while (j < line.size() && IsScriptDigit(line[j].unicode())) ++j;
  if (j == i) return -1;
  // "12abc" and "12_3" are refused, while "12,3" and "12%30" give the end of "12".
  if (j < line.size() && IsScriptWordChar(line[j].unicode())) return -1;
  return j;
}

qsizetype SkipBlanks(QStringView line, qsizetype i) {
  while (i < line.size() && IsBlank(line[i].unicode())) ++i;
  return i;
}

// The IDs of a random list "(N%w,N%w,...)" starting at the parenthesis at i; none unless the
// whole list up to its closing parenthesis has that shape (a weight may be left out).
void RandomList(QStringView line, qsizetype i, const ScriptReference& command,
                std::vector<ScriptReference>* out) {
  // IDs are gathered here first, so a list that breaks off or is malformed later adds nothing to
  // out.
  std::vector<ScriptReference> found;
  qsizetype p = i + 1;
  for (;;) {
    p = SkipBlanks(line, p);
    const qsizetype idEnd = NumberEnd(line, p);
    if (idEnd < 0) return;
    // Each ID carries the position of the same command word. In "giveitem (12%30, 15)" both have
    // commandStart 0 and commandLength 8, with the numbers at 10 and 17.
    ScriptReference r = command;
    r.start = p;
    r.length = idEnd - p;
    found.push_back(r);
    p = SkipBlanks(line, idEnd);
    if (p < line.size() && line[p] == u'%') {
      p = SkipBlanks(line, p + 1);
      const qsizetype weightEnd = NumberEnd(line, p);
      if (weightEnd < 0) return;
      p = SkipBlanks(line, weightEnd);
    }
    if (p >= line.size()) return;
    if (line[p] == u')') break;
    if (line[p] != u',') return;
    ++p;
  }
  out->insert(out->end(), found.begin(), found.end());
}

}  // namespace

bool IsScriptComment(QStringView line) {
  qsizetype i = 0;
  while (i < line.size() && IsBlank(line[i].unicode())) ++i;
  return i < line.size() && line[i] == u'#';
}

void ScriptReferences(QStringView line, std::vector<ScriptReference>* out) {
  out->clear();
  if (IsScriptComment(line)) return;
  const qsizetype n = line.size();
  qsizetype i = 0;
  while (i < n) {
    const char16_t c = line[i].unicode();
    if (c == u'"') {
      const qsizetype close = line.indexOf(u'"', i + 1);
      // An unclosed quote swallows the rest of the line.
      i = close < 0 ? n : close + 1;
      continue;
    }
    if (!IsScriptWordChar(c)) {
      ++i;
      continue;
    }
    qsizetype j = i;
    while (j < n && IsScriptWordChar(line[j].unicode())) ++j;
    const CommandWord* command = IsScriptDigit(c) ? nullptr : CommandOf(line.sliced(i, j - i));
    if (command) {
      ScriptReference r;
      r.ref = command->ref;
      r.commandStart = i;
      r.commandLength = j - i;
      const qsizetype at = SkipBlanks(line, j);
      // The parenthesis may touch the command word, whereas a single number needs a blank before
      // it, which at > j checks below.
      if (at < n && line[at] == u'(' && command->randomForm) {
        RandomList(line, at, r, out);
      } else if (at > j) {
        const qsizetype end = NumberEnd(line, at);
        if (end > 0) {
          r.start = at;
          r.length = end - at;
          out->push_back(r);
        }
      }
    }
    // Scanning resumes right after the word, not after its number: the digits are then passed over
    // as a word of their own, and later commands on the line are still found.
    i = j;
  }
}

std::vector<ScriptReference> ScriptReferences(QStringView line) {
  std::vector<ScriptReference> out;
  ScriptReferences(line, &out);
  return out;
}

bool IsScriptKind(QStringView kind) {
  for (const char16_t* k : {u"Event", u"WatchEx", u"Windowman", u"WatchEvent", u"ItemCount"}) {
    if (kind.compare(QStringView(k), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

QStringList ScriptNamesOf(QStringView row) {
  QStringList names;
  if (IsScriptComment(row)) return names;
  qsizetype field = 0;
  for (const QStringView part : row.tokenize(u'\t')) {
    const QString value = TrimSpaces(part);
    if (field == 0 && !IsScriptKind(value)) return names;
    // The size test drops a field that is only ".txt".
    if (field > 0 && value.size() > 4 && value.endsWith(u".txt", Qt::CaseInsensitive)) {
      names << value;
    }
    ++field;
  }
  return names;
}

ScriptPlace ResolveScriptName(QStringView name) {
  ScriptPlace path;
  if (name.isEmpty()) return path;
  const bool rooted = name.startsWith(u'/') || name.startsWith(u'\\');
  // "C:x.txt" counts as well, although no separator follows the colon.
  const bool drive = name.size() >= 2 && name[1] == u':' &&
                     ((name[0] >= u'a' && name[0] <= u'z') || (name[0] >= u'A' && name[0] <= u'Z'));
  if (rooted || drive) {
    path.kind = ScriptPlace::Outside;
    return path;
  }
  QStringList parts;
  qsizetype from = 0;
  // i runs up to name.size() so that the last part, which no separator ends, is taken too.
  for (qsizetype i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != u'/' && name[i] != u'\\') continue;
    const QStringView part = name.sliced(from, i - from);
    from = i + 1;
    if (part.isEmpty() || part == u".") continue;
    if (part == u"..") {
      // Checked at each step: "a/../b.txt" gives "b.txt", but "../npc/b.txt" is Outside even
      // though it goes down again.
      if (parts.isEmpty()) {
        path.kind = ScriptPlace::Outside;
        return path;
      }
      parts.removeLast();
      continue;
    }
    parts << part.toString();
  }
  // Names such as "." or "a/.." leave no parts and stay Empty.
  if (parts.isEmpty()) return path;
  path.kind = ScriptPlace::Inside;
  path.parts = std::move(parts);
  return path;
}

}  // namespace gm

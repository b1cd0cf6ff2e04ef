// What the server's NPC scripts say about the tables: which numbers of a script line name an item
// or a pet, which rows of npc.txt run a script and what that script's name is. One rule set, so
// that the table check and the script area of the main window cannot come to judge a line apart.
//
// Only what is known is read: the command words below, in any letter case. A line of any other
// command references nothing here, however much its numbers look like IDs.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace gm {

// The characters a script's command words and numbers are made of: ASCII letters, digits and
// "_"; a digit, of those, alone.
inline bool IsScriptWordChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'_';
}
inline bool IsScriptDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// What a number of a script line stands for.
enum class IdRef : unsigned char { None, Item, Pet };

// One ID a script line names: where the number stands and the command word that names it.
struct ScriptReference {
  qsizetype start = 0;   // of the number in the line
  qsizetype length = 0;
  IdRef ref = IdRef::None;
  qsizetype commandStart = 0;  // of the command word ("GiveItem", "item", ...)
  qsizetype commandLength = 0;
  bool operator==(const ScriptReference&) const = default;
};

// A line the server skips: its first character after spaces and TABs is "#".
bool IsScriptComment(QStringView line);

// The IDs of one line, left to right. A word is a run of ASCII letters, digits and "_"; quoted
// text runs from a double quote to the next one (or the line's end) and names nothing. The
// command words are matched whole and in any case:
//   item N (a condition, "Item N >= k", also after block or Window_YES and joined by &&),
//   giveitem N, killitem N, killitemall N           → an item ID,
//   givepet N, petlevel N                           → a pet ID;
// N is a number after at least one space or TAB (",count" may follow it). giveitem and givepet
// also take the random form "(N%w,N%w,...)", each N an ID and each w its weight; a list of any
// other shape names nothing. A comment line names nothing.
void ScriptReferences(QStringView line, std::vector<ScriptReference>* out);
std::vector<ScriptReference> ScriptReferences(QStringView line);

// ---- npc.txt rows that run a script ----

// True for the kinds of NPC-list rows that name a script file (field 0, in any case): Event,
// WatchEx, Windowman, WatchEvent, ItemCount.
bool IsScriptKind(QStringView kind);

// The script names of an NPC-list row of such a kind: its TAB fields that end in ".txt" (in any
// case) once ordinary spaces around them are gone; an Event row has its name in the last of its
// 25 fields. Nothing for a comment, a row of another kind or one without such a field.
QStringList ScriptNamesOf(QStringView row);

// Where a script name points, relative to the npc folder. Windows writes the folders of a name
// with "\" and the server is known to take names below npc/, so both "\" and "/" part it; "." and
// empty parts are dropped, ".." takes one back. A name whose path is absolute (a leading
// separator or a drive letter) or climbs out of npc/ is Outside and must not be looked up.
struct ScriptPlace {
  enum Kind { Inside, Outside, Empty } kind = Empty;
  QStringList parts;  // Inside: the folders and the file name, in order
  QString joined() const { return parts.join(u'/'); }
};
ScriptPlace ResolveScriptName(QStringView name);

}  // namespace gm

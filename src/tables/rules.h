// Which rows of each server table hold a record and where in a row its ID stands: the reading
// rules of the windows' readers, kept here once so that the windows and the table layouts
// (tables/layouts.h) cannot come to disagree about what a table holds.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

#include "text/codec.h"
#include "tables/rows.h"

namespace gm {

// ---- IDs ----

// An ID as the server reads it, the way C's atoi does: leading white space (spaces, TABs) skipped,
// an optional sign, then the digits up to the first other character, so that "01", " 1", "1 "
// and "+1" are all 1. No value for an ID with no digit there ("", "abc", "-"), nor for one whose
// digits overflow: such an ID is told apart from the others by its text alone.
std::optional<qint64> ServerIdValue(QStringView id);

// Whether the server reads two IDs as the same: the same value, or, when either is no number,
// the same text.
bool SameServerId(QStringView a, QStringView b);

// True when id is a number the server reads as some other spelling of it would be read: it
// has a value and is not written the one plain way (QString::number of its value).
bool IsOtherSpellingOfNumber(QStringView id);

// ---- rows the readers leave out ----

// Whether a reader takes a row, and why not: the one rule the catalogs, the layouts and the
// table check all read a row by, so that what the check calls skipped is what the lists skip.
enum class RowUse { Used, Comment, TooShort, NoName };

// What a line that holds no record looks like: only TABs (and spaces) with at least one TAB, or a
// rule of "=" that lacks the "#" of a comment. Text otherwise, and for an empty line.
enum class LineShape { Text, TabsOnly, Rule };
LineShape ShapeOfLine(QStringView line);
LineShape ShapeOfLine(QByteArrayView line);

// ---- itemset.txt ----

inline constexpr size_t kItemNameColumn = 1;
inline constexpr size_t kItemIdColumn = 11;
// The equipment title window lists item rows of more than 10 characters (the main window's, 20);
// the check reads the items the title links refer to by the same rule.
inline constexpr int kTitleItemMinLength = 10;
inline constexpr int kMainItemMinLength = 20;

// A row the item catalog lists: more than minLength characters, a non-empty column 1 and no "#"
// at its start. *col gets columns 0 to 11 (missing ones empty). The main window passes 20, the
// equipment title window 10.
bool UsedItemRow(QByteArrayView row, qsizetype minLength, Encoding encoding, ColumnSet<12>* col);
// The same rule, saying why a row is left out: "#" first (Comment), then the length (TooShort),
// then the name (NoName). *col is filled whenever the length passes.
RowUse ItemRowUse(QByteArrayView row, qsizetype minLength, Encoding encoding, ColumnSet<12>* col);

// ---- enemy.txt ----

inline constexpr int kPetMinLength = 100;

// A row the pet catalog lists (before its level filter): more than 100 characters, no "#" or "="
// at its start. *col gets columns 0 to 6 with the name in 0, the ID in 2 and the levels in 4 and
// 5; unless levelOneOnly, a row whose column 2 begins with "a" has its ID moved there from
// column 3 and its one level from column 6 into both 4 and 5.
bool UsedPetRow(QByteArrayView row, bool levelOneOnly, Encoding encoding,
                std::array<QByteArrayView, 7>* col);
// The same rule, saying why a row is left out: "#" or "=" first (Comment), then the length.
RowUse PetRowUse(QByteArrayView row, bool levelOneOnly, Encoding encoding,
                 std::array<QByteArrayView, 7>* col);
// The column of an ordinary pet row (column 2 not beginning with "a") that names its record in
// enemybase.txt, the monster's base abilities.
inline constexpr size_t kPetBaseColumn = 3;

// ---- TAB-separated lines ----

// Column index (from 0) of a TAB-separated line; a column the line does not have is empty.
QStringView TabColumn(QStringView line, int index);
// Fields 0 .. N-1 of line in one pass (missing ones empty): a row whose ten skill fields lie
// past its 36th TAB is not walked from its start for each of them.
template <size_t N>
std::array<QStringView, N> TabColumns(QStringView line) {
  std::array<QStringView, N> out{};
  qsizetype begin = 0;
  for (size_t i = 0; i < N; ++i) {
    const qsizetype tab = line.indexOf(u'\t', begin);
    out[i] = line.sliced(begin, (tab < 0 ? line.size() : tab) - begin);
    if (tab < 0) break;
    begin = tab + 1;
  }
  return out;
}

// ---- tech.txt ----

inline constexpr int kSkillNameColumn = 0;
inline constexpr int kSkillNumberColumn = 3;

// A line the skill list shows: longer than ten characters and, after its leading spaces, not
// beginning with "#".
bool IsSkillRow(QStringView line);

// ---- titlename.txt and titleconfig.txt ----

// Listed in the title list: more than 2 characters, and the line without its leading spaces
// does not begin with "#".
bool IsTitleLine(QStringView line);

// Listed in the configuration list: more than 5 characters, not a "#" comment once leading
// spaces are gone, and, unless showFame, not a fame lock (trimmed text beginning with "FA").
bool IsTitleConfigLine(QStringView line, bool showFame);

// The title ID: the characters before the first TAB. A line without a TAB has no ID (empty).
QString TitleIdOf(QStringView line);
// A title line: "<id>\t<name>", both trimmed of ordinary spaces (TitleIdOf reads the ID back).
QString ComposeTitleLine(QStringView id, QStringView name);
// A link: "EQUIPEVENT=0,EQUIPITEM=<item>,TITLE=<title>" when the title comes with wearing the
// item, "EQUIPITEM=<item>,TITLE=<title>" when an NPC must be talked to as well; IDs as given
// (TitleConfigValue reads them back).
QString ComposeTitleLink(QStringView itemId, QStringView titleId, bool onEquip);

// The value of the first key=value pair of a configuration line whose key is key, ordinary spaces
// around key and value ignored (the pairs are separated by commas). *found tells whether the
// line has such a pair at all.
QStringView TitleConfigValue(QStringView line, QStringView key, bool* found);

// ---- warp.txt ----

// Lines shorter than this (in characters, not bytes) are placeholders, never entries.
inline constexpr int kWarpPointMinLength = 11;

// An entry line: not empty, not starting with "#" and at least 11 characters long.
bool IsWarpPointEntry(QStringView line);
// The same for a line's bytes (without its line end), decoding only the few lines whose length
// leaves it open: a character takes at least one byte and at most four.
bool IsWarpPointEntry(QByteArrayView line, Encoding encoding);

// The text that must be unique among the entries: everything before the first TAB, or the whole
// line when it holds no TAB.
QStringView WarpPointKey(QStringView entry);

// ---- npc.txt ----

// The field of an NPC-list line that holds its ID (the fourth).
inline constexpr int kNpcIdField = 3;

// A warp stone's line: "Warp", its name, 0, its ID (field kNpcIdField), the stone's map and its
// point four times, its image, and the target point in the last field.
struct WarpStoneLine {
  QString name, id, image;
  QString fromMap, fromX, fromY;
  QString toMap, toX, toY;
};
QString ComposeWarpStoneLine(const WarpStoneLine& stone);

// The ID of a warp stone line (its first TAB field is exactly "Warp"): its fourth field, empty
// when the line has fewer fields. False for every other line.
bool WarpStoneIdOf(QStringView line, QStringView* id);

// The ID field of an NPC-list line, the fourth TAB field, where a warp stone's line puts its ID
// too: of a warp stone line (WarpStoneIdOf, even an empty one), and of any other line that is
// not a "#" comment once leading spaces are gone and has something in that field. *kind gets
// the first field ("Warp", "Talker", ...). False for every other line.
bool NpcIdOf(QStringView line, QStringView* kind, QStringView* id);

// ---- enemybase.txt ----

// Fields counted from 0: the name, the ID and the ten skills a monster has from birth.
inline constexpr int kEnemyBaseNameField = 0;
inline constexpr int kEnemyBaseIdField = 1;
inline constexpr int kEnemyBaseFirstSkillField = 36;
inline constexpr int kEnemyBaseSkillFields = 10;

// A record line of the monster base-ability table: not empty and, after its leading spaces, not
// a "#" comment. (The windows only ever append to this table; this is how the server's own
// comment lines are told from records.)
bool IsEnemyBaseRecord(QStringView line);

}  // namespace gm

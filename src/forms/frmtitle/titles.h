// Title records: the lines of the title table (titlename.txt) and of the title configuration
// (titleconfig.txt) as the equipment title window lists, searches and composes them, and the
// one way this program adds to either table: the file as it is on disk plus one line at its end.
#pragma once

#include "store/serverfolder.h"
#include "store/written.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "store/tablenames.h"
#include "text/textfile.h"
#include "base/status.h"
#include "tables/rules.h"

namespace gm {

inline constexpr const char* kTitleNameFile = table::kTitleNames;
inline constexpr const char* kTitleConfigFile = table::kTitleConfig;

// IsTitleLine, IsTitleConfigLine and TitleIdOf, the rules by which the lists are read, are
// in tables/rules.h.

// The name (what follows the first TAB) begins with text. A line without a TAB has no name and
// never matches.
bool TitleNameStartsWith(QStringView line, QStringView text);

// ComposeTitleLine and ComposeTitleLink: tables/rules.h, beside the rules that read them.

// Refuses a box text holding a TAB or a line break (HasFieldBreak), naming the box by its
// caption: the line composed from it would come into fileName with shifted fields or as two
// lines. The composers take such text as it is; the window asks this first.
Status CheckTitleBox(QStringView text, QStringView caption, const QString& fileName);


// What is doubtful about adding a title with this ID (as typed; trimmed as ComposeTitleLine
// trims it) to titlename.txt as it is now: the ID is already a title's, as the server reads IDs
// (ServerIdValue: "01" is 1). None when the table cannot be read (nothing is written then).
QStringList TitleFindings(const QString& appDir, QStringView id);

// Whether the server reads two configuration lines as the same: the same key=value pairs in the
// same order, keys and values without the spaces around them, values compared as IDs
// (SameServerId: "EQUIPITEM=01" is "EQUIPITEM=1").
bool SameConfigLine(QStringView a, QStringView b);

// What is doubtful about adding link, made of itemId and titleId, to titleconfig.txt as it is
// now: an item ID that is empty, "0" or not one of itemset.txt's items (as the item list reads
// them), a title ID that titlename.txt does not have, the same link already in the table
// (SameConfigLine). IDs are compared as the server reads them.
// A reference table that cannot be read is not judged; none at all when titleconfig.txt cannot
// be read (nothing is written then).
QStringList TitleLinkFindings(const QString& appDir, const QString& itemId, const QString& titleId,
                              const QString& link);

// The lines of one of the two tables that its list shows.
struct TitleTableRead {
  QStringList lines;   // as read, in file order
  bool found = false;  // the table exists
  Status status;       // an error naming the file when it exists but could not be read
  bool loaded() const { return found && status.ok(); }
};

// titlename.txt (found as TablePath finds tables), its lines for which IsTitleLine holds.
TitleTableRead ReadTitleNames(const ServerFolder& folder);
// titleconfig.txt, its lines for which IsTitleConfigLine(line, showFame) holds.
TitleTableRead ReadTitleConfig(const ServerFolder& folder, bool showFame);

// The bytes of file with line added as a new last line: every byte of file kept as it is, a
// line end put after a last line that has none, then line in the file's encoding ending in the
// file's line end. Refused (out untouched) when line holds a line break or a character the
// file's encoding cannot hold; fileName is for the message.
Status WithLineAdded(const TextFile& file, const QString& line, const QString& fileName,
                     QByteArray* out);

// The outcome of adding a line to a table on disk.
struct TableSave {
  bool found = false;  // the table existed; a missing table is left missing
  Status status;       // an error naming the file when it could not be read, encoded or written
  WrittenPlace place;  // the table and the line the new line now has, once saved
  bool saved() const { return found && status.ok(); }
};

// Rereads the table at path as it is now and replaces it atomically by WithLineAdded, so that
// lines the lists do not show (comments, short lines, hidden fame locks) and changes made by
// other programs since the window loaded all stay. Does nothing when no file is at path.
TableSave AddLineToTable(const ServerFolder& folder, const QString& path, const QString& line);

}  // namespace gm

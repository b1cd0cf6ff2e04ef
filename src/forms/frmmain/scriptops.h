// The script editor's text rules: the fragment each insertion button appends, saving a script
// as SCript/<name>.txt, and opening one saved there earlier so that it is saved back as it was.
#pragma once

#include "store/serverfolder.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <span>
#include <vector>

#include "store/textio.h"
#include "base/status.h"

namespace gm {

// A button that always appends the same fragment.
struct FixedFragment {
  const char* button;   // objectName
  const char* caption;
  const char* fragment;
};
std::span<const FixedFragment> FixedFragments();

QString ItemFragment(const QString& itemId);      // "item " + id + " "
QString PetLevelFragment(const QString& petId);   // "petlevel " + id + " "
QString CustomFragment(const QString& text);      // trimmed text + " "

// A script name must name a file in SCript and nothing else: no "/" or "\", not "." or "..".
bool IsSafeScriptName(const QString& name);

// ScriptFolder(appDir) + "/" + name + ".txt": the one folder rule, for reading and for writing.
QString ScriptPath(const QString& appDir, const QString& name);

// The largest script 打开... reads. The largest real NPC script is well under 1 MB; a file of a
// hundred megabytes would take the editor many seconds and gigabytes to show, so it is refused
// before it is read.
inline constexpr qint64 kMaxScriptBytes = qint64(4) << 20;
// From this size on, opening or saving a script may take longer than half a second (the script
// area lays out and marks every line): a busy note is shown meanwhile.
inline constexpr qint64 kScriptBusyNoteBytes = qint64(512) << 10;

// How a script is written: a new one in code page 936 with CR LF, ending with one; an opened
// one as its file was, and with the undecodable bytes it held (which are written back as they
// came, while such a character typed or pasted is refused).
struct ScriptForm {
  TextStyle style;  // the encoding, and the line end of new lines (the file's first one)
  bool finalLineEnd = true;
  QString rawBytes;  // the U+DC80..U+DCFF characters the file held, each once
  // The lines of the file as it was opened or last saved (none for a new script), and the line
  // end each had there (nothing for a last line without one). A line kept or edited in place
  // is written back with its own line end.
  QStringList lines;
  std::vector<std::optional<LineEnd>> ends;
};

// A character the script area cannot hold as it is: the line separator U+2028 (shown as a line
// break inside a line, and given back by toPlainText as one), the paragraph separator U+2029 and
// the noncharacters U+FDD0 and U+FDD1 (each made a line break when put into the area).
struct Unholdable {
  qsizetype line = 0;    // 0-based
  qsizetype column = 0;  // 0-based, in UTF-16 units
  char16_t character = 0;
};
std::optional<Unholdable> FindUnholdable(const QStringList& lines);

// The bytes a save writes: the lines in the form's encoding, each with the line end of the line
// of form.lines it stands for (MatchLines) and new lines with the form's line end; the last one
// followed by a line end when the form ends with one. A line that would end in a lone CR right
// before an empty line ending in LF ends in CR LF instead: "\r" "\n" would read as one line end.
struct PreparedScript {
  QByteArray bytes;
  Encoding encoding = Encoding::Gbk;
  QStringList lines;
  std::vector<std::optional<LineEnd>> ends;
};
// Refused, with a message naming the file (name + ".txt"), when a line holds a raw byte the
// opened file did not (RefuseRawBytes), a character the area does not hold as shown
// (FindUnholdable), or one the encoding cannot hold.
[[nodiscard]] Status PrepareScript(const QString& appDir, const QString& name,
                                   const QStringList& lines, const ScriptForm& form,
                                   PreparedScript* out);

// What SCript/<name>.txt is at a moment: missing, or a file with these bytes (ContentHash).
struct ScriptTarget {
  bool exists = false;
  QByteArray hash;
  bool operator==(const ScriptTarget&) const = default;
};
[[nodiscard]] Status ProbeScriptFile(const ServerFolder& folder, const QString& name, ScriptTarget* out);

// Makes sure SCript exists, then replaces SCript/<name>.txt with the prepared bytes, through the
// writer, when it still is what expected says (what the user was asked about, or the file that
// was opened); otherwise nothing is written and the answer says that it changed. *written: the
// file as it now is.
[[nodiscard]] Status WriteScriptFile(const ServerFolder& folder, const QString& name,
                                     const PreparedScript& script, const ScriptTarget& expected,
                                     ScriptTarget* written);

// A script read back from SCript.
struct OpenedScript {
  QString name;  // the file's name without ".txt", as the save asks for it
  QString text;  // its lines joined by LF, the last line end left out
  ScriptForm form;
  ScriptTarget file;  // the file as it was read
};

// Reads the file a user chose to open. Only a .txt file lying in appDir's SCript itself (links
// followed) is read: a chosen path that leads anywhere else is refused, so that the save, which
// writes SCript/<name>.txt, writes back the very file that was read. Refused as well: a file
// larger than kMaxScriptBytes (before it is read), and one holding a character the script area
// would change (FindUnholdable), naming it and its line.
Status OpenScriptFile(const ServerFolder& folder, const QString& chosenPath, OpenedScript* out);
// The part of OpenScriptFile after the read: the script the bytes of the file at path hold, or
// the refusal of a file that cannot be written back as it is (UTF-16, a byte order mark before
// a body that is not UTF-8) or holds a character the area would change. Saved unchanged
// (PrepareScript of form.lines with form), it gives the bytes back.
[[nodiscard]] Status ScriptFromBytes(const QString& path, QByteArray bytes, OpenedScript* out);

}  // namespace gm

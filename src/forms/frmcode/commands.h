// The NPC command library: the built-in commands with their notes, the rule that splits a typed
// entry into command and note, and the pair of files that keeps the library between sessions
// (line i of the note file is the note of line i of the command file).
#pragma once

#include "store/serverfolder.h"

#include <QString>
#include <QStringList>
#include <span>
#include <vector>

#include "store/tablenames.h"
#include "store/writer.h"
#include "base/status.h"

namespace gm {

inline constexpr const char* kCommandFileName = table::kCommands;
inline constexpr const char* kNoteFileName = table::kCommandNotes;

// The note of an entry typed without a colon.
inline constexpr char kNoNote[] = "暂时没有注释";

struct BuiltInCommand {
  const char16_t* command;
  const char16_t* note;
};

// The 23 commands the window starts with when no library has been saved, in their order.
std::span<const BuiltInCommand> BuiltInCommands();

struct CommandEntry {
  QString command;
  QString note;
};

// Splits at the first ASCII ":" (the full-width one is an ordinary character); without one the
// whole text is the command and the note is kNoNote. Nothing is trimmed.
CommandEntry SplitCommandEntry(const QString& text);

struct CommandLibrary {
  QStringList commands;
  QStringList notes;  // exactly as many as commands; notes[i] belongs to commands[i]
};

// Refuses a typed entry holding a TAB or a line break: it would split over two lines of the
// files, or put a command out of step with its note.
Status CheckCommandEntry(const QString& text);

// The two files as the window loaded them, and where each entry of its lists came from: a
// command line of the loaded command file and a note line of the loaded note file, or neither
// for an entry added since (or taken from the built-in list). The lists themselves stay in the
// window; it reports each addition and deletion here so that both stay in step.
class CommandLibraryFiles {
 public:
  // Reads both files of appDir, each line as it stands (empty lines too), after finishing a
  // save of the pair that a crash interrupted. A missing file is replaced by the built-in
  // commands or notes. Notes are paired with commands by position: a command without a note
  // line gets an empty note, and note lines beyond the last command are left out of the lists
  // (a save keeps them in the file).
  //
  // A file that exists but cannot be read leaves its list empty and makes the result an error;
  // a save is then refused, or the unread file would be replaced by what was not read.
  Status Load(const ServerFolder& folder, CommandLibrary* out);

  // When both files exist with different numbers of lines, the message that says so; empty
  // otherwise.
  const QString& lineCountWarning() const { return lineCountWarning_; }
  qsizetype size() const { return qsizetype(origins_.size()); }

  // Keep the record in step with the lists: an entry was appended at the end, or removed.
  void Appended();
  void Removed(qsizetype index);

  // Both files' new contents for the lists: every loaded line that is still an entry, byte for
  // byte with its own line end, then the added entries in the file's encoding and line end; in
  // the note file the note lines beyond the last loaded command follow the paired ones. An
  // unchanged library gives back the loaded bytes (but a command without a note line gets an
  // empty one). A lone CR line end that a deletion or an empty new line brings before an LF
  // becomes CR LF, or the two would read as one line end and a line would be gone.
  Status Compose(const CommandLibrary& lists, QByteArray* commands, QByteArray* notes) const;

  // Writes both files as one change (RewriteFiles), unless either is no longer as the window
  // loaded it (then nothing is written and the user is asked to reopen the window). Afterwards
  // the written bytes are the loaded files, so further edits and saves go on from there.
  Status Save(const CommandLibrary& lists);
  // The command file and the note file, which a save writes.
  QStringList paths() const { return {commands_.path, notes_.path}; }

 private:
  // One file of the pair as loaded.
  struct Loaded {
    QString path;
    bool exists = false;
    TextFile file;
    TextStyle style;  // of the loaded file; GBK with CR LF for a new one
  };
  struct Origin {
    qsizetype commandLine = -1;
    qsizetype noteLine = -1;
  };
  Status CheckUnchangedOnDisk(const Loaded& loaded, const CurrentFile& now) const;

  bool readable_ = false;
  ServerFolder folder_{QString()};
  Loaded commands_;
  Loaded notes_;
  std::vector<Origin> origins_;
  // Note lines from here on lie beyond the last loaded command and pair with none.
  qsizetype pairedNoteLines_ = 0;
  QString lineCountWarning_;
};

// Load for a reader that will not save.
Status LoadCommandLibrary(const ServerFolder& folder, CommandLibrary* out);

}  // namespace gm

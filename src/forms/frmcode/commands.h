// The NPC command library: the built-in commands with their notes, the rule that splits a typed
// entry into command and note, and the pair of files that keeps the library between sessions
// (line i of the note file is the note of line i of the command file).
#pragma once

#include <QString>
#include <QStringList>
#include <span>

#include "app/status.h"

namespace gm {

inline constexpr char kCommandFileName[] = "NPC常用代码.txt";
inline constexpr char kNoteFileName[] = "NPC常用代码~.txt";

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

// Reads both files of appDir, each line as it stands (empty lines too). A missing file is
// replaced by the built-in commands or notes. Notes are paired with commands by position: a
// command without a note line gets an empty note, and note lines beyond the last command are
// left out, since no command could show them.
//
// A file that exists but cannot be read leaves its list empty and makes the result an error;
// the caller must then not save, or the unread file would be replaced by what was not read.
Status LoadCommandLibrary(const QString& appDir, CommandLibrary* out);

// Writes the command file, then the note file, each anew with one line per command (a missing
// note is an empty line; notes beyond the last command are not written). A file that exists
// keeps its encoding and line end; a new one is code page 936 with CR LF.
//
// Nothing is written when an entry holds a line break (it would split into two lines and pair
// every later note with the wrong command) or a character the file's encoding cannot hold, or
// when an existing file cannot be read. When the note file then fails, the command file is put
// back as it was, so that the two files keep matching; the message tells what was left.
Status SaveCommandLibrary(const QString& appDir, const QStringList& commands,
                          const QStringList& notes);

}  // namespace gm

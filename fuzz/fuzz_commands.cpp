// The command library: two files whose lines pair up by position. The input is cut into the
// command file and the note file (either may be missing); the loader must take every line as it
// stands and pair the notes by position, and saving what was loaded must load back the same.
//
// Input: byte 0 says which files exist, bytes 1-2 where the rest is cut; then the bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/gbktext.h"
#include "forms/frmcode/commands.h"
#include "fuzzcheck.h"
#include "memenv.h"

using namespace gm;

namespace {

QStringList BuiltIn(bool notes) {
  QStringList column;
  for (const BuiltInCommand& row : BuiltInCommands()) {
    column.append(QString::fromUtf16(notes ? row.note : row.command));
  }
  return column;
}

// A saved file of the library: one line per command, each line the bytes it was read from (a
// file that was missing is new, GBK with CR LF), in the old file's line end.
void CheckSavedColumn(const QByteArray& before, bool existed, const QStringList& lines,
                      const QByteArray& after) {
  const TextFile old = ParseText(before);
  const TextFile now = ParseText(after);
  Require(now.lineCount() == size_t(lines.size()), "one line per command");
  Require(now.bodyStart == old.bodyStart, "a byte order mark stays");
  const TextStyle style = existed ? old.style : TextStyle{};
  for (size_t i = 0; i < now.lineCount(); ++i) {
    if (existed && i < old.lineCount()) {
      Require(now.lineBytes(i) == old.lineBytes(i), "a line is saved as the bytes it was read from");
    } else {
      QByteArray encoded;
      Require(Encode(lines.at(qsizetype(i)), style.encoding == Encoding::Gbk ? Encoding::Gbk
                                                                             : Encoding::Utf8,
                     &encoded) &&
                  now.lineBytes(i) == encoded,
              "a line without one of its own is written in the file's encoding");
    }
    Require(now.rawLine(i).endsWith(LineEndBytes(style.lineEnd)), "each line ends as the file's");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t which = data[0];
  const size_t rest = size - 3;
  const size_t cut = rest == 0 ? 0 : (size_t(data[1]) << 8 | data[2]) % (rest + 1);
  const char* body = reinterpret_cast<const char*>(data) + 3;
  const QByteArray commandBytes(body, qsizetype(cut));
  const QByteArray noteBytes(body + cut, qsizetype(rest - cut));
  const bool haveCommands = (which & 1) == 0;
  const bool haveNotes = (which & 2) == 0;

  MemEnv& env = FuzzEnv();
  const QString dir = QLatin1String(kFuzzAppDir);
  const QString commandPath = dir + QString::fromUtf8(kCommandFileName);
  const QString notePath = dir + QString::fromUtf8(kNoteFileName);
  if (haveCommands) env.Put(commandPath, commandBytes);
  if (haveNotes) env.Put(notePath, noteBytes);

  CommandLibrary library;
  if ((haveCommands && LooksLikeUtf16(commandBytes)) || (haveNotes && LooksLikeUtf16(noteBytes))) {
    Require(!LoadCommandLibrary(dir, &library).ok(), "a UTF-16 file is refused");
    return 0;
  }
  Require(LoadCommandLibrary(dir, &library).ok(), "in-memory files load");
  const QStringList commands =
      haveCommands ? ParseText(commandBytes).decodedLines() : BuiltIn(false);
  const QStringList notes = haveNotes ? ParseText(noteBytes).decodedLines() : BuiltIn(true);
  Require(library.commands == commands, "every command line as it stands, in order");
  Require(library.notes.size() == library.commands.size(), "one note per command");
  for (qsizetype i = 0; i < library.notes.size(); ++i) {
    Require(library.notes.at(i) == (i < notes.size() ? notes.at(i) : QString()),
            "notes pair with commands by position; a missing one is empty");
  }
  if (haveCommands) {
    Require(library.commands.size() <= qsizetype(ParseText(commandBytes).lineCount()),
            "no more commands than lines");
  }

  // What was loaded saves and loads back: one line per command in each file, each line's bytes
  // those it was read from. Loaded lines hold no line break and re-encode to their own bytes,
  // so nothing may be refused.
  // so nothing may be refused, unless the files' encoding cannot be told (a byte order mark
  // before GBK) or the one-line-per-command form would read in another encoding.
  const Status saved = SaveCommandLibrary(dir, library.commands, library.notes);
  if (!saved.ok()) {
    Require(saved.message().contains(QStringLiteral("UTF-8")), "only an encoding refusal");
    Require((!haveCommands || env.Get(commandPath) == commandBytes) &&
                (!haveNotes || env.Get(notePath) == noteBytes),
            "a refused save writes nothing");
    return 0;
  }
  const QByteArray newCommands = env.Get(commandPath);
  const QByteArray newNotes = env.Get(notePath);
  CheckSavedColumn(haveCommands ? commandBytes : QByteArray(), haveCommands, library.commands,
                   newCommands);
  CheckSavedColumn(haveNotes ? noteBytes : QByteArray(), haveNotes, library.notes, newNotes);

  // Read back as text, as far as the files are still taken for the encoding they were in: the
  // text layer takes GBK whose every byte pair also forms UTF-8 (a lone "图" is CD BC) for
  // UTF-8, and a save that leaves only such lines cannot help it. Their bytes are checked above.
  CommandLibrary again;
  Require(LoadCommandLibrary(dir, &again).ok(), "saved files load");
  if (!haveCommands || DetectStyle(newCommands).encoding == DetectStyle(commandBytes).encoding) {
    Require(again.commands == library.commands, "the commands load back as saved");
  }
  if (!haveNotes || DetectStyle(newNotes).encoding == DetectStyle(noteBytes).encoding) {
    Require(again.notes == library.notes, "the notes load back as saved");
  }
  return 0;
}

// The command library: two files whose lines pair up by position. The input is cut into the
// command file and the note file (either may be missing); the loader must take every line as it
// stands and pair the notes by position, and saving what was loaded must load back the same.
//
// Input: byte 0 says which files exist, bytes 1-2 where the rest is cut; then the bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "text/textfile.h"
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

// A saved file of the library after a save that changed nothing: an existing file keeps every
// byte it had (its lines, their line ends, a byte order mark), followed only by the lines it
// lacked, each of them new text in the file's encoding and line end (so the empty note of a
// command without a note line); a missing file is new, GBK with CR LF.
void CheckSavedColumn(const QByteArray& before, bool existed, const QStringList& lines,
                      qsizetype expectedLines, const QByteArray& after) {
  const TextFile old = ParseText(before);
  const TextFile now = ParseText(after);
  Require(qsizetype(now.lineCount()) == expectedLines, "one line per command, and the lines beyond");
  if (!existed) {
    QByteArray expected;
    for (const QString& line : lines) {
      QByteArray encoded;
      Require(Encode(line, Encoding::Gbk, &encoded), "built-in text is code page 936");
      expected += encoded + "\r\n";
    }
    Require(after == expected, "a new file is the lines in GBK, each ended by CR LF");
    return;
  }
  Require(after.startsWith(before), "a save keeps every byte of an untouched file");
  if (now.lineCount() == old.lineCount()) Require(after == before, "an unchanged file stays");
  for (size_t i = old.lineCount(); i < now.lineCount(); ++i) {
    QByteArray encoded;
    Require(Encode(lines.at(qsizetype(i)),
                   old.style.encoding == Encoding::Gbk ? Encoding::Gbk : Encoding::Utf8, &encoded) &&
                now.lineBytes(i) == encoded,
            "a line without one of its own is written in the file's encoding");
    Require(now.rawLine(i).endsWith(LineEndBytes(old.style.lineEnd)), "in the file's line end");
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
  if (!LoadCommandLibrary(dir, &library).ok()) {
    // The one file the text layer will not read: its lines cannot be split as this program does.
    Require((haveCommands && LooksLikeUtf16(commandBytes)) || (haveNotes && LooksLikeUtf16(noteBytes)),
            "in-memory files load unless one is UTF-16");
    Require(library.commands.isEmpty() && library.notes.isEmpty(), "a failed load lists nothing");
    return 0;
  }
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

  // What was loaded saves and loads back. Loaded lines are copied, not re-encoded, so a save is
  // refused only for a file that must not be written into, or one that would then be read in
  // another encoding (GBK that reads as UTF-8 once an empty line is added); and then nothing
  // changes.
  CommandLibraryFiles files;
  CommandLibrary lists;
  Require(files.Load(ServerFolder::WithoutBackups(dir), &lists).ok(), "in-memory files load again");
  const Status saved = files.Save(lists);
  const QByteArray newCommands = env.Get(commandPath);
  const QByteArray newNotes = env.Get(notePath);
  if (!saved.ok()) {
    Require((!haveCommands || newCommands == commandBytes) && (!haveNotes || newNotes == noteBytes),
            "a refused save writes nothing");
    const bool hazard = (haveCommands && DetectStyle(commandBytes).hazard != Hazard::None) ||
                        (haveNotes && DetectStyle(noteBytes).hazard != Hazard::None);
    Require(hazard || saved.message().contains(QStringLiteral("下次会被当作")),
            "only a hazard or a change of encoding refuses a save");
    return 0;
  }
  const qsizetype noteLines = haveNotes ? qsizetype(ParseText(noteBytes).lineCount()) : 0;
  CheckSavedColumn(haveCommands ? commandBytes : QByteArray(), haveCommands, library.commands,
                   library.commands.size(), newCommands);
  CheckSavedColumn(haveNotes ? noteBytes : QByteArray(), haveNotes, library.notes,
                   std::max(library.commands.size(), noteLines), newNotes);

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

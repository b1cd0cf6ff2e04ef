// The command line: "gmscribe --check [FOLDER]", "--help" and "--version", and the refusal of
// an option nobody knows. Runs without a display or any window, so that operators can check a
// folder over SSH or from cron, and a mistyped option is told before anything looks for a
// display.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace gm {

// What the arguments (the program's name first) ask for. Besides our own options, those Qt
// takes for itself (-platform NAME, -style NAME, -reverse, ...) are accepted and left to Qt.
struct CommandLine {
  enum Kind { Desktop, Check, Help, Version, Wrong } kind = Desktop;
  QStringList folders;  // the arguments that are no options
  bool json = false;    // Check: --format json, one JSON object a problem
  QString error;        // Wrong: what is wrong, one Chinese sentence
};
CommandLine ParseCommandLine(const QStringList& arguments);

// The exit status when argv asks for the command line, after doing what it asks, or when it is
// wrong, after saying so with the usage; nothing when the desktop program is to start instead. Makes a QCoreApplication only, never a widget.
std::optional<int> RunCommandLine(int argc, char** argv);

// The data folder as the check's output names it in front of each file: the folder as given
// on the command line (a separator added when it has none at its end), or nothing for the
// current folder taken by default, or, for the program's folder taken by default, its path.
// "data" gives "data/itemset.txt:5", the form editors and terminals open.
QString ShownFolder(const QString& given, const QString& chosen, const QString& currentFolder);

// Exit statuses of --check, as fsck-like tools give them.
inline constexpr int kCheckClean = 0;     // no error (notices may be there)
inline constexpr int kCheckErrors = 1;    // at least one error
inline constexpr int kCheckNoFolder = 2;  // the folder cannot be read or holds none of the
                                          // tables, or the usage was wrong
inline constexpr int kCheckOutOfMemory = 3;  // memory ran out: what was printed is true, but the
                                             // folder was not checked to the end

}  // namespace gm

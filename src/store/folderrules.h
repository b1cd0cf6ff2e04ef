// The program's folder (AppDir) and the rules for finding files in it: which folder is used at
// start, the trailing separator, the "SCript" output folder, and names that differ in letter case.
#pragma once

#include <QString>
#include <QStringList>

#include "base/status.h"

namespace gm {

// The folder with exactly one trailing separator: unchanged when it already ends in "/" or "\",
// otherwise followed by separator.
QString ResolveAppDir(const QString& folder, QChar separator = QLatin1Char('/'));

// The folder that holds the program file as it was started (argv[0]); a symbolic link placed in
// the server folder counts as the program's place, so links are not followed. Searches PATH
// when argv0 holds no separator.
QString ProgramFolder(const QString& argv0);

// The server's tables this program reads or writes; a folder holding none of them is no server's
// data folder.
QStringList DataTableNames();

// True when folder (ending with a separator) holds at least one of the tables, found as
// TablePath finds them.
bool HoldsAnyTable(const QString& folder);

// What the folder choice at start-up knows: the arguments after the program's name, and for the
// program's folder and the current folder whether they hold any of the tables.
struct FolderFacts {
  QStringList arguments;
  QString programFolder;
  bool programHasTables = false;
  QString currentFolder;
  bool currentHasTables = false;
};

// Which folder the program works in. A first argument that does not start with "--" is the
// folder (relative to the current folder); without one, the program's folder when it holds a
// table, else the current folder when that does, else the user is to be asked (Ask).
struct FolderChoice {
  enum Kind { Given, Program, Current, Ask } kind = Program;
  QString folder;  // absolute, no trailing separator guaranteed; empty for Ask
};
FolderChoice ChooseDataFolder(const FolderFacts& facts);

inline const char kScriptFolder[] = "SCript";

// The output folder: appDir + "SCript" when that exists; otherwise the one folder of appDir
// named so in other letter case (script, Script), as tables are found; otherwise appDir +
// "SCript", to be created.
QString ScriptFolder(const QString& appDir);

// Creates ScriptFolder(appDir) when no entry of that name exists (a folder or a plain file).
Status EnsureScriptFolder(const QString& appDir);

// The path of a data table: appDir + name when that exists, otherwise the single entry of appDir
// whose name equals name ignoring letter case, otherwise appDir + name (a missing file).
QString TablePath(const QString& appDir, const QString& name);

// When name itself is missing and two or more entries of appDir spell it in other letter case,
// their names (sorted); otherwise nothing. This is why TablePath found no table.
QStringList ConflictingSpellings(const QString& appDir, const QString& name);

// A sentence saying that the table name is missing: either simply so, or naming the spellings
// that were found and why none of them is used.
QString MissingTableText(const QString& appDir, const QString& name);

// The tooltip of a load status line: the folder in use and, one to a line, the window's tables
// that are missing there (MissingTableText).
QString LoadStatusTip(const QString& appDir, const QStringList& tables);

}  // namespace gm

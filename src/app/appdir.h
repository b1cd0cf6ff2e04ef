// The program's folder (AppDir) and the rules for finding files in it: the trailing separator,
// the "SCript" output folder, and a table whose name differs only in letter case.
#pragma once

#include <QString>

#include "app/status.h"

namespace gm {

// The folder with exactly one trailing separator: unchanged when it already ends in "/" or "\",
// otherwise followed by separator.
QString ResolveAppDir(const QString& folder, QChar separator = QLatin1Char('/'));

// The folder that holds the program file as it was started (argv[0]); a symbolic link placed in
// the server folder counts as the program's place, so links are not followed. Searches PATH
// when argv0 holds no separator.
QString ProgramFolder(const QString& argv0);

inline const char kScriptFolder[] = "SCript";

// Creates appDir + "SCript" when no entry of that name exists (a folder or a plain file).
Status EnsureScriptFolder(const QString& appDir);

// The path of a data table: appDir + name when that exists, otherwise the single entry of appDir
// whose name equals name ignoring letter case, otherwise appDir + name (a missing file).
QString TablePath(const QString& appDir, const QString& name);

}  // namespace gm

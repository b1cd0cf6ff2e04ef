// Paths as strings, "/" or "\\" between their parts: the file's name for messages and the folder
// that holds it. No file system is consulted.
#pragma once

#include <QString>

namespace gm {

// The file's name for messages (the last part of a path; trailing separators ignored).
QString DisplayName(const QString& path);
// The folder part of a path ("." when it has none, "/" for a file of the root).
QString FolderOf(const QString& path);
// The part after the last separator: a file's own name (a path ending in one gives nothing).
QString NameOf(const QString& path);

}  // namespace gm

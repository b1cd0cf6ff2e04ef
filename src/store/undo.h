// Undo of this run's writes, one after another, from the backups the folder's log keeps.
#pragma once

#include "base/status.h"
#include "store/serverfolder.h"

namespace gm {

// Puts the files of the folder's most recent write back to their bytes before it (a file that
// the write created is removed), through the writer, so that the restore keeps a backup too.
// Refused, with nothing changed, when a file no longer holds exactly what was written, or a
// backup no longer holds exactly what it was made with.
[[nodiscard]] Status UndoLastWrite(const ServerFolder& folder);

}  // namespace gm

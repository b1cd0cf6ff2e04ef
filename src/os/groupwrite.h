// The group write of every platform: several files of one folder replaced as one change. Each
// new file is written and synced under a temporary name beside its target; then a note of the
// renames to come appears at once (by a rename of its own); then the renames run back to back.
// A crash before the note leaves all the old files (the temporaries are cleared away later); a
// crash after it is finished by the next CompleteGroup of the folder. The note's format is the
// same on every platform, so that a folder copied between systems after a crash is finished
// all the same. The platform gives the steps (GroupSteps); the order and the note are here.
// Not for use outside src/os.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

#include "base/status.h"
#include "os/env.h"

namespace gm::group {

// The note's name in the folder, and the suffix of the temporaries (each ".<target>" + suffix).
inline constexpr char kNoteName[] = ".gmscribe-group";
inline constexpr char kNewSuffix[] = ".gmscribe-new";

// One rename of a note: from the temporary's name to the target's, both names in the folder.
struct Rename {
  QString from;
  QString to;
};

// The note's bytes: one "from<TAB>to" line each, then "end".
QByteArray ComposeNote(const std::vector<Rename>& renames);
// The renames a note holds. A line that is not two plain names of the folder (a separator, "."
// or "..", an empty name) is left out: a note names nothing outside its folder. A CR before a
// line's end is not part of a name (a note that went through a system of CR LF lines).
std::vector<Rename> ParseNote(const QByteArray& note);

// What a platform does for a group write; paths are '/'-separated, as the caller gave them.
class GroupSteps {
 public:
  virtual ~GroupSteps() = default;
  // Refuses a file that cannot be replaced along with others (not a regular file, read-only,
  // one that could only be written in place); *target: the file the write goes to (a link
  // followed).
  [[nodiscard]] virtual Status Check(const QString& path, QString* target) = 0;
  // Writes data, synced, into tmp (removed first when a crash left it), ready to take target's
  // place with what target has to keep (its owner and mode where the rename cannot keep them).
  // Nothing is left at tmp on failure. path names the file in messages.
  [[nodiscard]] virtual Status WriteTemporary(const QString& path, const QString& target,
                                              const QString& tmp, const QByteArray& data) = 0;
  // Puts from in the place of to (which may exist), durably; shown names to in messages.
  [[nodiscard]] virtual Status RenameOver(const QString& from, const QString& to,
                                          const QString& shown) = 0;
  // Whether any entry of that name exists.
  virtual bool Exists(const QString& path) = 0;
  virtual void RemoveQuietly(const QString& path) = 0;
  // The whole note; *exists false (and ok) when there is none.
  [[nodiscard]] virtual Status ReadNote(const QString& path, QByteArray* out, bool* exists) = 0;
  // Names of the folder's entries.
  virtual QStringList Names(const QString& dir) = 0;
  // Makes the renames and removals in dir survive a power loss.
  virtual void SyncDir(const QString& dir) = 0;
};

[[nodiscard]] Status WriteGroup(GroupSteps& steps, const std::vector<Env::Replacement>& files);
[[nodiscard]] Status CompleteGroup(GroupSteps& steps, const QString& dir);

}  // namespace gm::group

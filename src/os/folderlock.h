// The wait for a folder's lock, the same on every platform: the platform's one try at taking it
// is made again every few milliseconds for ten seconds at most, and the observer is told of a
// wait long enough to be noticed, from its beginning to its end. Not for use outside src/os.
#pragma once

#include <QString>

#include <functional>

#include "base/status.h"

namespace gm::folderlock {

enum class Try { Taken, Held, Failed };

// attempt takes the lock or says that another holds it; Failed with *reason for any other
// failure, which ends the wait at once.
[[nodiscard]] Status WaitForLock(const QString& dir,
                                 const std::function<Try(QString* reason)>& attempt);

// "无法锁定文件夹“dir”以便写入：reason"
Status LockError(const QString& dir, const QString& reason);

}  // namespace gm::folderlock

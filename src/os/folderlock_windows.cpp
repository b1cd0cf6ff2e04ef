// The folder lock of Windows: LockFileEx on a hidden lock file in the folder's SCript (a folder
// cannot carry a byte-range lock of its own, as it carries a flock on POSIX), waited for as
// os/folderlock.cpp waits on every platform. The lock belongs to the handle, so a second handle,
// in this process or another, waits for it; the system releases it when its process ends, a
// crash included. The file stays: removing it would let a waiting copy lock a file that is gone
// while a third makes a new one.
#include "os/windows_internal.h"

#include "os/errors.h"
#include "os/folderlock.h"
#include "os/paths.h"

namespace gm::win {

namespace {

// The folder the program keeps its own files in; the name as the store layer spells it.
constexpr char kOwnFolder[] = "SCript";
constexpr char kLockName[] = ".gmscribe-lock";

class FolderLock : public Env::Lock {
 public:
  explicit FolderLock(Handle h) : h_(std::move(h)) {}
  ~FolderLock() override {
    OVERLAPPED at{};
    ::UnlockFileEx(h_.get(), 0, 1, 0, &at);
  }

 private:
  Handle h_;
};

}  // namespace

QString LockFilePath(const QString& dir) {
  QString folder = dir;
  while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\'))) folder.chop(1);
  // SCript's own lock is another file than its data folder's, as on POSIX two folders have two
  // locks: a save that holds one may take the other.
  if (DisplayName(folder).compare(QLatin1String(kOwnFolder), Qt::CaseInsensitive) == 0) {
    return folder + u'/' + QLatin1String(kLockName) + QStringLiteral("-own");
  }
  return folder + u'/' + QLatin1String(kOwnFolder) + u'/' + QLatin1String(kLockName);
}

Status WindowsEnv::LockFolder(const QString& dir, std::unique_ptr<Lock>* out) {
  out->reset();
  // A missing folder has nothing to race on; the write itself will say what is wrong.
  if (!IsDir(dir)) return Status::Ok();
  const QString path = LockFilePath(dir);
  const QString own = path.left(path.lastIndexOf(u'/'));
  // Every copy must lock the same file, so SCript is made when missing (the program makes it at
  // its start anyway) rather than a lock file put elsewhere for the while.
  if (!IsDir(own)) {
    // A SCript that is not a folder takes no backup, so no write over a file of this folder can
    // happen: the write itself says why, as it does on POSIX.
    if (Exists(own)) return Status::Ok();
    if (!::CreateDirectoryW(Wide(own).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
      return folderlock::LockError(dir, Reason(::GetLastError()));
    }
  }
  DWORD error = 0;
  // Read access is all LockFileEx needs: a lock file someone made read-only still locks.
  Handle h = OpenRetrying(path, GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, &error);
  if (!h.valid()) return folderlock::LockError(dir, Reason(error));
  Info info;
  if (!GetInfo(h.get(), &info, &error)) return folderlock::LockError(dir, Reason(error));
  // A link or anything else planted under the lock file's name is not locked through.
  if (info.link() || !KindOf(info).isEmpty()) {
    return folderlock::LockError(
        dir, QStringLiteral("“%1/%2”不是普通文件").arg(DisplayName(own), QLatin1String(kLockName)));
  }
  const HANDLE raw = h.get();
  const Status status = folderlock::WaitForLock(dir, [raw](QString* reason) {
    OVERLAPPED at{};
    if (::LockFileEx(raw, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      return folderlock::Try::Taken;
    }
    const DWORD e = ::GetLastError();
    if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) return folderlock::Try::Held;
    *reason = Reason(e);
    return folderlock::Try::Failed;
  });
  if (!status.ok()) return status;
  *out = std::make_unique<FolderLock>(std::move(h));
  return Status::Ok();
}

}  // namespace gm::win

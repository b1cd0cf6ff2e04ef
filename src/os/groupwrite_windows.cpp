// The steps of a group write on Windows (the order and the note are os/groupwrite.cpp's):
// temporaries flushed to the disk, each put in place by ReplaceFileW (the target keeps its ACL
// and attributes) or MoveFileExW with write-through. Windows has no fsync of a folder; the
// write-through rename is what stands for it.
#include "os/windows_internal.h"

#include "os/errors.h"
#include "os/groupwrite.h"

namespace gm::win {

namespace {

class WindowsGroupSteps final : public group::GroupSteps {
 public:
  explicit WindowsGroupSteps(Env* env) : env_(env) {}

  Status Check(const QString& path, QString* target) override {
    const QString reserved = ReservedPart(path);
    if (!reserved.isEmpty()) return WriteFileError(path, ReservedText(reserved));
    *target = WriteTarget(path);
    Handle h(::CreateFileW(Wide(*target).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND) return Status::Ok();  // a new file
      return WriteError(path, error);
    }
    Info info;
    DWORD error = 0;
    if (!GetInfo(h.get(), &info, &error)) return WriteError(path, error);
    const QString kind = KindOf(info);
    if (!kind.isEmpty()) return WriteFileError(path, kind);
    if (info.readOnly()) {
      return Status::Error(
          WriteFileError(path, QStringLiteral("文件是只读的（它的属性里勾选了“只读”）")).message(),
          Status::Code::Permission);
    }
    if (info.links() > 1) {
      return WriteFileError(path, QStringLiteral("它有多个硬链接，无法与同组的文件一起安全替换"));
    }
    return Status::Ok();
  }

  Status WriteTemporary(const QString& path, const QString&, const QString& tmp,
                        const QByteArray& data) override {
    ::DeleteFileW(Wide(tmp).c_str());  // left by a crash before any note was complete
    return WriteNewFile(path, tmp, {QByteArrayView(data)});
  }

  Status RenameOver(const QString& from, const QString& to, const QString& shown) override {
    return win::RenameOver(from, to, shown);
  }

  bool Exists(const QString& path) override { return env_->Exists(path); }

  void RemoveQuietly(const QString& path) override { ::DeleteFileW(Wide(path).c_str()); }

  Status ReadNote(const QString& path, QByteArray* out, bool* exists) override {
    *exists = env_->Exists(path);
    if (!*exists) return Status::Ok();
    return env_->ReadAll(path, out);
  }

  QStringList Names(const QString& dir) override { return env_->EntryNames(dir); }

  void SyncDir(const QString&) override {}

 private:
  Env* env_;
};

}  // namespace

Status WindowsEnv::WriteAtomicGroup(const std::vector<Replacement>& files) {
  WindowsGroupSteps steps(this);
  return group::WriteGroup(steps, files);
}

Status WindowsEnv::CompleteGroupWrites(const QString& dir) {
  WindowsGroupSteps steps(this);
  const Status status = group::CompleteGroup(steps, dir);
  if (!status.ok()) return status;
  // A replace killed right after ReplaceFileW leaves the old file under its backup name
  // (".<table>.gmscribe-<pid>-<n>-replaced"). Replaces run under the folder's lock, which the
  // caller holds, so none is under way: such a copy beside its table is a leftover. One whose
  // table is missing may be the only copy of it (a replace that could not be undone) and stays.
  for (const QString& name : EntryNames(dir)) {
    const qsizetype mark = name.lastIndexOf(QLatin1String(".gmscribe-"));
    if (!name.startsWith(u'.') || mark <= 1 || !name.endsWith(QLatin1String("-replaced"))) continue;
    if (Exists(dir + u'/' + name.mid(1, mark - 1))) ::DeleteFileW(Wide(dir + u'/' + name).c_str());
  }
  return Status::Ok();
}

}  // namespace gm::win

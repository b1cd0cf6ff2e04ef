// Undo of the most recent write: its files put back from their backups, through the writer.
#include "store/undo.h"

#include <QScopeGuard>

#include "os/paths.h"
#include "store/writer.h"

namespace gm {

namespace {

QString Changed(const QString& path) {
  return QStringLiteral("文件“%1”在上次写入之后又被改动过，已不是本程序写入的内容，为免丢掉这些改动，没有撤销。")
      .arg(DisplayName(path));
}

}  // namespace

Status UndoLastWrite(const ServerFolder& folder) {
  WriteLog& log = folder.log();
  const std::vector<WriteLog::FileState>* files = log.LastWriteFiles();
  if (!files) {
    return Status::Error(QStringLiteral("本次运行中还没有写入过服务端的文件，没有可以撤销的写入。"));
  }
  const std::vector<WriteLog::FileState> last = *files;
  Env* env = folder.env();
  bool succeeded = false;
  log.BeginUndo();
  const auto end = qScopeGuard([&] { log.EndUndo(succeeded); });

  // Files the write changed get their old bytes back, together, after a check under the lock
  // that each still holds exactly what was written, and that each backup still holds exactly
  // what it was made with (an edited backup is no longer the old table).
  std::vector<Restoration> restorations;
  for (const WriteLog::FileState& f : last) {
    if (!f.existed) continue;
    Restoration r;
    r.path = f.path;
    r.expectedHash = f.writtenHash;
    const Status read = env->OwnRead(f.backup, &r.bytes);
    if (!read.ok()) {
      return Status::Error(QStringLiteral("找不到“%1”写入前的备份，无法撤销。\n%2")
                               .arg(DisplayName(f.path), read.message()));
    }
    if (ContentHash(r.bytes) != f.backupHash) {
      return Status::Error(
          QStringLiteral("“%1”写入前的备份“%2”后来被改动过，已不是写入前的内容，为免把改动过的内容当作原表写回，没有撤销。")
              .arg(DisplayName(f.path), DisplayName(f.backup.relative)));
    }
    r.bytesHash = f.backupHash;  // just checked against the bytes
    restorations.push_back(std::move(r));
  }
  // Files the write created are taken away; checked first, so that nothing is half undone.
  for (const WriteLog::FileState& f : last) {
    if (f.existed) continue;
    QByteArray now;
    if (!env->Exists(f.path) || !env->ReadAll(f.path, &now).ok() || ContentHash(now) != f.writtenHash) {
      return Status::Error(Changed(f.path));
    }
  }
  if (!restorations.empty()) {
    const Status restored = RestoreFiles(folder, restorations, [](const QString& path) { return Changed(path); });
    if (!restored.ok()) return restored;
  }
  for (const WriteLog::FileState& f : last) {
    if (f.existed) continue;
    const Status removed = RemoveFile(folder, f.path, f.writtenHash);
    if (!removed.ok()) return removed;
  }
  succeeded = true;
  return Status::Ok();
}

}  // namespace gm

// The safety net under the one writer: before a table of the data folder is written, its bytes
// are kept in SCript/备份/<table>/, and this run's writes are remembered so that the most
// recent ones can be taken back, one after another, as long as nobody changed the file since.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <vector>

#include "os/env.h"
#include "base/status.h"

namespace gm {

inline constexpr char kBackupFolder[] = "备份";
inline constexpr int kBackupsKept = 20;
// The folder of the scripts' backups inside kBackupFolder (a table is never named so).
inline constexpr char kScriptBackupFolder[] = "脚本";

// A digest of a file's bytes, to tell later whether the file still holds exactly them; the same
// bytes give the same digest within one run (it is never stored).
QByteArray ContentHash(QByteArrayView bytes);
// The same for bytes given in pieces one after another (the digest of the whole).
QByteArray ContentHash(const std::vector<QByteArrayView>& pieces);

// What the backup store calls a backup of its own: yyyyMMdd-HHmmss-zzzZ-<n>.txt (the time of
// writing in UTC, then a number one above the greatest of its folder), or the local-time name
// yyyyMMdd-HHmmss-zzz[-n].txt of earlier versions. Everything else in a backup folder (the
// operator's own 000-开服原版.txt, a .keep) is never touched. order: the place among the
// folder's backups, greater for later writes; the earlier names all come before the current ones.
struct BackupName {
  bool own = false;
  bool legacy = false;
  qint64 number = 0;  // the sequence number of a current name
  QString stamp;      // the time part
  qint64 legacyCounter = 0;
};
BackupName ParseBackupName(QStringView name);
// True when a was written before b (both own names).
bool BackupBefore(const BackupName& a, const BackupName& b);

class WriteLog {
 public:
  // The log of one data folder's writes (ServerFolder holds the one of its folder).
  explicit WriteLog(const QString& appDir = QString()) : dataFolder_(appDir) {}

  // The folder whose files are the server's tables (AppDir, with its trailing separator). Files
  // directly in it are backed up before each write; files elsewhere (SCript) are not, unless the
  // writer is asked to (a script saved over another). Setting another folder forgets the writes
  // remembered so far.
  void SetDataFolder(const QString& appDir);
  const QString& dataFolder() const { return dataFolder_; }
  bool IsTable(const QString& path) const;

  // Called by the writer under the folder's lock, right before it writes path: keeps the
  // current bytes (exists false: there is no file yet, nothing to keep). always: back up a file
  // of SCript too (a script about to be replaced). An error means the backup could not be made
  // and the write must not happen.
  Status BeforeWrite(const QString& path, bool exists, const QByteArray& bytes, bool always = false);
  // Called by the writer once the files of one write hold their new bytes, with the ContentHash
  // of each. paths and newHashes run in parallel; files that are not backed up are left out.
  // Then the oldest backups beyond the newest kBackupsKept of each folder go (never the ones
  // just made).
  void AfterWrite(const QStringList& paths, const std::vector<QByteArray>& newHashes);
  // Called by the writer when a write backed up by BeforeWrite did not happen after all. A
  // backup is taken away again when holds(path, hash) says the file still holds the bytes it
  // kept, so that failed saves do not push out the backups of real ones; otherwise (the file
  // may have been changed halfway) it stays.
  void Abandon(const std::function<bool(const QString& path, const QByteArray& hash)>& holds);

  // The files of the most recent write that can still be taken back (empty when none).
  QStringList LastWrite() const;

  // What undo (store/undo.h) needs of the most recent write: for each file whether it existed,
  // its backup and the digests. Undo, which writes through the writer, lies above this log.
  struct FileState {
    QString path;
    bool existed = false;     // before the write
    Env::OwnFile backup;      // its bytes before the write, when it existed
    QByteArray backupHash;    // ContentHash of those bytes
    QByteArray writtenHash;   // what the write left
    QStringList madeFolders;  // the backup folders made for it, outermost first
    bool madeScriptFolder = false;  // SCript itself was made for it
  };
  const std::vector<FileState>* LastWriteFiles() const;
  // Marks the restore of the most recent write as running (its own backups prune nothing and
  // record no step), then, once it succeeded, drops the step.
  void BeginUndo() { undoing_ = true; }
  void EndUndo(bool succeeded);

  // The Env the backups are written through (nullptr: the one in use).
  void SetEnv(Env* env) { env_ = env; }
  Env* env() const { return env_ ? env_ : Env::Default(); }

  // The clock that names backups; a test may stop it or turn it back (nullptr: the real one).
  void SetClockForTesting(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

  // The backups kept for a table, oldest first (file names in its backup folder); only the
  // store's own names.
  QStringList BackupsOf(const QString& tableName) const;
  // The folder of path's backups below SCript ("备份/<table>", "备份/脚本/<script>"), empty
  // when its writes keep none.
  QString BackupFolderOf(const QString& path, bool always) const;

 private:
  struct Write {
    std::vector<FileState> files;
  };

  QStringList OwnBackups(const QString& relativeDir) const;
  void Prune(const QString& relativeDir, const QStringList& keep);
  // Takes away the empty folders that were made for f's backup.
  void RemoveMadeFolders(const FileState& f);

  QString dataFolder_;
  Env* env_ = nullptr;
  std::function<QDateTime()> clock_;
  std::vector<FileState> pending_;  // backed up, not yet written
  std::vector<Write> done_;
  bool undoing_ = false;
};

}  // namespace gm

// The safety net under the one writer: before a table of the data folder is written, its bytes
// are kept in SCript/备份/<table>/, and this run's writes are remembered so that the most
// recent ones can be taken back, one after another, as long as nobody changed the file since.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <vector>

#include "app/env.h"
#include "app/status.h"

namespace gm {

inline constexpr char kBackupFolder[] = "备份";
inline constexpr int kBackupsKept = 20;

// A digest of a file's bytes, to tell later whether the file still holds exactly them; the same
// bytes give the same digest within one run (it is never stored).
QByteArray ContentHash(QByteArrayView bytes);
// The same for bytes given in pieces one after another (the digest of the whole).
QByteArray ContentHash(const std::vector<QByteArrayView>& pieces);

class WriteLog {
 public:
  // The one log of the program (the writer consults it on every write).
  static WriteLog& Get();

  // The folder whose files are the server's tables (AppDir, with its trailing separator). Files
  // directly in it are backed up before each write; files elsewhere (SCript) are not. Setting
  // another folder forgets the writes remembered so far.
  void SetDataFolder(const QString& appDir);
  const QString& dataFolder() const { return dataFolder_; }
  bool IsTable(const QString& path) const;

  // Called by the writer under the folder's lock, right before it writes path: keeps the
  // current bytes (exists false: there is no file yet, nothing to keep); source, when given, is
  // the file open and known to hold them: the backup is refused when it changed meanwhile. An
  // error means the backup could not be made and the write must not happen.
  Status BeforeWrite(const QString& path, bool exists, const QByteArray& bytes,
                     Env::Source* source = nullptr);
  // Called by the writer once the files of one write hold their new bytes, with the ContentHash
  // of each. paths and newHashes run in parallel; files that are not tables are left out.
  void AfterWrite(const QStringList& paths, const std::vector<QByteArray>& newHashes);
  // Called by the writer when a write backed up by BeforeWrite did not happen after all.
  void Abandon() { pending_.clear(); }

  // The files of the most recent write that can still be taken back (empty when none).
  QStringList LastWrite() const;
  // Puts the files of the most recent write back to their bytes before it (a file that the
  // write created is removed), through the writer, so that the restore keeps a backup too.
  // Refused, with nothing changed, when a file no longer holds exactly what was written.
  Status UndoLast();

  // The backups kept for a table, oldest first (file names in its backup folder).
  QStringList BackupsOf(const QString& tableName) const;

 private:
  struct FileState {
    QString path;
    bool existed = false;     // before the write
    QString backup;           // its bytes before the write, when it existed
    QByteArray writtenHash;   // what the write left
  };
  struct Write {
    std::vector<FileState> files;
  };

  QString BackupDir(const QString& tableName) const;

  QString dataFolder_;
  std::vector<FileState> pending_;  // backed up, not yet written
  std::vector<Write> done_;
  bool undoing_ = false;
};

}  // namespace gm

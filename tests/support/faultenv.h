// Test doubles for the file system: FaultEnv, the real Env with chosen operations made to fail
// the way a full disk or a locked file would, and TempDir, a throw-away AppDir-style folder.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <vector>

#include "os/env.h"

namespace gm {

// Forwards every call to the real file system (an EnvWrapper over Env::Platform()), except the
// operations it has been told to fail.
// A fault applies to paths whose last part (DisplayName) equals the given name, or to every path
// when the name is empty; it stays until Clear(). Failing calls return the same kind of Status
// message as the real Env ("无法读取文件“…”：reason", "无法写入文件“…”：reason",
// "无法创建文件夹“…”：reason"). Install it with ScopedEnv.
class FaultEnv : public EnvOverReadAllAndWriteAtomic {
 public:
  enum class Op {
    Read,             // ReadAll
    Append,           // Append: nothing reaches the file
    WriteBeforeTemp,  // WriteAtomic: fails before any temporary file exists
    WriteAfterTemp,   // WriteAtomic: part of the data goes to a temporary file, then fails
    Rename,           // WriteAtomic: the whole temporary file is written, the rename fails
    MakeDir,          // MakeDir
  };

  // Makes op fail for paths named name; reason replaces the default system text.
  void Fail(Op op, const QString& name = QString(), const QString& reason = QString());
  void Clear();

  // How many times op was attempted (failed or not), for "nothing was written" checks. The three
  // WriteAtomic operations share one count: the number of WriteAtomic calls, each file of a
  // WriteAtomicGroup counting as one.
  int calls(Op op) const;

  [[nodiscard]] Status ReadAll(const QString& path, QByteArray* out) override;
  [[nodiscard]] Status WriteAtomic(const QString& path, const QByteArray& data) override;
  // The WriteAtomic faults, each for its own file of the group: a fault on any file fails the
  // whole group before its note of the renames exists, so that no file changes (the real group
  // write takes its temporary files back then too).
  [[nodiscard]] Status WriteAtomicGroup(const std::vector<Replacement>& files) override;
  [[nodiscard]] Status Append(const QString& path, const QByteArray& data) override;
  [[nodiscard]] Status MakeDir(const QString& path) override;
  // The program's own files meet the same faults as the calls they stand beside: reading as
  // ReadAll, replacing and creating (backups) as WriteAtomic, adding as Append, and each folder
  // made below SCript as MakeDir.
  [[nodiscard]] Status OwnMakeFolders(const QString& root, const QString& relativeDir,
                        QStringList* made = nullptr) override;
  [[nodiscard]] Status OwnRead(const OwnFile& file, QByteArray* out) override;
  [[nodiscard]] Status OwnCreate(const OwnFile& file, const QByteArray& data, unsigned mode) override;
  [[nodiscard]] Status OwnReplace(const OwnFile& file, const std::vector<QByteArrayView>& pieces) override;
  [[nodiscard]] Status OwnAppend(const OwnFile& file, const QByteArray& data) override;

 private:
  struct Fault {
    Op op;
    QString name;
    QString reason;
  };
  const Fault* FaultFor(Op op, const QString& path) const;

  std::vector<Fault> faults_;
  std::map<Op, int> calls_;
};

// A temporary folder removed with the object. path() ends in '/', like an AppDir, so that
// path() + "warp.txt" names a file in it.
class TempDir {
 public:
  TempDir();
  bool valid() const { return dir_.isValid(); }
  QString path() const;
  QString filePath(const QString& name) const { return path() + name; }
  // Writes bytes to name (which may hold sub-folders, created as needed); false on failure.
  bool writeFile(const QString& name, const QByteArray& bytes) const;
  // The bytes of name; empty when it cannot be read.
  QByteArray readFile(const QString& name) const;
  bool exists(const QString& name) const;
  // Entry names of the folder (or of a sub-folder), sorted; shows stray temporary files. On
  // Windows the folder lock's file, and a SCript that holds only it, are not shown.
  QStringList entries(const QString& subFolder = QString()) const;
  // The bytes of the backups the writer kept of a table of this folder (SCript/备份/<table>),
  // oldest first.
  QList<QByteArray> backupsOf(const QString& table) const;

 private:
  QTemporaryDir dir_;
};

}  // namespace gm

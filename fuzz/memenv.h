// An in-memory file system for the fuzz harnesses: tables are handed to the readers without
// touching the disk, so a harness runs tens of thousands of inputs a second. What it does not
// hold (removals, the program's own files below SCript) goes on to the real Env it wraps, where
// the harnesses' folder does not exist.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include "os/env.h"

namespace gm {

class MemEnv : public EnvOverReadAllAndWriteAtomic {
 public:
  void Put(const QString& path, const QByteArray& bytes) { files_[path] = bytes; }
  QByteArray Get(const QString& path) const { return files_.value(path); }
  void Reset() {
    files_.clear();
    piece = 0;
  }
  // The size of the pieces ReadPieces hands out; 0: whatever size the reader asks for. A reader
  // must not depend on where the pieces fall.
  qsizetype piece = 0;

  bool Exists(const QString& path) override;
  bool IsDir(const QString& path) override;
  QStringList EntryNames(const QString& dir) override;
  Status ReadAll(const QString& path, QByteArray* out) override;
  Status ReadPieces(const QString& path, qsizetype pieceSize,
                    const std::function<bool(QByteArrayView piece)>& consume) override;
  Status WriteAtomic(const QString& path, const QByteArray& data) override;
  Status WriteAtomicGroup(const std::vector<Replacement>& files) override;
  Status CompleteGroupWrites(const QString&) override { return Status::Ok(); }
  Status Append(const QString& path, const QByteArray& data) override;
  Status LockFolder(const QString&, std::unique_ptr<Lock>* out) override {
    out->reset();
    return Status::Ok();
  }
  Status MakeDir(const QString& path) override;

 private:
  QHash<QString, QByteArray> files_;
};

// The folder the harnesses use as AppDir.
inline const char kFuzzAppDir[] = "/fuzz/";

// Installs one MemEnv for the whole run and returns it, emptied.
MemEnv& FuzzEnv();

}  // namespace gm

// The file system as this program sees it. Everything that touches a file goes through an Env,
// so that tests can make any step fail (open, write, rename) the way a full disk or a locked
// file would, even when they run as root.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>

#include "app/status.h"

namespace gm {

class Env {
 public:
  virtual ~Env() = default;

  // The one in use: the real file system, unless a test has put another in its place.
  static Env* Default();
  // Makes env the one in use and returns the previous one (nullptr restores the real one).
  static Env* SetDefaultForTesting(Env* env);

  // True when any directory entry of that name exists (file, folder or anything else).
  virtual bool Exists(const QString& path);
  virtual bool IsDir(const QString& path);
  // Names of the entries of a folder (no "." or ".."); empty when it cannot be listed.
  virtual QStringList EntryNames(const QString& dir);

  // The whole file in one read. A folder, a missing or an unreadable file is an error.
  virtual Status ReadAll(const QString& path, QByteArray* out);
  // The whole file from start to end in pieces of at most pieceSize bytes, handed in order to
  // consume, which returns false to stop early; same errors as ReadAll. For tables of a
  // million rows, so that they need not be held in memory whole beside what is made of them.
  virtual Status ReadPieces(const QString& path, qsizetype pieceSize,
                            const std::function<bool(QByteArrayView piece)>& consume);
  // Replaces (or creates) the file through a temporary file in the same folder and a rename,
  // so that a failure leaves the old file as it was. An existing file keeps its permissions.
  virtual Status WriteAtomic(const QString& path, const QByteArray& data);
  // Adds data at the end of the file (created when missing). When it cannot all be written
  // (a disk that fills up midway takes part of it), the part that was is taken back.
  virtual Status Append(const QString& path, const QByteArray& data);
  virtual Status MakeDir(const QString& path);
  // Removes a file; only for taking back one that the same save has just created.
  virtual Status Remove(const QString& path);

 protected:
  // ReadPieces served from this Env's ReadAll: a test double that changes ReadAll overrides
  // ReadPieces with this, so that both ways of reading see the same file (or the same fault).
  Status ReadPiecesFromReadAll(const QString& path, qsizetype pieceSize,
                               const std::function<bool(QByteArrayView piece)>& consume);
};

// Restores the previous Env when it goes out of scope; for tests.
class ScopedEnv {
 public:
  explicit ScopedEnv(Env* env) : previous_(Env::SetDefaultForTesting(env)) {}
  ~ScopedEnv() { Env::SetDefaultForTesting(previous_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  Env* previous_;
};

}  // namespace gm

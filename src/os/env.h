// The file system as this program sees it. Everything that touches a file goes through an Env,
// so that tests can make any step fail (open, write, rename) the way a full disk or a locked
// file would, even when they run as root.
//
// Env is the interface; each platform has its real one (os/env_posix.cpp, os/env_windows.cpp),
// and a test double is an EnvWrapper that forwards to another Env what it does not fake.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "base/status.h"

class QFileDevice;

namespace gm {

class Env {
 public:
  // The largest file read whole: a table beyond it would need several times its size in memory.
  static constexpr qint64 kMaxReadBytes = qint64(512) << 20;

  Env() = default;
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;
  virtual ~Env();

  // The one in use: the real file system, unless a test has put another in its place.
  static Env* Default();
  // Makes env the one in use and returns the previous one (nullptr restores the real one).
  static Env* SetDefaultForTesting(Env* env);
  // The platform's real file system, whatever a test has installed: what a test double forwards
  // to, and what a test of the real thing uses.
  static Env* Platform();

  // True when any directory entry of that name exists (file, folder or anything else).
  virtual bool Exists(const QString& path) = 0;
  virtual bool IsDir(const QString& path) = 0;
  // Names of the entries of a folder (no "." or ".."); empty when it cannot be listed.
  virtual QStringList EntryNames(const QString& dir) = 0;
  // The absolute path with every symbolic link, "." and ".." resolved; empty when there is no
  // such file or folder (a dangling link included). For telling whether an entry lies outside a
  // folder before it is read.
  virtual QString ResolvedPath(const QString& path) = 0;

  // The whole file in one read. Only a regular file is read: a folder, a FIFO, a device (a link
  // to /dev/zero), a missing or an unreadable file is an error, and so is a file larger than
  // kMaxReadBytes or one too large for the memory left; nothing waits for a writer that may
  // never come.
  [[nodiscard]] virtual Status ReadAll(const QString& path, QByteArray* out) = 0;
  // The whole file from start to end in pieces of at most pieceSize bytes, handed in order to
  // consume, which returns false to stop early; same errors as ReadAll except the size limit.
  // For tables of a million rows, so that they need not be held in memory whole beside what is
  // made of them.
  [[nodiscard]] virtual Status ReadPieces(
      const QString& path, qsizetype pieceSize,
      const std::function<bool(QByteArrayView piece)>& consume) = 0;
  // Replaces (or creates) the file through a temporary file in the same folder, synced, then
  // renamed over it, and the folder synced: a failure or a crash at any moment leaves the old
  // file or the new one, whole. The new file keeps the old one's owner, group and mode. When
  // the rename could not keep them (the file belongs to another user, or to a group this user is
  // not in) or would break its other hard links, the file is written in place instead, after a
  // full copy of its old bytes is on disk beside it (removed once the new bytes are), so that
  // access to it is never narrowed silently (on Windows: the replace keeps the old file's ACL and
  // attributes, and only a file with other hard links is written in place). A symbolic link is
  // followed to the file it names. On Windows a file another program holds open is waited for a
  // moment, then refused by name.
  [[nodiscard]] virtual Status WriteAtomic(const QString& path, const QByteArray& data) = 0;
  // A file held open for reading: a comparison through it, and the later check that nobody
  // wrote into it since, concern one and the same file, even when another is renamed over its
  // path meanwhile.
  class Source {
   public:
    virtual ~Source() = default;
  };
  // Opens a regular file as a Source; the errors of ReadAll.
  [[nodiscard]] virtual Status OpenSource(const QString& path, std::unique_ptr<Source>* out) = 0;
  // Up to size bytes of the source from offset into out; *got says how many (fewer only at its
  // end). Safe to call from several threads at once.
  [[nodiscard]] virtual Status ReadSourceAt(Source* source, qint64 offset, char* out,
                                            qsizetype size, qsizetype* got) = 0;
  // WriteAtomic of pieces one after another (a table's kept runs and its new lines, without
  // joining them first). source, when given, is the file the caller compared them with: the
  // write is refused, with nothing written, when it changed (its size or modification time)
  // since it was opened.
  [[nodiscard]] virtual Status WriteAtomicPieces(const QString& path,
                                                 const std::vector<QByteArrayView>& pieces,
                                                 Source* source) = 0;
  // Several files of one folder replaced as one change: every temporary file is written and
  // synced, then a note of the renames to come, then the renames back to back. A crash before
  // the note is complete leaves all the old files; after it, the next CompleteGroupWrites of
  // the folder finishes the renames. Files that could only be written in place are refused.
  struct Replacement {
    QString path;
    QByteArray data;
  };
  [[nodiscard]] virtual Status WriteAtomicGroup(const std::vector<Replacement>& files) = 0;
  // Finishes the renames of a group write that a crash interrupted in dir, or clears away what a
  // group write left before its note was complete. To be called before a group is read.
  [[nodiscard]] virtual Status CompleteGroupWrites(const QString& dir) = 0;
  // Adds data at the end of the file (created when missing). When it cannot all be written
  // (a disk that fills up midway takes part of it), the part that was is taken back.
  [[nodiscard]] virtual Status Append(const QString& path, const QByteArray& data) = 0;
  // Takes the lock of a folder, which every instance of this program holds while it re-reads,
  // compares and writes a file of that folder. On POSIX it is an advisory lock on the folder
  // itself, so no file is added to the folder; Windows locks a hidden file in the folder's SCript
  // (made when missing) instead. A crash releases it. Waits a few seconds for another holder
  // before giving up with a message.
  class Lock {
   public:
    virtual ~Lock() = default;
  };
  [[nodiscard]] virtual Status LockFolder(const QString& dir, std::unique_ptr<Lock>* out) = 0;
  // Told when LockFolder has waited kLockWaitNoticeMs for another holder of a folder's lock, and
  // once more when that wait is over, the lock taken or given up: a window shows a note meanwhile
  // rather than freezing without a word. Called on the thread that waits, a worker's too.
  class LockWaitObserver {
   public:
    virtual ~LockWaitObserver() = default;
    virtual void LockWaitBegan(const QString& dir) = 0;
    virtual void LockWaitEnded(const QString& dir) = 0;
  };
  static constexpr int kLockWaitNoticeMs = 200;
  // The observer of the waits of every Env from now on (nullptr: none); returns the previous one.
  static LockWaitObserver* SetLockWaitObserver(LockWaitObserver* observer);
  [[nodiscard]] virtual Status MakeDir(const QString& path) = 0;
  // Removes a file; only for taking back one that the same save has just created.
  [[nodiscard]] virtual Status Remove(const QString& path) = 0;

  // ---- the program's own files ----
  // What the program makes for itself (scripts, the private copies, the check's report, the
  // backups) lies in its own folder SCript, which another account may be able to write into (the
  // server's, when the operator works as root). A link planted there must not steer a write or a
  // removal anywhere else. So below root (itself followed: a SCript the user put elsewhere through
  // a link is the user's choice) no symbolic link is followed, neither a folder of relative nor
  // its last part; an entry that is not a regular file is refused by name; a file is replaced by
  // a rename, never written through a second hard link; and each step works on the folder opened
  // once, not on a path looked up again.
  struct OwnFile {
    QString root;      // the folder whose own links are the user's (SCript)
    QString relative;  // below it, '/'-separated: "x.txt", "备份/warp.txt/….txt"
    QString path() const { return root + u'/' + relative; }
  };
  // Makes the folders of relativeDir below root that are missing; each one there must be a real
  // folder. An empty relativeDir checks only that root is a folder. made, when given, gets the
  // folders it made (relative to root, outermost first).
  [[nodiscard]] virtual Status OwnMakeFolders(const QString& root, const QString& relativeDir,
                                              QStringList* made = nullptr) = 0;
  // Removes an empty folder below root (one OwnMakeFolders made); one that holds anything stays.
  [[nodiscard]] virtual Status OwnRemoveFolder(const QString& root,
                                               const QString& relativeDir) = 0;
  // The whole file; Code::NotFound when there is no entry of that name.
  [[nodiscard]] virtual Status OwnRead(const OwnFile& file, QByteArray* out) = 0;
  // Creates a new file holding data with the given mode bits; Code::Exists when the name is taken
  // (by anything, a link included), and then nothing is changed.
  [[nodiscard]] virtual Status OwnCreate(const OwnFile& file, const QByteArray& data,
                                         unsigned mode) = 0;
  // Replaces (or creates) the file through a temporary file renamed over it; an old file keeps
  // its mode (and, for root, its owner).
  [[nodiscard]] virtual Status OwnReplace(const OwnFile& file,
                                          const std::vector<QByteArrayView>& pieces) = 0;
  // Adds data at the end (the file is created when missing); a part written is taken back.
  [[nodiscard]] virtual Status OwnAppend(const OwnFile& file, const QByteArray& data) = 0;
  // Removes a regular file; a missing one is no error.
  [[nodiscard]] virtual Status OwnRemove(const OwnFile& file) = 0;
  // The names of the regular files of a folder below root (links and the rest left out).
  [[nodiscard]] virtual Status OwnList(const QString& root, const QString& relativeDir,
                                       QStringList* names) = 0;

 protected:
  // ReadPieces served from this Env's ReadAll: a test double that changes ReadAll overrides
  // ReadPieces with this, so that both ways of reading see the same file (or the same fault).
  [[nodiscard]] Status ReadPiecesFromReadAll(
      const QString& path, qsizetype pieceSize,
      const std::function<bool(QByteArrayView piece)>& consume);
  // Sources served the same way: the bytes read by this Env's ReadAll, and the pieces written as
  // one WriteAtomic of this Env.
  [[nodiscard]] Status OpenSourceFromReadAll(const QString& path, std::unique_ptr<Source>* out);
  [[nodiscard]] Status WriteAtomicPiecesAsOne(const QString& path,
                                              const std::vector<QByteArrayView>& pieces);
  // ReadSourceAt of a source made by OpenSourceFromReadAll (of any Env): false, and nothing
  // read, when source is not one.
  static bool ReadMemorySourceAt(Source* source, qint64 offset, char* out, qsizetype size,
                                 qsizetype* got);
  // Writes all of data to a file of Qt's opened unbuffered, going on after a short write: a disk
  // that fills up midway first takes part of the data without an error, and only the next write
  // says why ("No space left on device"). Buffered, the failure would surface in a later flush,
  // which QSaveFile::commit() does not report and which QFile::resize() repeats before it
  // truncates. *reason is the user's text for a failure.
  static bool WriteWhole(QFileDevice& file, const QByteArray& data, QString* reason);
  // The observer SetLockWaitObserver installed (nullptr: none), for LockFolder.
  static LockWaitObserver* CurrentLockWaitObserver();
};

// Forwards every call to a target Env: the base of a test double, which overrides only what it
// fakes. The target is the platform's real file system unless another is given.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env* target = Env::Platform()) : target_(target) {}
  Env* target() const { return target_; }

  bool Exists(const QString& path) override { return target_->Exists(path); }
  bool IsDir(const QString& path) override { return target_->IsDir(path); }
  QStringList EntryNames(const QString& dir) override { return target_->EntryNames(dir); }
  QString ResolvedPath(const QString& path) override { return target_->ResolvedPath(path); }
  [[nodiscard]] Status ReadAll(const QString& path, QByteArray* out) override {
    return target_->ReadAll(path, out);
  }
  [[nodiscard]] Status ReadPieces(
      const QString& path, qsizetype pieceSize,
      const std::function<bool(QByteArrayView piece)>& consume) override {
    return target_->ReadPieces(path, pieceSize, consume);
  }
  [[nodiscard]] Status WriteAtomic(const QString& path, const QByteArray& data) override {
    return target_->WriteAtomic(path, data);
  }
  [[nodiscard]] Status OpenSource(const QString& path, std::unique_ptr<Source>* out) override {
    return target_->OpenSource(path, out);
  }
  [[nodiscard]] Status ReadSourceAt(Source* source, qint64 offset, char* out, qsizetype size,
                                    qsizetype* got) override {
    return target_->ReadSourceAt(source, offset, out, size, got);
  }
  [[nodiscard]] Status WriteAtomicPieces(const QString& path,
                                         const std::vector<QByteArrayView>& pieces,
                                         Source* source) override {
    return target_->WriteAtomicPieces(path, pieces, source);
  }
  [[nodiscard]] Status WriteAtomicGroup(const std::vector<Replacement>& files) override {
    return target_->WriteAtomicGroup(files);
  }
  [[nodiscard]] Status CompleteGroupWrites(const QString& dir) override {
    return target_->CompleteGroupWrites(dir);
  }
  [[nodiscard]] Status Append(const QString& path, const QByteArray& data) override {
    return target_->Append(path, data);
  }
  [[nodiscard]] Status LockFolder(const QString& dir, std::unique_ptr<Lock>* out) override {
    return target_->LockFolder(dir, out);
  }
  [[nodiscard]] Status MakeDir(const QString& path) override { return target_->MakeDir(path); }
  [[nodiscard]] Status Remove(const QString& path) override { return target_->Remove(path); }
  [[nodiscard]] Status OwnMakeFolders(const QString& root, const QString& relativeDir,
                                      QStringList* made = nullptr) override {
    return target_->OwnMakeFolders(root, relativeDir, made);
  }
  [[nodiscard]] Status OwnRemoveFolder(const QString& root, const QString& relativeDir) override {
    return target_->OwnRemoveFolder(root, relativeDir);
  }
  [[nodiscard]] Status OwnRead(const OwnFile& file, QByteArray* out) override {
    return target_->OwnRead(file, out);
  }
  [[nodiscard]] Status OwnCreate(const OwnFile& file, const QByteArray& data,
                                 unsigned mode) override {
    return target_->OwnCreate(file, data, mode);
  }
  [[nodiscard]] Status OwnReplace(const OwnFile& file,
                                  const std::vector<QByteArrayView>& pieces) override {
    return target_->OwnReplace(file, pieces);
  }
  [[nodiscard]] Status OwnAppend(const OwnFile& file, const QByteArray& data) override {
    return target_->OwnAppend(file, data);
  }
  [[nodiscard]] Status OwnRemove(const OwnFile& file) override { return target_->OwnRemove(file); }
  [[nodiscard]] Status OwnList(const QString& root, const QString& relativeDir,
                               QStringList* names) override {
    return target_->OwnList(root, relativeDir, names);
  }

 private:
  Env* const target_;
};

// The base of a test double that changes ReadAll and WriteAtomic (an in-memory folder, chosen
// faults): the other ways of reading and of writing a whole file go through those two, so that
// every reader and writer sees the same files and meets the same faults. The rest is forwarded.
class EnvOverReadAllAndWriteAtomic : public EnvWrapper {
 public:
  using EnvWrapper::EnvWrapper;

  [[nodiscard]] Status ReadPieces(
      const QString& path, qsizetype pieceSize,
      const std::function<bool(QByteArrayView piece)>& consume) override {
    return ReadPiecesFromReadAll(path, pieceSize, consume);
  }
  [[nodiscard]] Status OpenSource(const QString& path, std::unique_ptr<Source>* out) override {
    return OpenSourceFromReadAll(path, out);
  }
  [[nodiscard]] Status ReadSourceAt(Source* source, qint64 offset, char* out, qsizetype size,
                                    qsizetype* got) override {
    if (ReadMemorySourceAt(source, offset, out, size, got)) return Status::Ok();
    return EnvWrapper::ReadSourceAt(source, offset, out, size, got);
  }
  [[nodiscard]] Status WriteAtomicPieces(const QString& path,
                                         const std::vector<QByteArrayView>& pieces,
                                         Source*) override {
    return WriteAtomicPiecesAsOne(path, pieces);
  }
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

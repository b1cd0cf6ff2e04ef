// ServerFolder: the one data folder the program works in, as every window, the check and the
// command line are given it: its path, the Env its files are read and written through, and the
// log of this run's writes with their backups (so that a tool window built on its own keeps
// backups too, and undo in the main window sees every window's writes). A handle: copies share
// the one log.
#pragma once

#include <QString>
#include <QStringView>
#include <memory>

#include "os/env.h"
#include "store/folderrules.h"
#include "store/writelog.h"

namespace gm {

class ServerFolder {
 public:
  // The folder at dataFolder (a trailing separator is added), read and written through env
  // (nullptr: the Env in use at each call, so that a test may put another in its place), with a
  // log of its own. From a bare path, for tests and the command line: a window handed a folder
  // by the main window shares the main window's log instead.
  ServerFolder(const QString& dataFolder, Env* env = nullptr);  // NOLINT: a path is a folder
  ServerFolder(const char* dataFolder) : ServerFolder(QString::fromUtf8(dataFolder)) {}
  // A folder whose writes keep no backups and no undo record: for a harness that serves every
  // file from memory, where a backup could not be written.
  static ServerFolder WithoutBackups(const QString& dataFolder, Env* env = nullptr);

  // AppDir: the folder with exactly one trailing separator.
  const QString& path() const { return path_; }
  Env* env() const { return env_ ? env_ : Env::Default(); }
  WriteLog& log() const { return *log_; }

  // The program's own folder (SCript, or the one spelled otherwise that is there).
  QString scriptFolder() const { return ScriptFolder(path_); }
  // A table of the folder, found as the server finds it (TablePath).
  QString table(const QString& name) const { return TablePath(path_, name); }

 private:
  QString path_;
  Env* env_ = nullptr;
  std::shared_ptr<WriteLog> log_;
};

}  // namespace gm

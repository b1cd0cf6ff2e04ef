/*
 * Sets up a folder handle's path and write log, both using the same Env pointer.
 */
#include "store/serverfolder.h"

namespace gm {

// An empty dataFolder stays empty here; ResolveAppDir would turn it into "./", the current folder.
ServerFolder::ServerFolder(const QString& dataFolder, Env* env)
    : path_(dataFolder.isEmpty() ? QString() : ResolveAppDir(dataFolder)),
      env_(env),
      log_(std::make_shared<WriteLog>(path_)) {
  log_->SetEnv(env);
}

ServerFolder ServerFolder::WithoutBackups(const QString& dataFolder, Env* env) {
  ServerFolder folder(dataFolder, env);
  folder.log_ = std::make_shared<WriteLog>();  // no data folder: no table, no backup
  // The constructor gave env only to the log just replaced, so this one needs it too.
  folder.log_->SetEnv(env);
  return folder;
}

}  // namespace gm

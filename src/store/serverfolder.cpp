#include "store/serverfolder.h"

namespace gm {

ServerFolder::ServerFolder(const QString& dataFolder, Env* env)
    : path_(dataFolder.isEmpty() ? QString() : ResolveAppDir(dataFolder)),
      env_(env),
      log_(std::make_shared<WriteLog>(path_)) {
  log_->SetEnv(env);
}

}  // namespace gm

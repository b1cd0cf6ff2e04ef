#include "support/heldfolder.h"

#include <QFile>

#include <chrono>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace gm::test {

HeldFolder::HeldFolder(const QString& dir) {
  fd_ = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) release();
}

HeldFolder::~HeldFolder() {
  if (releaser_.joinable()) releaser_.join();
  release();
}

void HeldFolder::releaseAfter(int ms) {
  releaser_ = std::thread([this, ms] {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    release();
  });
}

void HeldFolder::release() {
  const int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);  // closing the only descriptor of the open file releases its lock
}

}  // namespace gm::test

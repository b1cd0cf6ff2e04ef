#include "support/heldfolder.h"

#include <QDir>
#include <QFile>

#include <chrono>

#ifdef _WIN32
#include "os/windows_internal.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace gm::test {

#ifdef _WIN32

// The lock file locked through a handle of its own, as another copy of the program locks it.
HeldFolder::HeldFolder(const QString& dir) {
  const QString path = win::LockFilePath(dir);
  QDir().mkpath(path.left(path.lastIndexOf(u'/')));
  HANDLE h = ::CreateFileW(win::Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  OVERLAPPED at{};
  if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    ::CloseHandle(h);
    return;
  }
  handle_ = h;
}

void HeldFolder::release() {
  void* const h = handle_.exchange(nullptr);
  if (h) ::CloseHandle(h);  // closing the handle releases its lock
}

#else

HeldFolder::HeldFolder(const QString& dir) {
  fd_ = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) release();
}

void HeldFolder::release() {
  const int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);  // closing the only descriptor of the open file releases its lock
}

#endif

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

}  // namespace gm::test

// A folder's lock held as another instance of the program holds it while it saves: through a
// descriptor (on Windows a handle of the lock file) of its own: the lock belongs to the open
// file, so the code under test, in this same process, must wait for it as for another process.
// It is released from a thread of its own while the test's thread is held up in the code under
// test.
#pragma once

#include <QString>
#include <atomic>
#include <thread>

namespace gm::test {

class HeldFolder {
 public:
  // Takes the lock of dir at once; held() tells whether that worked.
  explicit HeldFolder(const QString& dir);
  // Releases it (when it still is held) and waits for the releasing thread.
  ~HeldFolder();
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

#ifdef _WIN32
  bool held() const { return handle_ != nullptr; }
#else
  bool held() const { return fd_ >= 0; }
#endif
  // Releases the lock ms milliseconds from now, from another thread.
  void releaseAfter(int ms);

 private:
  void release();
#ifdef _WIN32
  std::atomic<void*> handle_{nullptr};
#else
  std::atomic<int> fd_{-1};
#endif
  std::thread releaser_;
};

}  // namespace gm::test

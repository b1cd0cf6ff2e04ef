#include "base/parallel.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace gm {

namespace {

// The parts of one job on threads started once and kept: a check of a million rows runs a dozen
// jobs one after another, and starting fourteen threads for each took longer than some jobs.
// One caller's job at a time; another caller meanwhile, or a part that runs a job of its own,
// gets threads of its own as before.
class Pool {
 public:
  // The process's pool, started on first use; none when not even one thread could be started.
  // It is never destroyed: its threads wait for work until the process ends.
  static Pool* Get() {
    static Pool* const pool = [] {
      auto* made = new Pool;
      if (made->start()) return made;
      delete made;
      return static_cast<Pool*>(nullptr);
    }();
    return pool;
  }

  // False, doing nothing, when the pool is at another job, or when this process is a copy made
  // by fork(), which has none of the pool's threads.
  bool run(qsizetype parts, const std::function<void(qsizetype)>& job) {
#ifdef Q_OS_UNIX
    if (::getpid() != owner_) return false;
#endif
    // A flag, not a mutex: a part that runs a job of its own asks on the thread that holds it.
    if (busy_.exchange(true, std::memory_order_acquire)) return false;
    struct Release {
      std::atomic<bool>& busy;
      ~Release() { busy.store(false, std::memory_order_release); }
    } release{busy_};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = &job;
      parts_ = parts;
      next_.store(0);
      running_ = threads_;
      ++generation_;
    }
    wake_.notify_all();
    auto finish = [&] {
      // Every thread has left the job before it goes out of scope.
      std::unique_lock<std::mutex> lock(mutex_);
      idle_.wait(lock, [&] { return running_ == 0; });
      job_ = nullptr;
    };
    try {
      for (qsizetype i = next_++; i < parts; i = next_++) job(i);
    } catch (...) {
      next_.store(parts);
      finish();
      throw;
    }
    finish();
    return true;
  }

 private:
  bool start() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 1; t < cores; ++t) {
      try {
        std::thread(&Pool::work, this).detach();
        ++threads_;
      } catch (const std::system_error&) {
        break;  // fewer threads, the same work
      }
    }
    return threads_ > 0;
  }

  void work() {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return generation_ != seen; });
      seen = generation_;
      const std::function<void(qsizetype)>* const job = job_;
      const qsizetype parts = parts_;
      lock.unlock();
      for (qsizetype i = next_++; i < parts; i = next_++) (*job)(i);
      lock.lock();
      if (--running_ == 0) idle_.notify_one();
    }
  }

#ifdef Q_OS_UNIX
  const pid_t owner_ = ::getpid();
#endif
  std::atomic<bool> busy_{false};  // set by the caller whose job the pool is at
  std::mutex mutex_;  // guards what follows but next_
  std::condition_variable wake_, idle_;
  const std::function<void(qsizetype)>* job_ = nullptr;
  qsizetype parts_ = 0;
  std::atomic<qsizetype> next_{0};
  uint64_t generation_ = 0;
  int running_ = 0;  // threads not yet done with the current job
  int threads_ = 0;
};

void RunOnNewThreads(qsizetype parts, const std::function<void(qsizetype part)>& run) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const qsizetype workers = std::min<qsizetype>(parts, qsizetype(cores));
  std::atomic<qsizetype> next{0};
  const auto work = [&] {
    for (qsizetype i = next++; i < parts; i = next++) run(i);
  };
  std::vector<std::thread> threads;
  try {
    for (qsizetype w = 1; w < workers; ++w) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads, the same work.
  }
  work();
  for (std::thread& t : threads) t.join();
}

}  // namespace

void RunParts(qsizetype parts, const std::function<void(qsizetype part)>& run) {
  if (parts <= 0) return;
  if (parts == 1) return run(0);
  // Under a cap on the address space no threads are kept waiting, each holding its own.
  if (!AddressSpaceCapped()) {
    if (Pool* pool = Pool::Get(); pool && pool->run(parts, run)) return;
  }
  RunOnNewThreads(parts, run);
}

bool AddressSpaceCapped() {
#ifdef Q_OS_UNIX
  struct rlimit limit;
  return ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
#else
  return false;
#endif
}

void KeepFreedMemoryForReuse() {
#ifdef __GLIBC__
  if (AddressSpaceCapped()) return;
  // Never trim the heap's top, and grow it in large steps: the tables' stores come and go in
  // tens of megabytes.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

}  // namespace gm

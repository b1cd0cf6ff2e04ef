#include "base/parallel.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace gm {

void RunParts(qsizetype parts, const std::function<void(qsizetype part)>& run) {
  if (parts <= 0) return;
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

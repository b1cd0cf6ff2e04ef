#include "base/parallel.h"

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

}  // namespace gm

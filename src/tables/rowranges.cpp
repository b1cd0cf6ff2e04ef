// A range after the first begins after the first LF at or after its begin - 1 and ends with the
// first LF at or after its end - 1, where the next range begins: every line lies in exactly one
// range, whole, whatever the line ends (a lone CR never ends a range, so a CR LF stays together).
#include "tables/rowranges.h"

#include <QByteArray>
#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "base/parallel.h"
#include "text/detect.h"

namespace gm {

namespace {

qint64 g_rangeFrom = qint64(1) << 20;  // the smallest range worth a core
qint64 g_readChunk = qint64(256) << 10;
qsizetype g_ranges = 0;

// Beyond this without an LF the file is handed to the ordinary reader, which says what it is.
constexpr qsizetype kLongestRow = qsizetype(4) << 20;

}  // namespace

bool OpenRegularFile(const QString& path, QFile* file) {
#ifdef Q_OS_UNIX
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (file->open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) return true;
  ::close(fd);
  return false;
#else
  file->setFileName(path);
  return file->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
#endif
}

qsizetype RangeCount(qint64 fileSize, qsizetype cores) {
  if (g_ranges > 0) return g_ranges;
  if (cores <= 0) cores = qsizetype(std::max(1u, std::thread::hardware_concurrency()));
  return qsizetype(std::max<qint64>(1, std::min<qint64>(cores, fileSize / g_rangeFrom)));
}

void SetRangeReadForTesting(qint64 range, qint64 chunk, qsizetype ranges) {
  g_rangeFrom = std::max<qint64>(1, range);
  g_readChunk = std::max<qint64>(1, chunk);
  g_ranges = std::max<qsizetype>(0, ranges);
}

bool HeadAllowsRanges(const QString& path) {
  QFile head;
  if (!OpenRegularFile(path, &head)) return false;
  const QByteArray bytes = head.read(4096);
  return !LooksLikeUtf16(bytes) && !bytes.startsWith(QByteArrayView(kUtf8Bom, 3));
}

bool ReadInRanges(const QString& path, qint64 fileSize, qsizetype ranges,
                  const std::function<bool(qsizetype range, qint64 offset, QByteArrayView bytes)>& chunk,
                  const std::atomic<bool>* stop) {
  if (ranges < 1 || fileSize <= 0) return false;
  struct Range {
    qint64 begin = 0, end = 0;
    Utf8Evidence evidence;
    bool failed = false;  // could not read, a row too long, told to stop
  };
  std::vector<Range> parts(static_cast<size_t>(ranges));
  for (qsizetype k = 0; k < ranges; ++k) {
    parts[size_t(k)].begin = fileSize * k / ranges;
    parts[size_t(k)].end = fileSize * (k + 1) / ranges;
  }
  std::atomic<bool> failed{false};  // one range failing ends the others soon
  // Every range reads into one buffer of the calling thread's, the start of a row cut at the
  // end of a read staying at its front: the bytes are copied once, from the file, and no
  // reading thread allocates. A thread's allocations stay in an arena of its own, resident
  // after the thread is gone (and each of a thread's system calls on the address space stops
  // every other reading thread for a moment).
  const qsizetype room = qsizetype(2 * g_readChunk);
  std::unique_ptr<char[]> buffers;
  try {
    buffers.reset(new char[size_t(room) * size_t(ranges)]);
  } catch (const std::bad_alloc&) {
    return false;
  }

#ifdef Q_OS_UNIX
  // One handle for every range, read at each range's own offset: a QFile per thread would
  // allocate, which a reading thread must not.
  QFile shared;
  if (!OpenRegularFile(path, &shared)) return false;
  const int fd = shared.handle();
#endif

  auto work = [&](qsizetype k) {
    Range& range = parts[size_t(k)];
    auto fail = [&] {
      range.failed = true;
      failed.store(true, std::memory_order_relaxed);
    };
    qint64 at = range.begin == 0 ? 0 : range.begin - 1;
#ifdef Q_OS_UNIX
    auto readAt = [&](char* into, qint64 most) -> qint64 {
      for (;;) {
        const ssize_t got = ::pread(fd, into, size_t(most), off_t(at));
        if (got >= 0 || errno != EINTR) return qint64(got);
      }
    };
#else
    QFile file;
    if (!OpenRegularFile(path, &file)) return fail();
    if (!file.seek(at)) return fail();
    auto readAt = [&](char* into, qint64 most) { return file.read(into, most); };
#endif
    bool started = range.begin == 0;
    char* buffer = buffers.get() + size_t(k) * size_t(room);
    qsizetype capacity = room;
    std::vector<char> longRow;  // only for a row longer than a read: the rows are short
    qsizetype left = 0;         // the bytes of a row begun but not ended, at the front
    qint64 leftAt = 0;          // the file offset of buffer's first byte
    for (bool last = false; !last;) {
      if (failed.load(std::memory_order_relaxed) ||
          (stop && stop->load(std::memory_order_relaxed))) {
        return fail();
      }
      if (capacity - left < g_readChunk) {
        std::vector<char> more(size_t(std::max<qint64>(2 * qint64(capacity), left + 2 * g_readChunk)));
        std::memcpy(more.data(), buffer, size_t(left));
        longRow.swap(more);
        buffer = longRow.data();
        capacity = qsizetype(longRow.size());
      }
      const qint64 got = readAt(buffer + left, g_readChunk);
      if (got < 0) return fail();
      qint64 pieceAt = at;
      at += got;
      // A file that grew since its size was taken is read as far as that size.
      qsizetype size = qsizetype(got);
      if (at > fileSize) size = qsizetype(std::max<qint64>(0, fileSize - pieceAt));
      qsizetype from = left;  // where the bytes just read begin in buffer
      if (size == 0) {
        if (!started) break;  // no row begins in this range
        last = true;
      } else if (!started) {
        const qsizetype lf = QByteArrayView(buffer, size).indexOf('\n');
        if (lf < 0) {
          if (at - range.begin > kLongestRow) return fail();
          continue;
        }
        started = true;
        const qint64 firstRow = pieceAt + lf + 1;
        if (firstRow >= range.end) break;  // no row begins in this range
        size -= lf + 1;
        std::memmove(buffer, buffer + lf + 1, size_t(size));
        pieceAt = firstRow;
        leftAt = firstRow;
      }
      if (!last && pieceAt + size > range.end - 1) {
        const qsizetype past = qsizetype(std::max<qint64>(0, range.end - 1 - pieceAt));
        const qsizetype lf = QByteArrayView(buffer + from, size).indexOf('\n', past);
        if (lf >= 0) {
          size = lf + 1;
          last = true;
        }
      }
      const qsizetype held = from + size;
      // Before the bytes just read there is no LF: they end the row begun at the front.
      const qsizetype cut = last ? held : from + QByteArrayView(buffer + from, size).lastIndexOf('\n') + 1;
      if (cut <= from && !last) {
        if (held > kLongestRow) return fail();
        left = held;
        continue;
      }
      if (cut > 0) {
        const QByteArrayView rows(buffer, cut);
        range.evidence.Add(rows);
        if (!chunk(k, leftAt, rows)) return fail();
      }
      std::memmove(buffer, buffer + cut, size_t(held - cut));
      left = held - cut;
      leftAt += cut;
    }
  };
  RunParts(ranges, [&](qsizetype k) {
    // Memory running out on another thread would end the process: it fails the range instead.
    try {
      work(k);
    } catch (const std::bad_alloc&) {
      parts[size_t(k)].failed = true;
      failed.store(true, std::memory_order_relaxed);
    }
  });

  bool wellFormed = true;
  for (const Range& range : parts) {
    if (range.failed) return false;
    wellFormed = wellFormed && range.evidence.wellFormed();
  }
  return !wellFormed;
}

}  // namespace gm

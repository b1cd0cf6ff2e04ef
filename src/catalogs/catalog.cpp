// The catalog readers work on the table's bytes. A million-row table must load in a fraction of
// a second, so a row is never decoded as a whole: rows and TAB columns are found on bytes (CR,
// LF, TAB, '#', '=' and 'a' are never part of a GBK or UTF-8 multi-byte character, and a column
// starts where a character starts), the length test is settled by the byte count in nearly every
// row, and only the few columns that make the list line are decoded.
#include "catalogs/catalog.h"

#include "store/tablenames.h"

#include <algorithm>
#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <memory>
#include <thread>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif
#include <vector>

#include "store/folderrules.h"
#include "os/env.h"
#include "text/textfile.h"
#include "os/paths.h"
#include "base/parallel.h"
#include "text/textops.h"
#include "tables/rowranges.h"
#include "tables/rows.h"
#include "tables/rules.h"

namespace gm {

namespace {

constexpr char16_t kItemLabel[] = u"  物品名:";
constexpr char16_t kPetLabel[] = u"  宠物名:";
constexpr qsizetype kLabelLength = 6;  // two spaces and four label characters

// ---- list lines ----

// Writes a list line straight into the flat buffer: the columns are decoded in place, and a
// byte never makes more than one UTF-16 unit, so the room asked for is always enough.
template <typename Sink>
class LineWriter {
 public:
  explicit LineWriter(Sink* out, qsizetype most) : out_(out), at_(out->grow(most)), start_(at_) {}
  LineWriter& add(QStringView fixed) {
    std::memcpy(at_, fixed.utf16(), size_t(fixed.size()) * sizeof(char16_t));
    at_ += fixed.size();
    return *this;
  }
  LineWriter& add(QByteArrayView bytes, Encoding encoding) {
    at_ += DecodeInto(bytes, encoding, at_);
    return *this;
  }
  void commit() { out_->commit(at_ - start_); }

 private:
  Sink* out_;
  char16_t* at_;
  char16_t* start_;
};

template <typename Sink>
void AddItemRow(QByteArrayView row, qsizetype minLength, Encoding encoding, Sink* lines) {
  ColumnSet<12> col;
  if (!UsedItemRow(row, minLength, encoding, &col)) return;
  const QByteArrayView id = col[kItemIdColumn];
  const QByteArrayView name = col[kItemNameColumn];
  LineWriter<Sink>(lines, id.size() + kLabelLength + name.size())
      .add(id, encoding)
      .add(kItemLabel)
      .add(name, encoding)
      .commit();
}

template <typename Sink>
void AddPetRow(QByteArrayView row, bool levelOneOnly, Encoding encoding, Sink* lines) {
  std::array<QByteArrayView, 7> col;
  if (!UsedPetRow(row, levelOneOnly, encoding, &col)) return;
  const QByteArrayView low = col[4];
  const QByteArrayView high = col[5];
  // Decoding is lossless, so comparing the bytes is comparing the texts.
  const bool oneLevel = low == high;
  if (levelOneOnly && !(oneLevel && high == QByteArrayView("1"))) return;
  // ID, label, name, then "  H级" or "  L~H级". Each column is decoded on its own: a broken
  // character at the end of one must not join with the next piece.
  LineWriter<Sink> line(lines, col[2].size() + kLabelLength + col[0].size() + 2 + low.size() + 1 +
                             high.size() + 1);
  line.add(col[2], encoding).add(kPetLabel).add(col[0], encoding).add(u"  ");
  if (!oneLevel) line.add(low, encoding).add(u"~");
  line.add(high, encoding).add(u"级").commit();
}

// Gives the whole pages within [from, to) back to the system; their content is not needed.
void ReleasePages(char16_t* from, char16_t* to) {
#ifdef Q_OS_LINUX
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t a = (reinterpret_cast<uintptr_t>(from) + page - 1) & ~(page - 1);
  const uintptr_t b = reinterpret_cast<uintptr_t>(to) & ~(page - 1);
  if (b > a) madvise(reinterpret_cast<void*>(a), b - a, MADV_DONTNEED);
#else
  (void)from;
  (void)to;
#endif
}

// The lines of one range of a table, written straight into the shared buffer from the range's
// place on: they never reach the next range's place, as a line is never longer than its row.
class RangeSink {
 public:
  explicit RangeSink(char16_t* at) : at_(at) {}
  char16_t* grow(qsizetype) { return at_ + starts_.back(); }
  void commit(qsizetype used) { starts_.push_back(starts_.back() + uint32_t(used)); }
  std::vector<uint32_t>& starts() { return starts_; }

 private:
  char16_t* at_;
  std::vector<uint32_t> starts_ = std::vector<uint32_t>(1, 0);
};

// The cores' read buffers and line starts went back to the allocator's pool of each thread,
// which keeps them after the thread is gone: megabytes that would stay resident as long as the
// window is open. They go back to the system.
void ReturnFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

qsizetype g_parallelFrom = qsizetype(8) << 20;  // tables from this size on are read on all cores
std::atomic<int> g_parallelReads{0};

// The table read on all cores: the file is cut into one range per core, a range taking the
// rows that begin in it (a row begins after a LF, so a CR LF is never cut), and each core reads
// its range with a handle of its own and turns its rows into list lines. The lines of a range
// go into the one buffer at the character offset that equals the range's byte offset, which
// always has room (a list line never has more characters than its row has bytes); the gaps are
// closed afterwards, moving each range's lines down in order, and room never written costs no
// memory. Rows are decoded as GBK: a GBK file stops being well-formed UTF-8 within its first
// characters. Files the sequential reader must settle itself (a byte order mark, UTF-16, all of
// it well-formed UTF-8, rows without a LF for megabytes) give false, and nothing is kept. Only
// the real file system is read this way; a test's Env takes the sequential reader, which asks it.
template <typename AddRow>
bool ReadTableParallel(const QString& path, qint64 fileSize, AddRow addRow, CatalogLines* result) {
  // The Env is an interface: the real file system is the platform's one, not a type to compare.
  if (Env::Default() != Env::Platform() || AddressSpaceCapped()) return false;
  if (!HeadAllowsRanges(path)) return false;
  // Beyond the largest file read whole, or without the address room for its characters, the
  // sequential reader says what is wrong.
  if (fileSize > Env::kMaxReadBytes) return false;
  FlatLines out;
  char16_t* buffer = nullptr;
  try {
    buffer = out.reserveRaw(qsizetype(fileSize) + 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  struct Range {
    qint64 firstRow = -1;  // offset of the range's first row (its output offset); -1: none
    std::unique_ptr<RangeSink> lines;
    std::vector<uint32_t> starts;  // relative to the range's own lines
  };
  std::vector<Range> parts(static_cast<size_t>(RangeCount(fileSize)));
  // A range that cannot be read, a row of megabytes, a file of well-formed UTF-8, memory running
  // out on a core: the sequential reader reads the table and says what is wrong.
  if (!ReadInRanges(path, fileSize, qsizetype(parts.size()),
                    [&](qsizetype k, qint64 offset, QByteArrayView rows) {
                      Range& range = parts[size_t(k)];
                      if (!range.lines) {
                        range.firstRow = offset;
                        range.lines = std::make_unique<RangeSink>(buffer + offset);
                      }
                      ForEachLine(rows, [&](const LineSpan& span) {
                        if (span.length > 0) {
                          addRow(rows.sliced(span.begin, span.length), Encoding::Gbk, range.lines.get());
                        }
                      });
                      return true;
                    })) {
    return false;
  }
  qsizetype lines = 0;
  for (Range& range : parts) {
    range.starts = range.lines ? std::move(range.lines->starts()) : std::vector<uint32_t>(1, 0);
    range.lines.reset();
    lines += qsizetype(range.starts.size()) - 1;
  }

  std::vector<uint32_t> starts;
  starts.reserve(size_t(lines) + 1);
  starts.push_back(0);
  uint32_t used = 0;
  for (size_t k = 0; k < parts.size(); ++k) {
    const Range& range = parts[k];
    const uint32_t n = range.starts.back();
    if (n && qint64(used) != range.firstRow) {
      std::memmove(buffer + used, buffer + range.firstRow, size_t(n) * sizeof(char16_t));
    }
    for (size_t i = 1; i < range.starts.size(); ++i) starts.push_back(used + range.starts[i]);
    used += n;
    // What lay between the lines moved so far and the next range's lines is not needed again:
    // its pages go back now, or the buffer would hold the lines twice while they move.
    const qint64 nextAt = k + 1 < parts.size() && parts[k + 1].firstRow >= 0 ? parts[k + 1].firstRow : fileSize;
    ReleasePages(buffer + used, buffer + nextAt);
  }
  out.adopt(std::move(starts));
  out.squeeze();
  result->lines = std::move(out);
  g_parallelReads.fetch_add(1, std::memory_order_relaxed);
  ReturnFreedMemory();
  return true;
}

// Reads a table and hands each of its non-empty rows, with the table's encoding, to addRow.
template <typename AddRow>
CatalogLines ReadTable(const QString& appDir, const QString& name, AddRow addRow) {
  CatalogLines result;
  const QString path = TablePath(appDir, name);
  if (!Env::Default()->Exists(path)) return result;
  result.found = true;
  const qint64 size = QFileInfo(path).size();
  if (size >= g_parallelFrom && ReadTableParallel(path, size, addRow, &result)) {
    if (!result.status.ok()) result.lines = FlatLines();
    return result;
  }
  result.status = ReadRows(
      path,
      [&](QByteArrayView row, Encoding encoding, qsizetype) { addRow(row, encoding, &result.lines); },
      [&] { result.lines = FlatLines(); });
  if (!result.status.ok()) result.lines = FlatLines();
  result.lines.squeeze();
  return result;
}

CatalogRead ToRead(CatalogLines lines) {
  CatalogRead read;
  read.lines = lines.lines.toStringList();
  read.found = lines.found;
  read.status = lines.status;
  return read;
}

// Runs scan(from, to, out) over pieces of [0, n) on all cores when n is large, and joins the
// rows found in order.
template <typename Scan>
std::vector<uint32_t> ScanRows(qsizetype n, Scan scan) {
  constexpr qsizetype kPiece = qsizetype(1) << 16;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const qsizetype pieces = std::min<qsizetype>(cores, (n + kPiece - 1) / kPiece);
  std::vector<uint32_t> found;
  if (pieces <= 1) {
    scan(0, n, &found);
    return found;
  }
  std::vector<std::vector<uint32_t>> part(static_cast<size_t>(pieces));
  const qsizetype step = (n + pieces - 1) / pieces;
  RunParts(pieces, [&](qsizetype p) {
    scan(std::min(n, p * step), std::min(n, (p + 1) * step), &part[size_t(p)]);
  });
  size_t total = 0;
  for (const auto& v : part) total += v.size();
  found.reserve(total);
  for (const auto& v : part) found.insert(found.end(), v.begin(), v.end());
  return found;
}

}  // namespace

CatalogLines ReadItemLines(const QString& appDir, int minLength) {
  return ReadTable(appDir, QLatin1String(table::kItems),
                   [minLength](QByteArrayView row, Encoding encoding, auto* lines) {
                     AddItemRow(row, minLength, encoding, lines);
                   });
}

CatalogLines ReadPetLines(const QString& appDir, bool levelOneOnly) {
  return ReadTable(appDir, QLatin1String(table::kPets),
                   [levelOneOnly](QByteArrayView row, Encoding encoding, auto* lines) {
                     AddPetRow(row, levelOneOnly, encoding, lines);
                   });
}

CatalogRead ReadItemCatalog(const QString& appDir, int minLength) {
  return ToRead(ReadItemLines(appDir, minLength));
}

CatalogRead ReadPetCatalog(const QString& appDir, bool levelOneOnly) {
  return ToRead(ReadPetLines(appDir, levelOneOnly));
}

QString PetLevelText(const QString& low, const QString& high) {
  if (low == high) return QStringLiteral("  ") + high + u'级';
  return QStringLiteral("  ") + low + u'~' + high + u'级';
}

QString ItemIdOf(QStringView line) {
  const qsizetype space = line.indexOf(u' ');
  return (space < 0 ? line : line.left(space)).toString();
}

bool ItemIdStartsWith(QStringView line, QStringView text) {
  const qsizetype space = line.indexOf(u' ');
  const qsizetype idLength = space < 0 ? line.size() : space;
  const qsizetype n = std::min(idLength, text.size());
  return line.left(n) == text;
}

bool ItemNameStartsWith(QStringView line, QStringView text) {
  const qsizetype space = line.indexOf(u' ');
  if (space < 0) return false;  // not a list line: it has no name
  const qsizetype start = space + kLabelLength;
  if (start > line.size()) return false;
  return line.mid(start).startsWith(text);
}

namespace {

// The two searches run on every keystroke over a million lines: plain loops over the characters,
// with the cheap tests first (the length is in the list itself, the first character in the
// string's one cache line). text is not empty.
inline bool BeginsWith(const char16_t* d, qsizetype size, QStringView text) {
  const qsizetype n = text.size();
  return size >= n && d[0] == text.utf16()[0] &&
         std::memcmp(d, text.utf16(), size_t(n) * sizeof(char16_t)) == 0;
}

// An ID ends at the first space, so a text holding a space (refused by the callers) is longer
// than any ID it could begin; without one, "the ID begins with text" is "the line begins with it".
inline bool IdPrefixed(QStringView line, QStringView text) {
  return BeginsWith(line.utf16(), line.size(), text);
}

inline bool NamePrefixed(QStringView line, QStringView text) {
  const char16_t* d = line.utf16();
  const qsizetype size = line.size();
  qsizetype space = 0;
  while (space < size && d[space] != u' ') ++space;
  if (space == size) return false;  // not a list line: it has no name
  const qsizetype start = space + kLabelLength;
  return size - start >= text.size() && BeginsWith(d + start, size - start, text);
}

}  // namespace

QStringList LinesWithIdPrefix(const QStringList& lines, QStringView text) {
  QStringList found;
  if (text.isEmpty() || text.contains(u' ')) return found;
  for (const QString& line : lines) {
    if (IdPrefixed(line, text)) found.append(line);
  }
  return found;
}

QStringList LinesWithNamePrefix(const QStringList& lines, QStringView text) {
  QStringList found;
  if (text.isEmpty()) return found;
  for (const QString& line : lines) {
    if (NamePrefixed(line, text)) found.append(line);
  }
  return found;
}

}  // namespace gm

namespace gm {

int ParallelReadsForTesting() { return g_parallelReads.load(); }

void SetParallelReadForTesting(qsizetype from, qint64 range, qint64 chunk) {
  g_parallelFrom = from;
  SetRangeReadForTesting(range, chunk);
}

std::vector<uint32_t> RowsWithIdPrefix(const FlatLines& lines, QStringView text) {
  if (text.isEmpty() || text.contains(u' ')) return {};
  return ScanRows(lines.size(), [&](qsizetype from, qsizetype to, std::vector<uint32_t>* out) {
    for (qsizetype i = from; i < to; ++i) {
      if (IdPrefixed(lines.at(i), text)) out->push_back(uint32_t(i));
    }
  });
}

std::vector<uint32_t> RowsWithNamePrefix(const FlatLines& lines, QStringView text) {
  if (text.isEmpty()) return {};
  return ScanRows(lines.size(), [&](qsizetype from, qsizetype to, std::vector<uint32_t>* out) {
    for (qsizetype i = from; i < to; ++i) {
      if (NamePrefixed(lines.at(i), text)) out->push_back(uint32_t(i));
    }
  });
}

}  // namespace gm

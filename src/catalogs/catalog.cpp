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
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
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

// The lines of one range of a table, written straight into the scratch buffer from the range's
// place on: they never reach the next range's place, as a line is never longer than its row.
// The end of each line counts from the range's place; the ends' room is reserved by the
// calling thread, so that a reading thread allocates nothing in the common case.
class RangeSink {
 public:
  RangeSink(char16_t* at, std::vector<uint32_t>* ends) : at_(at), ends_(ends) {}
  char16_t* grow(qsizetype) { return at_ + used_; }
  void commit(qsizetype used) {
    used_ += uint32_t(used);
    ends_->push_back(used_);
  }

 private:
  char16_t* at_;
  std::vector<uint32_t>* ends_;
  uint32_t used_ = 0;
};

// The cores' read buffers and line ends went back to the allocator's pool, which keeps them:
// megabytes that would stay resident as long as the window is open. They go back to the system.
void ReturnFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

qsizetype g_parallelFrom = qsizetype(8) << 20;  // tables from this size on are read on all cores
std::atomic<int> g_parallelReads{0};

// The table read on all cores: the file is cut into one range per core, a range taking the
// rows that begin in it (a row begins after a LF, so a CR LF is never cut), and each core reads
// its range and turns its rows into list lines. The lines of a range
// go into a scratch buffer at the character offset that equals the range's byte offset, which
// always has room (a list line never has more characters than its row has bytes), and room
// never written costs no memory. Once every range is read, each core copies its range's lines
// to their place in the list's own buffer, a piece at a time, giving the scratch's pages back
// behind it: the lines are held about once at any moment, and nothing is moved on one core.
// Rows are decoded as GBK: a GBK file stops being well-formed UTF-8 within its first
// characters. Files the sequential reader must settle itself (a byte order mark, UTF-16, all of
// it well-formed UTF-8, rows without a LF for megabytes) give false, and nothing is kept. Only
// the real file system is read this way; a test's Env takes the sequential reader, which asks it.
template <typename AddRow>
bool ReadTableParallel(const QString& path, qint64 fileSize, qsizetype cores, AddRow addRow,
                       CatalogLines* result) {
  // The Env is an interface: the real file system is the platform's one, not a type to compare.
  if (Env::Default() != Env::Platform() || AddressSpaceCapped()) return false;
  if (!HeadAllowsRanges(path)) return false;
  // Beyond the largest file read whole, or without the address room for its characters, the
  // sequential reader says what is wrong.
  if (fileSize > Env::kMaxReadBytes) return false;
  struct Free {
    void operator()(char16_t* p) const { std::free(p); }
  };
  std::unique_ptr<char16_t, Free> scratch(
      static_cast<char16_t*>(std::malloc(size_t(fileSize + 1) * sizeof(char16_t))));
  if (!scratch) return false;
  struct Range {
    qint64 firstRow = -1;  // offset of the range's first row (its place in scratch); -1: none
    std::unique_ptr<RangeSink> lines;
    std::vector<uint32_t> ends;  // of its lines, from firstRow on
    qsizetype to = 0;            // its lines' place in the list: characters and rows before
    qsizetype rowsBefore = 0;
  };
  std::vector<Range> parts(static_cast<size_t>(RangeCount(fileSize, cores)));
  // Rows of these tables have tens of bytes at least; a range of shorter ones grows its own.
  try {
    for (Range& range : parts) range.ends.reserve(size_t(fileSize / qint64(parts.size()) / 16 + 64));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // A range that cannot be read, a row of megabytes, a file of well-formed UTF-8, memory running
  // out on a core: the sequential reader reads the table and says what is wrong.
  if (!ReadInRanges(path, fileSize, qsizetype(parts.size()),
                    [&](qsizetype k, qint64 offset, QByteArrayView rows) {
                      Range& range = parts[size_t(k)];
                      if (!range.lines) {
                        range.firstRow = offset;
                        range.lines = std::make_unique<RangeSink>(scratch.get() + offset, &range.ends);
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
  qsizetype chars = 0;
  qsizetype lines = 0;
  for (Range& range : parts) {
    range.lines.reset();
    range.to = chars;
    range.rowsBefore = lines;
    chars += range.ends.empty() ? 0 : qsizetype(range.ends.back());
    lines += qsizetype(range.ends.size());
  }
  FlatLines out;
  char16_t* to = nullptr;
  FlatLines::Starts starts;
  try {
    to = out.reserveRaw(chars);
    starts.resize(size_t(lines) + 1);  // unset: each range's rows are written below
  } catch (const std::bad_alloc&) {
    return false;
  }
  starts[0] = 0;
  RunParts(qsizetype(parts.size()), [&](qsizetype k) {
    const Range& range = parts[size_t(k)];
    if (range.ends.empty()) return;
    constexpr qsizetype kPiece = qsizetype(256) << 10;
    char16_t* from = scratch.get() + range.firstRow;
    const qsizetype n = qsizetype(range.ends.back());
    for (qsizetype done = 0; done < n; done += kPiece) {
      const qsizetype piece = std::min(kPiece, n - done);
      std::memcpy(to + range.to + done, from + done, size_t(piece) * sizeof(char16_t));
      ReleasePages(from + done, from + done + piece);
    }
    uint32_t* at = starts.data() + range.rowsBefore + 1;
    const uint32_t base = uint32_t(range.to);
    for (const uint32_t end : range.ends) *at++ = base + end;
  });
  scratch.reset();
  parts.clear();
  out.adopt(std::move(starts));
  result->lines = std::move(out);
  g_parallelReads.fetch_add(1, std::memory_order_relaxed);
  ReturnFreedMemory();
  return true;
}

// Reads a table and hands each of its non-empty rows, with the table's encoding, to addRow; a
// large one on `cores` cores (0: all).
template <typename AddRow>
CatalogLines ReadTable(const QString& appDir, const QString& name, qsizetype cores, AddRow addRow) {
  CatalogLines result;
  const QString path = TablePath(appDir, name);
  if (!Env::Default()->Exists(path)) return result;
  result.found = true;
  const qint64 size = QFileInfo(path).size();
  if (size >= g_parallelFrom && ReadTableParallel(path, size, cores, addRow, &result)) {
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

namespace {

CatalogLines ReadItemLinesOn(const QString& appDir, int minLength, qsizetype cores) {
  return ReadTable(appDir, QLatin1String(table::kItems), cores,
                   [minLength](QByteArrayView row, Encoding encoding, auto* lines) {
                     AddItemRow(row, minLength, encoding, lines);
                   });
}

CatalogLines ReadPetLinesOn(const QString& appDir, bool levelOneOnly, qsizetype cores) {
  return ReadTable(appDir, QLatin1String(table::kPets), cores,
                   [levelOneOnly](QByteArrayView row, Encoding encoding, auto* lines) {
                     AddPetRow(row, levelOneOnly, encoding, lines);
                   });
}

}  // namespace

CatalogLines ReadItemLines(const QString& appDir, int minLength) { return ReadItemLinesOn(appDir, minLength, 0); }

CatalogLines ReadPetLines(const QString& appDir, bool levelOneOnly) {
  return ReadPetLinesOn(appDir, levelOneOnly, 0);
}

CatalogsInBackground::CatalogsInBackground(const QString& appDir, int itemMinLength, bool levelOneOnly)
    : appDir_(appDir), itemMinLength_(itemMinLength), levelOneOnly_(levelOneOnly) {
  if (Env::Default() != Env::Platform() || AddressSpaceCapped()) return;
  // Both tables at once, the cores shared between them by their size, one core left to the
  // caller: the two finish together, and the window being built meanwhile is not held up.
  const qsizetype cores = qsizetype(std::max(2u, std::thread::hardware_concurrency())) - 1;
  const qint64 itemBytes = std::max<qint64>(0, QFileInfo(TablePath(appDir_, QLatin1String(table::kItems))).size());
  const qint64 petBytes = std::max<qint64>(0, QFileInfo(TablePath(appDir_, QLatin1String(table::kPets))).size());
  qsizetype itemCores = cores;
  qsizetype petCores = cores;
  if (cores > 1 && itemBytes + petBytes > 0) {
    itemCores = std::clamp<qsizetype>(qsizetype((cores * itemBytes + (itemBytes + petBytes) / 2) /
                                                 (itemBytes + petBytes)),
                                      1, cores - 1);
    petCores = cores - itemCores;
  }
  try {
    items_ = std::async(std::launch::async, [dir = appDir_, n = itemMinLength_, itemCores] {
      return ReadItemLinesOn(dir, n, itemCores);
    });
    pets_ = std::async(std::launch::async, [dir = appDir_, one = levelOneOnly_, petCores] {
      return ReadPetLinesOn(dir, one, petCores);
    });
  } catch (const std::system_error&) {
    // No thread to be had: what did not start is read when taken.
  }
}

CatalogsInBackground::~CatalogsInBackground() = default;

CatalogLines CatalogsInBackground::takeItems() {
  return items_.valid() ? items_.get() : ReadItemLines(appDir_, itemMinLength_);
}

CatalogLines CatalogsInBackground::takePets() {
  return pets_.valid() ? pets_.get() : ReadPetLines(appDir_, levelOneOnly_);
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

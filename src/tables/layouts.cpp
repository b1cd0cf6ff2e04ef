// Only itemset.txt and enemy.txt reach a million rows; they are read from their bytes as the
// catalogs read them. The other tables are read whole through the text layer and decoded line by
// line, as their windows read them: ten thousand rows take a few milliseconds.
#include "tables/layouts.h"

#include "store/tablenames.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>


#include "base/parallel.h"
#include "store/folderrules.h"
#include "os/env.h"
#include "store/textio.h"
#include "tables/rows.h"
#include "tables/rules.h"
#include "text/textops.h"

namespace gm {

void ValueLines::addEntry(qsizetype begin, qsizetype length, qsizetype line) {
  if (begin + length > qsizetype(UINT32_MAX) || qsizetype(entries_.size()) >= qsizetype(INT32_MAX)) {
    throw std::bad_alloc();
  }
  entries_.push_back({uint32_t(begin), uint32_t(length), LineOf(line), -1});
  if (indexed_) file(qsizetype(entries_.size()) - 1);
}

void ValueLines::add(QStringView value, qsizetype line) {
  const qsizetype begin = qsizetype(text_.size());
  text_.insert(text_.end(), value.utf16(), value.utf16() + value.size());
  addEntry(begin, value.size(), line);
}

void ValueLines::add(QByteArrayView bytes, Encoding encoding, qsizetype line) {
  const qsizetype begin = qsizetype(text_.size());
  text_.resize(size_t(begin + bytes.size()));  // a byte never makes more than one unit
  const qsizetype length = DecodeInto(bytes, encoding, text_.data() + begin);
  text_.resize(size_t(begin + length));
  addEntry(begin, length, line);
}

void ValueLines::append(const ValueLines& other, qsizetype lineOffset) {
  const qsizetype base = qsizetype(text_.size());
  text_.insert(text_.end(), other.text_.begin(), other.text_.end());
  for (const Entry& e : other.entries_) addEntry(base + qsizetype(e.begin), e.length, e.line + lineOffset);
}

void ValueLines::appendAll(const std::vector<const ValueLines*>& parts,
                           const std::vector<qsizetype>& lineOffsets) {
  if (indexed_) {
    for (size_t k = 0; k < parts.size(); ++k) append(*parts[k], lineOffsets[k]);
    return;
  }
  std::vector<qsizetype> textAt(parts.size() + 1), entryAt(parts.size() + 1);
  textAt[0] = qsizetype(text_.size());
  entryAt[0] = qsizetype(entries_.size());
  for (size_t k = 0; k < parts.size(); ++k) {
    textAt[k + 1] = textAt[k] + qsizetype(parts[k]->text_.size());
    entryAt[k + 1] = entryAt[k] + qsizetype(parts[k]->entries_.size());
  }
  if (textAt.back() > qsizetype(UINT32_MAX) || entryAt.back() >= qsizetype(INT32_MAX)) throw std::bad_alloc();
  // The room is taken here, on the calling thread (see build()); the copying is done where each
  // part's bytes are, on all cores.
  text_.resize(size_t(textAt.back()));
  entries_.resize(size_t(entryAt.back()));
  RunParts(qsizetype(parts.size()), [&](qsizetype k) {
    const ValueLines& part = *parts[size_t(k)];
    std::copy(part.text_.begin(), part.text_.end(), text_.begin() + textAt[size_t(k)]);
    const qsizetype base = textAt[size_t(k)], offset = lineOffsets[size_t(k)];
    Entry* out = entries_.data() + entryAt[size_t(k)];
    for (const Entry& e : part.entries_) {
      *out++ = {uint32_t(base + qsizetype(e.begin)), e.length, LineOf(qsizetype(e.line) + offset), -1};
    }
  });
}

void ValueLines::reserve(qsizetype occurrences, qsizetype characters) {
  entries_.reserve(entries_.size() + size_t(occurrences));
  text_.reserve(text_.size() + size_t(characters));
}

namespace {

constexpr qsizetype kShardFrom = qsizetype(1) << 16;  // fewer values are filed in one table
constexpr size_t kShards = 64;

size_t SlotsFor(qsizetype values) {
  size_t size = 64;
  while (size < 2 * size_t(values + 1)) size *= 2;
  return size;
}

}  // namespace

// The top bits pick the shard, the low bits the slot in it, the bits between are the tag.
inline size_t ShardIndex(size_t hash, size_t shards) {
  return (hash >> (sizeof(size_t) * 8 - 8)) & (shards - 1);
}
inline uint32_t TagOf(size_t hash) { return uint32_t(uint64_t(hash) >> 24); }

ValueLines::Shard& ValueLines::shardOf(size_t hash) const {
  return shards_[ShardIndex(hash, shards_.size())];
}

void ValueLines::index() const {
  if (indexed_) return;
  try {
    build();
  } catch (const std::bad_alloc&) {
    // No half-built index stays behind to give wrong answers later.
    shards_.clear();
    distinct_ = 0;
    for (Entry& e : entries_) e.next = -1;
    throw;
  }
  indexed_ = true;
}

void ValueLines::build() const {
  const qsizetype n = qsizetype(entries_.size());
  if (n >= qsizetype(INT32_MAX)) throw std::bad_alloc();  // a slot holds 32-bit entry indices
  // Under a cap on the address space the one table on one core, without the shards' hashes and
  // order beside it.
  if (n < kShardFrom || AddressSpaceCapped()) {
    // Room for every entry at once: growing on the way would hash each value again and again.
    shards_.assign(1, Shard());
    shards_[0].cells.assign(SlotsFor(n), kEmpty);
    for (qsizetype i = 0; i < n; ++i) file(i);
    return;
  }
  // The hashes and each shard's size are found on all cores; the memory is taken here, on the
  // calling thread: threads that allocate take address space of their own, which a process
  // under a memory cap does not have to spare.
  std::vector<size_t, UninitializedAllocator<size_t>> hashes(static_cast<size_t>(n));
  constexpr qsizetype kPiece = qsizetype(1) << 15;
  const qsizetype pieces = (n + kPiece - 1) / kPiece;
  std::vector<std::array<qsizetype, kShards>> counts(static_cast<size_t>(pieces));
  shards_.assign(kShards, Shard());
  RunParts(pieces, [&](qsizetype p) {
    std::array<qsizetype, kShards>& count = counts[size_t(p)];
    count.fill(0);
    const qsizetype end = std::min(n, (p + 1) * kPiece);
    for (qsizetype i = p * kPiece; i < end; ++i) {
      const size_t h = qHash(textOf(entries_[size_t(i)]));
      hashes[size_t(i)] = h;
      ++count[ShardIndex(h, kShards)];
    }
  });
  // The entries sorted by shard, in their order within each: where each piece puts those of
  // each shard. (An entry index fits 32 bits: four billion entries would be 128 GB of them.)
  std::vector<qsizetype> shardStart(kShards + 1, 0);
  qsizetype at = 0;
  for (size_t s = 0; s < kShards; ++s) {
    shardStart[s] = at;
    for (auto& c : counts) {
      const qsizetype here = c[s];
      c[s] = at;  // from now on: where piece's entries of shard s go
      at += here;
    }
    shards_[s].cells.resize(SlotsFor(at - shardStart[s]));  // emptied on the shard's core
  }
  shardStart[kShards] = at;
  std::vector<uint32_t, UninitializedAllocator<uint32_t>> order(static_cast<size_t>(n));
  RunParts(pieces, [&](qsizetype p) {
    std::array<qsizetype, kShards>& next = counts[size_t(p)];
    const qsizetype end = std::min(n, (p + 1) * kPiece);
    for (qsizetype i = p * kPiece; i < end; ++i) order[size_t(next[ShardIndex(hashes[size_t(i)], kShards)]++)] = uint32_t(i);
  });
  // Each shard's entries are its own, their chains too: the shards never touch the same entry,
  // and a shard with room for all its entries never grows (allocates) on the way.
  RunParts(qsizetype(kShards), [&](qsizetype s) {
    Shard& shard = shards_[size_t(s)];
    std::fill(shard.cells.begin(), shard.cells.end(), kEmpty);
    for (qsizetype j = shardStart[size_t(s)]; j < shardStart[size_t(s) + 1]; ++j) {
      const qsizetype i = qsizetype(order[size_t(j)]);
      fileInto(shard, i, hashes[size_t(i)]);
    }
  });
  distinct_ = 0;
  for (const Shard& shard : shards_) distinct_ += shard.distinct;
}

std::vector<qsizetype, UninitializedAllocator<qsizetype>> ValueLines::firstLines() const {
  index();
  std::vector<qsizetype, UninitializedAllocator<qsizetype>> first(entries_.size());
  // Every entry is in the chain of one slot of one shard: the shards fill disjoint parts.
  auto fill = [&](qsizetype s) {
    for (const Slot& slot : shards_[size_t(s)].cells) {
      if (slot.first < 0) continue;
      const qsizetype line = entries_[size_t(slot.first)].line;
      for (qsizetype i = slot.first; i >= 0; i = entries_[size_t(i)].next) first[size_t(i)] = line;
    }
  };
  if (shards_.size() > 1) {
    RunParts(qsizetype(shards_.size()), fill);
  } else {
    for (size_t s = 0; s < shards_.size(); ++s) fill(qsizetype(s));
  }
  return first;
}

qsizetype ValueLines::find(QStringView value) const {
  if (shards_.empty()) return -1;
  const size_t hash = qHash(value);
  const uint32_t tag = TagOf(hash);
  const Shard& shard = shardOf(hash);
  const size_t mask = shard.cells.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = shard.cells[i];
    if (slot.first < 0) return -1;
    if (slot.tag == tag && textOf(entries_[size_t(slot.first)]) == value) return slot.first;
  }
}

void ValueLines::file(qsizetype at) const {
  const size_t hash = qHash(textOf(entries_[size_t(at)]));
  Shard& shard = shardOf(hash);
  const qsizetype before = shard.distinct;
  fileInto(shard, at, hash);
  distinct_ += shard.distinct - before;
}

void ValueLines::fileInto(Shard& shard, qsizetype at, size_t hash) const {
  if (qsizetype(shard.cells.size()) < 2 * (shard.distinct + 1)) grow(shard);
  const QStringView value = textOf(entries_[size_t(at)]);
  const uint32_t tag = TagOf(hash);
  const size_t mask = shard.cells.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = shard.cells[i];
    if (slot.first < 0) {
      slot.first = slot.last = int32_t(at);
      slot.tag = tag;
      ++shard.distinct;
      return;
    }
    if (slot.tag == tag && textOf(entries_[size_t(slot.first)]) == value) {
      entries_[size_t(slot.last)].next = int32_t(at);
      slot.last = int32_t(at);
      return;
    }
  }
}

void ValueLines::grow(Shard& shard) const {
  const std::vector<Slot, UninitializedAllocator<Slot>> old = std::move(shard.cells);
  shard.cells.assign(old.empty() ? 64 : old.size() * 2, kEmpty);
  const size_t mask = shard.cells.size() - 1;
  for (const Slot& s : old) {
    if (s.first < 0) continue;
    size_t i = qHash(textOf(entries_[size_t(s.first)])) & mask;  // the tag stays: same hash
    while (shard.cells[i].first >= 0) i = (i + 1) & mask;
    shard.cells[i] = s;
  }
}

// The first kScans questions are answered by a plain scan, which spares hashing the whole table
// for a few lookups; later ones use the index. Both ways give the lines in the order added, and a
// line twice if the value was added twice for it.
QList<qsizetype> ValueLines::linesOf(QStringView value) const {
  QList<qsizetype> out;
  if (!indexed_ && scans_ < kScans) {
    ++scans_;
    for (const Entry& e : entries_) {
      if (e.length == value.size() && textOf(e) == value) out.append(e.line);
    }
    return out;
  }
  index();
  for (qsizetype i = find(value); i >= 0; i = entries_[size_t(i)].next) {
    out.append(entries_[size_t(i)].line);
  }
  return out;
}

QList<qsizetype> ValueLines::linesOfId(QStringView id, QStringList* spellings) const {
  const std::optional<qint64> value = ServerIdValue(id);
  QList<qsizetype> out;
  QStringList seen;
  for (const Entry& e : entries_) {
    const QStringView text = textOf(e);
    // An ID that is no number is only ever the same as its own text.
    const bool same = value ? ServerIdValue(text) == value : text == id;
    if (!same) continue;
    out.append(e.line);
    if (spellings && !seen.contains(text)) seen.append(text.toString());
  }
  if (spellings) *spellings = seen;
  return out;
}

// Values are counted while they are filed, so the index has to exist before the count means
// anything.
qsizetype ValueLines::distinct() const {
  index();
  return distinct_;
}

QStringList ValueLines::values() const {
  index();
  // A value's first entry comes before its later ones, so walking the entries in order and
  // keeping those that are first of their value gives file order.
  QStringList out;
  out.reserve(distinct_);
  for (size_t i = 0; i < entries_.size(); ++i) {
    const QStringView value = textOf(entries_[i]);
    if (find(value) == qsizetype(i)) out.append(value.toString());
  }
  return out;
}

// Both numbers are capped to fit the row. The cap on columns also lets usual() use them as an
// index without a check; wider rows share the last count.
void ColumnCounts::add(qsizetype line, qsizetype columns) {
  rows_.push_back({uint32_t(qMin<qsizetype>(line, UINT32_MAX)),
                   uint32_t(qMin<qsizetype>(columns, kMaxCounted))});
}

void ColumnCounts::append(const ColumnCounts& other, qsizetype lineOffset) {
  for (const Row& r : other.rows_) add(qsizetype(r.line) + lineOffset, qsizetype(r.columns));
}

void ColumnCounts::appendAll(const std::vector<const ColumnCounts*>& parts,
                             const std::vector<qsizetype>& lineOffsets) {
  std::vector<size_t> at(parts.size() + 1);
  at[0] = rows_.size();
  for (size_t k = 0; k < parts.size(); ++k) at[k + 1] = at[k] + parts[k]->rows_.size();
  rows_.resize(at.back());
  RunParts(qsizetype(parts.size()), [&](qsizetype k) {
    Row* out = rows_.data() + at[size_t(k)];
    for (const Row& r : parts[size_t(k)]->rows_) {
      *out++ = {uint32_t(qMin<qsizetype>(qsizetype(r.line) + lineOffsets[size_t(k)], UINT32_MAX)), r.columns};
    }
  });
}

QList<qsizetype> ColumnCounts::usual() const {
  std::vector<qsizetype> seen(size_t(kMaxCounted) + 1, 0);
  for (const Row& r : rows_) ++seen[r.columns];
  size_t best = 0;
  for (size_t n = 1; n < seen.size(); ++n) {
    if (seen[n] > seen[best]) best = n;
  }
  QList<qsizetype> out;
  if (seen[best] == 0) return out;
  const qsizetype rows = qsizetype(rows_.size());
  const qsizetype enough = widths_ == Widths::One ? qMax<qsizetype>(4, (rows + 4) / 5)
                                                  : qMax<qsizetype>(2, rows / 50);
  for (size_t n = 0; n < seen.size(); ++n) {
    if (n == best || seen[n] >= enough) out.append(qsizetype(n));
  }
  return out;
}

namespace {

qsizetype ColumnsOf(QByteArrayView row) { return TabCount(row) + 1; }
qsizetype ColumnsOf(QStringView line) { return line.count(u'\t') + 1; }
// The same for a row whose first N columns were found: only the rest is counted.
template <size_t N>
qsizetype ColumnsOf(QByteArrayView row, const ColumnSet<N>& first) {
  const char* const stop = first.at[N - 1] + first.size[N - 1];
  const char* const end = row.data() + row.size();
  // Short of the N-th TAB the count is not known from the columns (the missing ones are empty).
  if (stop >= end) return ColumnsOf(row);
  return qsizetype(N) + TabCount(QByteArrayView(stop + 1, end)) + 1;
}

// A row of a big table that holds no record a reader takes. Past the rows kept, only counted:
// nothing is decoded for it.
template <typename MakeId>
void LeaveOut(QByteArrayView row, RowUse why, Encoding encoding, qsizetype line, LeftOutRows* out,
              MakeId&& makeId, qsizetype longerThan = 0, bool takenElsewhere = false) {
  // A row of spaces is a blank line, as an empty one is.
  if (std::all_of(row.begin(), row.end(), [](char c) { return c == ' '; })) return;
  if (!out->room()) return out->add({});
  LeftOutRow left;
  left.line = line;
  left.why = why;
  left.shape = ShapeOfLine(row);
  if (why == RowUse::TooShort) left.characters = CharacterCount(Decode(row, encoding));
  left.longerThan = longerThan;
  left.takenElsewhere = takenElsewhere;
  left.id = makeId();
  out->add(std::move(left));
}

// A line of a small table that its reader leaves out for its length (the reader has said so):
// kept unless it is blank or a comment.
void LeftOutShortLine(const QString& text, qsizetype line, bool shape, LeftOutRows* out) {
  if (!shape) return;
  const QStringView rest = TrimLeadingSpaces(text);
  if (rest.isEmpty() || rest.startsWith(u'#')) return;
  LeftOutRow left;
  left.line = line;
  left.why = RowUse::TooShort;
  left.shape = ShapeOfLine(text);
  left.characters = CharacterCount(text);
  out->add(std::move(left));
}

// A line of a small table that a reader would take for a record although it is none.
bool LeftOutLine(const QString& text, qsizetype line, bool shape, LeftOutRows* out) {
  if (!shape) return false;
  const LineShape form = ShapeOfLine(text);
  if (form == LineShape::Text) return false;
  LeftOutRow left;
  left.line = line;
  left.shape = form;
  out->add(std::move(left));
  return true;
}

template <typename Result>
bool Locate(const QString& appDir, const char* name, Result* result) {
  // The path is set even when the table does not exist, so a caller can still name it.
  result->path = TablePath(appDir, QString::fromLatin1(name));
  result->found = Env::Default()->Exists(result->path);
  return result->found;
}

// Drops what a reading gave, keeping where the table is and whether it was found.
template <typename Result>
void Reset(Result* result) {
  Result fresh;
  // Copies just the TableRead part across; everything the derived type collected starts empty
  // again.
  static_cast<TableRead&>(fresh) = static_cast<const TableRead&>(*result);
  *result = std::move(fresh);
}

bool Stopped(const StopFlag* stop) { return stop && stop->load(std::memory_order_relaxed); }

// Drops what a reading gave because it was told to stop.
template <typename Result>
void Stop(Result* result) {
  Reset(result);
  result->status = StoppedReading(result->path);
  result->stopped = true;
}

// The big tables, row by row from their bytes: addRow(row, encoding, line, &result).
template <typename Result, typename AddRow>
void ReadByRows(const QString& appDir, const char* name, Result* result, AddRow addRow,
                const StopFlag* stop) {
  if (!Locate(appDir, name, result)) return;
  result->status = ReadRows(
      result->path,
      [&](QByteArrayView row, Encoding encoding, qsizetype line) {
        addRow(row, encoding, line, result);
      },
      [&] { Reset(result); }, stop);
  if (Stopped(stop)) return Stop(result);
  if (!result->status.ok()) Reset(result);
}

// The small tables, whole through the text layer: addLine(decoded line, line number, &result).
template <typename Result, typename AddLine>
void ReadByLines(const QString& appDir, const char* name, Result* result, AddLine addLine,
                 const StopFlag* stop) {
  if (!Locate(appDir, name, result)) return;
  if (Stopped(stop)) return Stop(result);
  TextFile file;
  result->status = ReadTextFile(result->path, &file);
  if (!result->status.ok()) return;
  for (size_t i = 0; i < file.lineCount(); ++i) {
    // A look every few thousand lines: a flag costs nothing, but there may be millions of them.
    if ((i & 4095) == 0 && Stopped(stop)) return Stop(result);
    addLine(file.line(i), qsizetype(i) + 1, result);
  }
}

}  // namespace

namespace {

// Inlined into the readers below, called by the readers of other layers: a million rows a call
// each would cost the readers here a few per cent.
inline void ItemIdRow(QByteArrayView row, Encoding encoding, qsizetype line, int minLength,
                      Detail detail, TableIds* out) {
  const bool shape = detail == Detail::Shape;
  ColumnSet<12> col;
  const RowUse use = ItemRowUse(row, minLength, encoding, &col);
  if (use == RowUse::Used) {
    out->ids.add(col[kItemIdColumn], encoding, line);
    if (!shape) return;
    out->columns.add(line, ColumnsOf(row, col));
    // Listed here, but not in the main window's list, which wants longer rows.
    if (minLength < kMainItemMinLength && !LongerThan(row, kMainItemMinLength, encoding)) {
      LeaveOut(row, RowUse::TooShort, encoding, line, &out->leftOut,
               [] { return QString(); }, kMainItemMinLength, true);
    }
  } else if (shape && use != RowUse::Comment) {
    LeaveOut(row, use, encoding, line, &out->leftOut, [&] {
      return use == RowUse::NoName ? Decode(col[kItemIdColumn], encoding) : QString();
    }, minLength);
  }
}

inline void PetIdRow(QByteArrayView row, Encoding encoding, qsizetype line, Detail detail,
                     PetIds* out) {
  const bool shape = detail == Detail::Shape;
  std::array<QByteArrayView, 7> col;
  const RowUse use = PetRowUse(row, false, encoding, &col);
  if (use != RowUse::Used) {
    if (shape && use != RowUse::Comment) {
      LeaveOut(row, use, encoding, line, &out->leftOut, [] { return QString(); });
    }
    return;
  }
  if (shape && ShapeOfLine(row) != LineShape::Text) {
    LeaveOut(row, RowUse::Used, encoding, line, &out->leftOut, [] { return QString(); });
    return;
  }
  out->ids.add(col[2], encoding, line);
  if (!shape) return;
  out->columns.add(line, ColumnsOf(row));
  const ColumnSet<kPetBaseColumn + 1> own = Columns<kPetBaseColumn + 1>(row);
  if (!own[2].startsWith('a') && !own[kPetBaseColumn].isEmpty()) {
    out->bases.add(own[kPetBaseColumn], encoding, line);
  }
}

}  // namespace

void AddItemIdRow(QByteArrayView row, Encoding encoding, qsizetype line, int minLength,
                  Detail detail, TableIds* out) {
  ItemIdRow(row, encoding, line, minLength, detail, out);
}

void AddPetIdRow(QByteArrayView row, Encoding encoding, qsizetype line, Detail detail, PetIds* out) {
  PetIdRow(row, encoding, line, detail, out);
}

TableIds ReadItemIds(const QString& appDir, int minLength, Detail detail, const StopFlag* stop) {
  TableIds result;
  ReadByRows(appDir, table::kItems, &result,
             [minLength, detail](QByteArrayView row, Encoding encoding, qsizetype line,
                                 TableIds* out) {
               ItemIdRow(row, encoding, line, minLength, detail, out);
             }, stop);
  return result;
}

PetIds ReadPetIds(const QString& appDir, Detail detail, const StopFlag* stop) {
  PetIds result;
  ReadByRows(appDir, table::kPets, &result,
             [detail](QByteArrayView row, Encoding encoding, qsizetype line, PetIds* out) {
               PetIdRow(row, encoding, line, detail, out);
             }, stop);
  return result;
}

TableIds ReadSkillIds(const QString& appDir, Detail detail, const StopFlag* stop) {
  TableIds result;
  const bool shape = detail == Detail::Shape;
  ReadByLines(appDir, table::kSkills, &result,
              [shape](const QString& text, qsizetype line, TableIds* out) {
                if (!IsSkillRow(text)) return LeftOutShortLine(text, line, shape, &out->leftOut);
                if (LeftOutLine(text, line, shape, &out->leftOut)) return;
                out->ids.add(TabColumn(text, kSkillNumberColumn).toString(), line);
                if (shape) out->columns.add(line, ColumnsOf(text));
              }, stop);
  return result;
}

TableIds ReadTitleIds(const QString& appDir, const StopFlag* stop, Detail detail) {
  TableIds result;
  result.columns = ColumnCounts(ColumnCounts::Widths::One);
  const bool shape = detail == Detail::Shape;
  ReadByLines(appDir, table::kTitleNames, &result,
              [shape](const QString& text, qsizetype line, TableIds* out) {
                if (!IsTitleLine(text)) return LeftOutShortLine(text, line, shape, &out->leftOut);
                if (!text.contains(u'\t')) return;
                if (LeftOutLine(text, line, shape, &out->leftOut)) return;
                out->ids.add(TitleIdOf(text), line);
                if (shape) out->columns.add(line, ColumnsOf(text));
              }, stop);
  return result;
}

TableIds ReadWarpPointIds(const QString& appDir, const StopFlag* stop, Detail detail) {
  TableIds result;
  result.columns = ColumnCounts(ColumnCounts::Widths::One);
  const bool shape = detail == Detail::Shape;
  ReadByLines(appDir, table::kWarpPoints, &result,
              [shape](const QString& text, qsizetype line, TableIds* out) {
                if (!IsWarpPointEntry(text)) return;
                if (LeftOutLine(text, line, shape, &out->leftOut)) return;
                out->ids.add(WarpPointKey(text).toString(), line);
                if (shape) out->columns.add(line, ColumnsOf(text));
              }, stop);
  return result;
}

TableIds ReadWarpStoneIds(const QString& appDir, Detail detail, const StopFlag* stop) {
  TableIds result;
  const bool shape = detail == Detail::Shape;
  ReadByLines(appDir, table::kNpcList, &result,
              [shape](const QString& text, qsizetype line, TableIds* out) {
                QStringView id;
                if (!WarpStoneIdOf(text, &id)) return;
                out->ids.add(id.toString(), line);
                if (shape) out->columns.add(line, ColumnsOf(text));
              }, stop);
  return result;
}

NpcRows ReadNpcRows(const QString& appDir, const StopFlag* stop) {
  NpcRows result;
  ReadByLines(appDir, table::kNpcList, &result, [](const QString& text, qsizetype line, NpcRows* out) {
    const QStringView rest = TrimLeadingSpaces(text);
    if (rest.isEmpty() || rest.startsWith(u'#')) return;
    if (LeftOutLine(text, line, true, &out->leftOut)) return;
    out->rows.add(text, line);
    out->kinds.add(TabColumn(text, 0), line);
    out->fields.push_back(uint32_t(qMin<qsizetype>(ColumnsOf(text), ColumnCounts::kMaxCounted)));
  }, stop);
  return result;
}

NpcListIds ReadNpcIds(const QString& appDir) {
  NpcListIds result;
  ReadByLines(appDir, table::kNpcList, &result, [](const QString& text, qsizetype line, NpcListIds* out) {
    QStringView kind, id;
    if (!NpcIdOf(text, &kind, &id)) return;
    out->ids.add(id, line);
    out->kinds.add(kind, line);
  }, nullptr);
  return result;
}

EnemyBaseLayout ReadEnemyBaseLayout(const QString& appDir, Detail detail, const StopFlag* stop) {
  EnemyBaseLayout result;
  const bool shape = detail == Detail::Shape;
  ReadByLines(appDir, table::kEnemyBase, &result,
              [shape](const QString& text, qsizetype line, EnemyBaseLayout* out) {
                if (!IsEnemyBaseRecord(text)) return;
                if (LeftOutLine(text, line, shape, &out->leftOut)) return;
                const auto fields = TabColumns<kEnemyBaseFirstSkillField + kEnemyBaseSkillFields>(text);
                const QStringView id = fields[kEnemyBaseIdField];
                if (!id.isEmpty()) {
                  out->ids.add(id.toString(), line);
                } else if (shape) {
                  out->emptyIdLines.append(line);
                }
                if (shape) out->columns.add(line, ColumnsOf(text));
                for (int f = 0; f < kEnemyBaseSkillFields; ++f) {
                  const QStringView skill = fields[size_t(kEnemyBaseFirstSkillField + f)];
                  if (!skill.isEmpty()) out->skills.add(skill.toString(), line);
                }
              }, stop);
  return result;
}

TitleConfigLayout ReadTitleConfigLayout(const QString& appDir, const StopFlag* stop,
                                        Detail detail) {
  TitleConfigLayout result;
  const bool shape = detail == Detail::Shape;
  ReadByLines(appDir, table::kTitleConfig, &result,
              [shape](const QString& text, qsizetype line, TitleConfigLayout* out) {
                if (!IsTitleConfigLine(text, true)) {
                  return LeftOutShortLine(text, line, shape, &out->leftOut);
                }
                out->lines.add(text, line);
                bool found = false;
                const QStringView title = TitleConfigValue(text, u"TITLE", &found);
                if (found) out->titles.add(title.toString(), line);
                const QStringView item = TitleConfigValue(text, u"EQUIPITEM", &found);
                if (found) out->items.add(item.toString(), line);
              }, stop);
  return result;
}

}  // namespace gm

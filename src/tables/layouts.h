// The server tables' layouts: for each table this program reads, its IDs and the references it
// holds into other tables, each value with the 1-based lines it stands on, read with the very
// rules the windows read the tables by (tables/rules.h).
#pragma once

#include <QByteArrayView>
#include <QStringView>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "base/parallel.h"
#include "base/uninitialized.h"
#include "text/codec.h"
#include "base/status.h"
#include "tables/rules.h"

namespace gm {

// Values of one column of a table, each with the lines (1-based, ascending) it stands on.
class ValueLines {
 public:
  void add(QStringView value, qsizetype line);
  // The value as bytes of a table in encoding, decoded straight into the store.
  void add(QByteArrayView bytes, Encoding encoding, qsizetype line);

  bool contains(QStringView value) const { return !linesOf(value).isEmpty(); }
  bool contains(const QString& value) const { return contains(QStringView(value)); }
  // The lines of value, ascending; none when it does not occur.
  QList<qsizetype> linesOf(QStringView value) const;
  QList<qsizetype> linesOf(const QString& value) const { return linesOf(QStringView(value)); }
  // The lines of the values the server reads as the ID id (SameServerId: " 1" and "01" are 1),
  // ascending, found by a scan; *spellings, when given, gets the distinct texts of those values
  // in the order of their first lines.
  QList<qsizetype> linesOfId(QStringView id, QStringList* spellings = nullptr) const;
  bool containsId(QStringView id) const { return !linesOfId(id).isEmpty(); }
  // The lines of the values for which match(value) holds, ascending, found by a scan.
  template <typename Match>
  QList<qsizetype> linesWhere(Match&& match) const {
    QList<qsizetype> out;
    for (const Entry& e : entries_) {
      if (match(textOf(e))) out.append(e.line);
    }
    return out;
  }
  // The distinct values, in the order of the line each first stands on.
  QStringList values() const;
  qsizetype distinct() const;
  qsizetype occurrences() const { return qsizetype(entries_.size()); }
  // Calls f(value, line, firstLine) for every occurrence in the order they were added;
  // firstLine is the line the value first stands on (line itself for a first occurrence).
  template <typename F>
  void forEach(F&& f) const {
    const auto first = firstLines();
    for (size_t i = 0; i < entries_.size(); ++i) f(textOf(entries_[i]), entries_[i].line, first[i]);
  }
  // The same for only the occurrences for which want(value, line, firstLine) holds, want asked
  // on all cores (it must be safe to call at once from several threads): a check of a million
  // IDs has something to say of a handful.
  template <typename Want, typename F>
  void forEachWhere(Want&& want, F&& f) const {
    const auto first = firstLines();
    whereInOrder([&](size_t i) { return want(textOf(entries_[i]), qsizetype(entries_[i].line), first[i]); },
                 [&](size_t i) { f(textOf(entries_[i]), qsizetype(entries_[i].line), first[i]); });
  }
  // forEachEntry for the occurrences for which want(value) holds, asked as above.
  template <typename Want, typename F>
  void forEachEntryWhere(Want&& want, F&& f) const {
    whereInOrder([&](size_t i) { return want(textOf(entries_[i])); },
                 [&](size_t i) { f(textOf(entries_[i]), qsizetype(entries_[i].line)); });
  }
  // Adds the occurrences of other after those of this one, their lines moved by lineOffset: a
  // table read in ranges, each range's lines counted from its own start.
  void append(const ValueLines& other, qsizetype lineOffset);
  // The same for the parts of a table read in ranges, parts[k]'s lines moved by lineOffsets[k],
  // copied on all cores into room taken once.
  void appendAll(const std::vector<const ValueLines*>& parts, const std::vector<qsizetype>& lineOffsets);
  // Room for this many more occurrences of values of this many characters in all, so that the
  // parts of a table appended one after another never move the ones before.
  void reserve(qsizetype occurrences, qsizetype characters);
  qsizetype characters() const { return qsizetype(text_.size()); }
  // Calls f(value, line) for every occurrence in the order they were added, without the index
  // that forEach builds: one pass straight through the store.
  template <typename F>
  void forEachEntry(F&& f) const {
    for (const Entry& e : entries_) f(textOf(e), e.line);
  }

 private:
  // A million rows must cost no more than the catalog's list lines: no string and no hash node
  // per value, and no index while reading. The texts stand one after another in text_; the few
  // look-ups of a guard scan the entries (a few milliseconds over a million); more look-ups
  // build an open-addressing table of entry indices that finds a value's first entry, its
  // further lines chained from there.
  // Sixteen bytes: a million IDs' entries are copied and walked several times by the check.
  // A store of more than four billion characters is refused as out of memory (it would be 8 GB);
  // lines beyond four billion stand as the last one.
  struct Entry {
    uint32_t begin;   // in text_
    uint32_t length;
    uint32_t line;
    int32_t next;     // the value's next entry, or -1
  };
  static uint32_t LineOf(qsizetype line) { return uint32_t(std::min<qsizetype>(line, UINT32_MAX)); }
  void addEntry(qsizetype begin, qsizetype length, qsizetype line);
  // Twelve bytes: a million values' index fits in the caches of a few cores. The tag is the
  // hash's low bits above those that pick the slot, so that a slot of another value is passed
  // without reading its text, far away in memory. (Entry indices fit 32 bits: two billion
  // entries would be 64 GB of them.)
  struct Slot {
    int32_t first;  // -1: empty
    int32_t last;
    uint32_t tag;
  };
  static constexpr Slot kEmpty = {-1, -1, 0};
  // The table is cut by the top bits of the hash into shards, each a power of two in size and
  // at most half full: a million values are filed on all cores, each core's shard small enough
  // to stay in its cache, instead of one slot far away in memory after the other.
  struct Shard {
    std::vector<Slot, UninitializedAllocator<Slot>> cells;  // filled with kEmpty before use
    qsizetype distinct = 0;
  };
  // Calls then(i), in order, for each entry i for which want(i) holds; want is asked on all
  // cores when there are many entries.
  template <typename Want, typename Then>
  void whereInOrder(Want&& want, Then&& then) const {
    constexpr size_t kPiece = size_t(1) << 16;
    const size_t n = entries_.size();
    if (n <= kPiece || AddressSpaceCapped()) {
      for (size_t i = 0; i < n; ++i) {
        if (want(i)) then(i);
      }
      return;
    }
    std::vector<std::vector<uint32_t>> found((n + kPiece - 1) / kPiece);
    std::atomic<bool> short_of_memory{false};  // on another thread it would end the process
    RunParts(qsizetype(found.size()), [&](qsizetype p) {
      const size_t end = std::min(n, size_t(p + 1) * kPiece);
      try {
        for (size_t i = size_t(p) * kPiece; i < end; ++i) {
          if (want(i)) found[size_t(p)].push_back(uint32_t(i));
        }
      } catch (const std::bad_alloc&) {
        short_of_memory = true;
      }
    });
    if (short_of_memory) throw std::bad_alloc();
    for (const std::vector<uint32_t>& piece : found) {
      for (const uint32_t i : piece) then(size_t(i));
    }
  }
  QStringView textOf(const Entry& e) const { return QStringView(text_.data() + e.begin, e.length); }
  static constexpr int kScans = 16;  // look-ups answered by a scan before the index is built
  void index() const;
  void build() const;  // the index, for index()
  std::vector<qsizetype, UninitializedAllocator<qsizetype>> firstLines() const;  // of each entry, the line its value first stands on
  qsizetype find(QStringView value) const;  // the first entry of value, or -1; needs the index
  void file(qsizetype at) const;             // puts entry at into the index
  void fileInto(Shard& shard, qsizetype at, size_t hash) const;
  Shard& shardOf(size_t hash) const;
  void grow(Shard& shard) const;

  std::vector<char16_t, UninitializedAllocator<char16_t>> text_;
  // The index is built on demand by const look-ups, hence mutable.
  mutable std::vector<Entry, UninitializedAllocator<Entry>> entries_;
  mutable std::vector<Shard> shards_;  // a power of two of them; none before the index is built
  mutable qsizetype distinct_ = 0;
  mutable bool indexed_ = false;
  mutable int scans_ = 0;
};

// The number of TAB columns of each row a table holds a record in, to tell the rows that are out
// of step with the rest: eight bytes a row, so that a million rows stay cheap.
class ColumnCounts {
 public:
  static constexpr qsizetype kMaxCounted = 1024;  // wider rows are counted as this wide
  // Item rows come in several widths by kind of item; a warp point, a title or an NPC of one
  // kind has one layout, where two or three rows of the same wrong count are still wrong.
  enum class Widths { Several, One };
  explicit ColumnCounts(Widths widths = Widths::Several) : widths_(widths) {}

  void add(qsizetype line, qsizetype columns);
  // The rows of other after these, their lines moved by lineOffset (see ValueLines::append).
  void append(const ColumnCounts& other, qsizetype lineOffset);
  void appendAll(const std::vector<const ColumnCounts*>& parts, const std::vector<qsizetype>& lineOffsets);
  void reserve(qsizetype rows) { rows_.reserve(rows_.size() + size_t(rows)); }
  qsizetype rows() const { return qsizetype(rows_.size()); }
  bool isEmpty() const { return rows_.empty(); }
  // The counts the table's rows usually have: the most frequent one, and any other that more
  // than one row and at least one row in fifty have (item rows hold 80 to 100 columns, by kind
  // of item); of a table of one layout, any other only when at least four rows and one in five
  // have it. Ascending; none when there are no rows.
  QList<qsizetype> usual() const;
  // Calls f(line, columns) for each row whose count is not a usual one, in line order.
  template <typename F>
  void forEachUnusual(F&& f) const {
    std::vector<bool> want(size_t(kMaxCounted) + 1, false);
    for (const qsizetype n : usual()) want[size_t(n)] = true;
    for (const Row& r : rows_) {
      if (!want[r.columns]) f(qsizetype(r.line), qsizetype(r.columns));
    }
  }

 private:
  struct Row {
    uint32_t line;
    uint32_t columns;
  };
  std::vector<Row, UninitializedAllocator<Row>> rows_;
  Widths widths_;
};

// The rows that hold text but no record a reader takes (Detail::Shape): rows the catalogs skip
// (too short, an item without a name) and lines of TABs or of "=" that a reader would take for
// a record with an empty ID. Comments are none of them. The first kKept are kept, in line
// order; the others only counted, so that a table of a million such rows stays cheap.
struct LeftOutRow {
  qsizetype line = 0;
  RowUse why = RowUse::Used;  // TooShort or NoName, or Used for a line of the shapes below
  LineShape shape = LineShape::Text;
  qsizetype characters = 0;   // of a TooShort row
  qsizetype longerThan = 0;   // of a TooShort row of a big table: the length it falls short of
  bool takenElsewhere = false;  // another reader of the table takes it (its ID is in ids)
  QString id;                 // of a NoName item row: its ID column as it stands
};
struct LeftOutRows {
  static constexpr qsizetype kKept = 1000;
  QList<LeftOutRow> rows;
  qsizetype more = 0;
  // False once kKept are kept: the caller counts the row and makes nothing for it.
  bool room() const { return rows.size() < kKept; }
  void add(LeftOutRow row) {
    if (room()) rows.append(std::move(row)); else ++more;
  }
};

// How much a reader gathers: the IDs and references the guards need, or, for the table check,
// the column counts and the lines of records without an ID as well.
enum class Detail { Ids, Shape };

// Looked at by the readers that take it between the pieces and the rows of a table: once it is
// set, the reading ends unfinished (TableRead::stopped). The table check's window sets it when it
// closes, so that a table of a million rows is not read on for nobody.
using StopFlag = std::atomic<bool>;

// What reading a table gave.
struct TableRead {
  QString path;        // where the table was looked for (TablePath)
  bool found = false;  // it exists
  Status status;       // why it could not be read, naming it
  bool stopped = false;  // the StopFlag was set: status is an error, nothing was kept
  bool loaded() const { return found && status.ok(); }
};

// A table whose rows are records with an ID.
struct TableIds : TableRead {
  ValueLines ids;
  ColumnCounts columns;         // Detail::Shape, for the tables of records of a fixed width
  QList<qsizetype> emptyIdLines;  // Detail::Shape: records a reader leaves out of ids for it
  LeftOutRows leftOut;          // Detail::Shape
};

// itemset.txt: column 11 of the rows the item catalog lists with this minimum length (the main
// window 20, the equipment title window 10). With Detail::Shape, a row taken with minLength but
// left out of the main window's list is in leftOut as well (takenElsewhere).
TableIds ReadItemIds(const QString& appDir, int minLength, Detail detail = Detail::Ids,
                     const StopFlag* stop = nullptr);

// enemy.txt: the ID the pet catalog shows for each row it lists without its level filter
// (column 2, or column 3 for a row whose column 2 begins with "a").
// With Detail::Shape, bases gets column 3 of each ordinary row, the enemybase.txt record it
// names (a row of the "a" layout is not judged: its column 3 is its ID).
struct PetIds : TableIds {
  ValueLines bases;
};
PetIds ReadPetIds(const QString& appDir, Detail detail = Detail::Ids,
                  const StopFlag* stop = nullptr);

// One non-empty row of itemset.txt or enemy.txt on the given line, as ReadItemIds and
// ReadPetIds take it into out: for a reader of the bytes of its own (the check reads them on all
// cores).
void AddItemIdRow(QByteArrayView row, Encoding encoding, qsizetype line, int minLength,
                  Detail detail, TableIds* out);
void AddPetIdRow(QByteArrayView row, Encoding encoding, qsizetype line, Detail detail, PetIds* out);

// tech.txt: column 3, the skill number, of the rows the skill list shows.
TableIds ReadSkillIds(const QString& appDir, Detail detail = Detail::Ids,
                      const StopFlag* stop = nullptr);

// titlename.txt: the title ID of each line the title list shows that has one (a TAB).
TableIds ReadTitleIds(const QString& appDir, const StopFlag* stop = nullptr,
                      Detail detail = Detail::Ids);

// warp.txt: the key of each entry the warp point editor lists.
TableIds ReadWarpPointIds(const QString& appDir, const StopFlag* stop = nullptr,
                          Detail detail = Detail::Ids);

// npc.txt: the ID (field 3) of each warp stone line (field 0 exactly "Warp").
TableIds ReadWarpStoneIds(const QString& appDir, Detail detail = Detail::Ids,
                          const StopFlag* stop = nullptr);

// npc.txt: the ID field (field 3) of every line that has one by NpcIdOf, whatever its kind, and
// that kind (field 0) on the same lines.
struct NpcListIds : TableIds {
  ValueLines kinds;
};
NpcListIds ReadNpcIds(const QString& appDir);

// npc.txt for the table check: every line that is not empty or a "#" comment once leading
// spaces are gone, whole (for exact copies), with its kind (field 0) and its count of TAB
// fields, kinds[i] and fields[i] of the i-th such line; lines of TABs or "=" go to leftOut.
struct NpcRows : TableRead {
  ValueLines rows;
  ValueLines kinds;
  std::vector<uint32_t> fields;
  LeftOutRows leftOut;
};
NpcRows ReadNpcRows(const QString& appDir, const StopFlag* stop = nullptr);

// enemybase.txt: of each record line, the ID (field 1, counted from 0; an empty one is left
// out), and the skill numbers of fields 36 to 45 that are not empty.
struct EnemyBaseLayout : TableIds {
  ValueLines skills;
};
EnemyBaseLayout ReadEnemyBaseLayout(const QString& appDir, Detail detail = Detail::Ids,
                                    const StopFlag* stop = nullptr);

// titleconfig.txt: of every configuration line (fame locks included), the TITLE= and EQUIPITEM=
// values and the whole line as it stands, so that an equal link can be found.
struct TitleConfigLayout : TableRead {
  ValueLines titles;
  ValueLines items;
  ValueLines lines;
  LeftOutRows leftOut;  // Detail::Shape
};
TitleConfigLayout ReadTitleConfigLayout(const QString& appDir, const StopFlag* stop = nullptr,
                                        Detail detail = Detail::Ids);

}  // namespace gm

/*
 * Builds a hash table from ID to row over a list's lines and answers lookups from it. Both
 * constructors end in start, which runs Build at once or on another thread and leaves the result
 * in a shared future. Find waits on that future, then probes with the same hash, start slot and
 * step as Build, so the two must change together.
 */
#include "catalogs/idindex.h"

#include <QHash>

#include <algorithm>
#include <system_error>

namespace gm {
namespace {

QStringView IdView(QStringView line) {
  const qsizetype space = line.indexOf(u' ');
  return space < 0 ? line : line.first(space);
}

}  // namespace

IdIndex::IdIndex(const QStringList& lines)
    : lines_(std::make_shared<FlatLines>(FlatLines::FromList(lines))) {
  start();
}

IdIndex::IdIndex(std::shared_ptr<const FlatLines> lines) : lines_(std::move(lines)) { start(); }

void IdIndex::start() {
  // Below this a build takes a few milliseconds: not worth a thread.
  constexpr qsizetype kAside = 100000;
  if (lines_->size() < kAside) {
    // An already fulfilled future lets Find treat small and large lists alike.
    std::promise<std::shared_ptr<const Table>> now;
    now.set_value(Build(*lines_));
    table_ = now.get_future().share();
    return;
  }
  // The task holds its own share of the lines and never touches this object, so the index may be
  // moved or copied during a build.
  std::shared_ptr<const FlatLines> lines = lines_;
  try {
    table_ = std::async(std::launch::async, [lines] { return Build(*lines); }).share();
  } catch (const std::system_error&) {
    // No thread to be had (a small memory cap): built when first asked for.
    table_ = std::async(std::launch::deferred, [lines] { return Build(*lines); }).share();
  }
}

std::shared_ptr<const IdIndex::Table> IdIndex::Build(const FlatLines& lines) {
  auto table = std::make_shared<Table>();
  const size_t n = size_t(lines.size());
  // The table always exceeds the line count, so a free slot remains to end every probe: 300 lines
  // give 300 + 100 + 1 = 401 slots.
  table->size = std::max<size_t>(16, n + n / 3 + 1);
  table->tagged = n < (size_t(1) << 24) - 1;
  table->cells.assign(table->size, 0);
  const size_t size = table->size;
  quint32* const cells = table->cells.data();
  for (qsizetype row = 0; row < lines.size(); ++row) {
    const QStringView id = IdView(lines.at(row));
    if (id.isEmpty()) continue;
    const size_t h = qHash(id);
    const quint32 tag = table->tagOf(h);
    for (size_t s = table->slotOf(h);; s = s + 1 == size ? 0 : s + 1) {
      const quint32 slot = cells[s];
      if (slot == 0) {
        cells[s] = tag | quint32(row + 1);
        break;
      }
      // The first line keeps the ID.
      if (table->mayHold(slot, tag) && IdView(lines.at(table->rowOf(slot) - 1)) == id) {
        break;
      }
    }
  }
  return table;
}

qsizetype IdIndex::Find(QStringView id) const {
  if (id.isEmpty() || !table_.valid()) return -1;
  const Table& table = *table_.get();
  if (table.size == 0) return -1;
  const size_t h = qHash(id);
  const quint32 tag = table.tagOf(h);
  for (size_t s = table.slotOf(h);; s = s + 1 == table.size ? 0 : s + 1) {
    const quint32 slot = table.cells[s];
    // Nothing is ever removed from the table, so a free slot proves the ID absent.
    if (slot == 0) return -1;
    if (table.mayHold(slot, tag)) {
      const quint32 row = table.rowOf(slot);
      if (IdView(lines_->at(row - 1)) == id) return qsizetype(row - 1);
    }
  }
}

QStringView IdIndex::NameOf(QStringView line) {
  const qsizetype space = line.indexOf(u' ');
  // The label is two spaces and four characters: in "12  物品名:剑" the space is at 2 and the name
  // starts at 8.
  if (space < 0 || space + 6 > line.size()) return {};
  return line.sliced(space + 6);
}

}  // namespace gm

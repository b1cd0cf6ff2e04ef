#include "catalogs/idindex.h"

#include <QHash>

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
    std::promise<std::shared_ptr<const Table>> now;
    now.set_value(Build(*lines_));
    table_ = now.get_future().share();
    return;
  }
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
  size_t capacity = 16;
  // At most half full, so that a probe for a missing ID ends after a slot or two.
  while (capacity < size_t(lines.size()) * 2) capacity *= 2;
  table->mask = capacity - 1;
  table->cells.assign(capacity, Slot());
  const size_t mask = table->mask;
  std::vector<Slot>& cells = table->cells;
  for (qsizetype row = 0; row < lines.size(); ++row) {
    const QStringView id = IdView(lines.at(row));
    if (id.isEmpty()) continue;
    const size_t h = qHash(id);
    for (size_t s = h & mask;; s = (s + 1) & mask) {
      Slot& slot = cells[s];
      if (slot.row == 0) {
        slot = {quint32(row + 1), quint32(h)};
        break;
      }
      // The first line keeps the ID.
      if (slot.hash == quint32(h) && IdView(lines.at(slot.row - 1)) == id) break;
    }
  }
  return table;
}

qsizetype IdIndex::Find(QStringView id) const {
  if (id.isEmpty() || !table_.valid()) return -1;
  const Table& table = *table_.get();
  if (table.cells.empty()) return -1;
  const size_t h = qHash(id);
  for (size_t s = h & table.mask;; s = (s + 1) & table.mask) {
    const Slot& slot = table.cells[s];
    if (slot.row == 0) return -1;
    if (slot.hash == quint32(h) && IdView(lines_->at(slot.row - 1)) == id) return qsizetype(slot.row - 1);
  }
}

QStringView IdIndex::NameOf(QStringView line) {
  const qsizetype space = line.indexOf(u' ');
  if (space < 0 || space + 6 > line.size()) return {};
  return line.sliced(space + 6);
}

}  // namespace gm

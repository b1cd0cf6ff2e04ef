#include "catalogs/idindex.h"

#include <QHash>

namespace gm {
namespace {

QStringView IdView(QStringView line) {
  const qsizetype space = line.indexOf(u' ');
  return space < 0 ? line : line.first(space);
}

}  // namespace

IdIndex::IdIndex(const QStringList& lines) : lines_(lines) {
  size_t capacity = 16;
  // At most half full, so that a probe for a missing ID ends after a slot or two.
  while (capacity < size_t(lines_.size()) * 2) capacity *= 2;
  mask_ = capacity - 1;
  slots_.assign(capacity, Slot());
  for (qsizetype row = 0; row < lines_.size(); ++row) {
    const QStringView id = IdView(lines_.at(row));
    if (id.isEmpty()) continue;
    const size_t h = qHash(id);
    for (size_t s = h & mask_;; s = (s + 1) & mask_) {
      Slot& slot = slots_[s];
      if (slot.row == 0) {
        slot = {quint32(row + 1), quint32(h)};
        break;
      }
      // The first line keeps the ID.
      if (slot.hash == quint32(h) && IdView(lines_.at(slot.row - 1)) == id) break;
    }
  }
}

qsizetype IdIndex::Find(QStringView id) const {
  if (id.isEmpty() || slots_.empty()) return -1;
  const size_t h = qHash(id);
  for (size_t s = h & mask_;; s = (s + 1) & mask_) {
    const Slot& slot = slots_[s];
    if (slot.row == 0) return -1;
    if (slot.hash == quint32(h) && IdView(lines_.at(slot.row - 1)) == id) return qsizetype(slot.row - 1);
  }
}

QStringView IdIndex::NameOf(QStringView line) {
  const qsizetype space = line.indexOf(u' ');
  if (space < 0 || space + 6 > line.size()) return {};
  return line.sliced(space + 6);
}

}  // namespace gm

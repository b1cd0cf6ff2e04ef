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
  slots_.assign(capacity, 0);
  mask_ = capacity - 1;
  for (qsizetype row = 0; row < lines_.size(); ++row) {
    const QStringView id = IdView(lines_.at(row));
    if (id.isEmpty()) continue;
    for (size_t s = qHash(id) & mask_;; s = (s + 1) & mask_) {
      if (slots_[s] == 0) {
        slots_[s] = quint32(row + 1);
        break;
      }
      if (IdView(lines_.at(slots_[s] - 1)) == id) break;  // the first line keeps the ID
    }
  }
}

qsizetype IdIndex::Find(QStringView id) const {
  if (id.isEmpty() || slots_.empty()) return -1;
  for (size_t s = qHash(id) & mask_;; s = (s + 1) & mask_) {
    const quint32 row = slots_[s];
    if (row == 0) return -1;
    if (IdView(lines_.at(row - 1)) == id) return qsizetype(row - 1);
  }
}

QStringView IdIndex::NameOf(QStringView line) {
  const qsizetype space = line.indexOf(u' ');
  if (space < 0 || space + 6 > line.size()) return {};
  return line.sliced(space + 6);
}

}  // namespace gm

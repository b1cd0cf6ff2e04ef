// The ID index of a list: which line of the item or pet list lines a window holds carries a
// given ID. Built once per load or filter, so that asking costs one hash and a compare or two,
// whatever the list's size, instead of a scan per question.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace gm {

class IdIndex {
 public:
  IdIndex() = default;
  // Keeps a shared copy of the lines: the index points into them.
  explicit IdIndex(const QStringList& lines);

  // The row of the first line, in list order, whose ItemIdOf is id; -1 when no line has it.
  // An empty id is never found (the lines of rows without one all share it).
  qsizetype Find(QStringView id) const;

  bool isEmpty() const { return lines_.isEmpty(); }
  const QStringList& lines() const { return lines_; }

  // What follows the label of a list line: the name, and a pet's level text after it.
  static QStringView NameOf(QStringView line);

 private:
  QStringList lines_;
  // Open addressing: row + 1 of the line that holds each ID (0 for a free slot), and the ID's
  // hash, which settles most collisions without reading a line: a million items take 16 MB.
  struct Slot {
    quint32 row = 0;
    quint32 hash = 0;
  };
  std::vector<Slot> slots_;
  size_t mask_ = 0;
};

}  // namespace gm

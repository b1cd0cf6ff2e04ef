// The ID index of a list: which line of the item or pet list lines a window holds carries a
// given ID. Built once per load or filter, so that asking costs one hash and a compare or two,
// whatever the list's size, instead of a scan per question. A large list's index is built on
// another core while the window shows; the first question waits for it if it is not yet done.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <future>
#include <memory>
#include <vector>

#include "text/flatlines.h"

namespace gm {

class IdIndex {
 public:
  IdIndex() = default;
  // Keeps a copy of the lines: the index points into them.
  explicit IdIndex(const QStringList& lines);
  // Shares the lines (a list box's own, which it never changes while others share them).
  explicit IdIndex(std::shared_ptr<const FlatLines> lines);

  // The row of the first line, in list order, whose ItemIdOf is id; -1 when no line has it.
  // An empty id is never found (the lines of rows without one all share it).
  qsizetype Find(QStringView id) const;

  bool isEmpty() const { return !lines_ || lines_->isEmpty(); }
  QStringView line(qsizetype row) const { return lines_->at(row); }

  // What follows the label of a list line: the name, and a pet's level text after it.
  static QStringView NameOf(QStringView line);

 private:
  // Open addressing, at most three quarters full, four bytes a slot: row + 1 of the line that
  // holds each ID (0 for a free slot) in the low 24 bits and eight bits of the ID's hash above,
  // which settle nearly every collision without reading a line. A million items take 5 MB, a
  // share of the main window's memory that counts beside the list lines themselves. A list of
  // 2^24 lines or more keeps whole rows and no hash bits.
  struct Table {
    std::vector<quint32> cells;
    size_t size = 0;      // slots
    bool tagged = true;   // rows fit in 24 bits, the hash's top 8 above them
    size_t slotOf(size_t hash) const { return size_t((quint64(quint32(hash)) * size) >> 32); }
    quint32 tagOf(size_t hash) const {
      return tagged ? quint32(hash >> (sizeof(size_t) * 8 - 8)) << 24 : 0;
    }
    quint32 rowOf(quint32 slot) const { return tagged ? slot & 0xFFFFFFu : slot; }  // row + 1
    bool mayHold(quint32 slot, quint32 tag) const { return !tagged || (slot & 0xFF000000u) == tag; }
  };
  static std::shared_ptr<const Table> Build(const FlatLines& lines);
  void start();
  std::shared_ptr<const FlatLines> lines_;
  std::shared_future<std::shared_ptr<const Table>> table_;
};

}  // namespace gm

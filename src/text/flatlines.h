// FlatLines: many text lines in one UTF-16 buffer with the start of each line beside it, so that
// a list of a million lines costs its characters and four bytes a line, not a string object and
// an allocation for each.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "base/uninitialized.h"

namespace gm {

class FlatLines {
 public:
  // Line starts; a resize leaves the new ones unset.
  using Starts = std::vector<uint32_t, UninitializedAllocator<uint32_t>>;

  FlatLines() = default;
  FlatLines(const FlatLines& other);
  FlatLines& operator=(const FlatLines& other);
  FlatLines(FlatLines&& other) noexcept;
  FlatLines& operator=(FlatLines&& other) noexcept;
  ~FlatLines();
  static FlatLines FromList(const QStringList& lines);

  qsizetype size() const { return qsizetype(starts_.size()) - 1; }
  bool isEmpty() const { return size() == 0; }
  // Valid until the next change of this object.
  QStringView at(qsizetype i) const {
    return QStringView(chars_ + starts_[size_t(i)], qsizetype(starts_[size_t(i) + 1] - starts_[size_t(i)]));
  }
  QString string(qsizetype i) const { return at(i).toString(); }

  void append(QStringView line);
  // Room for a line of at most n characters at the end; the caller writes into it and then
  // calls commit with the length used.
  char16_t* grow(qsizetype n);
  void commit(qsizetype used);
  // Appends all of other's lines.
  void append(const FlatLines& other);
  void reserve(qsizetype lines, qsizetype chars);
  // Gives back capacity that the reading reserved beyond what it used.
  void squeeze();

  QStringList toStringList() const;
  qsizetype characters() const { return qsizetype(starts_.back()); }

  // For a reader that fills pieces of the buffer from several threads: room for at least n
  // characters, of which only the ones written become resident; then the lines are set whole
  // with adopt, their starts counting from the beginning of the buffer.
  char16_t* reserveRaw(qsizetype n);
  void adopt(Starts starts);

 private:
  // malloc'd, not a vector: growing a buffer of many megabytes is then a remap of its pages, not
  // a copy beside the old one, and room reserved but never written costs no memory.
  char16_t* chars_ = nullptr;
  size_t capacity_ = 0;
  Starts starts_ = Starts(1, 0);  // size() + 1 entries
};

}  // namespace gm

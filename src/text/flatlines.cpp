/*
 * Packs lines end to end in one malloc'd buffer, with starts_ holding one offset more than there
 * are lines: its last entry is where the text ends and the next line begins. An append takes room
 * from grow and records the new end with commit, while a bulk reader fills reserveRaw's buffer and
 * then hands over the offsets with adopt. starts_ must keep at least one entry, because its back()
 * is read unchecked.
 */
#include "text/flatlines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace gm {

namespace {
char16_t* Resize(char16_t* chars, size_t n) {
  if (n == 0) {
    std::free(chars);
    return nullptr;
  }
  // A null chars makes this a plain allocation. On failure the old block stays allocated, and
  // callers still hold it because they assign only the returned pointer.
  void* p = std::realloc(chars, n * sizeof(char16_t));
  if (!p) throw std::bad_alloc();
  return static_cast<char16_t*>(p);
}
}  // namespace

FlatLines::FlatLines(const FlatLines& other) : starts_(other.starts_) {
  capacity_ = starts_.back();
  chars_ = Resize(nullptr, capacity_);
  if (capacity_) std::memcpy(chars_, other.chars_, capacity_ * sizeof(char16_t));
}

FlatLines& FlatLines::operator=(const FlatLines& other) {
  // The copy is built in a temporary first, so a failed allocation leaves this object as it was.
  if (this != &other) *this = FlatLines(other);
  return *this;
}

FlatLines::FlatLines(FlatLines&& other) noexcept
    : chars_(other.chars_), capacity_(other.capacity_), starts_(std::move(other.starts_)) {
  other.chars_ = nullptr;
  other.capacity_ = 0;
  // The single zero leaves other a valid empty list.
  other.starts_.assign(1, 0);
  if (starts_.empty()) starts_.assign(1, 0);
}

FlatLines& FlatLines::operator=(FlatLines&& other) noexcept {
  if (this != &other) {
    std::free(chars_);
    chars_ = other.chars_;
    capacity_ = other.capacity_;
    starts_ = std::move(other.starts_);
    if (starts_.empty()) starts_.assign(1, 0);
    other.chars_ = nullptr;
    other.capacity_ = 0;
    other.starts_.assign(1, 0);
  }
  return *this;
}

FlatLines::~FlatLines() { std::free(chars_); }

char16_t* FlatLines::reserveRaw(qsizetype n) {
  if (capacity_ < size_t(n)) {
    chars_ = Resize(chars_, size_t(n));
    capacity_ = size_t(n);
  }
  return chars_;
}

// Starts {0, 3, 5} give two lines, of 3 and 2 characters.
void FlatLines::adopt(Starts starts) {
  starts_ = std::move(starts);
  if (starts_.empty()) starts_.assign(1, 0);
}

FlatLines FlatLines::FromList(const QStringList& lines) {
  FlatLines out;
  qsizetype chars = 0;
  for (const QString& line : lines) chars += line.size();
  out.reserve(lines.size(), chars);
  for (const QString& line : lines) out.append(line);
  return out;
}

void FlatLines::append(QStringView line) {
  char16_t* at = grow(line.size());
  if (!line.isEmpty()) std::memcpy(at, line.utf16(), size_t(line.size()) * sizeof(char16_t));
  commit(line.size());
}

char16_t* FlatLines::grow(qsizetype n) {
  const size_t used = starts_.back();
  if (capacity_ < used + size_t(n)) {
    // Doubling keeps repeated appends cheap: with 1000 of 1024 used, asking for 100 gives 2048.
    const size_t want = std::max(used + size_t(n), std::max<size_t>(capacity_ * 2, 1024));
    chars_ = Resize(chars_, want);
    capacity_ = want;
  }
  return chars_ + used;
}

void FlatLines::commit(qsizetype used) { starts_.push_back(uint32_t(starts_.back() + uint32_t(used))); }

void FlatLines::append(const FlatLines& other) {
  const size_t base = starts_.back();
  const size_t more = other.starts_.back();
  if (capacity_ < base + more) {
    chars_ = Resize(chars_, base + more);
    capacity_ = base + more;
  }
  if (more) std::memcpy(chars_ + base, other.chars_, more * sizeof(char16_t));
  starts_.reserve(starts_.size() + other.starts_.size() - 1);
  // Skips other's leading 0, which base already stands for: base 5 and {0, 3, 4} add 8 and 9.
  for (size_t i = 1; i < other.starts_.size(); ++i) starts_.push_back(uint32_t(base + other.starts_[i]));
}

void FlatLines::reserve(qsizetype lines, qsizetype chars) {
  starts_.reserve(size_t(lines) + 1);
  // chars is a total, not an addition to what is used.
  if (capacity_ < size_t(chars)) {
    chars_ = Resize(chars_, size_t(chars));
    capacity_ = size_t(chars);
  }
}

void FlatLines::squeeze() {
  chars_ = Resize(chars_, starts_.back());
  capacity_ = starts_.back();
  starts_.shrink_to_fit();
}

QStringList FlatLines::toStringList() const {
  QStringList out;
  out.reserve(size());
  for (qsizetype i = 0; i < size(); ++i) out.append(at(i).toString());
  return out;
}

}  // namespace gm

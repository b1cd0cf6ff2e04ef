// The catalog readers work on the table's bytes. A million-row table must load in a fraction of
// a second, so a row is never decoded as a whole: rows and TAB columns are found on bytes (CR,
// LF, TAB, '#', '=' and 'a' are never part of a GBK or UTF-8 multi-byte character, and a column
// starts where a character starts), the length test is settled by the byte count in nearly every
// row, and only the few columns that make the list line are decoded.
#include "catalogs/catalog.h"

#include <algorithm>
#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/appdir.h"
#include "app/env.h"
#include "app/gbktext.h"
#include "app/textops.h"

namespace gm {

namespace {

constexpr char16_t kItemLabel[] = u"  物品名:";
constexpr char16_t kPetLabel[] = u"  宠物名:";
constexpr qsizetype kLabelLength = 6;  // two spaces and four label characters
constexpr int kPetMinLength = 100;

// ---- rows ----

// Calls f(row) for every non-empty line of bytes. A line ends at CR LF, a lone CR or a lone LF,
// as in the text layer; since empty lines are never used, the non-empty lines are exactly the
// runs of bytes between CR and LF bytes, whatever their mix.
template <typename F>
void ForEachRow(QByteArrayView bytes, F&& f) {
  ForEachLine(bytes, [&](const LineSpan& span) {
    if (span.length > 0) f(bytes.sliced(span.begin, span.length));
  });
}

// ---- length test ----

// Characters of a row after decoding, the way the text layer decodes it: a byte that makes no
// character counts as one, a character outside the BMP as one.
qsizetype RowCharacters(QByteArrayView row, Encoding encoding) {
  return CharacterCount(Decode(row, encoding));
}

// Bytes >= 0x80 in bytes, counted eight at a time.
qsizetype HighBytes(QByteArrayView bytes) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  qsizetype count = 0;
  for (; end - p >= 8; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    // One bit per high byte moved to the byte's bottom, then all eight bytes summed at once
    // (a multiply, not a popcount: the baseline x86-64 has no popcount instruction).
    count += qsizetype((((word & 0x8080808080808080ULL) >> 7) * 0x0101010101010101ULL) >> 56);
  }
  for (; p < end; ++p) count += static_cast<unsigned char>(*p) >> 7;
  return count;
}

// True when the row has more than minLength characters. A character takes two bytes at most in
// GBK and four in UTF-8 (a byte that decodes to nothing counts as one); in UTF-8 an ASCII byte
// is always a character of its own, in GBK only the high bytes can begin a two-byte one. So the
// bytes alone decide unless the row's length falls between those bounds, which only rows near
// the threshold do; those are decoded and counted.
bool LongerThan(QByteArrayView row, qsizetype minLength, Encoding encoding) {
  const qsizetype n = row.size();
  if (n <= minLength) return false;
  const int shift = encoding == Encoding::Gbk ? 1 : 2;
  if (((n - 1) >> shift) + 1 > minLength) return true;
  const qsizetype high = HighBytes(row);
  // In GBK an ASCII byte from 0x40 on may be the second byte of a character: every high byte
  // may take one byte with it.
  const qsizetype atLeast = encoding == Encoding::Gbk
                                ? n - high
                                : (n - high) + (high == 0 ? 0 : ((high - 1) >> shift) + 1);
  if (atLeast > minLength) return true;
  return RowCharacters(row, encoding) > minLength;
}

// ---- columns ----

// Columns of one row, filled one by one: no value-initialisation of the whole set for each row.
template <size_t N>
struct ColumnSet {
  QByteArrayView operator[](size_t i) const { return QByteArrayView(at[i], size[i]); }
  const char* at[N];
  qsizetype size[N];
};

// Columns 0 .. N-1 of a row; missing ones are empty, later ones are not looked at. The columns
// before the ID are mostly a byte or two: the TABs are found eight bytes at a time, all of a
// word's TABs at once, rather than with a call per column.
template <size_t N>
ColumnSet<N> Columns(QByteArrayView row) {
  ColumnSet<N> columns;
  const char* const begin = row.data();
  const char* const end = begin + row.size();
  const char* start = begin;
  size_t n = 0;
  auto set = [&](const char* from, qsizetype size) {
    columns.at[n] = from;
    columns.size[n] = size;
    ++n;
  };
  auto tabAt = [&](const char* tab) {
    set(start, tab - start);
    start = tab + 1;
    return n == N;
  };
  const char* p = begin;
  for (; end - p >= 8; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    // The high bit of each byte that is a TAB, exactly (no borrow runs between bytes).
    const uint64_t x = word ^ 0x0909090909090909ULL;
    uint64_t tabs = ~(((x & 0x7F7F7F7F7F7F7F7FULL) + 0x7F7F7F7F7F7F7F7FULL) | x | 0x7F7F7F7F7F7F7F7FULL);
    while (tabs) {
      if (tabAt(p + (std::countr_zero(tabs) >> 3))) return columns;
      tabs &= tabs - 1;
    }
  }
  for (; p < end; ++p) {
    if (*p == '\t' && tabAt(p)) return columns;
  }
  set(start, end - start);
  while (n < N) set(end, 0);
  return columns;
}

// ---- list lines ----

// Puts a list line together in a buffer kept from row to row, so that each line costs one
// string of exactly its size: the columns are decoded straight into the buffer, and a million
// list lines held at once carry no spare capacity.
class LineBuilder {
 public:
  LineBuilder& start() {
    used_ = 0;
    return *this;
  }
  LineBuilder& add(QStringView fixed) {
    reserve(fixed.size());
    std::memcpy(buffer_.data() + used_, fixed.utf16(), size_t(fixed.size()) * sizeof(char16_t));
    used_ += fixed.size();
    return *this;
  }
  LineBuilder& add(QByteArrayView bytes, Encoding encoding) {
    reserve(bytes.size());  // a byte never makes more than one UTF-16 unit
    used_ += DecodeInto(bytes, encoding, buffer_.data() + used_);
    return *this;
  }
  QString line() const { return QString(reinterpret_cast<const QChar*>(buffer_.data()), used_); }

 private:
  void reserve(qsizetype more) {
    if (qsizetype(buffer_.size()) < used_ + more) buffer_.resize(size_t(used_ + more) * 2);
  }
  std::vector<char16_t> buffer_ = std::vector<char16_t>(256);
  qsizetype used_ = 0;
};

void AddItemRow(QByteArrayView row, qsizetype minLength, Encoding encoding, LineBuilder& line,
                QStringList* lines) {
  if (!LongerThan(row, minLength, encoding)) return;
  const auto col = Columns<12>(row);
  if (col[1].isEmpty() || row.front() == '#') return;
  lines->append(line.start().add(col[11], encoding).add(kItemLabel).add(col[1], encoding).line());
}

void AddPetRow(QByteArrayView row, bool levelOneOnly, Encoding encoding, LineBuilder& line,
               QStringList* lines) {
  if (!LongerThan(row, kPetMinLength, encoding)) return;
  const auto cols = Columns<7>(row);
  std::array<QByteArrayView, 7> col;
  for (size_t i = 0; i < 7; ++i) col[i] = cols[i];
  // The "a" layout keeps its ID in column 3 and its one level in column 6. The filter judges
  // such rows by their own columns 2, 4 and 5, as they stand.
  if (!levelOneOnly && col[2].startsWith('a')) {
    col[2] = col[3];
    col[5] = col[6];
    col[4] = col[5];
  }
  if (row.front() == '#' || row.front() == '=') return;
  const QByteArrayView low = col[4];
  const QByteArrayView high = col[5];
  // Decoding is lossless, so comparing the bytes is comparing the texts.
  const bool oneLevel = low == high;
  if (levelOneOnly && !(oneLevel && high == QByteArrayView("1"))) return;
  // ID, label, name, then "  H级" or "  L~H级". Each column is decoded on its own: a broken
  // character at the end of one must not join with the next piece.
  line.start().add(col[2], encoding).add(kPetLabel).add(col[0], encoding).add(u"  ");
  if (!oneLevel) line.add(low, encoding).add(u"~");
  lines->append(line.add(high, encoding).add(u"级").line());
}

// ---- reading in pieces ----

constexpr qsizetype kPieceSize = qsizetype(1) << 20;

// Turns the pieces of a file into rows for addRow, with the file's encoding. The text layer
// takes a file as UTF-8 when it starts with a byte order mark or when all of it is valid UTF-8
// that Utf8Evidence finds convincing, and as GBK otherwise; that verdict needs the whole file,
// so rows are decoded as UTF-8 while the file still may be UTF-8 (rows of plain ASCII read the
// same either way). A file that began like UTF-8 but is GBK is read again, which in practice
// happens only to small files: GBK text stops being valid UTF-8 within its first few characters.
// A UTF-16 file gives no rows at all (utf16()).
template <typename AddRow>
class RowReader {
 public:
  RowReader(bool gbk, AddRow& addRow, QStringList* lines)
      : state_(gbk ? State::Gbk : State::Plain), addRow_(addRow), lines_(lines) {}

  // Takes the next piece; false when the file must be read again as GBK.
  bool feed(QByteArrayView piece) {
    if (!started_) {
      // The byte order mark needs three bytes to be seen, UTF-16 a few kilobytes; the same
      // amount whatever the size of the pieces, so that the verdict does not depend on it.
      pending_.append(piece);
      if (pending_.size() < kHeadSize) return true;
      return start();
    }
    if (utf16_ || tooLong_) return true;
    // The row cut off by the previous piece, completed by the start of this one.
    if (!pending_.isEmpty()) {
      const qsizetype brk = FirstBreak(piece);
      if (brk < 0) {
        // A table's rows are a few hundred characters; megabytes without a line break (a
        // sparse file, a disk image) are no table, and would only fill the memory.
        if (pending_.size() + piece.size() > kMaxRowBytes) {
          tooLong_ = true;
          pending_.clear();
          return true;
        }
        pending_.append(piece);
        return true;
      }
      pending_.append(piece.first(brk));
      piece = piece.sliced(brk);
      if (!rows(pending_)) return false;
      pending_.clear();
    }
    const qsizetype last = LastBreak(piece);
    if (last < 0) {
      if (pending_.size() + piece.size() > kMaxRowBytes) {
        tooLong_ = true;
        pending_.clear();
        return true;
      }
      pending_.append(piece);
      return true;
    }
    if (!rows(piece.first(last + 1))) return false;
    pending_.append(piece.sliced(last + 1));
    return true;
  }

  // After the last piece; false when the file must be read again as GBK.
  bool finish() {
    if (!started_ && !start()) return false;
    if (utf16_ || tooLong_) return true;
    const bool ok = rows(pending_);
    pending_.clear();
    // Valid UTF-8 throughout, but without the evidence the text layer needs: that is GBK.
    return ok && !(state_ == State::MaybeUtf8 && !evidence_.convincing());
  }

  bool utf16() const { return utf16_; }
  // A row longer than kMaxRowBytes was met: the file is no table and was not read on.
  bool tooLong() const { return tooLong_; }
  static constexpr qsizetype kMaxRowBytes = qsizetype(64) << 20;

 private:
  enum class State { Plain, MaybeUtf8, Utf8, Gbk };
  static constexpr qsizetype kHeadSize = 4096;

  static qsizetype FirstBreak(QByteArrayView bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\r' || bytes[i] == '\n') return i;
    }
    return -1;
  }
  static qsizetype LastBreak(QByteArrayView bytes) {
    for (qsizetype i = bytes.size() - 1; i >= 0; --i) {
      if (bytes[i] == '\r' || bytes[i] == '\n') return i;
    }
    return -1;
  }

  bool start() {
    started_ = true;
    QByteArray first = std::move(pending_);
    pending_ = QByteArray();
    QByteArrayView body(first);
    if (LooksLikeUtf16(body)) {
      utf16_ = true;
      return true;
    }
    if (body.startsWith(QByteArrayView(kUtf8Bom, 3))) {
      body = body.sliced(3);
      if (state_ != State::Gbk) state_ = State::Utf8;
    }
    return feed(body);
  }

  // Complete rows (the bytes end at a line break, or at the end of the file).
  bool rows(QByteArrayView bytes) {
    if (state_ == State::Plain || state_ == State::MaybeUtf8) {
      const qsizetype before = evidence_.nonAscii();
      if (!evidence_.Add(bytes)) {
        if (state_ == State::MaybeUtf8) return false;  // rows were read as UTF-8: again
        state_ = State::Gbk;
      } else if (evidence_.nonAscii() > before) {
        state_ = State::MaybeUtf8;
      }
    }
    const Encoding encoding = state_ == State::Gbk ? Encoding::Gbk : Encoding::Utf8;
    ForEachRow(bytes, [&](QByteArrayView row) { addRow_(row, encoding, lines_); });
    return true;
  }

  State state_;
  AddRow& addRow_;
  QStringList* lines_;
  QByteArray pending_;  // bytes not yet handed on: the start of the file, or a row cut off
  bool started_ = false;
  bool utf16_ = false;
  bool tooLong_ = false;
  Utf8Evidence evidence_;  // what the rows say while the file may be UTF-8
};

// Reads a table and hands each of its non-empty rows, with the table's encoding, to addRow.
template <typename AddRow>
CatalogRead ReadTable(const QString& appDir, const QString& name, AddRow addRow) {
  CatalogRead result;
  const QString path = TablePath(appDir, name);
  Env* env = Env::Default();
  if (!env->Exists(path)) return result;
  result.found = true;
  for (const bool gbk : {false, true}) {
    RowReader<AddRow> reader(gbk, addRow, &result.lines);
    bool again = false;
    result.status = env->ReadPieces(path, kPieceSize, [&](QByteArrayView piece) {
      again = !reader.feed(piece);
      return !again && !reader.tooLong();
    });
    if (!result.status.ok()) {
      result.lines.clear();
      return result;
    }
    if (!again) again = !reader.finish();
    if (reader.utf16()) {
      result.lines.clear();
      result.status = RefuseUtf16(path);
      return result;
    }
    if (reader.tooLong()) {
      result.lines.clear();
      result.status = Status::Error(
          QStringLiteral("无法读取文件“%1”：其中有一行超过%2 MB，这不像是服务端的表格，没有读取。")
              .arg(DisplayName(path))
              .arg(RowReader<AddRow>::kMaxRowBytes >> 20));
      return result;
    }
    if (!again) break;
    result.lines.clear();
  }
  return result;
}

}  // namespace

CatalogRead ReadItemCatalog(const QString& appDir, int minLength) {
  LineBuilder line;
  return ReadTable(appDir, QStringLiteral("itemset.txt"),
                   [minLength, &line](QByteArrayView row, Encoding encoding, QStringList* lines) {
                     AddItemRow(row, minLength, encoding, line, lines);
                   });
}

CatalogRead ReadPetCatalog(const QString& appDir, bool levelOneOnly) {
  LineBuilder line;
  return ReadTable(appDir, QStringLiteral("enemy.txt"),
                   [levelOneOnly, &line](QByteArrayView row, Encoding encoding, QStringList* lines) {
                     AddPetRow(row, levelOneOnly, encoding, line, lines);
                   });
}

QString PetLevelText(const QString& low, const QString& high) {
  if (low == high) return QStringLiteral("  ") + high + u'级';
  return QStringLiteral("  ") + low + u'~' + high + u'级';
}

QString ItemIdOf(QStringView line) {
  const qsizetype space = line.indexOf(u' ');
  return (space < 0 ? line : line.left(space)).toString();
}

bool ItemIdStartsWith(QStringView line, QStringView text) {
  const qsizetype space = line.indexOf(u' ');
  const qsizetype idLength = space < 0 ? line.size() : space;
  const qsizetype n = std::min(idLength, text.size());
  return line.left(n) == text;
}

bool ItemNameStartsWith(QStringView line, QStringView text) {
  const qsizetype space = line.indexOf(u' ');
  if (space < 0) return false;  // not a list line: it has no name
  const qsizetype start = space + kLabelLength;
  if (start > line.size()) return false;
  return line.mid(start).startsWith(text);
}

// The two searches run on every keystroke over a million lines: plain loops over the characters,
// with the cheap tests first (the length is in the list itself, the first character in the
// string's one cache line).
QStringList LinesWithIdPrefix(const QStringList& lines, QStringView text) {
  QStringList found;
  // An ID ends at the first space, so a text holding a space is longer than any ID it could
  // begin; without one, "the ID begins with text" is "the line begins with text".
  if (text.isEmpty() || text.contains(u' ')) return found;
  const char16_t* const t = text.utf16();
  const qsizetype n = text.size();
  for (const QString& line : lines) {
    if (line.size() < n) continue;
    const char16_t* d = reinterpret_cast<const char16_t*>(line.constData());
    if (d[0] != t[0] || std::memcmp(d, t, size_t(n) * sizeof(char16_t)) != 0) continue;
    found.append(line);
  }
  return found;
}

QStringList LinesWithNamePrefix(const QStringList& lines, QStringView text) {
  QStringList found;
  if (text.isEmpty()) return found;
  const char16_t* const t = text.utf16();
  const qsizetype n = text.size();
  for (const QString& line : lines) {
    const char16_t* d = reinterpret_cast<const char16_t*>(line.constData());
    const qsizetype size = line.size();
    qsizetype space = 0;
    while (space < size && d[space] != u' ') ++space;
    if (space == size) continue;  // not a list line: it has no name
    const qsizetype start = space + kLabelLength;
    if (size - start < n) continue;
    if (d[start] != t[0] || std::memcmp(d + start, t, size_t(n) * sizeof(char16_t)) != 0) continue;
    found.append(line);
  }
  return found;
}

}  // namespace gm

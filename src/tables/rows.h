// The rows of a large table read straight from its bytes: the row reader that hands every
// non-empty row with its encoding and its 1-based line number, the TAB columns of a row and the
// character-length test, for the tables of a million rows that the catalogs and the layouts read.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "os/env.h"
#include "store/textio.h"
#include "os/paths.h"
#include "base/status.h"

namespace gm {

// A row is never decoded as a whole: rows and TAB columns are found on bytes (CR, LF, TAB, '#',
// '=' and 'a' are never part of a GBK or UTF-8 multi-byte character, and a column starts where a
// character starts), the length test is settled by the byte count in nearly every row, and only
// the few columns a reader needs are decoded.

// ---- length test ----

// Bytes >= 0x80 in bytes, counted eight at a time.
qsizetype HighBytes(QByteArrayView bytes);

// The number of TABs in bytes, eight bytes at a time: a row of a hundred columns is counted for
// every one of a million rows.
qsizetype TabCount(QByteArrayView bytes);

// True when the row has more than minLength characters after decoding, the way the text layer
// decodes it (a byte that makes no character counts as one, a character outside the BMP as one).
bool LongerThan(QByteArrayView row, qsizetype minLength, Encoding encoding);

// ---- columns ----

// Columns of one row, filled one by one: no value-initialisation of the whole set for each row.
template <size_t N>
struct ColumnSet {
  QByteArrayView operator[](size_t i) const { return QByteArrayView(at[i], size[i]); }
  const char* at[N];
  qsizetype size[N];
};

// Columns 0 .. N-1 of a row; missing ones are empty, later ones are not looked at. The columns
// before an ID are mostly a byte or two: the TABs are found eight bytes at a time, all of a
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
#ifdef __SSE2__
  // Sixteen bytes at a time where every x86-64 has the instructions for it.
  const __m128i tab = _mm_set1_epi8('\t');
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned tabs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, tab)));
    while (tabs) {
      if (tabAt(p + std::countr_zero(tabs))) return columns;
      tabs &= tabs - 1;
    }
  }
#endif
  for (; end - p >= 8; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    // The high bit of each byte that is a TAB, exactly (no borrow runs between bytes).
    const uint64_t x = word ^ 0x0909090909090909ULL;
    uint64_t tabs =
        ~(((x & 0x7F7F7F7F7F7F7F7FULL) + 0x7F7F7F7F7F7F7F7FULL) | x | 0x7F7F7F7F7F7F7F7FULL);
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

// ---- reading in pieces ----

inline constexpr qsizetype kRowPieceSize = qsizetype(1) << 20;

// Turns the pieces of a file into rows for addRow(row, encoding, line), with the file's encoding
// and the row's line number as the text layer counts lines (CR LF, a lone CR or a lone LF end a
// line; a CR LF cut by a piece boundary is one line end). The text layer takes a file as UTF-8
// when it starts with a byte order mark or when all of it is valid UTF-8 that Utf8Evidence finds
// convincing, and as GBK otherwise; that verdict needs the whole file, so rows are decoded as
// UTF-8 while the file still may be UTF-8 (rows of plain ASCII read the same either way). A file
// that began like UTF-8 but is GBK is read again, which in practice happens only to small files:
// GBK text stops being valid UTF-8 within its first few characters. A UTF-16 file gives no rows
// at all (utf16()).
template <typename AddRow>
class RowReader {
 public:
  RowReader(bool gbk, AddRow& addRow) : state_(gbk ? State::Gbk : State::Plain), addRow_(addRow) {}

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
      if (brk < 0) return keep(piece);
      pending_.append(piece.first(brk));
      piece = piece.sliced(brk);
      if (!rows(pending_)) return false;
      pending_.clear();
    }
    const qsizetype last = LastBreak(piece);
    if (last < 0) return keep(piece);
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
  // Keeps the start of a row that goes on in the next piece. A table's rows are a few hundred
  // characters; tens of megabytes without a line break (a sparse file, a disk image) are no
  // table, and would only fill the memory.
  bool keep(QByteArrayView piece) {
    if (pending_.size() + piece.size() > kMaxRowBytes) {
      tooLong_ = true;
      pending_ = QByteArray();
      return true;
    }
    pending_.append(piece);
    return true;
  }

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

  // Complete rows (the bytes end at a line break, or at the end of the file), except that the
  // first of them may be the line end of a row handed over just before without it.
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
    // The LF of a CR LF whose CR ended the previous bytes.
    if (afterCr_ && !bytes.isEmpty() && bytes.front() == '\n') bytes = bytes.sliced(1);
    bool lineEndDue = openRow_;
    ForEachLine(bytes, [&](const LineSpan& span) {
      if (lineEndDue && span.begin == 0 && span.length == 0) {
        lineEndDue = false;  // the line end of the row already counted
        return;
      }
      lineEndDue = false;
      ++line_;
      if (span.length > 0) addRow_(bytes.sliced(span.begin, span.length), encoding, line_);
    });
    if (!bytes.isEmpty()) {
      const char lastByte = bytes.back();
      afterCr_ = lastByte == '\r';
      openRow_ = lastByte != '\r' && lastByte != '\n';
    } else {
      afterCr_ = false;
    }
    return true;
  }

  State state_;
  AddRow& addRow_;
  QByteArray pending_;  // bytes not yet handed on: the start of the file, or a row cut off
  bool started_ = false;
  bool utf16_ = false;
  bool tooLong_ = false;
  Utf8Evidence evidence_;  // what the rows say while the file may be UTF-8
  qsizetype line_ = 0;     // lines counted so far
  bool afterCr_ = false;   // the bytes handed on so far end in CR
  bool openRow_ = false;   // ... or in a row whose line end comes with the next bytes
};

// The refusal of a reading that was told to stop (ReadRows' stop), naming the file.
Status StoppedReading(const QString& path);

// Reads the file at path, which exists, and hands each of its non-empty rows to
// addRow(row, encoding, line). When the file has to be read a second time (it looked like UTF-8
// but is GBK), restart() is called first so that the caller drops what the first pass gave.
// A UTF-16 file is refused; a read error is returned as it came. stop, when given, is looked at
// before each piece: once it is set, the reading ends with StoppedReading.
template <typename AddRow, typename Restart>
Status ReadRows(const QString& path, AddRow addRow, Restart restart,
                const std::atomic<bool>* stop = nullptr) {
  Env* env = Env::Default();
  for (const bool gbk : {false, true}) {
    RowReader<AddRow> reader(gbk, addRow);
    bool again = false;
    bool stopped = false;
    const Status status = env->ReadPieces(path, kRowPieceSize, [&](QByteArrayView piece) {
      if (stop && stop->load(std::memory_order_relaxed)) {
        stopped = true;
        return false;
      }
      again = !reader.feed(piece);
      return !again && !reader.tooLong();
    });
    if (!status.ok()) return status;
    if (stopped) return StoppedReading(path);
    if (!again) again = !reader.finish();
    if (reader.utf16()) return RefuseUtf16(path);
    if (reader.tooLong()) {
      return Status::Error(
          QStringLiteral("无法读取文件“%1”：其中有一行超过%2 MB，这不像是服务端的表格，没有读取。")
              .arg(DisplayName(path))
              .arg(RowReader<AddRow>::kMaxRowBytes >> 20));
    }
    if (!again) break;
    restart();
  }
  return Status::Ok();
}

}  // namespace gm

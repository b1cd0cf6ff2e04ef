#include "tables/rows.h"

#include "text/textops.h"

namespace gm {

Status StoppedReading(const QString& path) {
  return Status::Error(QStringLiteral("读取文件“%1”时被中止").arg(DisplayName(path)));
}

namespace {

// The bytes of bytes that are one of a kind, eight at a time: marked(word) sets the high bit of
// each byte of the kind, exactly; those bits are moved to the bytes' bottoms and all eight summed
// at once (a multiply, not a popcount: the baseline x86-64 has no popcount instruction). The
// bytes after the last whole word are asked one by one.
template <typename Marked, typename Is>
qsizetype CountBytes(QByteArrayView bytes, Marked marked, Is is) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  qsizetype count = 0;
  for (; end - p >= 8; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    count += qsizetype((((marked(word) & 0x8080808080808080ULL) >> 7) * 0x0101010101010101ULL) >> 56);
  }
  for (; p < end; ++p) count += is(static_cast<unsigned char>(*p)) ? 1 : 0;
  return count;
}

}  // namespace

qsizetype HighBytes(QByteArrayView bytes) {
  return CountBytes(bytes, [](uint64_t word) { return word; }, [](unsigned char b) { return b >= 0x80; });
}

qsizetype TabCount(QByteArrayView bytes) {
  return CountBytes(
      bytes,
      [](uint64_t word) {
        // As Columns finds them: no borrow runs between bytes.
        const uint64_t x = word ^ 0x0909090909090909ULL;
        return ~(((x & 0x7F7F7F7F7F7F7F7FULL) + 0x7F7F7F7F7F7F7F7FULL) | x | 0x7F7F7F7F7F7F7F7FULL);
      },
      [](unsigned char b) { return b == '\t'; });
}

// A character takes two bytes at most in GBK and four in UTF-8 (a byte that decodes to nothing
// counts as one); in UTF-8 an ASCII byte is always a character of its own, in GBK only the high
// bytes can begin a two-byte one. So the bytes alone decide unless the row's length falls
// between those bounds, which only rows near the threshold do; those are decoded and counted.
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
  return CharacterCount(Decode(row, encoding)) > minLength;
}

}  // namespace gm

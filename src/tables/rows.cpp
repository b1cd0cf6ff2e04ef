#include "tables/rows.h"

#include "text/textops.h"

namespace gm {

Status StoppedReading(const QString& path) {
  return Status::Error(QStringLiteral("读取文件“%1”时被中止").arg(DisplayName(path)));
}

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

qsizetype TabCount(QByteArrayView bytes) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  qsizetype count = 0;
  for (; end - p >= 8; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    // The high bit of each byte that is a TAB, exactly (as Columns finds them), summed as above.
    const uint64_t x = word ^ 0x0909090909090909ULL;
    const uint64_t tabs =
        ~(((x & 0x7F7F7F7F7F7F7F7FULL) + 0x7F7F7F7F7F7F7F7FULL) | x | 0x7F7F7F7F7F7F7F7FULL);
    count += qsizetype(((tabs >> 7) * 0x0101010101010101ULL) >> 56);
  }
  for (; p < end; ++p) count += *p == '\t';
  return count;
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

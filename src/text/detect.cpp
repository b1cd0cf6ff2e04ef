// Which encoding and line end existing bytes are in, on the evidence they hold.
#include "text/detect.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "text/utf8.h"

namespace gm {

namespace {

// The ranges real Chinese text in UTF-8 is made of: general punctuation (“” …), CJK symbols
// and punctuation (、。《》), CJK extension A, the unified ideographs, full-width forms.
bool IsCommonThreeByte(char32_t cp) {
  return (cp >= 0x2000 && cp <= 0x206F) || (cp >= 0x3000 && cp <= 0x303F) ||
         (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
         (cp >= 0xFF00 && cp <= 0xFFEF);
}

// Past the last assigned block of plane 3 lie only unassigned planes, tags and the private-use
// planes: no table holds them, while GBK bytes form them easily (鸩毒 is U+32DBE).
bool IsImplausible(char32_t cp) { return cp >= 0x323B0; }

}  // namespace

qsizetype BomLength(QByteArrayView bytes) {
  return bytes.startsWith(QByteArrayView(kUtf8Bom, 3)) ? 3 : 0;
}

bool Utf8Evidence::Add(QByteArrayView bytes) {
  if (!wellFormed_) return false;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* const end = p + bytes.size();
  while (p < end) {
    // Plain ASCII runs are the bulk of every table; skip them eight bytes at a time.
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      if (word & 0x8080808080808080ULL) break;
      p += 8;
    }
    if (p >= end) break;
    if (*p < 0x80) {
      ++p;
      continue;
    }
    char32_t cp;
    const int n = Utf8SequenceLength(p, end, &cp);
    if (n == 0) {
      wellFormed_ = false;
      return false;
    }
    if (n == 3 && IsCommonThreeByte(cp)) {
      ++common_;
    } else {
      ++other_;
      if (IsImplausible(cp)) implausible_ = true;
    }
    p += n;
  }
  return true;
}

bool Utf8Evidence::convincing() const {
  return wellFormed_ && !implausible_ && common_ >= kUtf8Evidence && common_ >= 2 * other_;
}

bool LooksLikeUtf16(QByteArrayView bytes) {
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) return true;
  const QByteArrayView head = bytes.first(std::min<qsizetype>(bytes.size(), 4096));
  qsizetype even = 0;
  qsizetype odd = 0;
  for (qsizetype i = 0; i < head.size(); ++i) {
    if (head[i] == '\0') ++(i % 2 ? odd : even);
  }
  const qsizetype nuls = even + odd;
  if (head.size() < 2 || nuls * 8 < head.size()) return false;
  return std::max(even, odd) * 10 >= nuls * 9;
}

TextStyle DetectStyle(QByteArrayView bytes) { return DetectStyle(std::vector<QByteArrayView>{bytes}); }

TextStyle DetectStyle(const std::vector<QByteArrayView>& pieces) {
  TextStyle style;
  // The first bytes tell UTF-16 and the byte order mark; they may lie in several pieces.
  QByteArray head;
  for (const QByteArrayView piece : pieces) {
    if (head.size() >= 4096) break;
    head.append(piece.first(std::min<qsizetype>(piece.size(), 4096 - head.size())));
  }
  if (LooksLikeUtf16(head)) {
    style.hazard = Hazard::Utf16;
    return style;
  }
  const qsizetype bom = BomLength(head);
  Utf8Evidence evidence;
  // The line end is the first CR or LF of the body; a CR that ends a piece looks into the next.
  enum { None, Cr, Found } end = None;
  qsizetype skip = bom;
  for (QByteArrayView piece : pieces) {
    const qsizetype skipped = std::min(skip, piece.size());
    piece = piece.sliced(skipped);
    skip -= skipped;
    if (piece.isEmpty()) continue;
    evidence.Add(piece);
    if (end == Cr) {
      style.lineEnd = piece.front() == '\n' ? LineEnd::CrLf : LineEnd::Cr;
      end = Found;
    }
    if (end != None) continue;
    const char* const begin = piece.data();
    const void* cr = std::memchr(begin, '\r', size_t(piece.size()));
    const void* lf = std::memchr(begin, '\n', cr ? size_t(static_cast<const char*>(cr) - begin)
                                                    : size_t(piece.size()));
    if (lf) {
      style.lineEnd = LineEnd::Lf;
      end = Found;
    } else if (cr) {
      const char* c = static_cast<const char*>(cr);
      if (c + 1 < begin + piece.size()) {
        style.lineEnd = c[1] == '\n' ? LineEnd::CrLf : LineEnd::Cr;
        end = Found;
      } else {
        end = Cr;
      }
    }
  }
  if (end == Cr) style.lineEnd = LineEnd::Cr;
  if (bom) {
    style.encoding = Encoding::Utf8Bom;
    if (!evidence.wellFormed()) style.hazard = Hazard::BomWithoutUtf8;
  } else if (evidence.convincing()) {
    style.encoding = Encoding::Utf8;
  }
  return style;
}

}  // namespace gm

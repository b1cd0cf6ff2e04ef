// The two encodings of the server's text: code page 936 through ICU's windows-936-2000 converter
// (built into tables once), and UTF-8; both without loss of a byte.
#include "text/codec.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <bit>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cstring>
#include <memory>
#include <new>

#include "text/utf8.h"

namespace gm {

namespace {


bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Code page 936 as two flat tables. Only mappings that survive a round trip are kept: a pair
// that ICU decodes to a character which it would encode differently is left out (and so is
// escaped), and a character that ICU encodes to bytes which decode to something else is left
// out (and so is refused). Both directions therefore agree exactly.
class Cp936 {
 public:
  static const Cp936& Get() {
    static const Cp936 tables;  // built on first use; C++ makes that thread-safe
    return tables;
  }

  // The character of a lead/trail pair, 0 when the pair is no character.
  char16_t pair(uint8_t lead, uint8_t trail) const { return decode_[lead << 8 | trail]; }
  // Whether a lead/trail pair is a character: one bit a pair, 8 KB that stay in the fastest
  // cache while a table of a million rows is looked through (the characters take 128 KB).
  bool isPair(uint8_t lead, uint8_t trail) const {
    const unsigned at = unsigned(lead) << 8 | trail;
    return (pairBits_[at >> 6] >> (at & 63)) & 1;
  }
  // The character of a single byte >= 0x80 (only 0x80, the euro sign), 0 when none.
  char16_t single(uint8_t byte) const { return single_[byte]; }
  // Bytes of a BMP character >= 0x80: 0 when it has none, < 0x100 for a single byte, else
  // lead << 8 | trail.
  uint16_t bytesOf(char16_t u) const { return encode_[u]; }

 private:
  Cp936() : decode_(65536, 0), single_(256, 0), encode_(65536, 0) { Build(); }

  void Build() {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open("windows-936-2000", &err);
    if (U_FAILURE(err) || cnv == nullptr) return;  // every non-ASCII byte is then escaped
    ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFallback(cnv, false);
    if (U_FAILURE(err)) {
      ucnv_close(cnv);
      return;
    }

    std::vector<uint8_t> out;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail == 0x7F) continue;
        const char in[2] = {char(lead), char(trail)};
        const char16_t u = DecodeOne(cnv, in, 2);
        if (u == 0) continue;
        if (EncodeOne(cnv, u, &out) && out.size() == 2 && out[0] == lead && out[1] == trail) {
          decode_[lead << 8 | trail] = u;
          pairBits_[unsigned(lead << 8 | trail) >> 6] |= uint64_t(1) << ((lead << 8 | trail) & 63);
        }
      }
    }
    // 0x80 is the euro sign in this code page; other single high bytes (0xFF) stay escaped.
    {
      const char in[1] = {char(0x80)};
      const char16_t u = DecodeOne(cnv, in, 1);
      if (u != 0 && EncodeOne(cnv, u, &out) && out.size() == 1 && out[0] == 0x80) {
        single_[0x80] = u;
      }
    }
    for (int u = 0x80; u <= 0xFFFF; ++u) {
      if (u >= 0xD800 && u <= 0xDFFF) continue;
      if (!EncodeOne(cnv, char16_t(u), &out)) continue;
      if (out.size() == 2 && pair(out[0], out[1]) == u) {
        encode_[u] = uint16_t(out[0] << 8 | out[1]);
      } else if (out.size() == 1 && out[0] >= 0x80 && single(out[0]) == u) {
        encode_[u] = out[0];
      }
    }
    ucnv_close(cnv);
  }

  // The one BMP character >= 0x80 that these bytes make, or 0.
  static char16_t DecodeOne(UConverter* cnv, const char* in, int length) {
    ucnv_resetToUnicode(cnv);
    UErrorCode err = U_ZERO_ERROR;
    UChar buffer[4];
    UChar* target = buffer;
    const char* source = in;
    ucnv_toUnicode(cnv, &target, buffer + 4, &source, in + length, nullptr, true, &err);
    if (U_FAILURE(err) || source != in + length || target - buffer != 1) return 0;
    const char16_t u = buffer[0];
    if (u < 0x80 || (u >= 0xD800 && u <= 0xDFFF)) return 0;
    return u;
  }

  static bool EncodeOne(UConverter* cnv, char16_t u, std::vector<uint8_t>* out) {
    ucnv_resetFromUnicode(cnv);
    UErrorCode err = U_ZERO_ERROR;
    char buffer[8];
    char* target = buffer;
    const UChar in[1] = {u};
    const UChar* source = in;
    ucnv_fromUnicode(cnv, &target, buffer + 8, &source, in + 1, nullptr, true, &err);
    out->assign(reinterpret_cast<uint8_t*>(buffer), reinterpret_cast<uint8_t*>(target));
    return U_SUCCESS(err) && !out->empty();
  }

  std::vector<char16_t> decode_;
  uint64_t pairBits_[65536 / 64] = {};
  std::vector<char16_t> single_;
  std::vector<uint16_t> encode_;
};

// ---- decoding ----

// Every byte yields at most one UTF-16 unit (a 4-byte UTF-8 sequence yields two), so a buffer
// as long as the input is always enough. A line that was mostly two-byte characters gives the
// unused half back: a million decoded rows are kept in lists.
void Finish(QString* text, qsizetype used) {
  const qsizetype allocated = text->size();
  text->truncate(used);
  if (allocated > 64 && used < allocated - allocated / 4) text->squeeze();
}

qsizetype DecodeGbkTo(QByteArrayView bytes, char16_t* const begin) {
  const Cp936& cp = Cp936::Get();
  char16_t* o = begin;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* const end = p + bytes.size();
  while (p < end) {
    const uint8_t b = *p;
    if (b < 0x80) {
      *o++ = b;
      ++p;
      continue;
    }
    if (end - p >= 2) {
      if (const char16_t u = cp.pair(b, p[1])) {
        *o++ = u;
        p += 2;
        continue;
      }
    }
    const char16_t u = cp.single(b);
    *o++ = u ? u : char16_t(kRawByteBase + b);
    ++p;
  }
  return o - begin;
}

QString DecodeGbk(QByteArrayView bytes) {
  QString text(bytes.size(), Qt::Uninitialized);
  Finish(&text, DecodeGbkTo(bytes, reinterpret_cast<char16_t*>(text.data())));
  return text;
}

qsizetype DecodeUtf8To(QByteArrayView bytes, char16_t* const begin) {
  char16_t* o = begin;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* const end = p + bytes.size();
  while (p < end) {
    if (*p < 0x80) {
      *o++ = *p++;
      continue;
    }
    char32_t cp = 0;
    const int n = Utf8SequenceLength(p, end, &cp);
    if (n == 0) {
      *o++ = char16_t(kRawByteBase + *p++);
    } else if (cp >= 0x10000) {
      *o++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
      *o++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
      p += n;
    } else {
      *o++ = char16_t(cp);
      p += n;
    }
  }
  return o - begin;
}

QString DecodeUtf8(QByteArrayView bytes) {
  QString text(bytes.size(), Qt::Uninitialized);
  Finish(&text, DecodeUtf8To(bytes, reinterpret_cast<char16_t*>(text.data())));
  return text;
}

// ---- encoding ----

// Collects output bytes through a small stack buffer: appending to a QByteArray one byte at a
// time costs a capacity check per byte.
class ByteSink {
 public:
  explicit ByteSink(QByteArray* out, qsizetype expected) : out_(out) {
    out_->clear();
    out_->reserve(expected);
  }
  ~ByteSink() { Flush(); }
  void Put(uint8_t b) {
    if (used_ == sizeof(buffer_)) Flush();
    buffer_[used_++] = char(b);
  }
  void Put(QByteArrayView bytes) {
    for (char c : bytes) Put(uint8_t(c));
  }
  void Flush() {
    out_->append(buffer_, used_);
    used_ = 0;
  }

 private:
  QByteArray* out_;
  char buffer_[16384];
  qsizetype used_ = 0;
};

// Notes each character that cannot be written, once, in order of appearance.
class Refusals {
 public:
  explicit Refusals(QString* list) : list_(list) {
    if (list_) list_->clear();
  }
  void Add(char32_t cp) {
    any_ = true;
    if (!list_ || seen_.contains(cp)) return;
    seen_.insert(cp);
    if (cp >= 0x10000) {
      list_->append(QChar::highSurrogate(cp));
      list_->append(QChar::lowSurrogate(cp));
    } else {
      list_->append(QChar(char16_t(cp)));
    }
  }
  bool any() const { return any_; }

 private:
  QString* list_;
  QSet<char32_t> seen_;
  bool any_ = false;
};

void PutUtf8(ByteSink& sink, char32_t cp) {
  if (cp < 0x80) {
    sink.Put(uint8_t(cp));
  } else if (cp < 0x800) {
    sink.Put(uint8_t(0xC0 | cp >> 6));
    sink.Put(uint8_t(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    sink.Put(uint8_t(0xE0 | cp >> 12));
    sink.Put(uint8_t(0x80 | (cp >> 6 & 0x3F)));
    sink.Put(uint8_t(0x80 | (cp & 0x3F)));
  } else {
    sink.Put(uint8_t(0xF0 | cp >> 18));
    sink.Put(uint8_t(0x80 | (cp >> 12 & 0x3F)));
    sink.Put(uint8_t(0x80 | (cp >> 6 & 0x3F)));
    sink.Put(uint8_t(0x80 | (cp & 0x3F)));
  }
}

// The one encoder behind Encode and EncodeText. With lineEnd given, every CR LF, lone CR and
// lone LF of the text is written as that line end instead.
bool EncodeImpl(QStringView text, Encoding encoding, const LineEnd* lineEnd, QByteArray* out,
                QString* unencodable) {
  const bool gbk = encoding == Encoding::Gbk;
  const Cp936* cp936 = gbk ? &Cp936::Get() : nullptr;
  const QByteArray eol = lineEnd ? LineEndBytes(*lineEnd) : QByteArray();
  Refusals refusals(unencodable);
  {
    ByteSink sink(out, text.size() + text.size() / 2);
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p < end) {
      const char16_t u = *p++;
      if (lineEnd && (u == u'\r' || u == u'\n')) {
        if (u == u'\r' && p < end && *p == u'\n') ++p;
        sink.Put(eol);
        continue;
      }
      if (u < 0x80) {
        sink.Put(uint8_t(u));
        continue;
      }
      // A real pair comes first: U+10080 is D800 DC80, whose second half looks like an escape.
      if (IsHighSurrogate(u) && p < end && IsLowSurrogate(*p)) {
        const char32_t cp = QChar::surrogateToUcs4(u, *p++);
        if (gbk) {
          refusals.Add(cp);
        } else {
          PutUtf8(sink, cp);
        }
        continue;
      }
      if (IsRawByte(u)) {
        sink.Put(uint8_t(u - kRawByteBase));
        continue;
      }
      if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
        refusals.Add(u);
        continue;
      }
      if (!gbk) {
        PutUtf8(sink, u);
        continue;
      }
      const uint16_t bytes = cp936->bytesOf(u);
      if (bytes == 0) {
        refusals.Add(u);
      } else if (bytes < 0x100) {
        sink.Put(uint8_t(bytes));
      } else {
        sink.Put(uint8_t(bytes >> 8));
        sink.Put(uint8_t(bytes & 0xFF));
      }
    }
  }
  if (refusals.any()) {
    out->clear();  // never hand out a text with holes in it
    return false;
  }
  return true;
}

}  // namespace

// The refused characters as a message shows them: invisible ones by their code, and so are the
// spaces other than the ordinary one (a no-break space would show as a gap in the sentence).
QString CharactersForMessage(const QString& characters) {
  constexpr int kShown = 20;
  QStringList shown;
  int count = 0;
  for (qsizetype i = 0; i < characters.size(); ++i) {
    char32_t cp = characters.at(i).unicode();
    if (QChar::isHighSurrogate(cp) && i + 1 < characters.size() &&
        characters.at(i + 1).isLowSurrogate()) {
      cp = QChar::surrogateToUcs4(characters.at(i).unicode(), characters.at(i + 1).unicode());
      ++i;
    }
    ++count;
    if (shown.size() >= kShown) continue;
    if (QChar::isPrint(cp) && !QChar::isSurrogate(cp) && (cp == U' ' || !QChar::isSpace(cp))) {
      shown.append(QString::fromUcs4(&cp, 1));
    } else {
      shown.append(QStringLiteral("U+%1").arg(uint(cp), 4, 16, QLatin1Char('0')).toUpper());
    }
  }
  QString list = shown.join(QStringLiteral("、"));
  if (count > kShown) list += QStringLiteral("等%1个字符").arg(count);
  return list;
}

QByteArray LineEndBytes(LineEnd lineEnd) {
  switch (lineEnd) {
    case LineEnd::Lf:
      return QByteArrayLiteral("\n");
    case LineEnd::Cr:
      return QByteArrayLiteral("\r");
    case LineEnd::CrLf:
      break;
  }
  return QByteArrayLiteral("\r\n");
}

qsizetype UndecodableAt(QByteArrayView bytes, Encoding encoding, qsizetype from) {
  const Cp936& cp = Cp936::Get();
  const uint8_t* const begin = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* p = begin + from;
  const uint8_t* const end = begin + bytes.size();
  const bool gbk = encoding == Encoding::Gbk;
  while (p < end) {
    // Plain ASCII is nearly all of a table: skipped sixteen or eight bytes at a time, straight
    // to the first byte >= 0x80.
#ifdef __SSE2__
    if (end - p >= 16) {
      const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
      if (high == 0) {
        p += 16;
        continue;
      }
      p += std::countr_zero(unsigned(high));
    }
#endif
    if (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      const uint64_t high = word & 0x8080808080808080ULL;
      if (high == 0) {
        p += 8;
        continue;
      }
      if constexpr (std::endian::native == std::endian::little) p += std::countr_zero(high) >> 3;
    }
    if (*p < 0x80) {
      ++p;
      continue;
    }
    if (gbk) {
      // A run of Chinese characters at once, back to the ASCII skip only after it.
      do {
        if (end - p >= 2 && cp.isPair(p[0], p[1])) {
          p += 2;
        } else if (cp.single(p[0])) {
          ++p;
        } else {
          return p - begin;
        }
      } while (p < end && *p >= 0x80);
    } else {
      char32_t cpoint = 0;
      const int n = Utf8SequenceLength(p, end, &cpoint);
      if (n == 0) return p - begin;
      p += n;
    }
  }
  return -1;
}

QString Decode(QByteArrayView bytes, Encoding encoding) {
  return encoding == Encoding::Gbk ? DecodeGbk(bytes) : DecodeUtf8(bytes);
}

qsizetype DecodeInto(QByteArrayView bytes, Encoding encoding, char16_t* out) {
  return encoding == Encoding::Gbk ? DecodeGbkTo(bytes, out) : DecodeUtf8To(bytes, out);
}

bool Encode(QStringView text, Encoding encoding, QByteArray* out, QString* unencodable) {
  return EncodeImpl(text, encoding, nullptr, out, unencodable);
}

bool EncodeWithLineEnd(QStringView text, Encoding encoding, LineEnd lineEnd, QByteArray* out,
                       QString* unencodable) {
  return EncodeImpl(text, encoding, &lineEnd, out, unencodable);
}

}  // namespace gm

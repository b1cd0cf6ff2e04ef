// Lossless reading and writing of the server's text files. Code page 936 comes from ICU's
// "windows-936-2000" converter, turned once into two lookup tables so that a table of a hundred
// megabytes decodes without a call into ICU per character.
#include "app/gbktext.h"

#include "app/appdir.h"
#include "app/env.h"
#include "app/parallel.h"

#include "app/writelog.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

#include <cstdint>
#include <cstring>

namespace gm {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // byte b (>= 0x80) travels as U+DC00 + b

bool IsEscape(char16_t u) { return u >= 0xDC80 && u <= 0xDCFF; }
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
    *o++ = u ? u : char16_t(kEscapeBase + b);
    ++p;
  }
  return o - begin;
}

QString DecodeGbk(QByteArrayView bytes) {
  QString text(bytes.size(), Qt::Uninitialized);
  Finish(&text, DecodeGbkTo(bytes, reinterpret_cast<char16_t*>(text.data())));
  return text;
}

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at p (1..4), or 0 when the byte at p does not start
// one: overlong forms, surrogates, code points above U+10FFFF and cut sequences all give 0.
int Utf8SequenceLength(const uint8_t* p, const uint8_t* end, char32_t* cp) {
  const uint8_t b = p[0];
  const ptrdiff_t left = end - p;
  if (b < 0x80) {
    *cp = b;
    return 1;
  }
  if (b >= 0xC2 && b <= 0xDF) {
    if (left < 2 || !IsContinuation(p[1])) return 0;
    *cp = char32_t(b & 0x1F) << 6 | (p[1] & 0x3F);
    return 2;
  }
  if (b >= 0xE0 && b <= 0xEF) {
    if (left < 3) return 0;
    const uint8_t lo = b == 0xE0 ? 0xA0 : 0x80;
    const uint8_t hi = b == 0xED ? 0x9F : 0xBF;
    if (p[1] < lo || p[1] > hi || !IsContinuation(p[2])) return 0;
    *cp = char32_t(b & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (left < 4) return 0;
    const uint8_t lo = b == 0xF0 ? 0x90 : 0x80;
    const uint8_t hi = b == 0xF4 ? 0x8F : 0xBF;
    if (p[1] < lo || p[1] > hi || !IsContinuation(p[2]) || !IsContinuation(p[3])) return 0;
    *cp = char32_t(b & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 |
          (p[3] & 0x3F);
    return 4;
  }
  return 0;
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
      *o++ = char16_t(kEscapeBase + *p++);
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
      if (IsEscape(u)) {
        sink.Put(uint8_t(u - kEscapeBase));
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

// The refused characters as a message shows them: invisible ones by their code, and so are the
// spaces other than the ordinary one (a no-break space would show as a gap in the sentence).
QString ListForMessage(const QString& characters) {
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

// Lines split inside bytes[from, size); offsets stay those of the whole array.
std::vector<LineSpan> SplitFrom(QByteArrayView bytes, qsizetype from) {
  std::vector<LineSpan> lines;
  if (from >= bytes.size()) return lines;
  lines.reserve(size_t((bytes.size() - from) / 48 + 1));
  ForEachLine(bytes.sliced(from), [&](LineSpan span) {
    span.begin += from;
    lines.push_back(span);
  });
  return lines;
}

qsizetype BomLength(QByteArrayView bytes) {
  return bytes.startsWith(QByteArrayView(kUtf8Bom, 3)) ? 3 : 0;
}

QString Utf16Refusal(const QString& path) {
  return QStringLiteral("文件“%1”是UTF-16编码的，本程序只读写GBK和UTF-8编码的文件，没有读取或写入它。"
                        "请先把它转存为GBK编码。")
      .arg(DisplayName(path));
}

}  // namespace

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

Status RefuseUtf16(const QString& path) { return Status::Error(Utf16Refusal(path)); }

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

qsizetype UndecodableAt(QByteArrayView bytes, Encoding encoding, qsizetype from) {
  const Cp936& cp = Cp936::Get();
  const uint8_t* const begin = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* p = begin + from;
  const uint8_t* const end = begin + bytes.size();
  const bool gbk = encoding == Encoding::Gbk;
  while (p < end) {
    // Plain ASCII is nearly all of a table: eight bytes at a time.
    if (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        p += 8;
        continue;
      }
    }
    if (*p < 0x80) {
      ++p;
      continue;
    }
    if (gbk) {
      if (end - p >= 2 && cp.pair(p[0], p[1])) {
        p += 2;
      } else if (cp.single(p[0])) {
        ++p;
      } else {
        return p - begin;
      }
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

std::vector<LineSpan> SplitLines(QByteArrayView bytes) { return SplitFrom(bytes, 0); }

QByteArrayView TextFile::lineBytes(size_t i) const {
  const LineSpan& span = lines.at(i);
  return QByteArrayView(bytes.constData() + span.begin, span.length);
}

QByteArrayView TextFile::rawLine(size_t i) const {
  const LineSpan& span = lines.at(i);
  return QByteArrayView(bytes.constData() + span.begin, span.length + span.terminatorLength);
}

QString TextFile::line(size_t i) const { return Decode(lineBytes(i), style.encoding); }

QStringList TextFile::decodedLines() const {
  QStringList result;
  result.reserve(qsizetype(lines.size()));
  for (size_t i = 0; i < lines.size(); ++i) result.append(line(i));
  return result;
}

bool TextFile::endsWithLineEnd() const { return !lines.empty() && lines.back().terminatorLength > 0; }

TextFile ParseText(QByteArray bytes) {
  TextFile file;
  file.bytes = std::move(bytes);
  file.style = DetectStyle(file.bytes);
  file.bodyStart = file.style.encoding == Encoding::Utf8Bom ? BomLength(file.bytes) : 0;
  file.lines = SplitFrom(file.bytes, file.bodyStart);
  return file;
}

Status ReadTextFile(const QString& path, TextFile* out) {
  QByteArray bytes;
  const Status status = Env::Default()->ReadAll(path, &bytes);
  if (!status.ok()) return status;
  try {
    *out = ParseText(std::move(bytes));
  } catch (const std::bad_alloc&) {
    *out = TextFile();
    return Status::Error(
        QStringLiteral("无法读取文件“%1”：内存不足").arg(DisplayName(path)));
  }
  if (out->style.hazard == Hazard::Utf16) {
    *out = TextFile();
    return Status::Error(Utf16Refusal(path));
  }
  return Status::Ok();
}

// The byte order mark is not part of the text: WriteNewTextFile puts it in front, and an
// append goes after the one already in the file.
Status EncodeText(const QString& text, const TextStyle& style, QByteArray* out,
                  const QString& fileName) {
  QString refused;
  if (EncodeImpl(text, style.encoding, &style.lineEnd, out, &refused)) return Status::Ok();
  const QString list = ListForMessage(refused);
  if (fileName.isEmpty()) {
    return Status::Error(QStringLiteral("编码无法保存这些字符：%1，未写入任何内容。").arg(list));
  }
  return Status::Error(
      QStringLiteral("文件“%1”的编码无法保存这些字符：%2，未写入任何内容。").arg(fileName, list));
}

namespace {

bool WordBreak(QChar c) {
  return c == u' ' || c == u'\t' || c == u',' || c == u'|' || c == u'=' || c == u'\r' || c == u'\n';
}

// Where the word around text[at] was read from: "itemset.txt第12行", or nothing.
QString RawByteOrigin(QStringView text, qsizetype at, const QString& dataFolder) {
  qsizetype start = at, end = at + 1;
  while (start > 0 && !WordBreak(text[start - 1])) --start;
  while (end < text.size() && !WordBreak(text[end])) ++end;
  const QStringView word = text.sliced(start, end - start);
  for (const QString& name : DataTableNames()) {
    const QString path = TablePath(dataFolder, name);
    TextFile file;
    if (!Env::Default()->Exists(path) || !ReadTextFile(path, &file).ok()) continue;
    for (size_t i = 0; i < file.lineCount(); ++i) {
      if (file.line(i).contains(word)) return QStringLiteral("%1第%2行").arg(DisplayName(path)).arg(i + 1);
    }
  }
  return QString();
}

}  // namespace

Status RefuseRawBytes(QStringView text, const QString& fileName, const QString& dataFolder) {
  QStringList bytes;
  qsizetype first = -1;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      ++i;  // a real pair: its low half is no byte
      continue;
    }
    if (!IsEscape(text[i].unicode())) continue;
    if (first < 0) first = i;
    const QString value =
        QStringLiteral("0x") + QString::number(text[i].unicode() - kEscapeBase, 16).toUpper();
    if (!bytes.contains(value)) bytes << value;
  }
  if (first < 0) return Status::Ok();
  const QString origin = dataFolder.isEmpty() ? QString() : RawByteOrigin(text, first, dataFolder);
  const QString where =
      origin.isEmpty() ? QStringLiteral("它是从某个表格里读来的，那个表格的这一处已经损坏")
                       : QStringLiteral("它来自%1，那一行有不是GBK编码的字节").arg(origin);
  return Status::Error(
      QStringLiteral("要写入文件“%1”的文字里有不是GBK文字的字节（%2）：%3。请先在那个表格里改正这一处，"
                     "未写入任何内容。")
          .arg(fileName, bytes.join(QStringLiteral("、")), where));
}

Status EncodeFileContent(const QString& text, const TextStyle& style, QByteArray* out,
                         const QString& fileName) {
  const Status encoded = EncodeText(text, style, out, fileName);
  if (encoded.ok() && style.encoding == Encoding::Utf8Bom) out->prepend(kUtf8Bom, 3);
  return encoded;
}

namespace {

QString EncodingName(Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8:
      return QStringLiteral("UTF-8");
    case Encoding::Utf8Bom:
      return QStringLiteral("带BOM的UTF-8");
    case Encoding::Gbk:
      break;
  }
  return QStringLiteral("GBK");
}

bool IsAscii(const std::vector<QByteArrayView>& pieces) {
  for (const QByteArrayView bytes : pieces) {
    for (char c : bytes) {
      if (uchar(c) >= 0x80) return false;
    }
  }
  return true;
}

// The writer's invariant: the bytes it leaves are read back, next time, in the encoding they
// were written in. Plain ASCII reads the same in GBK and in UTF-8 without a byte order mark.
// The bytes may be given in pieces, each ending where a character does.
Status CheckReadsBack(const QString& path, const std::vector<QByteArrayView>& pieces,
                      Encoding meant) {
  const TextStyle style = DetectStyle(pieces);
  if (style.hazard == Hazard::None && style.encoding == meant) return Status::Ok();
  if (style.hazard == Hazard::None && meant != Encoding::Utf8Bom &&
      style.encoding != Encoding::Utf8Bom && IsAscii(pieces)) {
    return Status::Ok();
  }
  return Status::Error(
      QStringLiteral("写入后，文件“%1”下次会被当作%2读取，而它是按%3写的，其中的中文将被读错，"
                     "所以未写入任何内容。请换一个写法（例如换几个字）再试。")
          .arg(DisplayName(path), EncodingName(style.encoding), EncodingName(meant)));
}

Status CheckReadsBack(const QString& path, QByteArrayView bytes, Encoding meant) {
  return CheckReadsBack(path, std::vector<QByteArrayView>{bytes}, meant);
}

Status OutOfMemory(const QString& path) {
  return Status::Error(
      QStringLiteral("内存不足，无法完成对文件“%1”的写入，未写入任何内容。").arg(DisplayName(path)));
}

// The bytes of path as they are now, without splitting them: a table directly, an own file
// without following a link.
Status ReadCurrentBytes(const QString& path, bool* exists, QByteArray* bytes) {
  Env* env = Env::Default();
  bytes->clear();
  Env::OwnFile own;
  if (OwnFileOf(path, &own)) {
    const Status read = env->OwnRead(own, bytes);
    *exists = read.code() != Status::Code::NotFound;
    return *exists ? read : Status::Ok();
  }
  *exists = env->Exists(path);
  if (!*exists) return Status::Ok();
  return env->ReadAll(path, bytes);
}

Status ReadCurrent(const QString& path, CurrentFile* now) {
  now->path = path;
  now->text = TextFile();
  Env::OwnFile own;
  if (OwnFileOf(path, &own)) {
    QByteArray bytes;
    const Status read = ReadCurrentBytes(path, &now->exists, &bytes);
    if (!read.ok()) return read;
    if (!now->exists) return Status::Ok();
    now->text = ParseText(std::move(bytes));
    if (now->text.style.hazard == Hazard::Utf16) {
      now->text = TextFile();
      return Status::Error(Utf16Refusal(path));
    }
    return Status::Ok();
  }
  now->exists = Env::Default()->Exists(path);
  if (!now->exists) return Status::Ok();
  return ReadTextFile(path, &now->text);
}

QString FolderOf(const QString& path) {
  const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  if (slash < 0) return QStringLiteral(".");
  if (slash == 0) return path.left(1);
  return path.left(slash);
}

// The folder whose lock guards a file: the one that holds it once symbolic links are followed,
// since that is where the write goes; two server folders may link to one shared table.
QString LockFolderOf(const QString& path) {
  if (OwnFileOf(path)) return FolderOf(path);  // no link of SCript is followed
  const QFileInfo info(path);
  if (info.isSymLink()) {
    const QString target = info.canonicalFilePath();
    if (!target.isEmpty()) return FolderOf(target);
  }
  return FolderOf(path);
}

}  // namespace

bool OwnFileOf(const QString& path, Env::OwnFile* own) {
  const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  if (slash <= 0 || slash + 1 >= path.size()) return false;
  const QString folder = path.left(slash);
  const QString& data = WriteLog::Get().dataFolder();
  // A data folder that happens to be named script holds the tables, not the program's files.
  if (!data.isEmpty() && path.left(slash + 1) == data) return false;
  if (DisplayName(folder).compare(QLatin1String(kScriptFolder), Qt::CaseInsensitive) != 0) return false;
  if (own) *own = {folder, path.mid(slash + 1)};
  return true;
}

Status StyleForWriting(const CurrentFile& now, TextStyle* style) {
  *style = TextStyle();
  if (!now.exists) return Status::Ok();
  switch (now.text.style.hazard) {
    case Hazard::Utf16:
      return Status::Error(Utf16Refusal(now.path));
    case Hazard::BomWithoutUtf8:
      return Status::Error(
          QStringLiteral("文件“%1”开头有UTF-8的字节顺序标记，内容却不是UTF-8，无法确定应当用哪种编码"
                         "写入，为免写乱，未写入任何内容。请先检查这个文件的编码。")
              .arg(DisplayName(now.path)));
    case Hazard::None:
      break;
  }
  *style = now.text.style;
  return Status::Ok();
}

namespace {

// Whether the source holds exactly bytes, compared in pieces on all cores (a few hundred
// megabytes are read from the system's cache in a few tens of milliseconds).
Status SameBytes(Env* env, Env::Source* source, const QByteArray& bytes, bool* same) {
  constexpr qsizetype kPiece = qsizetype(4) << 20;
  // One piece more than the bytes fill: the source must end where they do.
  const qsizetype pieces = bytes.size() / kPiece + 1;
  std::atomic<bool> differ{false};
  std::vector<Status> errors(static_cast<size_t>(pieces));
  RunParts(pieces, [&](qsizetype i) {
    if (differ) return;
    const qsizetype from = i * kPiece;
    const qsizetype want = std::min(kPiece, bytes.size() - from);
    try {
      // One byte more than wanted, to see the end (or more) of the file.
      std::unique_ptr<char[]> buffer(new char[size_t(want) + 1]);
      qsizetype got = 0;
      errors[size_t(i)] = env->ReadSourceAt(source, from, buffer.get(), want + 1, &got);
      const qsizetype expect = std::min(want + 1, bytes.size() - from);
      if (errors[size_t(i)].ok() &&
          (got != expect ||
           std::memcmp(buffer.get(), bytes.constData() + from, size_t(want)) != 0)) {
        differ = true;
      }
    } catch (const std::bad_alloc&) {
      errors[size_t(i)] = Status::Error(QStringLiteral("内存不足"));
    }
  });
  for (const Status& error : errors) {
    if (!error.ok()) return error;
  }
  *same = !differ;
  return Status::Ok();
}

}  // namespace

Status LockFor(const QString& path, std::unique_ptr<Env::Lock>* lock) {
  Env* env = Env::Default();
  const QString dir = LockFolderOf(path);
  const Status status = env->LockFolder(dir, lock);
  if (!status.ok()) return status;
  // A group write a crash interrupted is finished before anything of the folder is read.
  return env->CompleteGroupWrites(dir);
}

namespace {

// Takes the lock that guards the files (they lie in one folder) and reads them as they are now.
Status LockAndRead(const QStringList& paths, std::unique_ptr<Env::Lock>* lock,
                   std::vector<CurrentFile>* now) {
  Status status = LockFor(paths.front(), lock);
  if (!status.ok()) return status;
  now->assign(size_t(paths.size()), CurrentFile());
  for (qsizetype i = 0; i < paths.size(); ++i) {
    status = ReadCurrent(paths.at(i), &(*now)[size_t(i)]);
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

// Runs write, the call that changes the files, between the backups of what they held (no
// backup, no write) and the record of the change for undo, made only when write succeeded.
// before is emptied once backed up: a table of a hundred megabytes need not be held twice.
// afterHashes: the ContentHash of each file's new bytes.
Status BackedUpWrite(std::vector<CurrentFile>* before, const std::vector<QByteArray>& afterHashes,
                     const std::function<Status()>& write, Backup backup = Backup::Tables) {
  WriteLog& log = WriteLog::Get();
  // A backup whose write did not happen goes again, when the file still holds what it kept.
  const auto holds = [](const QString& path, const QByteArray& hash) {
    bool exists = false;
    QByteArray bytes;
    return ReadCurrentBytes(path, &exists, &bytes).ok() && exists && ContentHash(bytes) == hash;
  };
  QStringList paths;
  for (const CurrentFile& file : *before) {
    paths.append(file.path);
    const Status kept =
        log.BeforeWrite(file.path, file.exists, file.text.bytes, backup == Backup::Always);
    if (!kept.ok()) {
      log.Abandon(holds);
      return kept;
    }
  }
  before->clear();
  const Status written = write();
  if (!written.ok()) {
    log.Abandon(holds);
    return written;
  }
  log.AfterWrite(paths, afterHashes);
  return written;
}

// Writes one whole file: an own file without following links, a table through WriteAtomic.
Status ReplaceWhole(const QString& path, const QByteArray& data) {
  Env::OwnFile own;
  if (OwnFileOf(path, &own)) return Env::Default()->OwnReplace(own, {QByteArrayView(data)});
  return Env::Default()->WriteAtomic(path, data);
}

Status ReplaceAll(const std::vector<Env::Replacement>& files) {
  // One file alone needs no group note, and may then be written in place when it must be.
  if (files.size() == 1) return ReplaceWhole(files[0].path, files[0].data);
  for (const Env::Replacement& file : files) {
    if (OwnFileOf(file.path)) {
      return Status::Error(QStringLiteral("内部错误：SCript里的文件不能成组写入，未写入任何内容。"));
    }
  }
  return Env::Default()->WriteAtomicGroup(files);
}

}  // namespace

Status RewriteFile(const QString& path, const ComposeFile& compose, Backup backup) {
  return RewriteFiles(
      {path},
      [&](const std::vector<CurrentFile>& now, std::vector<Composed>* next) {
        next->resize(1);
        return compose(now.front(), &next->front());
      },
      backup);
}

Status RewriteFiles(const QStringList& paths, const ComposeFiles& compose, Backup backup) {
  if (paths.isEmpty()) return Status::Ok();
  try {
    std::unique_ptr<Env::Lock> lock;
    std::vector<CurrentFile> now;
    Status status = LockAndRead(paths, &lock, &now);
    if (!status.ok()) return status;
    std::vector<Composed> next;
    status = compose(now, &next);
    if (!status.ok()) return status;
    if (next.size() != now.size()) {
      return Status::Error(QStringLiteral("内部错误：要写入的文件数目不对，未写入任何内容。"));
    }
    std::vector<Env::Replacement> files;
    std::vector<QByteArray> written;
    for (qsizetype i = 0; i < paths.size(); ++i) {
      status = CheckReadsBack(paths.at(i), next[size_t(i)].bytes, next[size_t(i)].encoding);
      if (!status.ok()) return status;
      files.push_back({paths.at(i), next[size_t(i)].bytes});
      written.push_back(ContentHash(next[size_t(i)].bytes));
    }
    next.clear();
    return BackedUpWrite(&now, written, [&] { return ReplaceAll(files); }, backup);
  } catch (const std::bad_alloc&) {
    return OutOfMemory(paths.front());
  }
}

Status RestoreFiles(const std::vector<Restoration>& files,
                    const std::function<QString(const QString& path)>& changed) {
  if (files.empty()) return Status::Ok();
  try {
    std::unique_ptr<Env::Lock> lock;
    Status status = LockFor(files.front().path, &lock);
    if (!status.ok()) return status;
    std::vector<CurrentFile> now(files.size());
    std::vector<QByteArray> hashes;
    for (size_t i = 0; i < files.size(); ++i) {
      now[i].path = files[i].path;
      status = ReadCurrentBytes(files[i].path, &now[i].exists, &now[i].text.bytes);
      if (!status.ok()) return status;
      if (!now[i].exists || ContentHash(now[i].text.bytes) != files[i].expectedHash) {
        return Status::Error(changed(files[i].path));
      }
      hashes.push_back(ContentHash(files[i].bytes));
    }
    std::vector<Env::Replacement> replacements;
    for (const Restoration& file : files) replacements.push_back({file.path, file.bytes});
    // The state being undone keeps a backup of its own, a script's as well as a table's.
    return BackedUpWrite(&now, hashes, [&] { return ReplaceAll(replacements); }, Backup::Always);
  } catch (const std::bad_alloc&) {
    return OutOfMemory(files.front().path);
  }
}

Status RewriteLoadedFile(const QString& path, const QByteArray& loaded, const Status& changed,
                         const ComposeLoaded& compose) {
  Env* env = Env::Default();
  try {
    std::unique_ptr<Env::Lock> lock;
    Status status = LockFor(path, &lock);
    if (!status.ok()) return status;
    if (!env->Exists(path)) return changed;
    // Compared through one open file, which the writes check has not changed since.
    std::unique_ptr<Env::Source> source;
    status = env->OpenSource(path, &source);
    if (!status.ok()) return status;
    bool same = true;
    status = SameBytes(env, source.get(), loaded, &same);
    if (!status.ok()) return status;
    if (!same) return changed;
    std::vector<QByteArrayView> pieces;
    Encoding encoding = Encoding::Gbk;
    status = compose(&pieces, &encoding);
    if (!status.ok()) return status;
    status = CheckReadsBack(path, pieces, encoding);
    if (!status.ok()) return status;
    // What is on disk is the loaded bytes: they are the backup, without reading them again.
    std::vector<CurrentFile> before(1);
    before[0].path = path;
    before[0].exists = true;
    before[0].text.bytes = loaded;
    return BackedUpWrite(&before, {ContentHash(pieces)},
                         [&] { return env->WriteAtomicPieces(path, pieces, source.get()); });
  } catch (const std::bad_alloc&) {
    return OutOfMemory(path);
  }
}

Status AppendToFile(const QString& path, const ComposeAddition& compose) {
  Env* env = Env::Default();
  try {
    std::unique_ptr<Env::Lock> lock;
    std::vector<CurrentFile> now;
    Status status = LockAndRead({path}, &lock, &now);
    if (!status.ok()) return status;
    Composed added;
    status = compose(now.front(), &added);
    if (!status.ok()) return status;
    const QByteArray whole = now.front().text.bytes + added.bytes;
    status = CheckReadsBack(path, whole, added.encoding);
    if (!status.ok()) return status;
    return BackedUpWrite(&now, {ContentHash(whole)}, [&] {
      Env::OwnFile own;
      if (OwnFileOf(path, &own)) return env->OwnAppend(own, added.bytes);
      return env->Append(path, added.bytes);
    });
  } catch (const std::bad_alloc&) {
    return OutOfMemory(path);
  }
}

Status RemoveFile(const QString& path, const QByteArray& expectedHash) {
  Env* env = Env::Default();
  try {
    std::unique_ptr<Env::Lock> lock;
    std::vector<CurrentFile> now;
    Status status = LockAndRead({path}, &lock, &now);
    if (!status.ok()) return status;
    if (!now.front().exists) return Status::Ok();
    if (!expectedHash.isEmpty() && ContentHash(now.front().text.bytes) != expectedHash) {
      return Status::Error(
          QStringLiteral("文件“%1”在上次写入之后又被改动过，为免丢掉这些改动，没有删除它。")
              .arg(DisplayName(path)));
    }
    return BackedUpWrite(&now, {ContentHash(QByteArray())}, [&] {
      Env::OwnFile own;
      if (OwnFileOf(path, &own)) return env->OwnRemove(own);
      return env->Remove(path);
    });
  } catch (const std::bad_alloc&) {
    return OutOfMemory(path);
  }
}

Status WriteNewTextFile(const QString& path, const QString& text, const TextStyle& style,
                        Backup backup) {
  return RewriteFile(
      path,
      [&](const CurrentFile&, Composed* next) {
        next->encoding = style.encoding;
        return EncodeFileContent(text, style, &next->bytes, DisplayName(path));
      },
      backup);
}

Status AppendTextToFile(const QString& path, const QString& text) {
  return AppendToFile(path, [&](const CurrentFile& now, Composed* added) {
    TextStyle style;  // a new file: GBK with CR LF
    const Status writable = StyleForWriting(now, &style);
    if (!writable.ok()) return writable;
    added->encoding = style.encoding;
    return EncodeText(text, style, &added->bytes, DisplayName(path));
  });
}

Status AppendRecord(const QString& path, const QString& text) {
  // A record for a table or for its private copy in SCript: the tables lie in the one folder
  // or the one above it.
  QString folder = QFileInfo(path).path() + u'/';
  if (DisplayName(folder).compare(QLatin1String(kScriptFolder), Qt::CaseInsensitive) == 0) {
    folder = QFileInfo(QFileInfo(path).path()).path() + u'/';
  }
  const Status raw = RefuseRawBytes(text, DisplayName(path), folder);
  if (!raw.ok()) return raw;
  return AppendToFile(path, [&](const CurrentFile& now, Composed* added) {
    TextStyle style;
    const Status writable = StyleForWriting(now, &style);
    if (!writable.ok()) return writable;
    added->encoding = style.encoding;
    const QString lineBreak = QStringLiteral("\r\n");  // becomes the file's own line end
    return EncodeText(now.exists ? lineBreak + text + lineBreak : text + lineBreak, style,
                      &added->bytes, DisplayName(path));
  });
}

QString DisplayName(const QString& path) {
  qsizetype end = path.size();
  while (end > 1 && (path.at(end - 1) == u'/' || path.at(end - 1) == u'\\')) --end;
  qsizetype start = end;
  while (start > 0 && path.at(start - 1) != u'/' && path.at(start - 1) != u'\\') --start;
  return path.mid(start, end - start);
}

}  // namespace gm

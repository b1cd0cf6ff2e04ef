#include "check/encodings.h"

#include <QByteArray>

#include "text/utf8.h"

namespace gm {

namespace {

// A message shows a line, not a table: its first characters.
constexpr qsizetype kShown = 40;

// A message is one line: a TAB of the row is shown as a space. Other control characters, and
// the C1 ones a Latin-1 reading makes of GBK bytes 0x80 to 0x9F (0x9B starts an escape sequence
// in some terminals), are shown as U+FFFD: a message reaches terminals and report files.
QString Shown(QString text) {
  if (text.size() > kShown) text = text.left(kShown) + QStringLiteral("…");
  for (QChar& c : text) {
    const char16_t u = c.unicode();
    if (u == u'\t') {
      c = u' ';
    } else if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) {
      c = QChar(0xFFFD);
    }
  }
  return text;
}

bool HasHighByte(QByteArrayView row) {
  for (const char c : row) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// Calls f(code point, length) for each character; false when the bytes are no well-formed
// UTF-8 (then f has seen only the characters before the fault). Most GBK rows fail within
// their first two characters.
template <typename F>
bool ForEachUtf8(QByteArrayView row, F&& f) {
  const auto* p = reinterpret_cast<const uint8_t*>(row.data());
  const auto* const end = p + row.size();
  while (p < end) {
    char32_t cp = 0;
    const int n = Utf8SequenceLength(p, end, &cp);
    if (n == 0) return false;
    if (!f(cp, n)) return false;
    p += n;
  }
  return true;
}

// GB 2312's common characters: its 3,755 level-one hanzi and its punctuation rows.
bool CommonGbkPair(uint8_t lead, uint8_t trail) {
  if (trail < 0xA1 || trail == 0xFF) return false;
  return (lead >= 0xB0 && lead <= 0xD7) || (lead >= 0xA1 && lead <= 0xA3);
}

struct GbkPairs {
  qsizetype pairs = 0;   // two-byte characters
  qsizetype common = 0;  // of them, CommonGbkPair
  qsizetype faults = 0;  // bytes that make no character
  qsizetype euros = 0;   // 0x80 alone
  qsizetype chars() const { return pairs + faults + euros; }
};

GbkPairs CountGbk(QByteArrayView bytes) {
  GbkPairs out;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p < end) {
    const uint8_t b = *p;
    if (b < 0x80) {
      ++p;
    } else if (b == 0x80 || b == 0xFF) {
      // 0x80 is the euro sign in this code page: one byte, no pair.
      if (b == 0xFF) {
        ++out.faults;
      } else {
        ++out.euros;
      }
      ++p;
    } else if (end - p >= 2 && p[1] >= 0x40 && p[1] <= 0xFE && p[1] != 0x7F) {
      ++out.pairs;
      if (CommonGbkPair(b, p[1])) ++out.common;
      p += 2;
    } else {
      ++out.faults;
      ++p;
    }
  }
  return out;
}

// The characters Chinese text in UTF-8 is made of; Latin letters with accents, Greek, Cyrillic
// and the like are what GBK bytes read as UTF-8 by chance.
bool ChineseTextCharacter(char32_t c) {
  return c == 0xB7 || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x206F) ||
         (c >= 0x2100 && c <= 0x27BF) || (c >= 0x3000 && c <= 0x32FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xE000 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF);
}

// The byte of Windows-1252 (its C1 range as Latin-1 has it, for the decoders that do so) that
// reads as c; -1 for a character that is none.
int Windows1252Byte(char32_t c) {
  if (c >= 0x80 && c <= 0xFF) return int(c);
  switch (c) {
    case 0x20AC: return 0x80;
    case 0x201A: return 0x82;
    case 0x0192: return 0x83;
    case 0x201E: return 0x84;
    case 0x2026: return 0x85;
    case 0x2020: return 0x86;
    case 0x2021: return 0x87;
    case 0x02C6: return 0x88;
    case 0x2030: return 0x89;
    case 0x0160: return 0x8A;
    case 0x2039: return 0x8B;
    case 0x0152: return 0x8C;
    case 0x017D: return 0x8E;
    case 0x2018: return 0x91;
    case 0x2019: return 0x92;
    case 0x201C: return 0x93;
    case 0x201D: return 0x94;
    case 0x2022: return 0x95;
    case 0x2013: return 0x96;
    case 0x2014: return 0x97;
    case 0x02DC: return 0x98;
    case 0x2122: return 0x99;
    case 0x0161: return 0x9A;
    case 0x203A: return 0x9B;
    case 0x0153: return 0x9C;
    case 0x017E: return 0x9E;
    case 0x0178: return 0x9F;
  }
  return -1;
}

}  // namespace

bool IsUtf8Row(QByteArrayView row, Utf8Reading* reading) {
  if (!HasHighByte(row)) return false;
  bool threeBytes = false;
  QString text;
  const bool wellFormed = ForEachUtf8(row, [&](char32_t cp, int length) {
    if (cp < 0x80) return true;
    if (!ChineseTextCharacter(cp)) return false;
    threeBytes = threeBytes || length == 3;
    return true;
  });
  if (!wellFormed || !threeBytes) return false;
  // Which reading has more of the common characters: the UTF-8 one's counted as GBK would
  // write them.
  const QString asUtf8 = QString::fromUtf8(row);
  qsizetype utf8Chars = 0, utf8Common = 0;
  for (qsizetype i = 0; i < asUtf8.size(); ++i) {
    const QChar c = asUtf8[i];
    if (c.unicode() < 0x80) continue;
    ++utf8Chars;
    QByteArray bytes;
    if (Encode(QStringView(asUtf8).sliced(i, 1), Encoding::Gbk, &bytes) && bytes.size() == 2 &&
        CommonGbkPair(uint8_t(bytes[0]), uint8_t(bytes[1]))) {
      ++utf8Common;
    }
  }
  const GbkPairs gbk = CountGbk(row);
  const qsizetype gbkChars = gbk.pairs + gbk.faults;
  if (utf8Chars == 0 || gbkChars == 0) return false;
  if (utf8Common * gbkChars <= gbk.common * utf8Chars) return false;
  if (reading) {
    reading->asUtf8 = Shown(asUtf8);
    reading->asGbk = Shown(Decode(row, Encoding::Gbk));
  }
  return true;
}

namespace {

// How much of a re-encoding a row shows: none; enough to count towards a whole table's (where
// the other rows are the evidence); or enough to be named on its own line.
enum class Reencoding { None, InTable, Line };

// The bytes a row was before it went through the Western code page, when every character beyond
// ASCII is one of that code page. Nearly every row asked about is GBK and fails within its first
// characters: it is told before anything is allocated.
bool Unwind(QByteArrayView row, QByteArray* bytes) {
  const auto ofThePage = [](char32_t cp, int) { return cp < 0x80 || Windows1252Byte(cp) >= 0; };
  if (!ForEachUtf8(row, ofThePage)) return false;
  bytes->reserve(row.size());
  ForEachUtf8(row, [&](char32_t cp, int) {
    bytes->append(char(cp < 0x80 ? int(cp) : Windows1252Byte(cp)));
    return true;
  });
  return true;
}

// One line stands alone: genuine GBK text is itself, now and then, UTF-8 of Latin letters from
// end to end (C2 A1 to C2 BF and C3 A1 to C3 BF are 62 common hanzi: 忙毛 reads as "æë"), and
// then its bytes unwound are GBK too. So a line is named only on evidence enough:
// - at least two GBK characters come out, every byte beyond ASCII in one, at least three
//   quarters of them common (what a name or a description is made of);
// - the stored bytes read as GBK have a smaller share of common characters than what comes out:
//   text of common characters alone is never called re-encoded (its share is all of them);
// - and at least one of the stored characters common: accented capitals in UTF-8 (À to ×, C3 80
//   to C3 97) unwind to common GBK pairs ("ÇÃ" of "OPÇÃO" to 敲), but read as GBK they are rare
//   characters alone (脟脙, as 脙脙 is "ÃÃ"); of re-encoded Chinese, every byte A1 to BF or E1
//   to FE of the original (two thirds of the trail bytes, two fifths of the common characters'
//   lead bytes) reads as a common one.
//   A few lines of Chinese whose bytes are none of these (旅行商人) go unnamed so.
bool LineEvidence(QByteArrayView row, const GbkPairs& original) {
  if (original.pairs < 2 || original.euros > 0) return false;
  if (original.common * 4 < original.pairs * 3) return false;
  const GbkPairs stored = CountGbk(row);
  if (stored.common == 0) return false;
  return original.common * stored.chars() > stored.common * original.pairs;
}

Reencoding Reencoded(QByteArrayView row, QByteArray* bytes) {
  if (!Unwind(row, bytes)) return Reencoding::None;
  const GbkPairs gbk = CountGbk(*bytes);
  if (gbk.pairs == 0 || gbk.faults > 0) return Reencoding::None;
  return LineEvidence(row, gbk) ? Reencoding::Line : Reencoding::InTable;
}

}  // namespace

bool IsReencodedRow(QByteArrayView row, QString* original) {
  if (!HasHighByte(row)) return false;
  QByteArray bytes;
  if (Reencoded(row, &bytes) == Reencoding::None) return false;
  if (original) *original = Shown(Decode(bytes, Encoding::Gbk));
  return true;
}

bool IsReencodedLine(QByteArrayView row, ReencodedReading* reading) {
  if (!HasHighByte(row)) return false;
  QByteArray bytes;
  if (Reencoded(row, &bytes) != Reencoding::Line) return false;
  if (reading) {
    reading->asStored = Shown(QString::fromUtf8(row));
    reading->original = Shown(Decode(bytes, Encoding::Gbk));
  }
  return true;
}

bool EncodingFindings::add(QByteArrayView row, Encoding encoding, qsizetype line) {
  // Most rows of a GBK table stop being UTF-8 at their first character: one walk tells, before
  // either reading is tried.
  const auto* p = reinterpret_cast<const uint8_t*>(row.data());
  const auto* const end = p + row.size();
  while (p < end && *p < 0x80) ++p;
  if (p == end) return false;
  ++highRows_;
  for (const uint8_t* q = p; q < end;) {
    char32_t cp = 0;
    const int n = Utf8SequenceLength(q, end, &cp);
    if (n == 0) return false;
    q += n;
  }
  QByteArray unwound;
  const Reencoding reencoding = Reencoded(row, &unwound);
  if (reencoding != Reencoding::None) {
    if (firstLine_ == 0) {
      firstLine_ = line;
      sampleStored_ = Shown(QString::fromUtf8(row));
      sampleOriginal_ = Shown(Decode(unwound, Encoding::Gbk));
    }
    ++reencodedRows_;
    if (reencoding != Reencoding::Line) return false;
    // Kept for the case that the table as a whole is not re-encoded; its byte that is no GBK,
    // if any, is only what the re-encoding left.
    if (reencodedLines_.size() < kKept) {
      reencodedLines_.append({line, {Shown(QString::fromUtf8(row)), Shown(Decode(unwound, Encoding::Gbk))}});
    } else {
      ++moreReencoded_;
    }
    return true;
  }
  if (encoding != Encoding::Gbk) return false;
  if (utf8Lines_.size() >= kKept) {
    if (!IsUtf8Row(row)) return false;
    ++moreUtf8_;
    return true;
  }
  Utf8Reading reading;
  if (!IsUtf8Row(row, &reading)) return false;
  utf8Lines_.append({line, std::move(reading)});
  return true;
}

namespace {

// The lines of a later part after those kept, their lines moved, as long as there is room; the
// others only counted.
template <typename Line>
void AppendKept(QList<Line>* kept, qsizetype* more, const QList<Line>& later, qsizetype laterMore,
                qsizetype lineOffset) {
  for (Line line : later) {
    if (kept->size() < EncodingFindings::kKept) {
      line.line += lineOffset;
      kept->append(std::move(line));
    } else {
      ++*more;
    }
  }
  *more += laterMore;
}

}  // namespace

void EncodingFindings::append(const EncodingFindings& later, qsizetype lineOffset) {
  highRows_ += later.highRows_;
  if (firstLine_ == 0 && later.firstLine_ > 0) {
    firstLine_ = later.firstLine_ + lineOffset;
    sampleStored_ = later.sampleStored_;
    sampleOriginal_ = later.sampleOriginal_;
  }
  reencodedRows_ += later.reencodedRows_;
  AppendKept(&reencodedLines_, &moreReencoded_, later.reencodedLines_, later.moreReencoded_, lineOffset);
  AppendKept(&utf8Lines_, &moreUtf8_, later.utf8Lines_, later.moreUtf8_, lineOffset);
}

bool EncodingFindings::utf8Whole() const {
  const qsizetype lines = utf8Lines_.size() + moreUtf8_;
  return lines >= 2 && lines == highRows_;
}

bool EncodingFindings::reencoded() const {
  return reencodedRows_ >= 2 && reencodedRows_ * 5 >= highRows_ * 4;
}

}  // namespace gm

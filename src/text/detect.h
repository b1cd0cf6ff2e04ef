// Which encoding and line end existing bytes are written in: GBK unless the bytes prove UTF-8,
// UTF-16 and a byte order mark without UTF-8 behind it recognised as hazards.
#pragma once

#include <QByteArrayView>
#include <QtGlobal>
#include <vector>

#include "text/codec.h"

namespace gm {

// Why a file that can be read must not be written into: appending GBK or UTF-8 to UTF-16 text,
// or UTF-8 after a byte order mark whose body is something else, would leave a file that no
// encoding reads whole.
enum class Hazard { None, Utf16, BomWithoutUtf8 };

// How a file is written: its encoding and the line end of its new lines.
struct TextStyle {
  Encoding encoding = Encoding::Gbk;
  LineEnd lineEnd = LineEnd::CrLf;
  Hazard hazard = Hazard::None;
  bool operator==(const TextStyle&) const = default;
};

// The style of existing bytes. GBK is the server's own encoding and the answer unless the bytes
// prove otherwise: UTF-8 needs a byte order mark, or Utf8Evidence::convincing(). GBK text forms
// valid UTF-8 by chance: two-byte sequences often (为 is U+03AA), three- and four-byte ones now
// and then (浣犲ソ is 你好, 蟾宫 a character of plane 15), so a few such characters prove nothing.
// UTF-16 (a byte order mark, or NULs at every other byte) and a byte order mark in front of a
// body that is not UTF-8 are recognised as hazards. The line end is the first one found; CR LF
// when there is none.
TextStyle DetectStyle(QByteArrayView bytes);
// The same for bytes given in pieces one after another, each ending where a character does (a
// line, or a run of whole lines).
TextStyle DetectStyle(const std::vector<QByteArrayView>& pieces);

// The signs of UTF-8 in a text, gathered piece by piece for readers that see a file one row at a
// time (each piece must end at a character boundary, as a row does).
class Utf8Evidence {
 public:
  // Adds bytes; false once the text is not well-formed UTF-8 (overlong forms, surrogates, code
  // points above U+10FFFF and cut sequences are not).
  bool Add(QByteArrayView bytes);
  bool wellFormed() const { return wellFormed_; }
  // Well-formed, nothing from the unassigned or private-use planes, at least kUtf8Evidence
  // three-byte characters of the common Chinese and punctuation ranges, and those at least twice
  // as many as all other non-ASCII characters.
  bool convincing() const;
  // How many non-ASCII characters were seen.
  qsizetype nonAscii() const { return common_ + other_; }

 private:
  bool wellFormed_ = true;
  bool implausible_ = false;
  qsizetype common_ = 0;
  qsizetype other_ = 0;
};
inline constexpr int kUtf8Evidence = 3;

// True when bytes start like UTF-16: a byte order mark of either order, or, among the first
// few kilobytes, NULs making up at least an eighth of the bytes and nearly all at even or all at
// odd offsets (ASCII in UTF-16 is half NULs; text of this program never holds one).
bool LooksLikeUtf16(QByteArrayView bytes);

// The UTF-8 byte order mark, three bytes.
inline constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
// 3 when bytes start with it, else 0.
qsizetype BomLength(QByteArrayView bytes);

}  // namespace gm

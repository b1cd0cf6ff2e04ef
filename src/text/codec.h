// The two encodings of the server's text, without losing a byte: code page 936 (GBK, with the
// euro sign and the user-defined areas) and UTF-8. Bytes that do not decode are carried through
// the text as U+DC80..U+DCFF (a "raw byte") and written back as they came.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace gm {

enum class Encoding { Gbk, Utf8, Utf8Bom };
enum class LineEnd { CrLf, Lf, Cr };

QByteArray LineEndBytes(LineEnd lineEnd);

// Byte b (>= 0x80) that does not decode travels as the character kRawByteBase + b.
inline constexpr char16_t kRawByteBase = 0xDC00;
inline bool IsRawByte(char16_t u) { return u >= 0xDC80 && u <= 0xDCFF; }

// Decodes without loss (no byte order mark expected: pass the bytes after it). A byte that does
// not start a character of the encoding becomes the single character U+DC00 + byte.
QString Decode(QByteArrayView bytes, Encoding encoding);
// The same decoding written to out, which must have room for bytes.size() units (never more
// are needed); returns the number written. For building many short texts out of pieces without
// a string for each piece.
qsizetype DecodeInto(QByteArrayView bytes, Encoding encoding, char16_t* out);

// The offset of the first byte at or after from that does not decode in the encoding (the one
// Decode would carry as U+DC00 + byte), or -1 when all of them do. For a check of a whole table
// without decoding it.
qsizetype UndecodableAt(QByteArrayView bytes, Encoding encoding, qsizetype from = 0);

// Encodes text; U+DC80..U+DCFF become their byte again, so Encode(Decode(b)) == b for any b.
// When a character cannot be held by the encoding the result is false and, if given,
// *unencodable lists each such character once, in order of appearance.
bool Encode(QStringView text, Encoding encoding, QByteArray* out, QString* unencodable = nullptr);

// Encode with every line break of text (CR LF, LF or CR, in any mix) turned into lineEnd.
bool EncodeWithLineEnd(QStringView text, Encoding encoding, LineEnd lineEnd, QByteArray* out,
                       QString* unencodable = nullptr);

// Characters for a message ("甲、乙、U+00A0"): invisible ones and spaces other than the ordinary
// one by their code, at most twenty and then how many there were.
QString CharactersForMessage(const QString& characters);

}  // namespace gm

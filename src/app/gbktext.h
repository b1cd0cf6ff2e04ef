// The server's text files, read and written without losing a byte: code page 936 (GBK, with
// the euro sign and the user-defined areas) or UTF-8, lines ending in CR LF, LF or a lone CR.
// Bytes that do not decode are carried through the text as U+DC80..U+DCFF and written back.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstring>
#include <vector>

#include "app/env.h"
#include "app/status.h"

namespace gm {

enum class Encoding { Gbk, Utf8, Utf8Bom };
enum class LineEnd { CrLf, Lf, Cr };

// How a file is written: its encoding and the line end of its new lines.
struct TextStyle {
  Encoding encoding = Encoding::Gbk;
  LineEnd lineEnd = LineEnd::CrLf;
  bool operator==(const TextStyle&) const = default;
};

QByteArray LineEndBytes(LineEnd lineEnd);

// The style of existing bytes: UTF-8 when they start with a byte order mark, or when they are
// valid UTF-8 holding at least one character of three or four bytes (every Chinese character
// is one); GBK otherwise. GBK text forms valid two-byte UTF-8 sequences by chance (a short
// line of Chinese often does), three-byte ones hardly ever, so two-byte ones alone prove
// nothing. The line end is the first one found; CR LF when there is none.
TextStyle DetectStyle(QByteArrayView bytes);

// True when bytes are well-formed UTF-8 (no overlong forms, surrogates or code points above
// U+10FFFF); *longest is the length in bytes of its longest character (0 for no bytes). The test
// behind DetectStyle, for readers that see a file one row at a time (no UTF-8 sequence spans a
// line break): the file is UTF-8 when every row passes and the longest is kUtf8Evidence or more.
bool IsWellFormedUtf8(QByteArrayView bytes, int* longest);
inline constexpr int kUtf8Evidence = 3;

// Decodes without loss (no byte order mark expected: pass the bytes after it). A byte that does
// not start a character of the encoding becomes the single character U+DC00 + byte.
QString Decode(QByteArrayView bytes, Encoding encoding);
// The same decoding written to out, which must have room for bytes.size() units (never more
// are needed); returns the number written. For building many short texts out of pieces without
// a string for each piece.
qsizetype DecodeInto(QByteArrayView bytes, Encoding encoding, char16_t* out);

// Encodes text; U+DC80..U+DCFF become their byte again, so Encode(Decode(b)) == b for any b.
// When a character cannot be held by the encoding the result is false and, if given,
// *unencodable lists each such character once, in order of appearance.
bool Encode(QStringView text, Encoding encoding, QByteArray* out, QString* unencodable = nullptr);

// One line of a file: bytes [begin, begin + length) are its text, then terminatorLength bytes
// of line end (0 for a last line without one).
struct LineSpan {
  qsizetype begin = 0;
  qsizetype length = 0;
  qsizetype terminatorLength = 0;
};

// Calls f(LineSpan) for each line of bytes, split as SplitLines says, without building a list:
// for readers that look at each row once. Offsets count from the start of bytes.
template <typename F>
void ForEachLine(QByteArrayView bytes, F&& f) {
  if (bytes.isEmpty()) return;  // its data may be null, which memchr must not get
  const char* const base = bytes.data();
  const char* p = base;
  const char* const end = base + bytes.size();
  // memchr is vectorised; one search for CR and one for LF, each resumed only when passed, keep
  // the whole split a single pass over the bytes whatever the mix of line ends.
  auto find = [end](const char* from, char c) {
    const void* hit = std::memchr(from, c, size_t(end - from));
    return hit ? static_cast<const char*>(hit) : end;
  };
  const char* nextCr = find(p, '\r');
  const char* nextLf = find(p, '\n');
  while (p < end) {
    if (nextCr < p) nextCr = find(p, '\r');
    if (nextLf < p) nextLf = find(p, '\n');
    const char* brk = nextCr < nextLf ? nextCr : nextLf;
    LineSpan span;
    span.begin = p - base;
    span.length = brk - p;
    if (brk == end) {
      span.terminatorLength = 0;
      p = end;
    } else if (*brk == '\r' && brk + 1 < end && brk[1] == '\n') {
      span.terminatorLength = 2;
      p = brk + 2;
    } else {
      span.terminatorLength = 1;
      p = brk + 1;
    }
    f(span);
  }
}

// Splits at CR LF, a lone CR and a lone LF. A terminator at the very end opens no further line;
// so "" has no lines, "a" and "a\n" one, "a\n\n" two (the second empty).
std::vector<LineSpan> SplitLines(QByteArrayView bytes);

// A whole file as read: its bytes, its style, where its text starts (after a byte order mark)
// and its lines. Lines are decoded only when asked for.
struct TextFile {
  QByteArray bytes;
  TextStyle style;
  qsizetype bodyStart = 0;
  std::vector<LineSpan> lines;

  size_t lineCount() const { return lines.size(); }
  QByteArrayView lineBytes(size_t i) const;  // without its terminator
  QByteArrayView rawLine(size_t i) const;    // with its terminator, as in the file
  QString line(size_t i) const;              // decoded
  QStringList decodedLines() const;
  bool endsWithLineEnd() const;              // false for an empty file
};

// Builds a TextFile from bytes already in memory (style detected, lines split).
TextFile ParseText(QByteArray bytes);

// Reads a whole file in one go; a missing file is an error too (test for it first).
Status ReadTextFile(const QString& path, TextFile* out);

// Text with its line breaks (CR LF, LF or CR, in any mix) turned into the style's line end,
// then encoded. Fails, naming the characters, when the encoding cannot hold some of them.
Status EncodeText(const QString& text, const TextStyle& style, QByteArray* out,
                  const QString& fileName = QString());

// Text the user typed holds no raw bytes: a lone surrogate in U+DC80..U+DCFF (it can arrive by a
// paste) would reach the file as the byte the text layer carries in that range. Such text is
// refused like a character the file cannot hold, naming the characters. Lines read from a file
// keep their raw bytes and are not checked.
Status RefuseRawBytes(QStringView typedText, const QString& fileName);

// The whole content of a file holding text in the style: EncodeText, with the byte order mark in
// front for a Utf8Bom style. For writers that prepare several files before writing any.
Status EncodeFileContent(const QString& text, const TextStyle& style, QByteArray* out,
                         const QString& fileName);

// The UTF-8 byte order mark, three bytes.
inline constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// Writes text as the whole new content of a file (created or replaced atomically), its line
// breaks in the given style. Nothing is added after the text.
Status WriteNewTextFile(const QString& path, const QString& text, const TextStyle& style = {});

// Adds text at the end of a file: an existing file keeps its own encoding and line end (the
// text's line breaks become that line end); a missing file is created as GBK with CR LF.
// Refused as a whole, with nothing written, when the text cannot be encoded.
Status AppendTextToFile(const QString& path, const QString& text);

// Adds a typed record as the private copies and the server tables take it: on a line of its own
// after whatever an existing file holds (a line break, the text, a line break; so even a last line
// without a line end is not run into), or, in a file it creates, the text and a line break.
// Refused with nothing written when the text holds raw bytes (RefuseRawBytes) or cannot be held.
Status AppendRecord(const QString& path, const QString& text);

// The file's name for messages (the last part of a path).
QString DisplayName(const QString& path);

}  // namespace gm

// A text file as this program holds it: its bytes exactly as read, its style, and its lines as
// spans into the bytes (CR LF, LF and a lone CR all end a line); text encoded back for a file.
// Pure: nothing here touches the file system.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <cstring>
#include <vector>

#include "base/status.h"
#include "text/codec.h"
#include "text/detect.h"

namespace gm {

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

// Text with its line breaks (CR LF, LF or CR, in any mix) turned into the style's line end,
// then encoded. Fails, naming the characters, when the encoding cannot hold some of them.
Status EncodeText(const QString& text, const TextStyle& style, QByteArray* out,
                  const QString& fileName = QString());

// The whole content of a file holding text in the style: EncodeText, with the byte order mark in
// front for a Utf8Bom style. For writers that prepare several files before writing any.
Status EncodeFileContent(const QString& text, const TextStyle& style, QByteArray* out,
                         const QString& fileName);

}  // namespace gm

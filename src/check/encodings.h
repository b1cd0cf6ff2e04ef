// What a table's bytes are when they are not what the server reads: the whole table GBK text
// that was once read as a Western code page and saved as UTF-8 (虎人 became »¢ÈË), or a line of
// UTF-8 inside a GBK table. The byte scan only sees the symptom (a byte that is no GBK, or
// nothing at all, since most UTF-8 is GBK by chance); these name the cause.
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include "text/codec.h"

namespace gm {

// Both readings of a row of a GBK table that is UTF-8 text, cut to a length a message can hold.
struct Utf8Reading {
  QString asUtf8;  // what the line says
  QString asGbk;   // what the server reads
};

// Whether a row of a GBK table is a line of UTF-8. Chinese in UTF-8 is mostly valid GBK too,
// and GBK text is now and then valid UTF-8 (浣犲ソ is 你好): a row counts as UTF-8 only when it is
// well-formed UTF-8 with at least one three-byte character, every character it has in UTF-8 is
// one Chinese text uses (CJK, kana, full-width forms, punctuation, the game's private glyphs),
// and in UTF-8 more of its characters are among the 3,755 common ones (GB 2312 level 1 and its
// punctuation) than when read as GBK. A tie stays GBK, the server's encoding.
bool IsUtf8Row(QByteArrayView row, Utf8Reading* reading = nullptr);

// Whether a row is GBK text that was read as Windows-1252 (or Latin-1) and saved as UTF-8:
// well-formed UTF-8 whose every non-ASCII character is one byte of that code page, and those
// bytes GBK with at least one two-byte character. *original gets the GBK text it was.
bool IsReencodedRow(QByteArrayView row, QString* original = nullptr);

// A line of a GBK table that went through that re-encoding, as it stands (its UTF-8 reading,
// what the editor that saved it shows) and as it was, cut to a length a message can hold.
struct ReencodedReading {
  QString asStored;
  QString original;
};

// Whether one row on its own is such re-encoded GBK: IsReencodedRow, and evidence enough for a
// line without the rest of its table: several characters come out, nearly all of them common
// ones, and common text is never called so (see encodings.cpp).
bool IsReencodedLine(QByteArrayView row, ReencodedReading* reading = nullptr);

// What the rows of one table say about its encoding, row by row as the byte scan reads them.
class EncodingFindings {
 public:
  static constexpr qsizetype kKept = 1000;  // UTF-8 and re-encoded lines kept with their readings
  struct Utf8Line {
    qsizetype line;
    Utf8Reading reading;
  };
  struct ReencodedLine {
    qsizetype line;
    ReencodedReading reading;
  };

  // Looks at one row (its bytes, the encoding the table is read in, its line); true when the
  // row is a UTF-8 line of a GBK table or a re-encoded line (IsReencodedLine), which the row's
  // undecodable byte is only a symptom of.
  bool add(QByteArrayView row, Encoding encoding, qsizetype line);

  // Nearly every row with non-ASCII text is re-encoded GBK: the whole table is, once.
  bool reencoded() const;
  qsizetype reencodedRows() const { return reencodedRows_; }
  qsizetype firstReencodedLine() const { return firstLine_; }
  // The first re-encoded row's text as it stands and as it was.
  const QString& sampleAsStored() const { return sampleStored_; }
  const QString& sampleOriginal() const { return sampleOriginal_; }
  // The rows that are re-encoded on evidence of their own: named line by line when the table as
  // a whole is not (reencoded() false).
  const QList<ReencodedLine>& reencodedLines() const { return reencodedLines_; }
  qsizetype moreReencodedLines() const { return moreReencoded_; }

  // Every row with non-ASCII text is a UTF-8 line (at least two of them): the table is UTF-8
  // that the text layer and the server read as GBK (too few Chinese characters to tell), one
  // finding for the table.
  bool utf8Whole() const;
  const QList<Utf8Line>& utf8Lines() const { return utf8Lines_; }
  qsizetype moreUtf8Lines() const { return moreUtf8_; }

  // Takes in the findings of the rows that follow these (a table read in ranges), their lines
  // moved by lineOffset: as if add had seen those rows after these.
  void append(const EncodingFindings& later, qsizetype lineOffset);

 private:
  qsizetype highRows_ = 0;       // rows with a byte >= 0x80
  qsizetype reencodedRows_ = 0;
  qsizetype firstLine_ = 0;
  QString sampleStored_, sampleOriginal_;
  QList<ReencodedLine> reencodedLines_;
  qsizetype moreReencoded_ = 0;
  QList<Utf8Line> utf8Lines_;
  qsizetype moreUtf8_ = 0;
};

}  // namespace gm

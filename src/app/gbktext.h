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
#include <functional>
#include <vector>

#include "app/env.h"
#include "app/status.h"

namespace gm {

enum class Encoding { Gbk, Utf8, Utf8Bom };
enum class LineEnd { CrLf, Lf, Cr };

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

QByteArray LineEndBytes(LineEnd lineEnd);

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
// The refusal of a UTF-16 file, naming it.
Status RefuseUtf16(const QString& path);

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

// Reads a whole file in one go; a missing file is an error too (test for it first). A UTF-16
// file is an error as well: its lines cannot be split or shown as this program reads text.
Status ReadTextFile(const QString& path, TextFile* out);

// Text with its line breaks (CR LF, LF or CR, in any mix) turned into the style's line end,
// then encoded. Fails, naming the characters, when the encoding cannot hold some of them.
Status EncodeText(const QString& text, const TextStyle& style, QByteArray* out,
                  const QString& fileName = QString());

// Text the user typed holds no raw bytes: a lone surrogate in U+DC80..U+DCFF (it can arrive by a
// paste) would reach the file as the byte the text layer carries in that range. Such text is
// refused in words: the byte's value and, when dataFolder is given, the table and line where a
// word holding the same bytes was read from (a table ID copied out of a damaged table). Lines
// read from a file keep their raw bytes and are not checked.
Status RefuseRawBytes(QStringView typedText, const QString& fileName,
                      const QString& dataFolder = QString());

// The whole content of a file holding text in the style: EncodeText, with the byte order mark in
// front for a Utf8Bom style. For writers that prepare several files before writing any.
Status EncodeFileContent(const QString& text, const TextStyle& style, QByteArray* out,
                         const QString& fileName);

// The UTF-8 byte order mark, three bytes.
inline constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// ---- the one writer ----
// Every byte this program writes into a file goes through the functions below. Each of them,
// under the lock of the file's folder (Env::LockFolder: two instances saving at the same moment
// take turns, and the second sees what the first wrote), reads the file as it is at that moment,
// lets its caller compose the change from those bytes, checks that the result will be read back
// in the encoding it was written in, and writes it: a whole new content through a temporary file
// that keeps the owner, group, mode and links of the old one (Env::WriteAtomic), an addition at
// the end in place (Env::Append). Nothing is written when any step fails.

// Whether path is one of the program's own files (a file directly in a folder named SCript, in
// any letter case, that is not the data folder itself): those are written as Env's own files,
// no symbolic link followed (see Env::OwnFile), while a table of the data folder that is a link
// the user made to a shared place is written where the link leads.
bool OwnFileOf(const QString& path, Env::OwnFile* own = nullptr);

// Which writes keep a backup first: the server's tables always; with Always also an existing
// file of SCript that is replaced (a script saved over another), so that undo can restore it.
enum class Backup { Tables, Always };

// Takes the lock every write of path takes (that of the folder holding the file once symbolic
// links are followed) and finishes there a group write a crash interrupted: for a reader that
// must not see a file of a group while another instance is replacing the group.
Status LockFor(const QString& path, std::unique_ptr<Env::Lock>* lock);

// The file as the writer found it under the lock.
struct CurrentFile {
  QString path;
  bool exists = false;
  TextFile text;  // empty when the file does not exist
};

// What a composer hands back: the bytes, and the encoding they are meant to be read in.
struct Composed {
  QByteArray bytes;
  Encoding encoding = Encoding::Gbk;
};

// The style in which a change to the file must be written: the file's own, or GBK with CR LF for
// a new one. Fails, naming the file, for a file that must not be written into (Hazard).
Status StyleForWriting(const CurrentFile& now, TextStyle* style);

// The whole new content of one file, composed from what it holds now.
using ComposeFile = std::function<Status(const CurrentFile& now, Composed* next)>;
Status RewriteFile(const QString& path, const ComposeFile& compose, Backup backup = Backup::Tables);

// The whole new content of a file that an editor read whole and holds as it was then (a table of
// a few hundred megabytes): under the lock the file must still hold exactly loaded, or nothing is
// written and the answer is changed. The comparison goes piece by piece on all cores, through
// one open file that the write then checks is unchanged, so the file is neither held twice nor
// split into lines. compose gives the new content as pieces (runs of loaded and new bytes, each
// ending where a character does) and the encoding they are meant to be read in. The caller
// refuses a file that must not be written into (StyleForWriting) itself.
using ComposeLoaded =
    std::function<Status(std::vector<QByteArrayView>* pieces, Encoding* encoding)>;
Status RewriteLoadedFile(const QString& path, const QByteArray& loaded, const Status& changed,
                         const ComposeLoaded& compose);

// The whole new contents of several files of one folder that belong together (the command
// library's commands and notes), composed from what they hold now and replaced as one change:
// after a crash at any moment the files are either all old or all new (Env::WriteAtomicGroup).
using ComposeFiles =
    std::function<Status(const std::vector<CurrentFile>& now, std::vector<Composed>* next)>;
Status RewriteFiles(const QStringList& paths, const ComposeFiles& compose,
                    Backup backup = Backup::Tables);

// Puts back the bytes files held before a write (undo): under the lock each file must hold
// bytes whose ContentHash is expectedHash, or nothing is written and the answer is
// changed(path). The bytes go back as they are (they were the file's own), without being split
// into lines or checked again, so that a table of a few hundred megabytes is held only twice.
struct Restoration {
  QString path;
  QByteArray expectedHash;
  QByteArray bytes;
};
Status RestoreFiles(const std::vector<Restoration>& files,
                    const std::function<QString(const QString& path)>& changed);

// Bytes to add at the end of a file, composed from what it holds now (the file is created when
// missing).
using ComposeAddition = std::function<Status(const CurrentFile& now, Composed* added)>;
Status AppendToFile(const QString& path, const ComposeAddition& compose);

// Removes a file (taking back one that an earlier write created), when it holds bytes whose
// ContentHash (app/writelog.h) is expectedHash (any bytes when expectedHash is empty).
Status RemoveFile(const QString& path, const QByteArray& expectedHash);

// Writes text as the whole new content of a file (created or replaced), its line breaks in the
// given style. Nothing is added after the text.
Status WriteNewTextFile(const QString& path, const QString& text, const TextStyle& style = {},
                        Backup backup = Backup::Tables);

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

// The catalog readers work on the table's bytes. A million-row table must load in a fraction of
// a second, so a row is never decoded as a whole: rows and TAB columns are found on bytes (CR,
// LF, TAB, '#', '=' and 'a' are never part of a GBK or UTF-8 multi-byte character, and a column
// starts where a character starts), the length test is settled by the byte count in nearly every
// row, and only the few columns that make the list line are decoded.
#include "catalogs/catalog.h"

#include <algorithm>
#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/appdir.h"
#include "app/env.h"
#include "app/gbktext.h"
#include "app/textops.h"
#include "tables/rows.h"
#include "tables/rules.h"

namespace gm {

namespace {

constexpr char16_t kItemLabel[] = u"  物品名:";
constexpr char16_t kPetLabel[] = u"  宠物名:";
constexpr qsizetype kLabelLength = 6;  // two spaces and four label characters

// ---- list lines ----

// Puts a list line together in a buffer kept from row to row, so that each line costs one
// string of exactly its size: the columns are decoded straight into the buffer, and a million
// list lines held at once carry no spare capacity.
class LineBuilder {
 public:
  LineBuilder& start() {
    used_ = 0;
    return *this;
  }
  LineBuilder& add(QStringView fixed) {
    reserve(fixed.size());
    std::memcpy(buffer_.data() + used_, fixed.utf16(), size_t(fixed.size()) * sizeof(char16_t));
    used_ += fixed.size();
    return *this;
  }
  LineBuilder& add(QByteArrayView bytes, Encoding encoding) {
    reserve(bytes.size());  // a byte never makes more than one UTF-16 unit
    used_ += DecodeInto(bytes, encoding, buffer_.data() + used_);
    return *this;
  }
  QString line() const { return QString(reinterpret_cast<const QChar*>(buffer_.data()), used_); }

 private:
  void reserve(qsizetype more) {
    if (qsizetype(buffer_.size()) < used_ + more) buffer_.resize(size_t(used_ + more) * 2);
  }
  std::vector<char16_t> buffer_ = std::vector<char16_t>(256);
  qsizetype used_ = 0;
};

void AddItemRow(QByteArrayView row, qsizetype minLength, Encoding encoding, LineBuilder& line,
                QStringList* lines) {
  ColumnSet<12> col;
  if (!UsedItemRow(row, minLength, encoding, &col)) return;
  lines->append(line.start()
                    .add(col[kItemIdColumn], encoding)
                    .add(kItemLabel)
                    .add(col[kItemNameColumn], encoding)
                    .line());
}

void AddPetRow(QByteArrayView row, bool levelOneOnly, Encoding encoding, LineBuilder& line,
               QStringList* lines) {
  std::array<QByteArrayView, 7> col;
  if (!UsedPetRow(row, levelOneOnly, encoding, &col)) return;
  const QByteArrayView low = col[4];
  const QByteArrayView high = col[5];
  // Decoding is lossless, so comparing the bytes is comparing the texts.
  const bool oneLevel = low == high;
  if (levelOneOnly && !(oneLevel && high == QByteArrayView("1"))) return;
  // ID, label, name, then "  H级" or "  L~H级". Each column is decoded on its own: a broken
  // character at the end of one must not join with the next piece.
  line.start().add(col[2], encoding).add(kPetLabel).add(col[0], encoding).add(u"  ");
  if (!oneLevel) line.add(low, encoding).add(u"~");
  lines->append(line.add(high, encoding).add(u"级").line());
}

// Reads a table and hands each of its non-empty rows, with the table's encoding, to addRow.
template <typename AddRow>
CatalogRead ReadTable(const QString& appDir, const QString& name, AddRow addRow) {
  CatalogRead result;
  const QString path = TablePath(appDir, name);
  if (!Env::Default()->Exists(path)) return result;
  result.found = true;
  result.status = ReadRows(
      path,
      [&](QByteArrayView row, Encoding encoding, qsizetype) { addRow(row, encoding, &result.lines); },
      [&] { result.lines.clear(); });
  if (!result.status.ok()) result.lines.clear();
  return result;
}

}  // namespace

CatalogRead ReadItemCatalog(const QString& appDir, int minLength) {
  LineBuilder line;
  return ReadTable(appDir, QStringLiteral("itemset.txt"),
                   [minLength, &line](QByteArrayView row, Encoding encoding, QStringList* lines) {
                     AddItemRow(row, minLength, encoding, line, lines);
                   });
}

CatalogRead ReadPetCatalog(const QString& appDir, bool levelOneOnly) {
  LineBuilder line;
  return ReadTable(appDir, QStringLiteral("enemy.txt"),
                   [levelOneOnly, &line](QByteArrayView row, Encoding encoding, QStringList* lines) {
                     AddPetRow(row, levelOneOnly, encoding, line, lines);
                   });
}

QString PetLevelText(const QString& low, const QString& high) {
  if (low == high) return QStringLiteral("  ") + high + u'级';
  return QStringLiteral("  ") + low + u'~' + high + u'级';
}

QString ItemIdOf(QStringView line) {
  const qsizetype space = line.indexOf(u' ');
  return (space < 0 ? line : line.left(space)).toString();
}

bool ItemIdStartsWith(QStringView line, QStringView text) {
  const qsizetype space = line.indexOf(u' ');
  const qsizetype idLength = space < 0 ? line.size() : space;
  const qsizetype n = std::min(idLength, text.size());
  return line.left(n) == text;
}

bool ItemNameStartsWith(QStringView line, QStringView text) {
  const qsizetype space = line.indexOf(u' ');
  if (space < 0) return false;  // not a list line: it has no name
  const qsizetype start = space + kLabelLength;
  if (start > line.size()) return false;
  return line.mid(start).startsWith(text);
}

// The two searches run on every keystroke over a million lines: plain loops over the characters,
// with the cheap tests first (the length is in the list itself, the first character in the
// string's one cache line).
QStringList LinesWithIdPrefix(const QStringList& lines, QStringView text) {
  QStringList found;
  // An ID ends at the first space, so a text holding a space is longer than any ID it could
  // begin; without one, "the ID begins with text" is "the line begins with text".
  if (text.isEmpty() || text.contains(u' ')) return found;
  const char16_t* const t = text.utf16();
  const qsizetype n = text.size();
  for (const QString& line : lines) {
    if (line.size() < n) continue;
    const char16_t* d = reinterpret_cast<const char16_t*>(line.constData());
    if (d[0] != t[0] || std::memcmp(d, t, size_t(n) * sizeof(char16_t)) != 0) continue;
    found.append(line);
  }
  return found;
}

QStringList LinesWithNamePrefix(const QStringList& lines, QStringView text) {
  QStringList found;
  if (text.isEmpty()) return found;
  const char16_t* const t = text.utf16();
  const qsizetype n = text.size();
  for (const QString& line : lines) {
    const char16_t* d = reinterpret_cast<const char16_t*>(line.constData());
    const qsizetype size = line.size();
    qsizetype space = 0;
    while (space < size && d[space] != u' ') ++space;
    if (space == size) continue;  // not a list line: it has no name
    const qsizetype start = space + kLabelLength;
    if (size - start < n) continue;
    if (d[start] != t[0] || std::memcmp(d + start, t, size_t(n) * sizeof(char16_t)) != 0) continue;
    found.append(line);
  }
  return found;
}

}  // namespace gm

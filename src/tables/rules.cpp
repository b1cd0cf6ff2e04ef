/*
 * Judges table lines one at a time: whether a row counts as a record, which field holds its ID,
 * and whether two IDs are the same number. It also composes new warp stone, title and link lines
 * in the layout the readers here take apart again. No function keeps state between calls. Views
 * handed back point into the caller's line, which must outlive them. Row tests run from cheap to
 * costly: first character, then length, and only then splitting or decoding.
 */
#include "tables/rules.h"

#include <algorithm>

#include <limits>

#include "text/textops.h"

namespace gm {

// Walks the text once, without copying it: " -07x" skips the space, notes the sign, reads 0 and 7,
// stops at x and gives -7.
std::optional<qint64> ServerIdValue(QStringView id) {
  qsizetype i = 0;
  const qsizetype n = id.size();
  // C's isspace in the C locale; a field of a table holds no line break, but atoi would skip one.
  auto space = [](QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
  };
  while (i < n && space(id[i])) ++i;
  bool negative = false;
  if (i < n && (id[i] == u'+' || id[i] == u'-')) {
    negative = id[i] == u'-';
    ++i;
  }
  // Remembered so that a sign with no digit after it can be told from a real 0.
  const qsizetype digits = i;
  // Accumulated as a negative number: the negative range reaches one further.
  qint64 value = 0;
  constexpr qint64 kMin = std::numeric_limits<qint64>::min();
  for (; i < n && id[i] >= u'0' && id[i] <= u'9'; ++i) {
    const int d = id[i].unicode() - u'0';
    // Tests before multiplying, since signed overflow is undefined. Division rounds toward zero,
    // which makes the bound exact: with value at -922337203685477580 a next digit of 8 still fits
    // and lands on kMin, while a 9 is turned away.
    if (value < (kMin + d) / 10) return std::nullopt;
    value = value * 10 - d;
  }
  if (i == digits) return std::nullopt;
  if (negative) return value;
  // The positive counterpart of kMin does not fit in qint64, so 9223372036854775808 has a value
  // only with a minus sign before it.
  if (value == kMin) return std::nullopt;
  return -value;
}

bool SameServerId(QStringView a, QStringView b) {
  const std::optional<qint64> x = ServerIdValue(a);
  const std::optional<qint64> y = ServerIdValue(b);
  // When just one side has a value the texts must differ, so the comparison below gives false; two
  // IDs that both overflow match only if written alike.
  if (x && y) return *x == *y;
  return a == b;
}

bool IsOtherSpellingOfNumber(QStringView id) {
  // The plain spelling of a number: a digit other than 0 (or "0" alone, or "-" and such a digit)
  // and digits only after it. One look settles nearly every ID without parsing it.
  if (id.isEmpty()) return false;
  const QChar first = id.front();
  const bool plainStart = (first >= u'1' && first <= u'9') || (first == u'0' && id.size() == 1) ||
                          (first == u'-' && id.size() > 1 && id[1] >= u'1' && id[1] <= u'9');
  // A plain run of digits too long for qint64 also leaves here with false, the same answer the
  // slow path gives for an ID without a value.
  if (plainStart && std::all_of(id.begin() + 1, id.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
    return false;
  }
  // What gets this far is text such as "007", "-0" or "12abc"; they read as 7, 0 and 12, whose
  // plain spelling differs, so the result is true.
  const std::optional<qint64> value = ServerIdValue(id);
  return value && QString::number(*value) != id;
}

namespace {

template <typename Line>
LineShape ShapeOf(const Line& line) {
  bool tab = false, equals = false;
  for (const auto c : line) {
    if (c == '\t') {
      tab = true;
    } else if (c == '=') {
      equals = true;
    } else if (c != ' ') {
      // The first character of any other kind settles it, so an ordinary record is left after a
      // glance.
      return LineShape::Text;
    }
  }
  // One "=" outweighs any TABs, so a rule indented by a TAB is still a Rule.
  if (equals) return LineShape::Rule;
  return tab ? LineShape::TabsOnly : LineShape::Text;
}

}  // namespace

LineShape ShapeOfLine(QStringView line) { return ShapeOf(line); }
LineShape ShapeOfLine(QByteArrayView line) { return ShapeOf(line); }

RowUse ItemRowUse(QByteArrayView row, qsizetype minLength, Encoding encoding, ColumnSet<12>* col) {
  if (!row.isEmpty() && row.front() == '#') return RowUse::Comment;
  // Up to here *col is untouched; callers may read it only after Used or NoName.
  if (!LongerThan(row, minLength, encoding)) return RowUse::TooShort;
  *col = Columns<12>(row);
  return (*col)[kItemNameColumn].isEmpty() ? RowUse::NoName : RowUse::Used;
}

bool UsedItemRow(QByteArrayView row, qsizetype minLength, Encoding encoding, ColumnSet<12>* col) {
  return ItemRowUse(row, minLength, encoding, col) == RowUse::Used;
}

// PetRowUse never answers NoName, so false means a comment or a short row, and *out is then left
// as it was.
bool UsedPetRow(QByteArrayView row, bool levelOneOnly, Encoding encoding,
                std::array<QByteArrayView, 7>* out) {
  return PetRowUse(row, levelOneOnly, encoding, out) == RowUse::Used;
}

RowUse PetRowUse(QByteArrayView row, bool levelOneOnly, Encoding encoding,
                 std::array<QByteArrayView, 7>* out) {
  if (!row.isEmpty() && (row.front() == '#' || row.front() == '=')) return RowUse::Comment;
  if (!LongerThan(row, kPetMinLength, encoding)) return RowUse::TooShort;
  const auto cols = Columns<7>(row);
  std::array<QByteArrayView, 7>& col = *out;
  for (size_t i = 0; i < 7; ++i) col[i] = cols[i];
  // The "a" layout keeps its ID in column 3 and its one level in column 6. The level filter
  // judges such rows by their own columns 2, 4 and 5, as they stand.
  if (!levelOneOnly && col[2].startsWith('a')) {
    // Column 5 must be filled before column 4, which copies it. With 57 in column 3 and 12 in
    // column 6, the row ends with ID 57 and both levels 12.
    col[2] = col[3];
    col[5] = col[6];
    col[4] = col[5];
  }
  return RowUse::Used;
}

// Walks from the start of the line on each call; TabColumns suits a caller needing many fields. A
// line ending in a TAB has an empty last column.
QStringView TabColumn(QStringView line, int index) {
  qsizetype begin = 0;
  for (int i = 0; i < index; ++i) {
    const qsizetype tab = line.indexOf(u'\t', begin);
    if (tab < 0) return {};
    begin = tab + 1;
  }
  const qsizetype end = line.indexOf(u'\t', begin);
  return line.sliced(begin, (end < 0 ? line.size() : end) - begin);
}

bool IsSkillRow(QStringView line) {
  // The length is that of the untrimmed line, so leading spaces count toward it.
  return CharacterCount(line) > 10 && !TrimLeadingSpaces(line).startsWith(u'#');
}

bool IsTitleLine(QStringView line) {
  return CharacterCount(line) > 2 && !TrimLeadingSpaces(line).startsWith(u'#');
}

bool IsTitleConfigLine(QStringView line, bool showFame) {
  if (CharacterCount(line) <= 5) return false;
  // Trailing spaces cannot change what a line begins with, so the leading ones are all that
  // trimming has to remove here.
  const QStringView trimmed = TrimLeadingSpaces(line);
  if (trimmed.startsWith(u'#')) return false;
  return showFame || !trimmed.startsWith(u"FA");
}

QString TitleIdOf(QStringView line) {
  const qsizetype tab = line.indexOf(u'\t');
  return tab < 0 ? QString() : line.first(tab).toString();
}

namespace {

// Strips U+0020 only; TABs stay. Text of nothing but spaces becomes empty.
QStringView TrimmedView(QStringView text) {
  qsizetype b = 0, e = text.size();
  while (b < e && text[b] == u' ') ++b;
  while (e > b && text[e - 1] == u' ') --e;
  return text.sliced(b, e - b);
}

}  // namespace

QStringView TitleConfigValue(QStringView line, QStringView key, bool* found) {
  qsizetype begin = 0;
  // Ends because begin becomes size + 1 after the last piece; an empty line gets one harmless
  // pass.
  while (begin <= line.size()) {
    qsizetype end = line.indexOf(u',', begin);
    if (end < 0) end = line.size();
    const QStringView pair = line.sliced(begin, end - begin);
    const qsizetype eq = pair.indexOf(u'=');
    // Splits at the first "=", so "A=b=c" has the value "b=c". The key must match in case, and
    // "A=" is found with an empty value.
    if (eq >= 0 && TrimmedView(pair.first(eq)) == key) {
      *found = true;
      return TrimmedView(pair.sliced(eq + 1));
    }
    begin = end + 1;
  }
  *found = false;
  return {};
}

bool IsWarpPointEntry(QStringView line) {
  if (line.isEmpty() || line.front() == u'#') return false;
  if (line.size() < kWarpPointMinLength) return false;
  // Each character takes one or two UTF-16 units; only a line this short can fall below.
  if (line.size() >= 2 * kWarpPointMinLength) return true;
  return CharacterCount(line) >= kWarpPointMinLength;
}

bool IsWarpPointEntry(QByteArrayView line, Encoding encoding) {
  if (line.isEmpty() || line.front() == '#') return false;
  if (line.size() < kWarpPointMinLength) return false;
  if (line.size() >= 4 * kWarpPointMinLength) return true;
  bool ascii = true;
  for (char c : line) ascii = ascii && uchar(c) < 0x80;
  // Reached with 11 to 43 bytes. ASCII bytes are one character each, so the length test above
  // already holds; ten two-byte characters make 20 bytes but only 10 characters, so such a line
  // has to be decoded.
  return ascii || IsWarpPointEntry(Decode(line, encoding));
}

QStringView WarpPointKey(QStringView entry) {
  const qsizetype tab = entry.indexOf(u'\t');
  return tab < 0 ? entry : entry.left(tab);
}

bool WarpStoneIdOf(QStringView line, QStringView* id) {
  if (TabColumn(line, 0) != u"Warp") return false;
  *id = TabColumn(line, kNpcIdField);
  return true;
}

bool NpcIdOf(QStringView line, QStringView* kind, QStringView* id) {
  *kind = TabColumn(line, 0);
  // Comes before the empty-field test below, so a warp stone without an ID still counts. *kind is
  // set even when the result is false.
  if (WarpStoneIdOf(line, id)) return true;
  if (TrimLeadingSpaces(line).startsWith(u'#')) return false;
  *id = TabColumn(line, kNpcIdField);
  return !id->isEmpty();
}

bool IsEnemyBaseRecord(QStringView line) {
  const QStringView rest = TrimLeadingSpaces(line);
  // A line of spaces alone is empty after trimming and so no record.
  return !rest.isEmpty() && !rest.startsWith(u'#');
}

// Values go in as given: a TAB in the name would push the ID out of kNpcIdField. The target is a
// single TAB field of 13 parts; map 5 at 10,20 gives "0|5|10|20|15||0|0|||||".
QString ComposeWarpStoneLine(const WarpStoneLine& stone) {
  const QString target = QStringList{QStringLiteral("0"), stone.toMap, stone.toX, stone.toY,
                                     QStringLiteral("15"), QString(), QStringLiteral("0"),
                                     QStringLiteral("0"), QString(), QString(), QString(),
                                     QString(), QString()}
                             .join(u'|');
  QStringList fields{QStringLiteral("Warp"), stone.name, QStringLiteral("0")};
  fields << stone.id;  // field kNpcIdField, where WarpStoneIdOf and NpcIdOf read it
  fields << QStringLiteral("0") << QStringLiteral("1") << QStringLiteral("1") << QStringLiteral("0")
         << stone.fromMap;
  // The stone stands on four X,Y pairs, all of them the source point.
  for (int i = 0; i < 4; ++i) fields << stone.fromX << stone.fromY;
  fields << QStringLiteral("1") << QStringLiteral("0") << QStringLiteral("0") << stone.image
         << QStringLiteral("0") << QStringLiteral("1") << QStringLiteral("0") << target;
  return fields.join(u'\t');
}

QString ComposeTitleLine(QStringView id, QStringView name) {
  return TrimSpaces(id) + u'\t' + TrimSpaces(name);
}

// Nothing is trimmed or escaped, so a comma inside an ID would cut its value short when
// TitleConfigValue reads it back.
QString ComposeTitleLink(QStringView itemId, QStringView titleId, bool onEquip) {
  QString link = onEquip ? QStringLiteral("EQUIPEVENT=0,EQUIPITEM=") : QStringLiteral("EQUIPITEM=");
  link += itemId;
  link += QStringLiteral(",TITLE=");
  link += titleId;
  return link;
}

}  // namespace gm

// The item catalog reader works on raw bytes and in pieces, for speed; what it lists must still
// be exactly what the table's decoded lines say, however the file is cut into pieces. The
// harness reads the input as itemset.txt whole and in small pieces, with the main window's
// threshold (20) and the title window's (10), and compares every result with the lines worked
// out from the text layer's own decoding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "text/textfile.h"
#include "catalogs/catalog.h"
#include "fuzzcheck.h"
#include "memenv.h"

using namespace gm;

namespace {

qsizetype Characters(QStringView text) { return text.toUcs4().size(); }

QString Column(const QStringList& columns, qsizetype i) {
  return i < columns.size() ? columns.at(i) : QString();
}

// The item rows as the design states them, from whole decoded lines.
QStringList ExpectedItems(const TextFile& file, int minLength) {
  QStringList lines;
  for (size_t i = 0; i < file.lineCount(); ++i) {
    const QString row = file.line(i);
    if (row.isEmpty() || Characters(row) <= minLength) continue;
    const QStringList columns = row.split(u'\t');
    if (Column(columns, 1).isEmpty() || Column(columns, 0).startsWith(u'#')) continue;
    lines.append(Column(columns, 11) + QStringLiteral("  物品名:") + Column(columns, 1));
  }
  return lines;
}

// The searches of the lookup bands are fast loops; they must agree with the per-line tests.
void CheckSearches(const QStringList& lines, QStringView query) {
  if (query.isEmpty()) return;  // callers never search for nothing
  QStringList byId;
  QStringList byName;
  for (const QString& line : lines) {
    if (ItemIdStartsWith(line, query)) byId.append(line);
    if (ItemNameStartsWith(line, query)) byName.append(line);
  }
  Require(LinesWithIdPrefix(lines, query) == byId, "ID search agrees with ItemIdStartsWith");
  Require(LinesWithNamePrefix(lines, query) == byName,
          "name search agrees with ItemNameStartsWith");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  MemEnv& env = FuzzEnv();
  env.Put(QLatin1String(kFuzzAppDir) + QStringLiteral("itemset.txt"), bytes);
  const TextFile file = ParseText(bytes);

  const qsizetype pieces[] = {0, 1, 2 + qsizetype(size % 13), 64 + qsizetype(size % 509)};
  for (const int minLength : {20, 10}) {
    const QStringList expected = ExpectedItems(file, minLength);
    for (const qsizetype piece : pieces) {
      env.piece = piece;
      const CatalogRead read = ReadItemCatalog(QLatin1String(kFuzzAppDir), minLength);
      if (LooksLikeUtf16(bytes)) {
        Require(!read.status.ok() && read.lines.isEmpty(), "a UTF-16 table is refused");
        continue;
      }
      Require(read.loaded(), "an in-memory table is found and read");
      Require(read.lines.size() <= qsizetype(file.lineCount()), "no more list lines than lines");
      if (read.lines != expected) std::fprintf(stderr, "piece size %lld\n", static_cast<long long>(piece));
      RequireSameLines(read.lines, expected, "list lines are the design's, in file order");
    }
    // Queries taken from the input's own lines, so that they do match something.
    if (!expected.isEmpty()) {
      const QString& line = expected.at(qsizetype(size % size_t(expected.size())));
      const qsizetype space = line.indexOf(u' ');
      const qsizetype n = 1 + qsizetype(size % 3);
      CheckSearches(expected, QStringView(line).left(std::min(n, space < 0 ? line.size() : space)));
      if (space >= 0 && space + 6 <= line.size()) CheckSearches(expected, QStringView(line).sliced(space + 6).left(n));
    }
  }
  return 0;
}

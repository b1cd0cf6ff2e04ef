// The pet catalog reader, like the item one, works on raw bytes and in pieces. The harness reads
// the input as enemy.txt with the level filter off and on, whole and in small pieces, and
// compares every result with the lines worked out from the text layer's decoded lines.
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

// The pet rows as the design states them, from whole decoded lines.
QStringList ExpectedPets(const TextFile& file, bool levelOneOnly) {
  QStringList lines;
  for (size_t i = 0; i < file.lineCount(); ++i) {
    const QString row = file.line(i);
    if (row.isEmpty() || Characters(row) <= 100) continue;
    QStringList c = row.split(u'\t');
    c.resize(7);
    if (!levelOneOnly && c[2].startsWith(u'a')) {
      c[2] = c[3];
      c[5] = c[6];
      c[4] = c[5];
    }
    if (c[0].startsWith(u'#') || c[0].startsWith(u'=')) continue;
    const QString level = PetLevelText(c[4], c[5]);
    if (levelOneOnly && level != QStringLiteral("  1级")) continue;
    lines.append(c[2] + QStringLiteral("  宠物名:") + c[0] + level);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  MemEnv& env = FuzzEnv();
  env.Put(QLatin1String(kFuzzAppDir) + QStringLiteral("enemy.txt"), bytes);
  const TextFile file = ParseText(bytes);

  const qsizetype pieces[] = {0, 1, 2 + qsizetype(size % 13), 101 + qsizetype(size % 509)};
  for (const bool levelOneOnly : {false, true}) {
    const QStringList expected = ExpectedPets(file, levelOneOnly);
    for (const qsizetype piece : pieces) {
      env.piece = piece;
      const CatalogRead read = ReadPetCatalog(QLatin1String(kFuzzAppDir), levelOneOnly);
      if (LooksLikeUtf16(bytes)) {
        Require(!read.status.ok() && read.lines.isEmpty(), "a UTF-16 table is refused");
        continue;
      }
      Require(read.loaded(), "an in-memory table is found and read");
      Require(read.lines.size() <= qsizetype(file.lineCount()), "no more list lines than lines");
      if (read.lines != expected) std::fprintf(stderr, "piece size %lld\n", static_cast<long long>(piece));
      RequireSameLines(read.lines, expected, "list lines are the design's, in file order");
      if (levelOneOnly) {
        for (const QString& line : read.lines) {
          Require(line.endsWith(QStringLiteral("  1级")), "the level filter keeps level 1 only");
        }
      }
    }
  }
  return 0;
}

// ScanLargeTable: itemset.txt or enemy.txt of many megabytes checked on all cores in one reading
// of its bytes: its line ends, NULs and undecodable bytes, and its IDs and column counts as the
// readers of the tables take them, with the line numbers the text layer gives.
#pragma once

#include <QString>

#include <atomic>
#include <vector>

#include "check/encodings.h"
#include "os/env.h"
#include "tables/layouts.h"
#include "text/lineends.h"

namespace gm {

enum class LargeTable { Items, Pets };

struct LargeTableScan {
  LineEndCounts ends;
  // The first rows (as many as the check lists of a kind) with a byte that GBK does not decode,
  // in line order, and how many more there are.
  struct Undecodable {
    qsizetype line;
    qsizetype at;  // 0-based in the row
    unsigned char byte;
  };
  std::vector<Undecodable> undecodable;
  qsizetype moreUndecodable = 0;
  // Whether the table, or a line of it, is in an encoding the server does not read it in.
  EncodingFindings encodings;
  // As ReadItemIds (the equipment title window's rows) or ReadPetIds, with Shape; an item
  // table's have no bases.
  PetIds ids;
};

// True when the table at path was read this way into out; false when the check must read it the
// ordinary way (nothing kept then): a small table, a test's Env, a cap on the address space, a
// byte order mark, UTF-16, all of it well-formed UTF-8 (whose reading needs the whole file), a
// row of megabytes, a read error, stop set. Every row read here is GBK, as the text layer reads
// a table that is not UTF-8.
[[nodiscard]] bool ScanLargeTable(Env* env, const QString& path, LargeTable which,
                                  const std::atomic<bool>* stop, LargeTableScan* out);

// For tests, which check small tables both ways: tables from `from` bytes on are read this way
// (by default 8 MB).
void SetLargeTableScanForTesting(qint64 from);

}  // namespace gm

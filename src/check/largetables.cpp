// Each range counts its lines from its own start; the ranges' finds are joined in order, each
// one's lines moved by the lines of the ranges before it.
#include "check/largetables.h"

#include <QFile>
#include <QFileInfo>

#include <new>


#include "base/parallel.h"
#include "check/check.h"
#include "text/codec.h"
#include "text/detect.h"
#include "text/textfile.h"
#include "tables/rowranges.h"
#include "tables/rules.h"

namespace gm {

namespace {

qint64 g_largeFrom = qint64(8) << 20;

struct Part {
  LineEndCounter ends;
  qsizetype lines = 0;
  std::vector<LargeTableScan::Undecodable> undecodable;
  qsizetype more = 0;
  EncodingFindings encodings;
  PetIds ids;  // an item table's have no bases
};

}  // namespace

void SetLargeTableScanForTesting(qint64 from) { g_largeFrom = from; }

bool ScanLargeTable(Env* env, const QString& path, LargeTable which,
                    const std::atomic<bool>* stop, LargeTableScan* out) {
  if (env != Env::Platform() || AddressSpaceCapped()) return false;
  const QFileInfo info(path);
  // Not a FIFO or a device: those are for the ordinary reader to refuse.
  if (!info.isFile() || info.size() < g_largeFrom || info.size() <= 0) return false;
  if (!HeadAllowsRanges(path)) return false;
  const qint64 size = info.size();
  const qsizetype ranges = RangeCount(size);
  std::vector<Part> parts(static_cast<size_t>(ranges));
  // Room for the rows of a range of real tables (a hundred bytes and more each) taken before the
  // cores start: growing on the way would copy them, all cores faulting in memory at once.
  // Room not used costs no memory, only addresses.
  const qsizetype rangeBytes = qsizetype(size / ranges) + 1;
  for (Part& part : parts) {
    part.ids.ids.reserve(rangeBytes / 96, rangeBytes / 16);
    part.ids.columns.reserve(rangeBytes / 96);
  }
  const bool read = ReadInRanges(
      path, size, ranges,
      [&](qsizetype k, qint64, QByteArrayView bytes) {
        Part& part = parts[size_t(k)];
        part.ends.feed(bytes);
        // Looked for in the whole run of rows, not row by row: no GBK character holds a line
        // end, so each row starts where a character does either way. The next such byte after
        // a row that has one is looked for from the row's end.
        qsizetype bad = UndecodableAt(bytes, Encoding::Gbk);
        ForEachLine(bytes, [&](const LineSpan& span) {
          ++part.lines;
          if (span.length == 0) return;
          const QByteArrayView row = bytes.sliced(span.begin, span.length);
          qsizetype at = -1;
          if (bad >= 0 && bad < span.begin + span.length) {
            at = bad - span.begin;
            bad = UndecodableAt(bytes, Encoding::Gbk, span.begin + span.length);
          }
          // As the ordinary scan: a UTF-8 line is named as such, its undecodable byte only the
          // symptom of it.
          if (part.encodings.add(row, Encoding::Gbk, part.lines)) at = -1;
          if (at >= 0) {
            if (qsizetype(part.undecodable.size()) < kListedPerKind) {
              part.undecodable.push_back({part.lines, at, static_cast<unsigned char>(row[at])});
            } else {
              ++part.more;
            }
          }
          if (which == LargeTable::Items) {
            AddItemIdRow(row, Encoding::Gbk, part.lines, kTitleItemMinLength, Detail::Shape, &part.ids);
          } else {
            AddPetIdRow(row, Encoding::Gbk, part.lines, Detail::Shape, &part.ids);
          }
        });
        return true;
      },
      stop);
  if (!read) return false;

  LargeTableScan scan;
  scan.ids.path = path;
  scan.ids.found = true;
  qsizetype before = 0;  // lines of the ranges joined so far
  std::vector<qsizetype> offsets;
  std::vector<const ValueLines*> ids, bases;
  std::vector<const ColumnCounts*> columns;
  for (Part& part : parts) {
    const LineEndCounts c = part.ends.finish();
    // Both count the same lines, or something is amiss here: the ordinary reader then.
    if (c.lines != part.lines) return false;
    scan.ends.crlf += c.crlf;
    scan.ends.lf += c.lf;
    scan.ends.cr += c.cr;
    scan.ends.nuls += c.nuls;
    if (scan.ends.firstNulLine == 0 && c.firstNulLine > 0) scan.ends.firstNulLine = before + c.firstNulLine;
    if (part.lines > 0) scan.ends.endsOpen = c.endsOpen;
    for (const LargeTableScan::Undecodable& u : part.undecodable) {
      if (qsizetype(scan.undecodable.size()) < kListedPerKind) {
        scan.undecodable.push_back({before + u.line, u.at, u.byte});
      } else {
        ++scan.moreUndecodable;
      }
    }
    scan.moreUndecodable += part.more;
    offsets.push_back(before);
    ids.push_back(&part.ids.ids);
    bases.push_back(&part.ids.bases);
    columns.push_back(&part.ids.columns);
    for (LeftOutRow row : part.ids.leftOut.rows) {
      row.line += before;
      scan.ids.leftOut.add(std::move(row));
    }
    scan.ids.leftOut.more += part.ids.leftOut.more;
    scan.encodings.append(part.encodings, before);
    before += part.lines;
  }
  scan.ids.ids.appendAll(ids, offsets);
  scan.ids.bases.appendAll(bases, offsets);
  scan.ids.columns.appendAll(columns, offsets);
  parts.clear();
  scan.ends.lines = before;
  *out = std::move(scan);
  return true;
}

}  // namespace gm

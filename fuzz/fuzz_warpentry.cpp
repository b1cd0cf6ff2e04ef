// SplitWarpPointEntry fills the editor's three boxes from an entry. The boxes must be the
// entry's first seven TAB parts, missing ones empty; and an entry of exactly seven parts that
// the boxes can show without loss composes back from them into the very same line, and is
// then refused as a duplicate of itself. What is composed is always an entry its readers take.
//
// Input: byte 0 picks how the rest becomes text (raw UTF-16, UTF-8 or GBK).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "text/codec.h"
#include "text/textops.h"
#include "forms/frmwarpw/warppoints.h"

#include "fuzzcheck.h"

using namespace gm;

namespace {

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString entry = TextOf(data, size);
  const WarpPointBoxes boxes = SplitWarpPointEntry(entry);
  QStringList parts = entry.split(u'\t');
  const qsizetype partCount = parts.size();
  parts.resize(7);
  Require(boxes.id == parts[0], "the ID box is the first field");
  Require(boxes.source == parts[1] + u',' + parts[2] + u',' + parts[3],
          "the source box is fields 2 to 4 joined by commas");
  Require(boxes.destination == parts[4] + u',' + parts[5] + u',' + parts[6],
          "the destination box is fields 5 to 7 joined by commas");
  Require(WarpPointKey(entry) == parts[0], "the key is the text before the first TAB");
  const bool listed = !entry.isEmpty() && !entry.startsWith(u'#') && entry.toUcs4().size() >= 11;
  Require(IsWarpPointEntry(entry) == listed, "an entry: not empty, no #, at least 11 characters");

  // The boxes say everything about such an entry, so adding them back gives the entry again;
  // a line the table's readers would not take for an entry is never made.
  bool lossless = listed && partCount == 7 && !entry.contains(u'\r') && !entry.contains(u'\n') &&
                  TrimSpaces(parts[0]) == parts[0] && !parts[1].startsWith(u' ') &&
                  !parts[3].endsWith(u' ') && !parts[4].startsWith(u' ') &&
                  !parts[6].endsWith(u' ');
  for (int i = 1; i < 7; ++i) lossless = lossless && !parts[i].contains(u',');
  QString composed;
  const Status fresh = ComposeWarpPointEntry(QStringList(), boxes.id, boxes.source, boxes.destination, &composed);
  if (lossless) {
    Require(fresh.ok() && composed == entry, "the boxes compose back into the entry");
    Require(!ComposeWarpPointEntry({entry}, boxes.id, boxes.source, boxes.destination, &composed)
                 .ok(),
            "an entry's own boxes are a duplicate of it");
  }
  if (fresh.ok()) {
    Require(!composed.contains(u'\r') && !composed.contains(u'\n'), "a composed entry is one line");
    Require(composed.count(u'\t') >= 6, "a composed entry has seven parts at least");
    Require(IsWarpPointEntry(composed), "a composed entry is read back as one");
  }
  // What the window lets through is an entry of exactly seven fields keyed by the ID typed.
  const bool clean = !HasFieldBreak(boxes.id) && !HasFieldBreak(boxes.source) &&
                     !HasFieldBreak(boxes.destination);
  Require(CheckWarpPointBoxes(boxes.id, boxes.source, boxes.destination).ok() == clean,
          "the boxes are refused exactly when one holds a TAB or a line break");
  if (clean && fresh.ok()) {
    Require(composed.count(u'\t') == 6, "an entry from clean boxes has seven fields");
    Require(WarpPointKey(composed) == TrimSpaces(boxes.id), "its key is the ID typed");
  }
  return 0;
}

// SplitSpacedPoint turns a typed "map X Y" into the warp stone's point. Whatever is typed, the
// three parts put back together with single spaces must be the trimmed text, the map and X
// must hold no space, and a text with fewer than two inner spaces must give no point. The
// stone record built from such points keeps its 25 fields and its 13-part target.
//
// Input: byte 0 picks how the rest becomes text (raw UTF-16, UTF-8 or GBK, so that lone
// surrogates, ideographic spaces and undecodable bytes all come up).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "store/writer.h"
#include "text/textops.h"
#include "forms/frmwarp/warpstone.h"

#include "fuzzcheck.h"

using namespace gm;

namespace {

void CheckPoint(const QString& text) {
  const std::optional<MapPoint> point = SplitSpacedPoint(text);
  const QString trimmed = TrimSpaces(text);
  Require(text.contains(trimmed), "trimming cuts only at the ends");
  Require(!trimmed.startsWith(u' ') && !trimmed.endsWith(u' '), "no ordinary space at either end");
  if (!point) {
    Require(trimmed.count(u' ') < 2, "no point only when fewer than two spaces");
    return;
  }
  Require(point->map + u' ' + point->x + u' ' + point->y == trimmed,
          "map, X and Y joined by spaces are the trimmed text");
  Require(!point->map.isEmpty(), "the map is never empty");
  Require(!point->map.contains(u' ') && !point->x.contains(u' '), "map and X hold no space");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = TextOf(data, size);
  CheckPoint(text);

  // Half the text as the source, half as the destination: a point holding a TAB or a line break
  // is refused, so the record's shape holds whenever no part brings a bar of its own.
  const qsizetype half = text.size() / 2;
  WarpStoneInputs in;
  in.name = QStringLiteral("石");
  in.id = QStringLiteral("7");
  in.source = text.left(half);
  in.destination = text.mid(half);
  in.image = QLatin1String(kDefaultStoneImage);
  const ComposedStone stone = ComposeWarpStoneRecord(in);
  if (in.source.isEmpty() || in.destination.isEmpty()) {
    Require(stone.outcome == ComposeOutcome::MissingInput, "an empty point is missing input");
  } else if (HasFieldBreak(in.source)) {
    Require(stone.outcome == ComposeOutcome::BrokenSource, "a break in the source is refused");
  } else if (HasFieldBreak(in.destination)) {
    Require(stone.outcome == ComposeOutcome::BrokenDestination, "a break in the target is refused");
  } else if (!SplitSpacedPoint(in.source)) {
    Require(stone.outcome == ComposeOutcome::BadSource, "an unsplittable source is refused");
  } else if (!SplitSpacedPoint(in.destination)) {
    Require(stone.outcome == ComposeOutcome::BadDestination, "an unsplittable target is refused");
  } else {
    Require(stone.outcome == ComposeOutcome::Composed, "two good points compose");
    Require(!HasLineBreak(stone.record), "a stone record is one line");
    if (!text.contains(u'|')) {
      const QStringList fields = stone.record.split(u'\t');
      Require(fields.size() == 25, "a stone record has 25 fields");
      Require(fields.last().split(u'|').size() == 13, "its warp target has 13 parts");
      const MapPoint from = *SplitSpacedPoint(in.source);
      const MapPoint to = *SplitSpacedPoint(in.destination);
      Require(fields[8] == from.map && fields[9] == from.x && fields[10] == from.y,
              "the stone stands on the source point");
      const QStringList target = fields.last().split(u'|');
      Require(target[1] == to.map && target[2] == to.x && target[3] == to.y,
              "the target is the destination point");
    }
  }
  return 0;
}

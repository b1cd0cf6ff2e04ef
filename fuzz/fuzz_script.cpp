// A script opened and saved unchanged is the file it was, byte for byte; saved after lines were
// removed, added or edited, it reads back as the lines the script area held, each kept line
// with the line end it had (but a lone CR before an empty line ending in LF, which becomes
// CR LF so that the two do not read as one).
//
// Input: the last byte n, then the n bytes before it steer the edits; everything before those
// is the script file.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "text/detect.h"
#include "forms/frmmain/linematch.h"
#include "forms/frmmain/scriptops.h"
#include "fuzzcheck.h"

using namespace gm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t steer = std::min<size_t>(data[size - 1], size - 1);
  const size_t fileSize = size - 1 - steer;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(fileSize));
  FuzzedDataProvider in(data + fileSize, steer);

  OpenedScript script;
  if (!ScriptFromBytes(QStringLiteral("/fuzz/SCript/x.txt"), bytes, &script).ok()) return 0;
  const ScriptForm& form = script.form;
  Require(form.ends.size() == size_t(form.lines.size()), "a line end for every line");
  Require(script.text == form.lines.join(u'\n'), "the area shows the lines");
  PreparedScript saved;
  Require(PrepareScript(QString(), QStringLiteral("x"), form.lines, form, &saved).ok(),
          "an opened script can be saved unchanged");
  Require(saved.bytes == bytes, "saved unchanged, the script is the file it was");

  QStringList edited = form.lines;
  while (in.remaining_bytes() > 0) {
    const qsizetype at = qsizetype(in.ConsumeIntegralInRange<size_t>(0, size_t(edited.size())));
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
      case 0:
        if (at < edited.size()) edited.removeAt(at);
        break;
      case 1:
        edited.insert(at, in.ConsumeBool() ? QString() : QStringLiteral("new"));
        break;
      default:
        if (at < edited.size()) edited[at] += QStringLiteral(" x");
        break;
    }
  }
  if (edited.isEmpty()) return 0;
  Require(PrepareScript(QString(), QStringLiteral("x"), edited, form, &saved).ok(),
          "an edited script can be prepared");
  // The writer refuses what would be read in another encoding; that is not for this harness.
  const TextStyle style = DetectStyle(saved.bytes);
  if (style.hazard != Hazard::None || style.encoding != form.style.encoding) return 0;
  OpenedScript again;
  Require(ScriptFromBytes(QStringLiteral("/fuzz/SCript/x.txt"), saved.bytes, &again).ok(),
          "a saved script opens again");
  QStringList expected = edited;
  // An empty last line with no line end after it is no line of the file.
  if (!form.finalLineEnd && expected.last().isEmpty()) expected.removeLast();
  RequireSameLines(again.form.lines, expected, "the saved script reads back as the area's lines");

  const std::vector<qsizetype> match = MatchLines(form.lines, edited);
  for (size_t j = 0; j < match.size() && j < again.form.ends.size(); ++j) {
    if (match[j] < 0 || j + 1 == match.size()) continue;
    const std::optional<LineEnd> was = form.ends[size_t(match[j])];
    const std::optional<LineEnd> now = again.form.ends[j];
    if (!was) continue;  // the old last line, now followed by another
    const bool crBeforeEmptyLf = *was == LineEnd::Cr && now == LineEnd::CrLf &&
                                 j + 1 < size_t(edited.size()) && edited.at(qsizetype(j + 1)).isEmpty();
    Require(now == was || crBeforeEmptyLf, "a line kept or edited in place keeps its line end");
  }
  return 0;
}

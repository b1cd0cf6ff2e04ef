/*
 * Turns the texts of the warp stone window into one NPC-list line and appends such lines to one of
 * two files. Composing checks the inputs first and builds the record last, so a refusal carries an
 * outcome and no record. Saving takes the code text as a separate argument, so what is written
 * need not be what was composed. The functions share no state: each result travels back in a small
 * struct, whose outcome the two message functions can turn into a sentence. The caller's confirm
 * callback is the one point where a save can be stopped by the user.
 */
#include "forms/frmwarp/warpstone.h"

#include <QHash>

#include "store/folderrules.h"
#include "os/env.h"
#include "store/writer.h"
#include "os/paths.h"
#include "text/textops.h"
#include "tables/layouts.h"
#include "tables/rules.h"

namespace gm {

// "1000 72 123" has its spaces at 4 and 7, so the map is "1000", X is the two characters from 5,
// "72", and Y is "123". Trimming first means that neither the map nor Y can come out empty.
std::optional<MapPoint> SplitSpacedPoint(const QString& text) {
  const QString trimmed = TrimSpaces(text);
  const qsizetype first = trimmed.indexOf(u' ');
  if (first < 0) return std::nullopt;
  const qsizetype second = trimmed.indexOf(u' ', first + 1);
  if (second < 0) return std::nullopt;
  return MapPoint{trimmed.left(first), trimmed.mid(first + 1, second - first - 1),
                  trimmed.mid(second + 1)};
}

// With current "103010", "黄色" gives "103012", while a text outside the table gives "103010" back.
QString StoneImageFor(const QString& colour, const QString& current) {
  // Yellow before green here, although the colour list shows green first: these are the
  // image numbers the server's stones carry.
  static const struct {
    const char16_t* colour;
    const char16_t* image;
  } table[] = {
      {u"蓝色", u"103010"},
      {u"红色", u"103011"},
      {u"黄色", u"103012"},
      {u"绿色", u"103013"},
  };
  for (const auto& row : table) {
    if (colour == QStringView(row.colour)) return QString::fromUtf16(row.image);
  }
  return current;
}

// Only the last item is compared, so leaving a box with A, then B, then A stores all three.
bool RememberTypedText(QStringList* list, const QString& text, HistoryTrigger trigger) {
  if (trigger == HistoryTrigger::FocusLeft) {
    // A null QString equals an empty one, so leaving an empty box adds nothing to an empty list.
    const QString last = list->isEmpty() ? QString() : list->last();
    if (text == last) return false;
  }
  list->append(text);
  return true;
}

// An empty ID is accepted, unlike an empty name or point. The image is taken over unchecked, so
// the caller must supply one that fits a field.
ComposedStone ComposeWarpStoneRecord(const WarpStoneInputs& in) {
  ComposedStone out;
  if (in.name.isEmpty() || in.source.isEmpty() || in.destination.isEmpty()) {
    out.outcome = ComposeOutcome::MissingInput;
    return out;
  }
  // Before the points are split: a pasted break in a point is what to fix, not its form.
  const struct {
    const QString& text;
    ComposeOutcome broken;
  } boxes[] = {{in.name, ComposeOutcome::BrokenName},
               {in.id, ComposeOutcome::BrokenId},
               {in.source, ComposeOutcome::BrokenSource},
               {in.destination, ComposeOutcome::BrokenDestination}};
  // The first broken box in table order decides the outcome: a TAB in the name and a line break in
  // the source give BrokenName.
  for (const auto& box : boxes) {
    if (HasFieldBreak(box.text)) {
      out.outcome = box.broken;
      return out;
    }
  }
  const std::optional<MapPoint> from = SplitSpacedPoint(in.source);
  if (!from) {
    out.outcome = ComposeOutcome::BadSource;
    return out;
  }
  const std::optional<MapPoint> to = SplitSpacedPoint(in.destination);
  if (!to) {
    out.outcome = ComposeOutcome::BadDestination;
    return out;
  }

  // The values are matched by position and are all strings, so two swapped ones would still
  // compile and put wrong data in the record. The points need no trimming here because their outer
  // spaces went in the split.
  out.record = ComposeWarpStoneLine({TrimSpaces(in.name), TrimSpaces(in.id), in.image, from->map,
                                     from->x, from->y, to->map, to->x, to->y});
  out.outcome = ComposeOutcome::Composed;
  return out;
}

// Outcomes other than the two point failures give an empty text.
QString BadPointMessage(ComposeOutcome outcome) {
  if (outcome == ComposeOutcome::BadSource) {
    return QStringLiteral("所在地图的写法应为“地图 X Y”（用空格隔开）！");
  }
  if (outcome == ComposeOutcome::BadDestination) {
    return QStringLiteral("目的地图的写法应为“地图 X Y”（用空格隔开）！");
  }
  return QString();
}

// The default branch returns before the caption is used, so a null caption never reaches the
// sentence. A new Broken outcome needs its own case here, or it yields no message.
QString FieldBreakMessage(ComposeOutcome outcome) {
  const char* caption = nullptr;
  switch (outcome) {
    case ComposeOutcome::BrokenName: caption = kNameCaption; break;
    case ComposeOutcome::BrokenId: caption = kIdCaption; break;
    case ComposeOutcome::BrokenSource: caption = kSourceCaption; break;
    case ComposeOutcome::BrokenDestination: caption = kDestinationCaption; break;
    default: return QString();
  }
  return QStringLiteral("“%1”一栏里有制表符或换行，写进npc.txt会打乱字段，请先删掉再双击代码框。")
      .arg(QString::fromUtf8(caption));
}

namespace {

StoneSaveResult Outcome(StoneSaveOutcome outcome) { return {outcome, Status::Ok(), {}}; }

// Leaves place empty; both save functions fill it in after the append.
StoneSaveResult FromStatus(const Status& status) {
  if (status.ok()) return Outcome(StoneSaveOutcome::Written);
  return {StoneSaveOutcome::Failed, status, {}};
}

bool IsEmptyCode(const QString& code) { return TrimSpaces(code).isEmpty(); }

}  // namespace

// Empty code is refused before the folder is touched, so such a call does not create SCript.
StoneSaveResult SaveStoneCopy(const ServerFolder& folder, const QString& code) {
  const QString& appDir = folder.path();
  if (IsEmptyCode(code)) return Outcome(StoneSaveOutcome::EmptyCode);
  // The folder may have gone since start-up; a plain file of that name is the user's and is
  // left alone, but nothing can be saved inside it.
  const Status made = EnsureScriptFolder(appDir);
  if (!made.ok()) return FromStatus(made);
  Env* env = folder.env();
  const QString folderPath = ScriptFolder(appDir);
  // Success from the step above is not taken as proof of a directory: a plain file may hold the
  // name, and the append needs a real folder to write into.
  if (!env->IsDir(folderPath)) {
    return FromStatus(Status::Error(
        QStringLiteral("无法写入文件“%1”：“%2”是一个文件，不是文件夹")
            .arg(QString::fromUtf8(kStoneCopyName), QLatin1String(kScriptFolder))));
  }
  WrittenPlace place;
  StoneSaveResult result =
      FromStatus(AppendRecord(folder, folderPath + u'/' + QString::fromUtf8(kStoneCopyName), code, &place));
  result.place = place;
  return result;
}

// npc.txt is read once and each line of code is checked against that one reading. Lines of code
// are not compared with each other.
QStringList NpcListFindings(const QString& appDir, const QString& code) {
  QStringList findings;
  const NpcListIds npcs = ReadNpcIds(appDir);
  if (!npcs.loaded()) return findings;
  for (const QString& line : CodeLines(code)) {
    QStringView kind, id;
    // Lines from which no ID can be read are passed over, so they produce no finding.
    if (!NpcIdOf(line, &kind, &id)) continue;
    // Every NPC of the list, not only the warp stones, is known to the server by this number.
    const QList<qsizetype> lines = npcs.ids.linesOfId(id);
    if (lines.isEmpty()) continue;
    // Kinds and IDs are kept in separate tables that share line numbers. This map joins them: the
    // first walk notes a label for each matching line, and the second looks it up while grouping.
    QHash<qsizetype, QString> labelOf;
    npcs.kinds.forEach([&](QStringView lineKind, qsizetype at, qsizetype) {
      if (!lines.contains(at)) return;
      labelOf.insert(at, lineKind == u"Warp" ? QStringLiteral("传送石")
                         : lineKind.isEmpty() ? QStringLiteral("NPC")
                                              : QStringLiteral("NPC（%1）").arg(lineKind));
    });
    // One sentence for each kind of line holding it, the warp stones by their name, with the
    // spellings found on those lines.
    struct Group {
      QString label;
      QList<qsizetype> lines;
      QStringList spellings;
    };
    QList<Group> groups;
    npcs.ids.forEach([&](QStringView value, qsizetype at, qsizetype) {
      if (!lines.contains(at)) return;
      const QString label = labelOf.value(at);
      qsizetype k = 0;
      while (k < groups.size() && groups[k].label != label) ++k;
      // When the search found no group with this label, k equals the size and the new group lands
      // at exactly that index, so the next lines can use groups[k] either way.
      if (k == groups.size()) groups.append({label, {}, {}});
      groups[k].lines.append(at);
      if (!groups[k].spellings.contains(value)) groups[k].spellings.append(value.toString());
    });
    for (const Group& group : groups) {
      const IdNaming named = NameServerId(id, group.spellings);
      // An empty ID gets its own wording, since the usual phrase would end with nothing after it.
      const QString which = id.isEmpty() ? QStringLiteral("编号为空")
                                         : QStringLiteral("编号为%1").arg(named.id);
      findings.append(QStringLiteral("%1%2已有%3的%4%5。")
                          .arg(DisplayName(npcs.path), LinesText(group.lines), which, group.label,
                               named.note));
    }
  }
  return findings;
}

// The file's existence is tested before the code, so with both missing the result is NoNpcList.
StoneSaveResult AppendStoneToNpcList(const ServerFolder& folder, const QString& code,
                                     const ConfirmWrite& confirm) {
  const QString& appDir = folder.path();
  const QString path = TablePath(appDir, QString::fromUtf8(kNpcListName));
  // The append used below also serves the copy file, which it may start from nothing, so this test
  // is what keeps npc.txt from being created.
  if (!folder.env()->Exists(path)) return Outcome(StoneSaveOutcome::NoNpcList);
  if (IsEmptyCode(code)) return Outcome(StoneSaveOutcome::EmptyCode);
  // Without a callback the findings are not even computed, and the record is appended unasked.
  if (confirm && !Confirmed(NpcListFindings(appDir, code), confirm)) {
    return Outcome(StoneSaveOutcome::Declined);
  }
  WrittenPlace place;
  StoneSaveResult result = FromStatus(AppendRecord(folder, path, code, &place));
  result.place = place;
  return result;
}

}  // namespace gm

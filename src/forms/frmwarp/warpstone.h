// The warp stone: one NPC-list line (WarpStoneRecord) composed from a name, an ID, a stone image
// and two map points, and the two ways of writing it out (the private SCript/npc~.txt and the
// server's npc.txt). Also the small input rules of the warp stone window.
#pragma once

#include "store/serverfolder.h"
#include "store/written.h"

#include <QString>
#include <QStringList>
#include <optional>

#include "store/tablenames.h"
#include "base/status.h"
#include "tables/findings.h"

namespace gm {

// A point on a map exactly as typed: no number conversion, no range check.
struct MapPoint {
  QString map;
  QString x;
  QString y;
  bool operator==(const MapPoint&) const = default;
};

// Trims the ordinary spaces at both ends, then cuts at the first space (map) and at the first
// space after it (X); Y is all the rest, further spaces and words included. No result when the
// trimmed text holds fewer than two spaces.
std::optional<MapPoint> SplitSpacedPoint(const QString& text);

// The stone image of the four colour names ("103010" blue .. "103013" green); any other text,
// compared exactly and untrimmed, leaves current as it is.
QString StoneImageFor(const QString& colour, const QString& current);
inline const char kDefaultStoneImage[] = "103010";

// The history of a typed combo box. Enter always appends the text; leaving the box appends it
// only when it differs from the last item (an empty list has an empty last item). Returns true
// when the text was appended to *list.
enum class HistoryTrigger { EnterKey, FocusLeft };
bool RememberTypedText(QStringList* list, const QString& text, HistoryTrigger trigger);

// What a double-click on the code box works from: the texts of the boxes as they are.
struct WarpStoneInputs {
  QString name;         // txtname
  QString id;           // txtbh
  QString source;       // Co1
  QString destination;  // Co2
  QString image;        // StoneImage
};

enum class ComposeOutcome {
  Composed,
  MissingInput,         // name, source or destination is the empty text: nothing to say
  // A box holds a TAB or a line break (HasFieldBreak), as a paste brings them along: the
  // record would be written with shifted fields or as several lines of npc.txt.
  BrokenName,
  BrokenId,
  BrokenSource,
  BrokenDestination,
  BadSource,            // the source cannot be split into map, X and Y
  BadDestination,
};
struct ComposedStone {
  ComposeOutcome outcome = ComposeOutcome::MissingInput;
  QString record;       // only for Composed
};

// The 25 TAB-separated fields of the stone's NPC-list line; the last one is the warp target
// with its 13 bar-separated sub-fields. Checked in this order: an empty name or point, a box
// holding a break (name, ID, source, destination), a point that cannot be split.
ComposedStone ComposeWarpStoneRecord(const WarpStoneInputs& in);

// The sentence for a point box that cannot be split.
QString BadPointMessage(ComposeOutcome outcome);

// The captions over the four boxes that go into the record; a refusal names the box by them.
inline const char kNameCaption[] = "传送石名字(鼠标移到其上显示的文字):";
inline const char kIdCaption[] = "编号:(别重复..)";
inline const char kSourceCaption[] = "所在地图代码,X坐标,Y坐标(用一空格隔开):";
inline const char kDestinationCaption[] = "目的地图的代码,x坐标,y坐标(用一个空格隔开)";

// The sentence for a box holding a TAB or a line break, naming the box by its caption; empty
// for any other outcome.
QString FieldBreakMessage(ComposeOutcome outcome);

enum class StoneSaveOutcome {
  Written,
  EmptyCode,            // the code box is empty or holds only spaces; nothing written
  NoNpcList,            // npc.txt is not in AppDir; nothing written (AppendStoneToNpcList)
  Failed,               // status tells why; nothing written
  Declined,             // the user answered No to the question before the write; nothing written
};
struct StoneSaveResult {
  StoneSaveOutcome outcome = StoneSaveOutcome::Failed;
  Status status;
  WrittenPlace place;  // where the record now is, for Written
};

inline const char kEmptyCodeMessage[] = "系统检测到您的代码区里面没内容！";
inline const char kNoNpcListMessage[] = "请确定npc.txt在目录下！";
inline const char kCopySavedMessage[] = "保存成功，现在您可以关闭传送石制作进行其他操作了！";
inline const char kNpcListAddedMessage[] = "添加成功，现在您可以关闭传送石制作进行其他操作了！";

inline constexpr const char* kStoneCopyName = table::kStoneCopy;
inline constexpr const char* kNpcListName = table::kNpcList;

// Adds the code box's text (untrimmed, its own line breaks kept) to SCript/npc~.txt: after a
// line break when the file exists, as its first line when it does not; a line break follows.
// A SCript folder removed meanwhile is made again.
StoneSaveResult SaveStoneCopy(const ServerFolder& folder, const QString& code);

// What is doubtful about adding code to npc.txt as it is now: each line of code whose ID
// (NpcIdOf: the warp stone's, or any other NPC's) npc.txt already has on a line of any kind,
// compared as the server reads IDs ("0501" is 501). None when npc.txt cannot be read.
QStringList NpcListFindings(const QString& appDir, const QString& code);

// Adds a line break, the code box's text and a line break to the server's npc.txt, in the
// file's own encoding and line end. npc.txt is never created. After the refusals (no npc.txt,
// empty code) and right before the write, NpcListFindings are put to confirm; No writes nothing.
StoneSaveResult AppendStoneToNpcList(const ServerFolder& folder, const QString& code,
                                     const ConfirmWrite& confirm = {});

}  // namespace gm

// The monster base-ability record: the 43 inputs of the monster ability window, the one line of
// enemybase.txt composed from them (46 TAB-separated fields), the window's presets, and the two
// ways the line is written out (a private copy in SCript, or an append to the server's table).
#pragma once

#include "store/serverfolder.h"
#include "store/written.h"

#include <QString>
#include <QStringList>
#include <array>
#include <span>
#include <vector>

#include "store/tablenames.h"
#include "base/status.h"
#include "tables/findings.h"

namespace gm {

inline constexpr const char* kEnemyBaseTable = table::kEnemyBase;
inline constexpr const char* kEnemyBaseCopy = table::kEnemyBaseCopy;  // inside SCript

// How a field is entered: a text box, a text box of at most three characters, or an editable
// combo box with a fixed list.
enum class FieldKind { Text, Narrow, Combo };
inline constexpr int kNarrowMaxLength = 3;

// One of the 43 inputs, in record order: its control, the caption above it, its content after
// the window has loaded (combo boxes show their first item) and the row of the window it sits in.
struct EnemyBaseField {
  const char* control;
  const char* caption;
  FieldKind kind;
  const char* initial;  // text boxes only
  int row;              // 1..5, top to bottom
};
std::span<const EnemyBaseField> EnemyBaseFields();

// The list of one of the five combo boxes (petzz, nd, tjdj, jngs, fyen); empty for any other name.
QStringList ComboItems(QStringView control);

// What the 43 boxes hold. A combo box's position is its chosen item, -1 once text was typed.
struct EnemyBaseInputs {
  QString petname, petid, petbp, petbpar;
  int petzz = 0;
  QString sm, gj, fy, mj, mf;
  int nd = 0;
  int tjdj = 0;
  QString wh1, mz, sd, dsx, ssx, hsx, fss, kd, ks, ksh, kz, khl, kyw, wh2, wh3, bs, fj;
  QString jngs;  // the text line: the server wants the number of slots, typed or chosen
  QString xxid, tjbh;
  int fyen = 0;
  std::array<QString, 10> jn;
};

// The record: 46 fields joined by 45 TABs, texts exactly as typed.
QString ComposeEnemyBaseRecord(const EnemyBaseInputs& inputs);

// A TAB or line break inside a typed value would shift every later field of the record or split
// it over two lines of the table. Returns the index (into EnemyBaseFields) of the first input
// that holds one, or -1 when the record is sound.
int FieldBreakingRecord(const EnemyBaseInputs& inputs);

// A preset sets some controls: a combo box to list item `item`, a text box to `text`.
struct PresetValue {
  const char* control;
  int item;  // >= 0 for a combo box, -1 for a text box
  const char* text;
};
enum class Preset { Boss, Freak, Reset };
// Reset gives every field its after-load content; the others change only what they list.
std::vector<PresetValue> PresetValues(Preset preset);

// Declined: the user answered No to the question before the write; nothing written.
enum class SaveResult { Saved, EmptyCode, NoTable, Failed, Declined };
struct SaveOutcome {
  SaveResult result = SaveResult::Saved;
  Status status;       // why it failed, for Failed
  WrittenPlace place;  // where the record now is, for Saved
};

// SCript/enemybase~.txt: created with the code and a line break, or, when it exists, given a
// line break, the code and a line break. SCript is made again first if it has gone.
SaveOutcome SaveEnemyBaseCopy(const ServerFolder& folder, const QString& code);

// What is doubtful about adding the records of code (its lines that are records by
// IsEnemyBaseRecord) to enemybase.txt as it is now: an empty name (field 1) or ID (field 2), an
// ID the table already has, a skill number of fields 37 to 46 that tech.txt does not have (not
// judged when tech.txt cannot be read). IDs and skill numbers are compared as the server reads
// them (ServerIdValue: "01" is 1).
QStringList EnemyBaseFindings(const QString& appDir, const QString& code);

// The server's enemybase.txt (found ignoring letter case; never created): a line break, the
// code and a line break are added at its end, in the file's own encoding and line end. After
// the refusals (empty code, no table) and right before the write, EnemyBaseFindings are put to
// confirm; No writes nothing.
SaveOutcome AppendToEnemyBase(const ServerFolder& folder, const QString& code,
                              const ConfirmWrite& confirm = {});

}  // namespace gm

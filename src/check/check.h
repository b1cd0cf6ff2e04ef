// The table check: a server folder in, the list of its problems out. Each problem names the
// table, the line, its kind and a one-line detail, so that an operator can fix it before the
// server trips over it.
#pragma once

#include "store/serverfolder.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

#include "store/tablenames.h"
#include "text/codec.h"
#include "base/status.h"

namespace gm {

enum class Severity { Error, Notice };

enum class ProblemKind {
  // errors
  DuplicateId,
  MissingTitle,
  MissingItem,
  MissingSkill,
  MissingBase,
  Undecodable,
  Reencoded,
  Utf8Line,
  Utf16,
  Unreadable,
  // the NPC scripts
  MissingScript,      // npc.txt names a script that npc/ does not hold
  ScriptCase,         // ... that npc/ holds only in other letter case
  ScriptOutside,      // ... by a name that leads out of npc/
  ScriptMissingItem,  // a script line names an item itemset.txt does not have
  ScriptMissingPet,   // ... a pet enemy.txt does not have
  ScriptNotGbk,       // a script the server, reading GBK, reads as garbage
  // notices
  ColumnCount,
  EmptyId,
  SpacedId,
  SkippedRow,
  NotARecord,
  DuplicateRow,
  MixedLineEnds,
  ByteOrderMark,
  NulBytes,
  NoFinalLineEnd,
  MissingTable,
  ScriptNotChecked,  // a script left unread: a link out of the data folder, no script's size
};
inline constexpr int kProblemKinds = int(ProblemKind::ScriptNotChecked) + 1;

Severity SeverityOf(ProblemKind kind);
// "错误" or "提示".
QString SeverityName(Severity severity);
// The kind as the window's 类别 column and the summary name it ("重复ID", "列数不一致" ...).
QString KindName(ProblemKind kind);
// The kind as a program reading --format json names it: "duplicate-id", "utf8-line" ...; these
// names stay as they are, whatever the Chinese names become.
QString KindKey(ProblemKind kind);

// Of each kind, a table's problems on the first this many lines are listed; the rest are only
// counted. A table with one ID on each of twelve million lines would otherwise make twelve million
// problems, gigabytes that no one reads.
inline constexpr qsizetype kListedPerKind = 1000;

struct Problem {
  QString file;        // the table's name as it stands in the folder
  qsizetype line = 0;  // 1-based; 0 when the problem is the file's as a whole
  ProblemKind kind = ProblemKind::DuplicateId;
  QString detail;      // one line, Simplified Chinese
  // Not 0 for the row that stands for the problems of its kind and file beyond kListedPerKind:
  // how many there are (its line is 0, its detail says so).
  qsizetype unlisted = 0;
  // The IDs or values the problem is about, as they stand in the table (a duplicate's ID, a
  // reference to nothing), for programs that read the check's output; often none.
  QStringList ids;
  Severity severity() const { return SeverityOf(kind); }
  // The problems this entry counts for: 1, or the unlisted ones it stands for.
  qsizetype weight() const { return unlisted > 0 ? unlisted : 1; }
};

struct CheckResult {
  // The folder cannot be read or holds none of the tables (no problems then), or memory ran out
  // outside every table (outOfMemory).
  Status status;
  bool cancelled = false;  // told to stop (progress or the stop flag); the problems are partial
  // Memory ran out: the table it ran out in has an Unreadable problem saying so, or status does;
  // what is listed is true, but the folder was not checked to the end.
  bool outOfMemory = false;
  // Table by table, each table's in line order followed by one entry for each kind with
  // unlisted problems.
  QList<Problem> problems;
  // The encoding each table that was read is read in, for showing its lines.
  QMap<QString, Encoding> encodings;
  // Counted with the unlisted ones.
  qsizetype errors() const;
  qsizetype notices() const;
};

// Told before each table is read: done of total tables, the table's name. Returning false stops
// the check (the window closes, or the user checks again).
using CheckProgress = std::function<bool(int done, int total, const QString& file)>;

// Checks the tables of the folder (appDir ends with a separator). Safe to run on a thread of its
// own: it only reads, and only what it is given and owns. stop, when given, is looked at between
// the pieces and the rows of each table as well; once set, the check ends soon, cancelled.
// Running out of memory is never thrown out of it: see outOfMemory.
CheckResult CheckFolder(const ServerFolder& folder, const CheckProgress& progress = {},
                        const std::atomic<bool>* stop = nullptr);

// The message for a check that ran out of memory.
QString CheckOutOfMemoryText();

// "itemset.txt:120: 错误: ..." (without the line number for a problem of the whole file): the
// compiler style that editors and grep understand.
// folder, when given, goes in front of the file's name: the data folder as the user named it
// ("data/", "/srv/gmsv/data/"), so that an editor or a terminal opens file:line from where
// the check was started.
QString ProblemLine(const Problem& problem, const QString& folder = QString());

// "错误 3 个（重复ID 2，称号不存在 1）；提示 1 个（列数不一致 1）", or that nothing was found;
// unlisted problems counted in.
QString SummaryText(const QList<Problem>& problems);

// Line (1-based) of a table as it reads in encoding; empty when the file has no such line.
// Reads only up to that line.
QString TableLine(Env* env, const QString& path, qsizetype line, Encoding encoding);

// Where the window's report goes (in ScriptFolder), and the report itself: one problem a line,
// GBK, CR LF, replacing an earlier report; written by the one writer.
inline constexpr const char* kReportName = table::kCheckReport;
QString ReportPath(const QString& appDir);
// The report's place as the user is told it: "SCript/数据检查报告.txt" (or script/...).
QString ReportPlace(const QString& appDir);

// The part of a check's problems the window shows and its report holds: one file's, one
// severity's, one kind's, or any of them together; all when none is set.
struct ProblemScope {
  // A table's name as in Problem::file; a folder's ending in "/" ("npc/") for every file below
  // it, its scripts; every file when empty.
  QString file;
  std::optional<Severity> severity;  // every severity when none
  std::optional<ProblemKind> kind;   // every kind when none
  bool all() const { return file.isEmpty() && !severity && !kind; }
  bool holds(const Problem& problem) const;
};
// The problems in the scope, in the check's order.
QList<Problem> InScope(const QList<Problem>& problems, const ProblemScope& scope);
// How many problems the entries stand for, unlisted ones counted in (as SummaryText counts).
qsizetype ProblemCount(const QList<Problem>& problems);

// The report of the problems in scope. Of a scope that is not all, the first two lines name it
// and how many of how many problems the report holds, so that a report cut down in the window is
// never taken for the folder's whole; the report of all of them has no such lines.
// written, when given, is set to the problems written (ProblemCount).
[[nodiscard]] Status WriteReport(const ServerFolder& folder, const QList<Problem>& problems,
                                 const ProblemScope& scope = {}, qsizetype* written = nullptr);

}  // namespace gm

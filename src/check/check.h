// The table check: a server folder in, the list of its problems out. Each problem names the
// table, the line, its kind and a one-line detail, so that an operator can fix it before the
// server trips over it.
#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <functional>

#include "app/gbktext.h"
#include "app/status.h"

namespace gm {

enum class Severity { Error, Notice };

enum class ProblemKind {
  // errors
  DuplicateId,
  MissingTitle,
  MissingItem,
  MissingSkill,
  Undecodable,
  Utf16,
  Unreadable,
  // notices
  ColumnCount,
  EmptyId,
  SpacedId,
  MixedLineEnds,
  ByteOrderMark,
  NulBytes,
  NoFinalLineEnd,
  MissingTable,
};
inline constexpr int kProblemKinds = int(ProblemKind::MissingTable) + 1;

Severity SeverityOf(ProblemKind kind);
// "错误" or "提示".
QString SeverityName(Severity severity);
// The kind as the window's 类别 column and the summary name it ("重复ID", "列数不一致" ...).
QString KindName(ProblemKind kind);

struct Problem {
  QString file;        // the table's name as it stands in the folder
  qsizetype line = 0;  // 1-based; 0 when the problem is the file's as a whole
  ProblemKind kind = ProblemKind::DuplicateId;
  QString detail;      // one line, Simplified Chinese
  Severity severity() const { return SeverityOf(kind); }
};

struct CheckResult {
  Status status;           // the folder itself cannot be read; no problems then
  bool cancelled = false;  // the progress function asked to stop; the problems are partial
  QList<Problem> problems;  // table by table, each table's in line order
  // The encoding each table that was read is read in, for showing its lines.
  QMap<QString, Encoding> encodings;
  qsizetype errors() const;
  qsizetype notices() const { return problems.size() - errors(); }
};

// Told before each table is read: done of total tables, the table's name. Returning false stops
// the check (the window closes, or the user checks again).
using CheckProgress = std::function<bool(int done, int total, const QString& file)>;

// Checks the tables of the folder (appDir ends with a separator). Safe to run on a thread of its
// own: it only reads.
CheckResult CheckFolder(const QString& appDir, const CheckProgress& progress = {});

// "itemset.txt:120: 错误: ..." (without the line number for a problem of the whole file): the
// compiler style that editors and grep understand.
QString ProblemLine(const Problem& problem);

// "错误 3 个（重复ID 2，称号不存在 1）；提示 1 个（列数不一致 1）", or that nothing was found.
QString SummaryText(const QList<Problem>& problems);

// Line (1-based) of a table as it reads in encoding; empty when the file has no such line.
// Reads only up to that line.
QString TableLine(const QString& path, qsizetype line, Encoding encoding);

// Where the window's report goes, and the report itself: one problem a line, GBK, CR LF,
// replacing an earlier report.
inline const char kReportName[] = "数据检查报告.txt";
QString ReportPath(const QString& appDir);
Status WriteReport(const QString& appDir, const QList<Problem>& problems);

}  // namespace gm

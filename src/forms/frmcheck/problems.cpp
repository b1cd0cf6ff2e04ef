/*
 * Holds the check's problems as a flat, read-only table and decides which of them a proxy on top
 * lets through. Each new result replaces the whole list inside a model reset, so views and the
 * proxy drop their old rows. The filter setters each change one part of a shared scope and have
 * the rows tested again, so the conditions combine.
 */
#include "forms/frmcheck/problems.h"

namespace gm {

void ProblemModel::setProblems(QList<Problem> problems) {
  beginResetModel();
  problems_ = std::move(problems);
  endResetModel();
}

QList<ProblemModel::FileChoice> ProblemModel::fileChoices() const {
  QStringList files;  // in the check's order, which keeps a file's problems together
  // Comparing with the last name first spares the search through the list for each further problem
  // of the same file.
  for (const Problem& p : problems_) {
    if (files.isEmpty() || files.back() != p.file) {
      if (!files.contains(p.file)) files.append(p.file);
    }
  }
  QList<FileChoice> out;
  QStringList groups;
  for (const QString& file : std::as_const(files)) {
    const qsizetype slash = file.indexOf(u'/');
    if (slash < 0) {
      out.append({file, file});
      continue;
    }
    // The slash stays in the group, so "npc/" does not also match "npc2/a.txt". With item.txt,
    // npc/a.txt and npc/b.txt the choices are item.txt, npc/ (2 scripts), npc/a.txt, npc/b.txt;
    // with 101 scripts under npc/ only the group is listed.
    const QString group = file.left(slash + 1);
    if (groups.contains(group)) continue;
    groups.append(group);
    QStringList below;
    for (const QString& f : std::as_const(files)) {
      if (f.startsWith(group)) below.append(f);
    }
    out.append({QStringLiteral("%1（全部%2个脚本）").arg(group).arg(below.size()), group});
    if (below.size() <= kListedScripts) {
      for (const QString& f : std::as_const(below)) out.append({f, f});
    }
  }
  return out;
}

QList<ProblemKind> ProblemModel::kinds() const {
  // Indexed by the kind's value, so the kinds must run from 0 to kProblemKinds - 1.
  bool seen[kProblemKinds] = {};
  for (const Problem& p : problems_) seen[int(p.kind)] = true;
  QList<ProblemKind> out;
  for (int k = 0; k < kProblemKinds; ++k) {
    if (seen[k]) out.append(ProblemKind(k));
  }
  return out;
}

int ProblemModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(problems_.size());
}

int ProblemModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant ProblemModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= problems_.size()) return {};
  const Problem& p = problems_[index.row()];
  if (role == SortRole && index.column() == LineColumn) return qlonglong(p.line);
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != SortRole) return {};
  switch (index.column()) {
    case FileColumn: return p.file;
    case LineColumn: return p.line > 0 ? QString::number(p.line) : QString();
    case KindColumn:
      return QStringLiteral("%1：%2").arg(SeverityName(p.severity()), KindName(p.kind));
    case DetailColumn: return p.detail;
  }
  return {};
}

QVariant ProblemModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // Same order as the Column enum, which indexes it.
  static const char* const kHeaders[] = {"文件", "行", "类别", "说明"};
  if (section < 0 || section >= ColumnCount) return {};
  return QString::fromUtf8(kHeaders[section]);
}

ProblemFilter::ProblemFilter(QObject* parent) : QSortFilterProxyModel(parent) {
  setSortRole(ProblemModel::SortRole);
}

void ProblemFilter::setFile(const QString& file) {
  scope_.file = file;
  invalidateFilter();
}

void ProblemFilter::setSeverity(std::optional<Severity> severity) {
  scope_.severity = severity;
  invalidateFilter();
}

void ProblemFilter::setKind(std::optional<ProblemKind> kind) {
  scope_.kind = kind;
  invalidateFilter();
}

bool ProblemFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
  // The cast is unchecked: the source must be a ProblemModel.
  const auto* model = static_cast<const ProblemModel*>(sourceModel());
  if (!model || sourceRow >= model->rowCount()) return false;
  return scope_.holds(model->problem(sourceRow));
}

}  // namespace gm

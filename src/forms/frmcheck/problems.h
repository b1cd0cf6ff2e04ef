// The check window's list: the problems of a check as a table model (文件, 行, 类别, 说明), and
// the proxy that sorts it by any column and filters it by file and by severity.
#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

#include <optional>

#include "check/check.h"

namespace gm {

class ProblemModel : public QAbstractTableModel {
 public:
  enum Column { FileColumn, LineColumn, KindColumn, DetailColumn, ColumnCount };
  // The value a column sorts by: the line as a number, the rest as shown.
  static constexpr int SortRole = Qt::UserRole;

  using QAbstractTableModel::QAbstractTableModel;
  void setProblems(QList<Problem> problems);
  const QList<Problem>& problems() const { return problems_; }
  const Problem& problem(int row) const { return problems_[row]; }
  // The choices of the file filter: each table that has problems, in the order of the check;
  // the scripts of a folder as one choice ("npc/", shown with how many scripts it stands for),
  // followed by each of them only while there are few enough to pick from a list.
  struct FileChoice {
    QString text;   // as the filter lists it
    QString scope;  // as ProblemScope::file takes it
  };
  static constexpr int kListedScripts = 100;
  QList<FileChoice> fileChoices() const;
  // The kinds of the problems, in the order of the kinds (errors first).
  QList<ProblemKind> kinds() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QList<Problem> problems_;
};

class ProblemFilter : public QSortFilterProxyModel {
 public:
  explicit ProblemFilter(QObject* parent = nullptr);
  // Only the problems of this file; every file when empty.
  void setFile(const QString& file);
  // Only the problems of this severity; every one when none.
  void setSeverity(std::optional<Severity> severity);
  // Only the problems of this kind; every one when none.
  void setKind(std::optional<ProblemKind> kind);
  // The three together, as the report takes them: it holds what the table shows.
  const ProblemScope& scope() const { return scope_; }

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  ProblemScope scope_;
};

}  // namespace gm

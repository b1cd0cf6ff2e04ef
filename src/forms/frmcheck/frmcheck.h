// frmcheck: the table check's window: a summary, the problems in a sortable, filterable table,
// the offending line of the selected one, a new check and the report. The check runs on a
// thread of its own so that the window stays responsive over a table of a million rows.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QTableView>
#include <QThread>

#include <atomic>
#include <memory>

#include "app/controls.h"
#include "check/check.h"
#include "forms/frmcheck/problems.h"

class frmcheck : public gm::Form {
  Q_OBJECT
 public:
  // Builds the controls and starts the first check. appDir ends with a separator.
  explicit frmcheck(const QString& appDir, QWidget* parent = nullptr);
  ~frmcheck() override;

  // Event handlers, public so that tests can run them as the event would.
  void Form_Load();
  void cmdcheck_Click();   // 重新检查
  void cmdexport_Click();  // 导出报告
  void cbofile_Click();
  void cboseverity_Click();
  void tblcheck_Click();

  // True while a check runs; for tests, which wait for it to end.
  bool checking() const { return worker_ != nullptr; }
  const gm::ProblemModel& problems() const { return model_; }
  const gm::ProblemFilter& shown() const { return filter_; }

 signals:
  void checkFinished();

 private:
  void buildControls();
  void progress(int done, int total, const QString& file);
  void finished(const gm::CheckResult& result);
  void stopWorker();

  QString appDir_;
  gm::ProblemModel model_;
  gm::ProblemFilter filter_;
  QMap<QString, gm::Encoding> encodings_;
  QThread* worker_ = nullptr;
  std::shared_ptr<std::atomic<bool>> cancel_;

  gm::Label* lblsum_ = nullptr;
  QComboBox* cbofile_ = nullptr;
  QComboBox* cboseverity_ = nullptr;
  QTableView* tblcheck_ = nullptr;
  QLineEdit* txtline_ = nullptr;
  QProgressBar* prgcheck_ = nullptr;
  QPushButton* cmdcheck_ = nullptr;
  QPushButton* cmdexport_ = nullptr;
};

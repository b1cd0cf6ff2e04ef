// frmcheck: the table check's window: a summary, the problems in a sortable, filterable table,
// the offending line of the selected one, a new check and the report. The check runs on a
// thread of its own so that the window stays responsive over a table of a million rows; the
// window never waits for that thread: closed in the middle of a table (a slow network folder,
// a read that never ends), it goes at once and the thread ends on its own, its result dropped.
//
// The design's names, kept as each control's objectName, and the members and handlers here:
//   design name                     member / handler
//   lblsum                          summaryLabel_
//   cbofile / cbofile_Click         fileCombo_ / onFileFilterChange()
//   cboseverity / cboseverity_Click severityCombo_ / onSeverityFilterChange()
//   cbokind / cbokind_Click         kindCombo_ / onKindFilterChange()  the kinds found
//   tblcheck / tblcheck_Click       problemTable_ / onProblemSelected()
//   txtline                         lineBox_        the selected problem's line
//   prgcheck                        progressBar_
//   cmdcheck / cmdcheck_Click       recheckButton_ / onRecheck()
//   cmdexport / cmdexport_Click     exportButton_ / onExportReport()
//   Form_Load                       load()          starts the first check
//   (lblempty)                      emptyLabel_     says that the filters leave no problem
#pragma once

#include "store/serverfolder.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QTableView>

#include <memory>

#include "ui/controls.h"
#include "ui/toolwindow.h"
#include "check/check.h"
#include "forms/frmcheck/problems.h"

class frmcheck : public gm::ToolWindow {
  Q_OBJECT
 public:
  // Builds the controls and starts the first check. appDir ends with a separator.
  // folder: the data folder as the main window holds it (a path makes one of its own).
  explicit frmcheck(const gm::ServerFolder& folder, QWidget* parent = nullptr);
  ~frmcheck() override;

  // Event handlers, public so that tests can run them as the event would.
  void load();
  void onRecheck();       // 重新检查
  void onExportReport();  // 导出报告
  void onFileFilterChange();
  void onSeverityFilterChange();
  void onKindFilterChange();
  void onProblemSelected();

  // True while a check runs; for tests, which wait for it to end.
  bool checking() const { return channel_ != nullptr; }

  // Tells the threads of every check still running (their windows closed or not) to stop, and
  // waits up to timeoutMs for them to end; false when one is still in a read. For the end of the
  // program: the static objects of the program must not be destroyed under a running check.
  static bool StopAllChecks(int timeoutMs);

  // What a running check shares with its window and its thread; defined with the thread.
  struct Channel;
  const gm::ProblemModel& problems() const { return model_; }
  const gm::ProblemFilter& shown() const { return filter_; }

 signals:
  void checkFinished();

 private:
  void buildControls();
  // Row height from the table's font, as the main window's lists have it.
  void compactRows();
  // The note over an empty table when the filters leave none of the problems.
  void showWhetherEmpty();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void progress(int done, int total, const QString& file);
  void finished(const gm::CheckResult& result);
  void failed(const QString& message);
  // Lets the running check go on without this window: it is told to stop, and nothing it finds
  // reaches the window any more.
  void leaveWorker();
  static void RunCheck(const std::shared_ptr<Channel>& channel, gm::ServerFolder folder);

  gm::ProblemModel model_;
  gm::ProblemFilter filter_;
  QMap<QString, gm::Encoding> encodings_;
  std::shared_ptr<Channel> channel_;  // the running check's; none when no check runs

  gm::Label* summaryLabel_ = nullptr;
  QComboBox* fileCombo_ = nullptr;
  QComboBox* severityCombo_ = nullptr;
  QComboBox* kindCombo_ = nullptr;
  QTableView* problemTable_ = nullptr;
  QLabel* emptyLabel_ = nullptr;  // over the table's rows when the filters leave none
  QLineEdit* lineBox_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QPushButton* recheckButton_ = nullptr;
  QPushButton* exportButton_ = nullptr;
};

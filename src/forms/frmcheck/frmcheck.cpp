/*
 * Runs the table check on a worker thread and shows its outcome in the window. cmdcheck_Click
 * starts the thread, which touches no widget itself: it queues progress and finished to the
 * window's thread, where they arrive in the order posted. A non-null worker_ marks a running
 * check, and cancel_ is the flag shared with it. finished fills the model, the summary and the
 * file list; the combo boxes then narrow the proxy, and selecting a row reads that line from disk.
 */
#include "forms/frmcheck/frmcheck.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QVBoxLayout>

#include "app/appdir.h"
#include "app/dialogs.h"

using gm::Dialogs::Message;
using gm::Dialogs::Report;

namespace {
const char kTitle[] = "Quenlix-检查服务端数据-Oramund制作";
}  // namespace

// The controls must exist before Form_Load, since starting a check writes to them at once.
frmcheck::frmcheck(const QString& appDir, QWidget* parent) : gm::Form(parent), appDir_(appDir) {
  setObjectName(QStringLiteral("frmcheck"));
  setWindowFlag(Qt::Window);
  setWindowTitle(QString::fromUtf8(kTitle));
  buildControls();
  Form_Load();
}

// The thread's function holds this pointer, so the thread has to end before any member is
// destroyed.
frmcheck::~frmcheck() { stopWorker(); }

void frmcheck::buildControls() {
  lblsum_ = new gm::Label(QStringLiteral("lblsum"), QStringLiteral("*正在检查,请稍候..."), this);
  lblsum_->setTextColor(gm::StatusRed());
  lblsum_->setWordWrap(true);

  cbofile_ = new QComboBox(this);
  cbofile_->setObjectName(QStringLiteral("cbofile"));
  cboseverity_ = new QComboBox(this);
  cboseverity_->setObjectName(QStringLiteral("cboseverity"));
  cboseverity_->addItems({QStringLiteral("全部"), QStringLiteral("错误"), QStringLiteral("提示")});

  filter_.setSourceModel(&model_);
  tblcheck_ = new QTableView(this);
  tblcheck_->setObjectName(QStringLiteral("tblcheck"));
  tblcheck_->setModel(&filter_);
  tblcheck_->setSortingEnabled(true);
  // Column -1 makes the proxy keep the source order; enabling sorting alone would sort by the
  // header's current column.
  tblcheck_->sortByColumn(-1, Qt::AscendingOrder);  // the check's own order until a click
  tblcheck_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblcheck_->setSelectionMode(QAbstractItemView::SingleSelection);
  tblcheck_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblcheck_->verticalHeader()->hide();
  tblcheck_->horizontalHeader()->setStretchLastSection(true);
  tblcheck_->setWordWrap(false);

  txtline_ = new QLineEdit(this);
  txtline_->setObjectName(QStringLiteral("txtline"));
  txtline_->setReadOnly(true);
  prgcheck_ = new QProgressBar(this);
  prgcheck_->setObjectName(QStringLiteral("prgcheck"));
  cmdcheck_ = gm::MakeButton(QStringLiteral("cmdcheck"), QStringLiteral("重新检查"), this);
  cmdexport_ = gm::MakeButton(QStringLiteral("cmdexport"), QStringLiteral("导出报告"), this);

  auto* filters = new QHBoxLayout;
  filters->addWidget(new gm::Label(QStringLiteral("Label1_0"), QStringLiteral("文件"), this));
  filters->addWidget(cbofile_, 1);
  filters->addWidget(new gm::Label(QStringLiteral("Label1_1"), QStringLiteral("类别"), this));
  filters->addWidget(cboseverity_);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(prgcheck_, 1);
  buttons->addWidget(cmdcheck_);
  buttons->addWidget(cmdexport_);

  auto* root = new QVBoxLayout(this);
  root->addWidget(lblsum_);
  root->addLayout(filters);
  root->addWidget(tblcheck_, 1);
  root->addWidget(txtline_);
  root->addLayout(buttons);

  connect(cmdcheck_, &QPushButton::clicked, this, &frmcheck::cmdcheck_Click);
  connect(cmdexport_, &QPushButton::clicked, this, &frmcheck::cmdexport_Click);
  connect(cbofile_, &QComboBox::currentIndexChanged, this, &frmcheck::cbofile_Click);
  connect(cboseverity_, &QComboBox::currentIndexChanged, this, &frmcheck::cboseverity_Click);
  // Has to come after setModel, which gives the view a new selection model; a connection to the
  // earlier one would never fire.
  connect(tblcheck_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &frmcheck::tblcheck_Click);

  resize(720, 460);
}

void frmcheck::Form_Load() { cmdcheck_Click(); }

void frmcheck::cmdcheck_Click() {
  // One check at a time: a second start would overwrite worker_ and lose the running thread.
  if (worker_) return;
  cmdcheck_->setEnabled(false);
  cmdexport_->setEnabled(false);
  lblsum_->setText(QStringLiteral("*正在检查,请稍候..."));
  // A range of 0 to 0 would turn the bar into a busy indicator, so it starts as 0 of 1 until the
  // first progress call brings the real total.
  prgcheck_->setRange(0, 1);
  prgcheck_->setValue(0);
  // Each run gets a fresh flag, because stopWorker leaves the old one true. The thread holds its
  // own shared copy and never reads the member cancel_.
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  const std::shared_ptr<std::atomic<bool>> cancel = cancel_;
  const QString appDir = appDir_;
  // Events posted to this window are dropped with it; the destructor waits for the thread.
  worker_ = QThread::create([this, cancel, appDir] {
    const gm::CheckResult result =
        gm::CheckFolder(appDir, [this, cancel](int done, int total, const QString& file) {
          if (*cancel) return false;
          QMetaObject::invokeMethod(
              this, [this, done, total, file] { progress(done, total, file); },
              Qt::QueuedConnection);
          return true;
        });
    // A cancelled check posts no result, so a partial problem list never reaches the window.
    if (*cancel) return;
    QMetaObject::invokeMethod(this, [this, result] { finished(result); }, Qt::QueuedConnection);
  });
  worker_->start();
}

void frmcheck::progress(int done, int total, const QString& file) {
  prgcheck_->setRange(0, total);
  prgcheck_->setValue(done);
  if (!file.isEmpty()) lblsum_->setText(QStringLiteral("*正在检查%1...").arg(file));
}

void frmcheck::finished(const gm::CheckResult& result) {
  // Posting this call was the thread's last act, so the wait is short. It also clears worker_,
  // without which cmdcheck_Click would refuse the next check.
  stopWorker();
  cmdcheck_->setEnabled(true);
  // Progress is told before a table is read, so the bar is filled here once the last one is done.
  prgcheck_->setValue(prgcheck_->maximum());
  // The export button stays disabled on this path, as cmdcheck_Click left it: there is no result
  // to report.
  if (!result.status.ok()) {
    model_.setProblems({});
    lblsum_->setText(result.status.message());
    emit checkFinished();
    return;
  }
  encodings_ = result.encodings;
  model_.setProblems(result.problems);
  cmdexport_->setEnabled(true);
  lblsum_->setText(gm::SummaryText(result.problems));
  tblcheck_->resizeColumnsToContents();
  tblcheck_->horizontalHeader()->setStretchLastSection(true);
  // Read before the list is cleared, so that the user's file survives a new check. Index 0 is the
  // entry for all files, and -1 is the still empty list of the first run.
  const QString chosen = cbofile_->currentIndex() > 0 ? cbofile_->currentText() : QString();
  {
    // Clearing and refilling would emit currentIndexChanged for half-built lists; the filter is
    // set once afterwards by calling cbofile_Click.
    const QSignalBlocker block(cbofile_);
    cbofile_->clear();
    cbofile_->addItem(QStringLiteral("全部文件"));
    cbofile_->addItems(model_.files());
    // A chosen file that no longer has problems is not found (-1), and the choice falls back to
    // all files.
    const int again = chosen.isEmpty() ? 0 : cbofile_->findText(chosen);
    cbofile_->setCurrentIndex(again < 0 ? 0 : again);
  }
  cbofile_Click();
  // The model reset dropped the current row without a signal, so tblcheck_Click did not run to
  // clear the old line.
  txtline_->clear();
  emit checkFinished();
}

void frmcheck::stopWorker() {
  if (!worker_) return;
  *cancel_ = true;
  // The flag is looked at only when progress is called, so this can block until the table being
  // read is done. Deleting a QThread that still runs would crash.
  worker_->wait();
  delete worker_;
  worker_ = nullptr;
}

void frmcheck::cmdexport_Click() {
  // The report takes the model's full list in the check's order, whatever the filters and sorting
  // show.
  if (!Report(this, gm::WriteReport(appDir_, model_.problems()))) return;
  Message(this,
          QStringLiteral("报告已导出到%1。")
              .arg(QLatin1String(gm::kScriptFolder) + u'/' + QString::fromUtf8(gm::kReportName)),
          gm::Icon::Exclamation);
}

void frmcheck::cbofile_Click() {
  filter_.setFile(cbofile_->currentIndex() > 0 ? cbofile_->currentText() : QString());
}

void frmcheck::cboseverity_Click() {
  // The cases follow the order in which buildControls adds the entries; index 0 lifts the filter.
  switch (cboseverity_->currentIndex()) {
    case 1: filter_.setSeverity(gm::Severity::Error); break;
    case 2: filter_.setSeverity(gm::Severity::Notice); break;
    default: filter_.setSeverity(std::nullopt); break;
  }
}

void frmcheck::tblcheck_Click() {
  const QModelIndex current = tblcheck_->currentIndex();
  if (!current.isValid()) {
    txtline_->clear();
    return;
  }
  // Sorting and filtering move rows, so the view's row must be mapped back before it indexes the
  // model's list.
  const gm::Problem& p = model_.problem(filter_.mapToSource(current).row());
  const auto encoding = encodings_.find(p.file);
  if (p.line <= 0 || encoding == encodings_.end()) {
    txtline_->clear();
    return;
  }
  txtline_->setText(gm::TableLine(appDir_ + p.file, p.line, *encoding));
  // setText leaves the cursor at the end, which would scroll a long line away from its start.
  txtline_->setCursorPosition(0);
}

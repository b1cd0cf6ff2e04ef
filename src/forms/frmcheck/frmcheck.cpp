#include "forms/frmcheck/frmcheck.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QItemSelectionModel>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>

#include "store/folderrules.h"
#include "ui/dialogs.h"

using gm::Dialogs::Message;
using gm::Dialogs::Report;

// The window and the thread each hold the channel; whichever ends last frees it. The thread
// owns its copy of the folder's name and everything the check makes; the window pointer is
// only used under the mutex, and the window clears it before it goes.
struct frmcheck::Channel : std::enable_shared_from_this<frmcheck::Channel> {
  std::atomic<bool> stop{false};
  std::mutex mutex;
  frmcheck* window = nullptr;

  // Runs f(window) on the window's thread later, if the window is still there then and still
  // waits for this check.
  template <typename F>
  void post(F&& f) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!window) return;
    frmcheck* const w = window;
    // Events posted to a window are dropped when it is deleted: the lambda never runs on a
    // window that is gone.
    QMetaObject::invokeMethod(
        w,
        [w, self = shared_from_this(), f = std::forward<F>(f)] {
          if (w->channel_ == self) f(w);
        },
        Qt::QueuedConnection);
  }
};

namespace {

const char kTitle[] = "Quenlix-检查服务端数据-Oramund制作";

// Every check still running, so that the program can stop them before it ends. Never destroyed:
// a thread may end after the static objects are gone.
struct RunningChecks {
  std::mutex mutex;
  std::condition_variable ended;
  std::set<frmcheck::Channel*> channels;
};
RunningChecks& Running() {
  static RunningChecks* const running = new RunningChecks;
  return *running;
}

}  // namespace

bool frmcheck::StopAllChecks(int timeoutMs) {
  RunningChecks& running = Running();
  std::unique_lock<std::mutex> lock(running.mutex);
  for (Channel* c : running.channels) c->stop = true;
  return running.ended.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&] { return running.channels.empty(); });
}

frmcheck::frmcheck(const gm::ServerFolder& folder, QWidget* parent)
    : ToolWindow(folder, QStringLiteral("frmcheck"), QString::fromUtf8(kTitle), parent) {
  buildControls();
  load();
}

frmcheck::~frmcheck() { leaveWorker(); }

void frmcheck::buildControls() {
  summaryLabel_ = new gm::Label(QStringLiteral("lblsum"), QStringLiteral("*正在检查,请稍候..."), this);
  summaryLabel_->setTextColor(gm::StatusRed());
  summaryLabel_->setWordWrap(true);

  fileCombo_ = new QComboBox(this);
  fileCombo_->setObjectName(QStringLiteral("cbofile"));
  severityCombo_ = new QComboBox(this);
  severityCombo_->setObjectName(QStringLiteral("cboseverity"));
  severityCombo_->addItems({QStringLiteral("全部"), QStringLiteral("错误"), QStringLiteral("提示")});
  kindCombo_ = new QComboBox(this);
  kindCombo_->setObjectName(QStringLiteral("cbokind"));
  kindCombo_->addItem(QStringLiteral("全部问题"));

  filter_.setSourceModel(&model_);
  problemTable_ = new QTableView(this);
  problemTable_->setObjectName(QStringLiteral("tblcheck"));
  problemTable_->setModel(&filter_);
  problemTable_->setSortingEnabled(true);
  problemTable_->sortByColumn(-1, Qt::AscendingOrder);  // the check's own order until a click
  problemTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
  problemTable_->setSelectionMode(QAbstractItemView::SingleSelection);
  problemTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  problemTable_->verticalHeader()->hide();
  problemTable_->horizontalHeader()->setStretchLastSection(true);
  problemTable_->setWordWrap(false);
  // The table is a list as long as the main window's: the same rows, a line of text each.
  problemTable_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  compactRows();
  problemTable_->installEventFilter(this);

  // A filter that leaves nothing says so where the rows would be, so that an empty table is
  // never taken for a clean folder or a check that went wrong.
  emptyLabel_ = new QLabel(QStringLiteral("没有符合筛选条件的问题"), problemTable_->viewport());
  emptyLabel_->setObjectName(QStringLiteral("lblempty"));
  emptyLabel_->setAlignment(Qt::AlignCenter);
  emptyLabel_->setEnabled(false);  // drawn greyed, as a note and not a row
  emptyLabel_->hide();
  problemTable_->viewport()->installEventFilter(this);
  connect(&filter_, &QAbstractItemModel::modelReset, this, &frmcheck::showWhetherEmpty);
  connect(&filter_, &QAbstractItemModel::layoutChanged, this, &frmcheck::showWhetherEmpty);
  connect(&filter_, &QAbstractItemModel::rowsInserted, this, &frmcheck::showWhetherEmpty);
  connect(&filter_, &QAbstractItemModel::rowsRemoved, this, &frmcheck::showWhetherEmpty);

  lineBox_ = new QLineEdit(this);
  lineBox_->setObjectName(QStringLiteral("txtline"));
  lineBox_->setReadOnly(true);
  progressBar_ = new QProgressBar(this);
  progressBar_->setObjectName(QStringLiteral("prgcheck"));
  recheckButton_ = gm::MakeButton(QStringLiteral("cmdcheck"), QStringLiteral("重新检查"), this);
  exportButton_ = gm::MakeButton(QStringLiteral("cmdexport"), QStringLiteral("导出报告"), this);

  auto* filters = new QHBoxLayout;
  filters->addWidget(new gm::Label(QStringLiteral("Label1_0"), QStringLiteral("文件"), this));
  filters->addWidget(fileCombo_, 1);
  filters->addWidget(new gm::Label(QStringLiteral("Label1_1"), QStringLiteral("类别"), this));
  filters->addWidget(severityCombo_);
  filters->addWidget(new gm::Label(QStringLiteral("Label1_2"), QStringLiteral("问题"), this));
  filters->addWidget(kindCombo_);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(progressBar_, 1);
  buttons->addWidget(recheckButton_);
  buttons->addWidget(exportButton_);

  auto* root = new QVBoxLayout(this);
  root->addWidget(summaryLabel_);
  root->addLayout(filters);
  root->addWidget(problemTable_, 1);
  root->addWidget(lineBox_);
  root->addLayout(buttons);

  connect(recheckButton_, &QPushButton::clicked, this, &frmcheck::onRecheck);
  connect(exportButton_, &QPushButton::clicked, this, &frmcheck::onExportReport);
  connect(fileCombo_, &QComboBox::currentIndexChanged, this, &frmcheck::onFileFilterChange);
  connect(severityCombo_, &QComboBox::currentIndexChanged, this, &frmcheck::onSeverityFilterChange);
  connect(kindCombo_, &QComboBox::currentIndexChanged, this, &frmcheck::onKindFilterChange);
  connect(problemTable_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &frmcheck::onProblemSelected);

  resize(720, 460);
}

void frmcheck::load() { onRecheck(); }

void frmcheck::onRecheck() {
  if (channel_) return;
  recheckButton_->setEnabled(false);
  exportButton_->setEnabled(false);
  summaryLabel_->setText(QStringLiteral("*正在检查,请稍候..."));
  progressBar_->setRange(0, 1);
  progressBar_->setValue(0);
  auto channel = std::make_shared<Channel>();
  channel->window = this;
  {
    const std::lock_guard<std::mutex> lock(Running().mutex);
    Running().channels.insert(channel.get());
  }
  channel_ = channel;
  try {
    std::thread(&frmcheck::RunCheck, channel, folder_).detach();
  } catch (const std::system_error& e) {
    {
      const std::lock_guard<std::mutex> lock(Running().mutex);
      Running().channels.erase(channel.get());
    }
    failed(QStringLiteral("*无法开始检查：系统不允许再开一个线程（%1），请关闭一些程序后再试。")
               .arg(QString::fromLocal8Bit(e.what())));
  }
}

void frmcheck::RunCheck(const std::shared_ptr<Channel>& channel, gm::ServerFolder folder) {
  try {
    gm::CheckResult result = gm::CheckFolder(
        folder,
        [&channel](int done, int total, const QString& file) {
          channel->post([done, total, file](frmcheck* w) { w->progress(done, total, file); });
          return !channel->stop;
        },
        &channel->stop);
    if (!channel->stop) {
      channel->post([result = std::move(result)](frmcheck* w) { w->finished(result); });
    }
  } catch (const std::bad_alloc&) {
    // The check itself never throws; telling the window may need memory too.
    try {
      channel->post([](frmcheck* w) { w->failed(gm::CheckOutOfMemoryText()); });
    } catch (const std::bad_alloc&) {
    }
  }
  RunningChecks& running = Running();
  const std::lock_guard<std::mutex> lock(running.mutex);
  running.channels.erase(channel.get());
  running.ended.notify_all();
}

void frmcheck::progress(int done, int total, const QString& file) {
  progressBar_->setRange(0, total);
  progressBar_->setValue(done);
  if (!file.isEmpty()) summaryLabel_->setText(QStringLiteral("*正在检查%1...").arg(file));
}

void frmcheck::finished(const gm::CheckResult& result) {
  leaveWorker();
  recheckButton_->setEnabled(true);
  progressBar_->setValue(progressBar_->maximum());
  if (!result.status.ok() && !result.outOfMemory) {
    model_.setProblems({});
    summaryLabel_->setText(result.status.message());
    emit checkFinished();
    return;
  }
  encodings_ = result.encodings;
  model_.setProblems(result.problems);
  exportButton_->setEnabled(true);
  summaryLabel_->setText(result.outOfMemory
                       ? gm::CheckOutOfMemoryText() + u'\n' + gm::SummaryText(result.problems)
                       : gm::SummaryText(result.problems));
  problemTable_->resizeColumnsToContents();
  problemTable_->horizontalHeader()->setStretchLastSection(true);
  const QString chosen =
      fileCombo_->currentIndex() > 0 ? fileCombo_->currentData().toString() : QString();
  {
    const QSignalBlocker block(fileCombo_);
    fileCombo_->clear();
    fileCombo_->addItem(QStringLiteral("全部文件"));
    for (const gm::ProblemModel::FileChoice& c : model_.fileChoices()) {
      fileCombo_->addItem(c.text, c.scope);
    }
    const int again = chosen.isEmpty() ? 0 : fileCombo_->findData(chosen);
    fileCombo_->setCurrentIndex(again < 0 ? 0 : again);
  }
  onFileFilterChange();
  // The kinds this check found, the one chosen before kept when it is still among them.
  const QVariant chosenKind = kindCombo_->currentData();
  {
    const QSignalBlocker block(kindCombo_);
    kindCombo_->clear();
    kindCombo_->addItem(QStringLiteral("全部问题"));
    for (const gm::ProblemKind kind : model_.kinds()) kindCombo_->addItem(gm::KindName(kind), int(kind));
    const int again = chosenKind.isValid() ? kindCombo_->findData(chosenKind) : 0;
    kindCombo_->setCurrentIndex(again < 0 ? 0 : again);
  }
  onKindFilterChange();
  lineBox_->clear();
  emit checkFinished();
}

void frmcheck::failed(const QString& message) {
  leaveWorker();
  recheckButton_->setEnabled(true);
  progressBar_->setValue(progressBar_->maximum());
  model_.setProblems({});
  summaryLabel_->setText(message);
  emit checkFinished();
}

void frmcheck::leaveWorker() {
  if (!channel_) return;
  channel_->stop = true;
  {
    const std::lock_guard<std::mutex> lock(channel_->mutex);
    channel_->window = nullptr;
  }
  channel_.reset();
}

void frmcheck::onExportReport() {
  const gm::ProblemScope& scope = filter_.scope();
  qsizetype written = 0;
  if (!Report(this, gm::WriteReport(folder_, model_.problems(), scope, &written))) return;
  const QString place = gm::ReportPlace(appDir_);
  Message(this,
          scope.all()
              ? QStringLiteral("已将 %1 个问题写入报告%2。").arg(written).arg(place)
              : QStringLiteral("已将筛选出的 %1 个问题（共 %2 个）写入报告%3。")
                    .arg(written)
                    .arg(gm::ProblemCount(model_.problems()))
                    .arg(place),
          gm::Icon::Exclamation);
}

void frmcheck::compactRows() {
  // A line of text as the style sizes a list view's item, as tall as the main window's list
  // rows: the style's header section would make each row half as tall again.
  QStyleOptionViewItem item;
  item.initFrom(problemTable_);
  item.font = problemTable_->font();
  item.fontMetrics = QFontMetrics(item.font);
  item.features = QStyleOptionViewItem::HasDisplay;
  item.text = QStringLiteral("错误");
  const int height =
      problemTable_->style()
          ->sizeFromContents(QStyle::CT_ItemViewItem, &item, QSize(), problemTable_)
          .height();
  problemTable_->verticalHeader()->setMinimumSectionSize(height);
  problemTable_->verticalHeader()->setDefaultSectionSize(height);
}

void frmcheck::showWhetherEmpty() {
  const bool empty = model_.rowCount() > 0 && filter_.rowCount() == 0;
  if (empty) emptyLabel_->setGeometry(problemTable_->viewport()->rect());
  emptyLabel_->setVisible(empty);
}

bool frmcheck::eventFilter(QObject* watched, QEvent* event) {
  if (watched == problemTable_ &&
      (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)) {
    compactRows();
  } else if (watched == problemTable_->viewport() && event->type() == QEvent::Resize) {
    emptyLabel_->setGeometry(problemTable_->viewport()->rect());
  }
  return ToolWindow::eventFilter(watched, event);
}

void frmcheck::onFileFilterChange() {
  filter_.setFile(fileCombo_->currentIndex() > 0 ? fileCombo_->currentData().toString()
                                                 : QString());
}

void frmcheck::onSeverityFilterChange() {
  switch (severityCombo_->currentIndex()) {
    case 1: filter_.setSeverity(gm::Severity::Error); break;
    case 2: filter_.setSeverity(gm::Severity::Notice); break;
    default: filter_.setSeverity(std::nullopt); break;
  }
}

void frmcheck::onKindFilterChange() {
  const QVariant kind = kindCombo_->currentData();
  filter_.setKind(kind.isValid() ? std::optional<gm::ProblemKind>(gm::ProblemKind(kind.toInt()))
                                 : std::nullopt);
}

void frmcheck::onProblemSelected() {
  const QModelIndex current = problemTable_->currentIndex();
  if (!current.isValid()) {
    lineBox_->clear();
    return;
  }
  const gm::Problem& p = model_.problem(filter_.mapToSource(current).row());
  const auto encoding = encodings_.find(p.file);
  if (p.line <= 0 || encoding == encodings_.end()) {
    lineBox_->clear();
    return;
  }
  // A UTF-8 line of a GBK table is shown as what it says, a re-encoded one as the editor that
  // saved it shows it (what it was is in the detail); their GBK reading is only garbage.
  const bool utf8 = p.kind == gm::ProblemKind::Utf8Line || p.kind == gm::ProblemKind::Reencoded;
  const gm::Encoding shownIn = utf8 ? gm::Encoding::Utf8 : *encoding;
  lineBox_->setText(gm::TableLine(folder_.env(), appDir_ + p.file, p.line, shownIn));
  lineBox_->setCursorPosition(0);
}

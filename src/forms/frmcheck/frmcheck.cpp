#include "forms/frmcheck/frmcheck.h"

#include <QHBoxLayout>
#include <QHeaderView>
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

frmcheck::frmcheck(const gm::ServerFolder& folder, QWidget* parent) : gm::Form(parent), folder_(folder), appDir_(folder.path()) {
  setObjectName(QStringLiteral("frmcheck"));
  setWindowFlag(Qt::Window);
  setWindowTitle(QString::fromUtf8(kTitle));
  buildControls();
  Form_Load();
}

frmcheck::~frmcheck() { leaveWorker(); }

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
  connect(tblcheck_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &frmcheck::tblcheck_Click);

  resize(720, 460);
}

void frmcheck::Form_Load() { cmdcheck_Click(); }

void frmcheck::cmdcheck_Click() {
  if (channel_) return;
  cmdcheck_->setEnabled(false);
  cmdexport_->setEnabled(false);
  lblsum_->setText(QStringLiteral("*正在检查,请稍候..."));
  prgcheck_->setRange(0, 1);
  prgcheck_->setValue(0);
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
  prgcheck_->setRange(0, total);
  prgcheck_->setValue(done);
  if (!file.isEmpty()) lblsum_->setText(QStringLiteral("*正在检查%1...").arg(file));
}

void frmcheck::finished(const gm::CheckResult& result) {
  leaveWorker();
  cmdcheck_->setEnabled(true);
  prgcheck_->setValue(prgcheck_->maximum());
  if (!result.status.ok() && !result.outOfMemory) {
    model_.setProblems({});
    lblsum_->setText(result.status.message());
    emit checkFinished();
    return;
  }
  encodings_ = result.encodings;
  model_.setProblems(result.problems);
  cmdexport_->setEnabled(true);
  lblsum_->setText(result.outOfMemory
                       ? gm::CheckOutOfMemoryText() + u'\n' + gm::SummaryText(result.problems)
                       : gm::SummaryText(result.problems));
  tblcheck_->resizeColumnsToContents();
  tblcheck_->horizontalHeader()->setStretchLastSection(true);
  const QString chosen = cbofile_->currentIndex() > 0 ? cbofile_->currentText() : QString();
  {
    const QSignalBlocker block(cbofile_);
    cbofile_->clear();
    cbofile_->addItem(QStringLiteral("全部文件"));
    cbofile_->addItems(model_.files());
    const int again = chosen.isEmpty() ? 0 : cbofile_->findText(chosen);
    cbofile_->setCurrentIndex(again < 0 ? 0 : again);
  }
  cbofile_Click();
  txtline_->clear();
  emit checkFinished();
}

void frmcheck::failed(const QString& message) {
  leaveWorker();
  cmdcheck_->setEnabled(true);
  prgcheck_->setValue(prgcheck_->maximum());
  model_.setProblems({});
  lblsum_->setText(message);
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

void frmcheck::cmdexport_Click() {
  if (!Report(this, gm::WriteReport(folder_, model_.problems()))) return;
  Message(this, QStringLiteral("报告已导出到%1。").arg(gm::ReportPlace(appDir_)),
          gm::Icon::Exclamation);
}

void frmcheck::cbofile_Click() {
  filter_.setFile(cbofile_->currentIndex() > 0 ? cbofile_->currentText() : QString());
}

void frmcheck::cboseverity_Click() {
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
  const gm::Problem& p = model_.problem(filter_.mapToSource(current).row());
  const auto encoding = encodings_.find(p.file);
  if (p.line <= 0 || encoding == encodings_.end()) {
    txtline_->clear();
    return;
  }
  txtline_->setText(gm::TableLine(folder_.env(), appDir_ + p.file, p.line, *encoding));
  txtline_->setCursorPosition(0);
}

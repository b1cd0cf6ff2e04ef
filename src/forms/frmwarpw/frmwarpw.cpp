#include "forms/frmwarpw/frmwarpw.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "store/textio.h"
#include "os/paths.h"
#include "ui/chtool.h"
#include "ui/dialogs.h"
#include "ui/frame.h"

using gm::Dialogs::Message;
using gm::Dialogs::Report;

namespace {
const char kTitle[] = "Quenlix-Warp.txt文件的读写-Oramund制作";
}  // namespace

frmwarpw::frmwarpw(const gm::ServerFolder& folder, QWidget* parent) : gm::Form(parent), folder_(folder), appDir_(folder.path()) {
  setObjectName(QStringLiteral("frmwarpw"));
  setWindowFlag(Qt::Window);
  buildControls();
  Form_Load();
}

void frmwarpw::buildControls() {
  for (int i = 0; i < 2; ++i) {
    lblnote_.append(new gm::Label(QStringLiteral("lblnote_%1").arg(i), QString(), this));
    lblnote_[i]->setTextColor(gm::StatusRed());
  }
  lblnote_[0]->setText(QStringLiteral("*资料正在加载,请稍候..."));
  lblnote_[1]->setText(QStringLiteral("*Warp.txt中定义了地图中的传送点，例如法兰的东门Warp等。"));
  lblnote_[1]->setWordWrap(true);
  lblnote_[1]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblnote_[1]->setMinimumWidth(110);

  const char* captions[] = {"ID", "Warp所在地图,坐标X,坐标Y(用一个逗号隔开。)",
                            "Warp目标地图,坐标X,坐标Y(用一个逗号隔开。)"};
  for (int i = 0; i < 3; ++i) {
    Label1_.append(
        new gm::Label(QStringLiteral("Label1_%1").arg(i), QString::fromUtf8(captions[i]), this));
  }

  ls1_ = new gm::ListBox(QStringLiteral("ls1"), this);
  bh_ = new gm::TextBox(QStringLiteral("bh"), QString(), this);
  qs_ = new gm::TextBox(QStringLiteral("qs"), QString(), this);
  mw_ = new gm::TextBox(QStringLiteral("mw"), QString(), this);
  Command1_ = gm::MakeButton(QStringLiteral("Command1"), QStringLiteral("添加"), this);
  Command2_ = gm::MakeButton(QStringLiteral("Command2"), QStringLiteral("删除"), this);
  Command3_ = gm::MakeButton(QStringLiteral("Command3"), QStringLiteral("保存"), this);

  auto* boxes = new QVBoxLayout;
  boxes->setSpacing(2);
  boxes->addWidget(Label1_[0]);
  boxes->addWidget(bh_);
  boxes->addWidget(Label1_[1]);
  boxes->addWidget(qs_);
  boxes->addWidget(Label1_[2]);
  boxes->addWidget(mw_);

  auto* middle = new QHBoxLayout;
  middle->addLayout(boxes, 1);
  middle->addWidget(lblnote_[1]);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Command1_);
  buttons->addWidget(Command2_);
  buttons->addWidget(Command3_);

  auto* root = new QVBoxLayout(this);
  root->addWidget(lblnote_[0]);
  root->addWidget(ls1_, 1);
  root->addLayout(middle);
  root->addLayout(buttons);

  setTabOrder(ls1_, bh_);
  setTabOrder(bh_, qs_);
  setTabOrder(qs_, mw_);
  setTabOrder(mw_, Command1_);
  setTabOrder(Command1_, Command2_);
  setTabOrder(Command2_, Command3_);

  connect(ls1_, &gm::ListBox::click, this, &frmwarpw::ls1_Click);
  connect(Command1_, &QPushButton::clicked, this, &frmwarpw::Command1_Click);
  connect(Command2_, &QPushButton::clicked, this, &frmwarpw::Command2_Click);
  connect(Command3_, &QPushButton::clicked, this, &frmwarpw::Command3_Click);
  // Only the bare background moves the window; labels keep their presses to themselves.
  connect(this, &gm::Form::mouseDown, this, &frmwarpw::Form_MouseDown);

  resize(387, 324);
}

frmwarpw::~frmwarpw() {
  // The list box outlives file_ (it goes with the window's children): it must not show it then.
  ls1_->clear();
}

namespace {
QString Megabytes(qint64 bytes) { return QString::number((bytes + (1 << 19)) >> 20); }
}  // namespace

void frmwarpw::Form_Load() {
  setUnsaved(false);
  ls1_->clear();
  gm::Status loaded;
  {
    // Before the window is first shown the note stands over the window it was opened from.
    const qint64 size = gm::WarpFileSize(appDir_);
    const QString text = QStringLiteral("正在读取Warp.txt（%1 MB），请稍候...").arg(Megabytes(size));
    const gm::Dialogs::BusyNote note(isVisible() ? this : QApplication::activeWindow(), text, size);
    loaded = file_.Load(folder_);
  }
  const bool any = file_.count() > 0;
  ls1_->setSource(&file_);
  switch (file_.state()) {
    case gm::WarpPointFile::State::Missing:
      lblnote_[0]->setText(QStringLiteral("*未找到Warp.txt文件!"));
      break;
    case gm::WarpPointFile::State::Unreadable:
      lblnote_[0]->setText(QStringLiteral("*读取Warp.txt文件失败!"));
      Report(this, loaded);
      break;
    case gm::WarpPointFile::State::Loaded:
      // A file without a single entry leaves the status line as it was.
      if (any) lblnote_[0]->setText(QStringLiteral("Warp.txt文件加载成功!"));
      break;
  }
}

void frmwarpw::ls1_Click() {
  if (ls1_->count() == 0) return;
  const int index = ls1_->selectedIndex();
  if (index < 0) return;
  const gm::WarpPointBoxes boxes = gm::SplitWarpPointEntry(ls1_->item(index));
  bh_->setText(boxes.id);
  qs_->setText(boxes.source);
  mw_->setText(boxes.destination);
}

void frmwarpw::Command1_Click() {
  // First, as the line-break refusal always was: a pasted break is what the user has to fix,
  // whether or not the ID is taken.
  if (!Report(this, gm::CheckWarpPointBoxes(bh_->text(), qs_->text(), mw_->text()))) return;
  QString entry;
  const auto taken = [this](QStringView key) { return file_.HasKey(key); };
  if (!Report(this,
              gm::ComposeWarpPointEntry(taken, bh_->text(), qs_->text(), mw_->text(), &entry))) {
    return;
  }
  // Refused now rather than at the save, when the user could no longer tell which entry it was.
  if (!Report(this, gm::RefuseRawBytes(entry, gm::DisplayName(file_.path()), appDir_))) return;
  if (!Report(this, file_.CheckEncodable(entry))) return;
  ls1_->addItem(entry);  // into file_, the list's source
  ls1_->scrollToBottom();
  setUnsaved(true);
}

void frmwarpw::Command2_Click() {
  const int index = ls1_->selectedIndex();
  if (index < 0) return;
  ls1_->removeAt(index);  // from file_, the list's source
  setUnsaved(true);
}

void frmwarpw::Command3_Click() {
  gm::Status saved;
  {
    const qint64 size = file_.bytes().size();
    const QString text = QStringLiteral("正在保存Warp.txt（%1 MB），请稍候...").arg(Megabytes(size));
    const gm::Dialogs::BusyNote note(this, text, size);
    saved = file_.Save();
  }
  if (!Report(this, saved)) return;
  setUnsaved(false);
  Message(this, QStringLiteral("保存成功！"), gm::Icon::Information);
}

void frmwarpw::Form_MouseDown(Qt::MouseButton button, QPoint globalPos) {
  CHTool::BeginWindowDrag(this, button, globalPos);
}

void frmwarpw::setUnsaved(bool unsaved) {
  unsaved_ = unsaved;
  gm::MarkUnsaved(this, QString::fromUtf8(kTitle), unsaved);
}

QString frmwarpw::unsavedWork() const {
  return unsaved_ ? QStringLiteral("Warp.txt窗口里的列表") : QString();
}

void frmwarpw::closeEvent(QCloseEvent* event) {
  if (!gm::MayClose(this, *this)) {
    event->ignore();
    return;
  }
  gm::Form::closeEvent(event);
}

#include "forms/frmwarpw/frmwarpw.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "store/textio.h"
#include "store/written.h"
#include "os/paths.h"
#include "ui/chtool.h"
#include "ui/dialogs.h"
#include "ui/frame.h"

using gm::Dialogs::Message;
using gm::Dialogs::Report;

namespace {
const char kTitle[] = "Quenlix-Warp.txt文件的读写-Oramund制作";
}  // namespace

frmwarpw::frmwarpw(const gm::ServerFolder& folder, QWidget* parent)
    : ToolWindow(folder, QStringLiteral("frmwarpw"), QString::fromUtf8(kTitle), parent) {
  buildControls();
  loadWarpFile();
}

void frmwarpw::buildControls() {
  for (int i = 0; i < 2; ++i) {
    noteLabels_.append(new gm::Label(QStringLiteral("lblnote_%1").arg(i), QString(), this));
    noteLabels_[i]->setTextColor(gm::StatusRed());
  }
  noteLabels_[0]->setText(QString::fromUtf8(gm::kLoadingStatus));
  noteLabels_[1]->setText(QStringLiteral("*Warp.txt中定义了地图中的传送点，例如法兰的东门Warp等。"));
  noteLabels_[1]->setWordWrap(true);
  noteLabels_[1]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  noteLabels_[1]->setMinimumWidth(110);

  const char* captions[] = {"ID", "Warp所在地图,坐标X,坐标Y(用一个逗号隔开。)",
                            "Warp目标地图,坐标X,坐标Y(用一个逗号隔开。)"};
  for (int i = 0; i < 3; ++i) {
    captionLabels_.append(
        new gm::Label(QStringLiteral("Label1_%1").arg(i), QString::fromUtf8(captions[i]), this));
  }

  entryList_ = new gm::ListBox(QStringLiteral("ls1"), this);
  idBox_ = new gm::TextBox(QStringLiteral("bh"), QString(), this);
  sourceBox_ = new gm::TextBox(QStringLiteral("qs"), QString(), this);
  destinationBox_ = new gm::TextBox(QStringLiteral("mw"), QString(), this);
  addButton_ = gm::MakeButton(QStringLiteral("Command1"), QStringLiteral("添加"), this);
  deleteButton_ = gm::MakeButton(QStringLiteral("Command2"), QStringLiteral("删除"), this);
  saveButton_ = gm::MakeButton(QStringLiteral("Command3"), QStringLiteral("保存"), this);

  auto* boxes = new QVBoxLayout;
  boxes->setSpacing(2);
  boxes->addWidget(captionLabels_[0]);
  boxes->addWidget(idBox_);
  boxes->addWidget(captionLabels_[1]);
  boxes->addWidget(sourceBox_);
  boxes->addWidget(captionLabels_[2]);
  boxes->addWidget(destinationBox_);

  auto* middle = new QHBoxLayout;
  middle->addLayout(boxes, 1);
  middle->addWidget(noteLabels_[1]);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(addButton_);
  buttons->addWidget(deleteButton_);
  buttons->addWidget(saveButton_);

  auto* root = new QVBoxLayout(this);
  root->addWidget(noteLabels_[0]);
  root->addWidget(entryList_, 1);
  root->addLayout(middle);
  root->addLayout(buttons);

  setTabOrder(entryList_, idBox_);
  setTabOrder(idBox_, sourceBox_);
  setTabOrder(sourceBox_, destinationBox_);
  setTabOrder(destinationBox_, addButton_);
  setTabOrder(addButton_, deleteButton_);
  setTabOrder(deleteButton_, saveButton_);

  connect(entryList_, &gm::ListBox::click, this, &frmwarpw::onEntryClicked);
  connect(addButton_, &QPushButton::clicked, this, &frmwarpw::onAdd);
  connect(deleteButton_, &QPushButton::clicked, this, &frmwarpw::onDelete);
  connect(saveButton_, &QPushButton::clicked, this, &frmwarpw::onSave);
  // Only the bare background moves the window; labels keep their presses to themselves.
  connect(this, &gm::Form::mouseDown, this, &frmwarpw::onWindowPressed);

  resize(387, 324);
}

frmwarpw::~frmwarpw() {
  // The list box outlives file_ (it goes with the window's children): it must not show it then.
  entryList_->clear();
}

namespace {
// Rounds to the nearest megabyte by adding half of one before the shift: 1,500,000 bytes give 1,
// 1,600,000 give 2, and anything below 524,288 gives 0.
QString Megabytes(qint64 bytes) { return QString::number((bytes + (1 << 19)) >> 20); }
}  // namespace

void frmwarpw::loadWarpFile() {
  setUnsaved(false);
  entryList_->clear();
  gm::Status loaded;
  {
    // Before the window is first shown the note stands over the window it was opened from.
    const qint64 size = gm::WarpFileSize(appDir_);
    const QString text = QStringLiteral("正在读取Warp.txt（%1 MB），请稍候...").arg(Megabytes(size));
    const gm::Dialogs::BusyNote note(isVisible() ? this : QApplication::activeWindow(), text, size);
    loaded = file_.Load(folder_);
  }
  const bool any = file_.count() > 0;
  entryList_->setSource(&file_);
  switch (file_.state()) {
    case gm::WarpPointFile::State::Missing:
      noteLabels_[0]->setText(QStringLiteral("*未找到Warp.txt文件!"));
      break;
    case gm::WarpPointFile::State::Unreadable:
      noteLabels_[0]->setText(QStringLiteral("*读取Warp.txt文件失败!"));
      Report(this, loaded);
      break;
    case gm::WarpPointFile::State::Loaded:
      // A file without a single entry leaves the status line as it was.
      if (any) noteLabels_[0]->setText(QStringLiteral("Warp.txt文件加载成功!"));
      break;
  }
}

void frmwarpw::onEntryClicked() {
  if (entryList_->count() == 0) return;
  const int index = entryList_->selectedIndex();
  if (index < 0) return;
  const gm::WarpPointBoxes boxes = gm::SplitWarpPointEntry(entryList_->item(index));
  idBox_->setText(boxes.id);
  sourceBox_->setText(boxes.source);
  destinationBox_->setText(boxes.destination);
}

void frmwarpw::onAdd() {
  // First, as the line-break refusal always was: a pasted break is what the user has to fix,
  // whether or not the ID is taken.
  const QString id = idBox_->text();
  const QString source = sourceBox_->text();
  const QString destination = destinationBox_->text();
  if (!Report(this, gm::CheckWarpPointBoxes(id, source, destination))) return;
  QString entry;
  const auto holder = [this](QStringView key) { return file_.KeyHolder(key); };
  if (!Report(this, gm::ComposeWarpPointEntry(holder, id, source, destination, &entry))) {
    return;
  }
  // Refused now rather than at the save, when the user could no longer tell which entry it was.
  if (!Report(this, gm::RefuseRawBytes(entry, gm::DisplayName(file_.path()), appDir_))) return;
  if (!Report(this, file_.CheckEncodable(entry))) return;
  entryList_->addItem(entry);  // into file_, the list's source
  // Shown and selected, so that 删除 takes it back; the boxes keep what was typed, for the next.
  entryList_->selectQuietly(entryList_->count() - 1);
  setUnsaved(true);
}

void frmwarpw::onDelete() {
  const int index = entryList_->selectedIndex();
  if (index < 0) return;
  entryList_->removeAt(index);  // from file_, the list's source
  setUnsaved(true);
}

void frmwarpw::onSave() {
  const qsizetype added = file_.AddedCount();
  gm::Status saved;
  {
    const qint64 size = file_.bytes().size();
    const QString text = QStringLiteral("正在保存Warp.txt（%1 MB），请稍候...").arg(Megabytes(size));
    const gm::Dialogs::BusyNote note(this, text, size);
    saved = file_.Save();
  }
  if (!Report(this, saved)) return;
  setUnsaved(false);
  // The entries added since the last save are now the file's last lines, where the user will
  // look for them.
  gm::WrittenPlace place{file_.path()};
  if (added > 0) {
    place.firstLine = file_.FileLine(file_.count() - added);
    place.lastLine = place.firstLine + added - 1;
  }
  Message(this, gm::SuccessText(QStringLiteral("保存成功！"), {place}), gm::Icon::Information);
}

void frmwarpw::onWindowPressed(Qt::MouseButton button, QPoint globalPos) {
  CHTool::BeginWindowDrag(this, button, globalPos);
}

QString frmwarpw::unsavedWork() const {
  return unsaved() ? QStringLiteral("Warp.txt窗口里的列表") : QString();
}

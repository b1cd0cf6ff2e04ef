// The command library window. The notes live in a second, hidden list kept position by position
// with the shown one; the tooltip of the shown list is the note of the entry under the pointer.
#include "forms/frmcode/frmcode.h"

#include <QCloseEvent>
#include <QColor>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPushButton>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>

#include "store/textio.h"
#include "ui/dialogs.h"
#include "ui/frame.h"

using gm::Dialogs::Message;
using gm::Icon;

namespace {

QColor Magenta() { return QColor(255, 0, 255); }

// A note is the user's own text: shown as typed, even when it looks like markup ("<b>").
QString TipMarkup(const QString& note) {
  if (!Qt::mightBeRichText(note)) return note;
  return Qt::convertFromPlainText(note, Qt::WhiteSpacePre);
}

const char kTitle[] = "Quenlix-更多NPC命令-Oramund制作";

}  // namespace

frmcode::frmcode(const gm::ServerFolder& folder, QWidget* parent) : gm::Form(parent), folder_(folder), appDir_(folder.path()) {
  setObjectName(QStringLiteral("frmcode"));
  setWindowFlag(Qt::Window);
  setWindowTitle(QString::fromUtf8(kTitle));
  // A reference list is read while working in another window: its notes show even then.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  buildControls();
  resize(215, 392);
  Form_Load();
}

void frmcode::buildControls() {
  ls1_ = new gm::ListBox(QStringLiteral("ls1"), this);
  ls1_->viewport()->installEventFilter(this);
  ls1_->installEventFilter(this);
  connect(ls1_, &gm::ListBox::mouseMoved, this, &frmcode::ls1_MouseMove);

  ls2_ = new gm::ListBox(QStringLiteral("ls2"), this);
  ls2_->hide();

  Label1_ = new gm::Label(QStringLiteral("Label1"),
                          QStringLiteral("*如果需要添加注释请用\":\"隔开。"), this);
  Label1_->setTextColor(Magenta());
  Text1_ = new gm::TextBox(QStringLiteral("Text1"), QString(), this);
  Command1_ = gm::MakeButton(QStringLiteral("Command1"), QStringLiteral("添加"), this);
  Command3_ = gm::MakeButton(QStringLiteral("Command3"), QStringLiteral("删除选中"), this);
  Command2_ = gm::MakeButton(QStringLiteral("Command2"), QStringLiteral("保存"), this);
  connect(Command1_, &QPushButton::clicked, this, &frmcode::Command1_Click);
  connect(Command2_, &QPushButton::clicked, this, &frmcode::Command2_Click);
  connect(Command3_, &QPushButton::clicked, this, &frmcode::Command3_Click);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Command1_);
  buttons->addWidget(Command3_);
  buttons->addWidget(Command2_);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 6, 6, 6);
  column->addWidget(ls1_, 1);
  column->addWidget(Label1_);
  column->addWidget(Text1_);
  column->addLayout(buttons);
}

void frmcode::Form_Load() {
  gm::CommandLibrary library;
  const gm::Status status = files_.Load(folder_, &library);
  ls1_->setItems(std::move(library.commands));
  ls2_->setItems(std::move(library.notes));
  loadFailed_ = !status.ok();
  gm::Dialogs::Report(this, status);
  if (!files_.lineCountWarning().isEmpty()) {
    Message(this, files_.lineCountWarning(), Icon::Exclamation);
  }
}

gm::CommandLibrary frmcode::lists() const { return {ls1_->items(), ls2_->items()}; }

void frmcode::Command1_Click() {
  const QString text = Text1_->text();
  if (text.isEmpty()) {
    Message(this, QStringLiteral("代码窗内无内容，不允许添加!"), Icon::Exclamation);
    return;
  }
  if (!gm::Dialogs::Report(this, gm::CheckCommandEntry(text))) return;
  // Saving writes loaded lines back byte for byte, so a typed raw byte is stopped here.
  if (!gm::Dialogs::Report(this, gm::RefuseRawBytes(text, QString::fromUtf8(gm::kCommandFileName), appDir_))) return;
  const gm::CommandEntry entry = gm::SplitCommandEntry(text);
  ls1_->addItem(entry.command);
  ls2_->addItem(entry.note);
  files_.Appended();
  setUnsaved(true);
}

void frmcode::Command2_Click() {
  if (loadFailed_) {
    Message(this,
            QStringLiteral("打开本窗体时有文件未能读取，为免覆盖其中的内容，本次不保存。"
                           "请解决后重新打开本窗体。"),
            Icon::Critical);
    return;
  }
  if (!gm::Dialogs::Report(this, files_.Save(lists()))) return;
  setUnsaved(false);
  emit saved();
  Message(this, QStringLiteral("保存成功！下次开启本创体时会自动加载！"), Icon::Exclamation);
}

void frmcode::Command3_Click() {
  const int i = ls1_->selectedIndex();
  if (i < 0) return;
  ls1_->removeAt(i);
  ls2_->removeAt(i);
  files_.Removed(i);
  setUnsaved(true);
}

void frmcode::setUnsaved(bool unsaved) {
  unsaved_ = unsaved;
  gm::MarkUnsaved(this, QString::fromUtf8(kTitle), unsaved);
}

QString frmcode::unsavedWork() const {
  return unsaved_ ? QStringLiteral("NPC命令窗口里的命令列表") : QString();
}

void frmcode::closeEvent(QCloseEvent* event) {
  if (!gm::MayClose(this, *this)) {
    event->ignore();
    return;
  }
  gm::Form::closeEvent(event);
}

void frmcode::ls1_MouseMove(Qt::MouseButtons buttons, QPoint pos) {
  if (buttons != Qt::NoButton) return;
  const QModelIndex at = ls1_->indexAt(pos);
  const bool onEntry = at.isValid() && at.row() < ls1_->count();
  ls1_->setToolTip(onEntry ? ls2_->item(at.row()) : QString());
}

// The pointer rests over the list: show the note of the entry under it. The item view would
// otherwise ask its model, which holds no notes.
void frmcode::showTip(QEvent* event) {
  auto* help = static_cast<QHelpEvent*>(event);
  // Hit-test again: a wheel scroll changes the entry under a pointer that has not moved.
  ls1_MouseMove(Qt::NoButton, help->pos());
  const QString note = ls1_->toolTip();
  if (note.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
    return;
  }
  const QRect entry = ls1_->visualRect(ls1_->indexAt(help->pos()));
  QToolTip::showText(help->globalPos(), TipMarkup(note), ls1_->viewport(), entry);
}

bool frmcode::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    if (watched == ls1_->viewport()) {
      showTip(event);
      return true;
    }
    // Reached from the scroll bars or the frame: no entry is under the pointer there.
    if (watched == ls1_) {
      QToolTip::hideText();
      return true;
    }
  }
  return gm::Form::eventFilter(watched, event);
}

// The command library window. The notes live in a second, hidden list kept position by position
// with the shown one; the tooltip of the shown list is the note of the entry under the pointer.
#include "forms/frmcode/frmcode.h"

#include <QColor>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPushButton>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>

#include "store/textio.h"
#include "store/written.h"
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

frmcode::frmcode(const gm::ServerFolder& folder, QWidget* parent)
    : ToolWindow(folder, QStringLiteral("frmcode"), QString::fromUtf8(kTitle), parent) {
  // A reference list is read while working in another window: its notes show even then.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  buildControls();
  resize(215, 392);
  loadLibrary();
}

void frmcode::buildControls() {
  commandList_ = new gm::ListBox(QStringLiteral("ls1"), this);
  commandList_->viewport()->installEventFilter(this);
  commandList_->installEventFilter(this);
  connect(commandList_, &gm::ListBox::mouseMoved, this, &frmcode::onPointerOverList);

  noteList_ = new gm::ListBox(QStringLiteral("ls2"), this);
  noteList_->hide();

  hintLabel_ = new gm::Label(QStringLiteral("Label1"),
                          QStringLiteral("*如果需要添加注释请用\":\"隔开。"), this);
  hintLabel_->setTextColor(Magenta());
  entryBox_ = new gm::TextBox(QStringLiteral("Text1"), QString(), this);
  addButton_ = gm::MakeButton(QStringLiteral("Command1"), QStringLiteral("添加"), this);
  deleteButton_ = gm::MakeButton(QStringLiteral("Command3"), QStringLiteral("删除选中"), this);
  saveButton_ = gm::MakeButton(QStringLiteral("Command2"), QStringLiteral("保存"), this);
  connect(addButton_, &QPushButton::clicked, this, &frmcode::onAdd);
  connect(saveButton_, &QPushButton::clicked, this, &frmcode::onSave);
  connect(deleteButton_, &QPushButton::clicked, this, &frmcode::onDeleteSelected);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(addButton_);
  buttons->addWidget(deleteButton_);
  buttons->addWidget(saveButton_);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 6, 6, 6);
  column->addWidget(commandList_, 1);
  column->addWidget(hintLabel_);
  column->addWidget(entryBox_);
  column->addLayout(buttons);
}

void frmcode::loadLibrary() {
  gm::CommandLibrary library;
  const gm::Status status = files_.Load(folder_, &library);
  commandList_->setItems(std::move(library.commands));
  noteList_->setItems(std::move(library.notes));
  loadFailed_ = !status.ok();
  gm::Dialogs::Report(this, status);
  if (!files_.lineCountWarning().isEmpty()) {
    Message(this, files_.lineCountWarning(), Icon::Exclamation);
  }
}

gm::CommandLibrary frmcode::lists() const { return {commandList_->items(), noteList_->items()}; }

void frmcode::onAdd() {
  const QString text = entryBox_->text();
  if (text.isEmpty()) {
    Message(this, QStringLiteral("代码窗内无内容，不允许添加!"), Icon::Exclamation);
    return;
  }
  if (!gm::Dialogs::Report(this, gm::CheckCommandEntry(text))) return;
  // Saving writes loaded lines back byte for byte, so a typed raw byte is stopped here.
  if (!gm::Dialogs::Report(this, gm::RefuseRawBytes(text, QString::fromUtf8(gm::kCommandFileName), appDir_))) return;
  const gm::CommandEntry entry = gm::SplitCommandEntry(text);
  commandList_->addItem(entry.command);
  noteList_->addItem(entry.note);
  files_.Appended();
  setUnsaved(true);
}

void frmcode::onSave() {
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
  QList<gm::WrittenPlace> places;
  for (const QString& path : files_.paths()) places.append({path});
  Message(this, gm::SuccessText(QStringLiteral("保存成功！下次开启本创体时会自动加载！"), places), Icon::Exclamation);
}

void frmcode::onDeleteSelected() {
  const int i = commandList_->selectedIndex();
  if (i < 0) return;
  commandList_->removeAt(i);
  noteList_->removeAt(i);
  files_.Removed(i);
  setUnsaved(true);
}

QString frmcode::unsavedWork() const {
  return unsaved() ? QStringLiteral("NPC命令窗口里的命令列表") : QString();
}

void frmcode::onPointerOverList(Qt::MouseButtons buttons, QPoint pos) {
  if (buttons != Qt::NoButton) return;
  const QModelIndex at = commandList_->indexAt(pos);
  const bool onEntry = at.isValid() && at.row() < commandList_->count();
  commandList_->setToolTip(onEntry ? noteList_->item(at.row()) : QString());
}

// The pointer rests over the list: show the note of the entry under it. The item view would
// otherwise ask its model, which holds no notes.
void frmcode::showTip(QEvent* event) {
  auto* help = static_cast<QHelpEvent*>(event);
  // Hit-test again: a wheel scroll changes the entry under a pointer that has not moved.
  onPointerOverList(Qt::NoButton, help->pos());
  const QString note = commandList_->toolTip();
  if (note.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
    return;
  }
  const QRect entry = commandList_->visualRect(commandList_->indexAt(help->pos()));
  QToolTip::showText(help->globalPos(), TipMarkup(note), commandList_->viewport(), entry);
}

bool frmcode::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    if (watched == commandList_->viewport()) {
      showTip(event);
      return true;
    }
    // Reached from the scroll bars or the frame: no entry is under the pointer there.
    if (watched == commandList_) {
      QToolTip::hideText();
      return true;
    }
  }
  return gm::Form::eventFilter(watched, event);
}

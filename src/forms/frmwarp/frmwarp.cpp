#include "forms/frmwarp/frmwarp.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "store/folderrules.h"
#include "ui/chtool.h"
#include "ui/dialogs.h"
#include "forms/frmwarp/warpstone.h"

using namespace gm;

frmwarp::frmwarp(const gm::ServerFolder& folder, QWidget* parent)
    : ToolWindow(folder, QStringLiteral("frmwarp"), QStringLiteral("Quenlix-Warp传送石的制作-Oramund制作"),
                 parent) {
  buildControls();
  setUpTexts();
}

void frmwarp::buildControls() {
  // Captions and initial texts are the load handler's; here only the controls and their places.
  // The focusable controls are created in the window's focus order, which is what makes the
  // Tab order: setTabOrder mis-links the chain around editable combo boxes in this Qt.
  recordBox_ = new CodeBox(QStringLiteral("txtWord"), this);
  sourceBox_ = new ComboBox(QStringLiteral("Co1"), this);
  destinationBox_ = new ComboBox(QStringLiteral("Co2"), this);
  idBox_ = new TextBox(QStringLiteral("txtbh"), QString(), this);
  colourBox_ = new ComboBox(QStringLiteral("warpcol"), this);
  nameBox_ = new ComboBox(QStringLiteral("txtname"), this);
  saveCopyButton_ = MakeButton(QStringLiteral("Command1"), QString(), this);
  appendToNpcListButton_ = MakeButton(QStringLiteral("Command2"), QString(), this);
  titleLabel_ = new Label(QStringLiteral("Label1"), QString(), this);
  nameLabel_ = new Label(QStringLiteral("lblname"), QString(), this);
  sourceLabel_ = new Label(QStringLiteral("lblsmn"), QString(), this);
  destinationLabel_ = new Label(QStringLiteral("lblmdd"), QString(), this);
  idLabel_ = new Label(QStringLiteral("Label2"), QString(), this);
  colourLabel_ = new Label(QStringLiteral("Label3"), QString(), this);
  hintLabel_ = new Label(QStringLiteral("lblnote"), QStringLiteral("*填写好以上全部内容双击代码框才会有反应哦！"), this);
  hintLabel_->setTextColor(HintBlue());
  recordBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  recordBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab walks the window's focus order rather than landing in the record.
  recordBox_->setTabChangesFocus(true);

  auto* left = new QVBoxLayout;
  left->setSpacing(3);
  for (QWidget* w : std::initializer_list<QWidget*>{titleLabel_, nameLabel_, nameBox_, sourceLabel_, sourceBox_, destinationLabel_, destinationBox_}) {
    left->addWidget(w);
  }
  left->addStretch(1);
  auto* right = new QVBoxLayout;
  right->setSpacing(3);
  for (QWidget* w : std::initializer_list<QWidget*>{idLabel_, idBox_, colourLabel_, colourBox_, saveCopyButton_, appendToNpcListButton_}) {
    right->addWidget(w);
  }
  right->addStretch(1);
  auto* top = new QHBoxLayout;
  top->setSpacing(10);
  top->addLayout(left, 3);
  top->addLayout(right, 2);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(8, 6, 8, 8);
  root->setSpacing(4);
  root->addLayout(top);
  root->addWidget(hintLabel_);
  root->addWidget(recordBox_, 1);

  connect(this, &Form::mouseDown, this, &frmwarp::onWindowPressed);
  connect(this, &Form::dblClick, this, &frmwarp::onWindowDoubleClicked);
  for (Label* l : {titleLabel_, idLabel_, colourLabel_, nameLabel_, sourceLabel_, destinationLabel_}) {
    connect(l, &Label::mouseDown, this,
            [this](Qt::MouseButton b, QPoint at) { CHTool::BeginWindowDrag(this, b, at); });
  }
  for (ComboBox* box : {sourceBox_, destinationBox_}) {
    connect(box, &ComboBox::keyDown, this, [this, box](int key) { onPointBoxKey(box, key); });
  }
  for (ComboBox* box : {sourceBox_, destinationBox_, nameBox_}) {
    connect(box, &ComboBox::lostFocus, this, [this, box] { onTypedBoxLeft(box); });
  }
  connect(colourBox_, &ComboBox::lostFocus, this, &frmwarp::onColourLeft);
  connect(recordBox_, &CodeBox::dblClick, this, &frmwarp::onComposeRecord);
  connect(saveCopyButton_, &QPushButton::clicked, this, &frmwarp::onSaveCopy);
  connect(appendToNpcListButton_, &QPushButton::clicked, this, &frmwarp::onAppendToNpcList);

  setFocusProxy(recordBox_);

  resize(415, 300);
}

void frmwarp::setUpTexts() {
  CHTool::SetWindowAlpha(this, 220);
  stoneImage_ = QString::fromLatin1(kDefaultStoneImage);
  saveCopyButton_->setText(QStringLiteral("保存至npc~.txt(单独)"));
  appendToNpcListButton_->setText(QStringLiteral("保存至npc.txt末尾(荐)"));
  titleLabel_->setText(QStringLiteral("Warp 传送石的制作"));
  idLabel_->setText(QString::fromUtf8(kIdCaption));
  colourLabel_->setText(QStringLiteral("传送石颜色:"));
  nameLabel_->setText(QString::fromUtf8(kNameCaption));
  recordBox_->setText(QString());
  idBox_->setText(QString());
  sourceLabel_->setText(QString::fromUtf8(kSourceCaption));
  nameBox_->setText(QString());
  colourBox_->setText(QStringLiteral("蓝色"));
  for (const QString& colour : {QStringLiteral("蓝色"), QStringLiteral("红色"), QStringLiteral("绿色"),
                                QStringLiteral("黄色")}) {
    colourBox_->addListItem(colour);
  }
  sourceBox_->setText(QString());
  destinationBox_->setText(QString());
  destinationLabel_->setText(QString::fromUtf8(kDestinationCaption));
  // The code box has the focus when the window opens.
  recordBox_->setFocus();
}

void frmwarp::onWindowPressed(Qt::MouseButton button, QPoint globalPos) {
  CHTool::BeginWindowDrag(this, button, globalPos);
}

void frmwarp::onWindowDoubleClicked() { showMinimized(); }

void frmwarp::onPointBoxKey(ComboBox* box, int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
  QStringList list = box->listItems();
  if (RememberTypedText(&list, box->text(), HistoryTrigger::EnterKey)) box->addListItem(list.last());
}

void frmwarp::onTypedBoxLeft(ComboBox* box) {
  QStringList list = box->listItems();
  if (RememberTypedText(&list, box->text(), HistoryTrigger::FocusLeft)) box->addListItem(list.last());
}

void frmwarp::onColourLeft() { stoneImage_ = StoneImageFor(colourBox_->text(), stoneImage_); }

void frmwarp::onComposeRecord() {
  const ComposedStone stone = ComposeWarpStoneRecord(
      {nameBox_->text(), idBox_->text(), sourceBox_->text(), destinationBox_->text(), stoneImage_});
  switch (stone.outcome) {
    case ComposeOutcome::Composed:
      recordBox_->setText(stone.record);
      return;
    case ComposeOutcome::MissingInput:
      return;
    case ComposeOutcome::BrokenName:
    case ComposeOutcome::BrokenId:
    case ComposeOutcome::BrokenSource:
    case ComposeOutcome::BrokenDestination:
      Dialogs::Message(this, FieldBreakMessage(stone.outcome), Icon::Critical);
      return;
    case ComposeOutcome::BadSource:
    case ComposeOutcome::BadDestination:
      Dialogs::Message(this, BadPointMessage(stone.outcome), Icon::Critical);
      return;
  }
}

namespace {

void ShowSaveResult(QWidget* parent, const StoneSaveResult& result, const char* written,
                    const QString& appDir) {
  switch (result.outcome) {
    case StoneSaveOutcome::Written:
      Dialogs::Message(parent, SuccessText(QString::fromUtf8(written), {result.place}), Icon::Exclamation);
      return;
    case StoneSaveOutcome::EmptyCode:
      Dialogs::Message(parent, QString::fromUtf8(kEmptyCodeMessage), Icon::Critical);
      return;
    case StoneSaveOutcome::NoNpcList:
      // Two spellings of npc.txt: the design's text would say it is missing, which is untrue.
      Dialogs::Message(parent,
                       ConflictingSpellings(appDir, QString::fromUtf8(kNpcListName)).isEmpty()
                           ? QString::fromUtf8(kNoNpcListMessage)
                           : QStringLiteral("系统检测到您的目录下") +
                                 MissingTableText(appDir, QString::fromUtf8(kNpcListName)) +
                                 QStringLiteral("！"),
                       Icon::Critical);
      return;
    case StoneSaveOutcome::Declined:
      return;
    case StoneSaveOutcome::Failed:
      Dialogs::Report(parent, result.status);
      return;
  }
}

}  // namespace

void frmwarp::onSaveCopy() {
  ShowSaveResult(this, SaveStoneCopy(folder_, recordBox_->text()), kCopySavedMessage, appDir_);
}

void frmwarp::onAppendToNpcList() {
  const auto confirm = [this](const QString& question) { return Dialogs::Confirm(this, question); };
  ShowSaveResult(this, AppendStoneToNpcList(folder_, recordBox_->text(), confirm),
                 kNpcListAddedMessage, appDir_);
}

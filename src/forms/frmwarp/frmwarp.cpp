#include "forms/frmwarp/frmwarp.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "store/folderrules.h"
#include "ui/chtool.h"
#include "ui/dialogs.h"
#include "forms/frmwarp/warpstone.h"

using namespace gm;

frmwarp::frmwarp(const gm::ServerFolder& folder, QWidget* parent) : gm::Form(parent), folder_(folder), appDir_(folder.path()) {
  setObjectName(QStringLiteral("frmwarp"));
  setWindowFlag(Qt::Window);
  buildControls();
  Form_Load();
}

void frmwarp::buildControls() {
  // Captions and initial texts are the load handler's; here only the controls and their places.
  // The focusable controls are created in the window's focus order, which is what makes the
  // Tab order: setTabOrder mis-links the chain around editable combo boxes in this Qt.
  txtWord_ = new CodeBox(QStringLiteral("txtWord"), this);
  Co1_ = new ComboBox(QStringLiteral("Co1"), this);
  Co2_ = new ComboBox(QStringLiteral("Co2"), this);
  txtbh_ = new TextBox(QStringLiteral("txtbh"), QString(), this);
  warpcol_ = new ComboBox(QStringLiteral("warpcol"), this);
  txtname_ = new ComboBox(QStringLiteral("txtname"), this);
  Command1_ = MakeButton(QStringLiteral("Command1"), QString(), this);
  Command2_ = MakeButton(QStringLiteral("Command2"), QString(), this);
  Label1_ = new Label(QStringLiteral("Label1"), QString(), this);
  lblname_ = new Label(QStringLiteral("lblname"), QString(), this);
  lblsmn_ = new Label(QStringLiteral("lblsmn"), QString(), this);
  lblmdd_ = new Label(QStringLiteral("lblmdd"), QString(), this);
  Label2_ = new Label(QStringLiteral("Label2"), QString(), this);
  Label3_ = new Label(QStringLiteral("Label3"), QString(), this);
  lblnote_ = new Label(QStringLiteral("lblnote"), QStringLiteral("*填写好以上全部内容双击代码框才会有反应哦！"), this);
  lblnote_->setTextColor(HintBlue());
  txtWord_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  txtWord_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab walks the window's focus order rather than landing in the record.
  txtWord_->setTabChangesFocus(true);

  auto* left = new QVBoxLayout;
  left->setSpacing(3);
  for (QWidget* w : std::initializer_list<QWidget*>{Label1_, lblname_, txtname_, lblsmn_, Co1_, lblmdd_, Co2_}) {
    left->addWidget(w);
  }
  left->addStretch(1);
  auto* right = new QVBoxLayout;
  right->setSpacing(3);
  for (QWidget* w : std::initializer_list<QWidget*>{Label2_, txtbh_, Label3_, warpcol_, Command1_, Command2_}) {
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
  root->addWidget(lblnote_);
  root->addWidget(txtWord_, 1);

  connect(this, &Form::mouseDown, this, &frmwarp::Form_MouseDown);
  connect(this, &Form::dblClick, this, &frmwarp::Form_DblClick);
  for (Label* l : {Label1_, Label2_, Label3_, lblname_, lblsmn_, lblmdd_}) {
    connect(l, &Label::mouseDown, this,
            [this](Qt::MouseButton b, QPoint at) { CHTool::BeginWindowDrag(this, b, at); });
  }
  for (ComboBox* box : {Co1_, Co2_}) {
    connect(box, &ComboBox::keyDown, this, [this, box](int key) { Co_KeyDown(box, key); });
  }
  for (ComboBox* box : {Co1_, Co2_, txtname_}) {
    connect(box, &ComboBox::lostFocus, this, [this, box] { Typed_LostFocus(box); });
  }
  connect(warpcol_, &ComboBox::lostFocus, this, &frmwarp::warpcol_Validate);
  connect(txtWord_, &CodeBox::dblClick, this, &frmwarp::txtWord_DblClick);
  connect(Command1_, &QPushButton::clicked, this, &frmwarp::Command1_Click);
  connect(Command2_, &QPushButton::clicked, this, &frmwarp::Command2_Click);

  setFocusProxy(txtWord_);

  resize(415, 300);
}

void frmwarp::Form_Load() {
  CHTool::SetWindowAlpha(this, 220);
  StoneImage_ = QString::fromLatin1(kDefaultStoneImage);
  Command1_->setText(QStringLiteral("保存至npc~.txt(单独)"));
  Command2_->setText(QStringLiteral("保存至npc.txt末尾(荐)"));
  Label1_->setText(QStringLiteral("Warp 传送石的制作"));
  Label2_->setText(QString::fromUtf8(kIdCaption));
  setWindowTitle(QStringLiteral("Quenlix-Warp传送石的制作-Oramund制作"));
  Label3_->setText(QStringLiteral("传送石颜色:"));
  lblname_->setText(QString::fromUtf8(kNameCaption));
  txtWord_->setText(QString());
  txtbh_->setText(QString());
  lblsmn_->setText(QString::fromUtf8(kSourceCaption));
  txtname_->setText(QString());
  warpcol_->setText(QStringLiteral("蓝色"));
  for (const QString& colour : {QStringLiteral("蓝色"), QStringLiteral("红色"), QStringLiteral("绿色"),
                                QStringLiteral("黄色")}) {
    warpcol_->addListItem(colour);
  }
  Co1_->setText(QString());
  Co2_->setText(QString());
  lblmdd_->setText(QString::fromUtf8(kDestinationCaption));
  // The code box has the focus when the window opens.
  txtWord_->setFocus();
}

void frmwarp::Form_MouseDown(Qt::MouseButton button, QPoint globalPos) {
  CHTool::BeginWindowDrag(this, button, globalPos);
}

void frmwarp::Form_DblClick() { showMinimized(); }

void frmwarp::Co_KeyDown(ComboBox* box, int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
  QStringList list = box->listItems();
  if (RememberTypedText(&list, box->text(), HistoryTrigger::EnterKey)) box->addListItem(list.last());
}

void frmwarp::Typed_LostFocus(ComboBox* box) {
  QStringList list = box->listItems();
  if (RememberTypedText(&list, box->text(), HistoryTrigger::FocusLeft)) box->addListItem(list.last());
}

void frmwarp::warpcol_Validate() { StoneImage_ = StoneImageFor(warpcol_->text(), StoneImage_); }

void frmwarp::txtWord_DblClick() {
  const ComposedStone stone = ComposeWarpStoneRecord(
      {txtname_->text(), txtbh_->text(), Co1_->text(), Co2_->text(), StoneImage_});
  switch (stone.outcome) {
    case ComposeOutcome::Composed:
      txtWord_->setText(stone.record);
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
      Dialogs::Message(parent, QString::fromUtf8(written), Icon::Exclamation);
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

void frmwarp::Command1_Click() {
  ShowSaveResult(this, SaveStoneCopy(folder_, txtWord_->text()), kCopySavedMessage, appDir_);
}

void frmwarp::Command2_Click() {
  const auto confirm = [this](const QString& question) { return Dialogs::Confirm(this, question); };
  ShowSaveResult(this, AppendStoneToNpcList(folder_, txtWord_->text(), confirm),
                 kNpcListAddedMessage, appDir_);
}

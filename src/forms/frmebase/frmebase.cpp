/*
 * Builds the monster ability window from the EnemyBaseFields table and carries its data one way:
 * inputs() gathers the boxes, a double click on the code box composes them into a record there,
 * and both save buttons write the code box's text. An input or preset changed after composing
 * therefore reaches a file only once the record is composed again or edited by hand. fields_,
 * keyed by control name, is the state that loading, presets and composing share. buildControls()
 * has to run before load(), which looks the combo boxes up in it. The skill lookup stands apart
 * and only moves lines between its two lists.
 */
#include "forms/frmebase/frmebase.h"

#include <QBoxLayout>
#include <QMenu>
#include <QPushButton>

#include "store/folderrules.h"
#include "ui/chtool.h"
#include "ui/dialogs.h"
#include "forms/frmebase/skills.h"

using namespace gm;

namespace {

const char kTitle[] = "Quenlix-怪物能力的制作(enemybase.txt)-Oramund制作";
const char kLoadFailed[] = "*加载文件失败!不过不影响制作.";
const char kHint[] = "*请填写好以上全部内容再双击代码框！";
const char kEmptyCode[] = "系统检测到您的代码区为空!不予保存!";
const char kNoTable[] = "系统检测到您的目录下不存在enemybase.txt文件!";
const char kSaved[] = "保存成功，现在您可以进行其他操作了！";

// Room for the longest list item of each combo box, in average character widths (a Chinese
// character takes about two).
int ComboContentsLength(const QString& control) {
  if (control == QLatin1String("petzz")) return 6;
  if (control == QLatin1String("nd") || control == QLatin1String("fyen")) return 4;
  return 3;
}

// The caption of an input as the user can find it: the captions "?:" and "出生自带技能:" stand
// over several boxes, so those are counted ("第3个“出生自带技能:”").
QString CaptionForMessage(int index) {
  const auto fields = EnemyBaseFields();
  const QString caption = QString::fromUtf8(fields[index].caption);
  // same counts the fields that share the caption, nth those up to and including index, so the
  // third of several such boxes ends with nth at 3. index must be valid, since fields[index] is
  // not checked; the caller passes it only when it is not negative.
  int same = 0, nth = 0;
  for (int i = 0; i < int(fields.size()); ++i) {
    if (QString::fromUtf8(fields[i].caption) != caption) continue;
    ++same;
    if (i <= index) ++nth;
  }
  const QString quoted = QStringLiteral("“%1”").arg(caption);
  return same > 1 ? QStringLiteral("第%1个").arg(nth) + quoted : quoted;
}

}  // namespace

frmebase::frmebase(const gm::ServerFolder& folder, QWidget* parent)
    : ToolWindow(folder, QStringLiteral("frmebase"), QString::fromUtf8(kTitle), parent) {
  buildControls();
  load();
}

// One pass over the field table creates each caption and control, files the control in fields_ and
// places it in its row. A field added to the table appears in the window by itself, but inputs()
// names its members one by one and has to be extended by hand.
void frmebase::buildControls() {
  auto* root = new QVBoxLayout(this);
  // The margins stay bare window surface: the place to drag, right-click or double-click.
  root->setContentsMargins(8, 6, 8, 8);
  root->setSpacing(4);

  const QFontMetrics fm(font());
  // Measured in the window's own font, so the smallest boxes still show three or four digits when
  // the font changes.
  const int narrowWidth = fm.horizontalAdvance(QStringLiteral("100")) + 10;
  const int textWidth = fm.horizontalAdvance(QStringLiteral("0000")) + 10;

  // Rows are numbered from 1, so entry 0 stays null. A field's row is used as an index unchecked
  // and must lie between 1 and 5.
  QHBoxLayout* rows[6] = {};
  for (int r = 1; r <= 5; ++r) {
    rows[r] = new QHBoxLayout;
    rows[r]->setSpacing(4);
  }

  QList<QWidget*> focusOrder;
  const auto fields = EnemyBaseFields();
  for (int i = 0; i < int(fields.size()); ++i) {
    const EnemyBaseField& f = fields[i];
    const QString name = QString::fromLatin1(f.control);
    auto* caption = new Label(QStringLiteral("Label1_%1").arg(i), QString::fromUtf8(f.caption), this);
    QWidget* control = nullptr;
    if (f.kind == FieldKind::Combo) {
      auto* combo = new ComboBox(name, this);
      combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
      combo->setMinimumContentsLength(ComboContentsLength(name));
      control = combo;
    } else {
      // A text box gets its starting content here; a combo box stays without items until load().
      auto* box = new TextBox(name, QString::fromUtf8(f.initial), this);
      // The limit also holds for text set by the program, so a preset value for a narrow box has
      // to fit in three characters.
      if (f.kind == FieldKind::Narrow) box->setMaxLength(kNarrowMaxLength);
      // The width comes from the cell (its caption and its share of the row), not from the
      // line edit's own wide size hint.
      box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
      box->setMinimumWidth(f.kind == FieldKind::Narrow ? narrowWidth : textWidth);
      control = box;
    }
    // The name is the only key for finding the input again. It must be unique, as a second insert
    // under the same name would replace the first control.
    fields_.insert(name, control);
    focusOrder.append(control);

    auto* cell = new QVBoxLayout;
    cell->setSpacing(1);
    cell->addWidget(caption);
    cell->addWidget(control);
    rows[f.row]->addLayout(cell, 1);
  }

  codeBox_ = new CodeBox(QStringLiteral("txtcode"), this);
  codeBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  codeBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The Tab key moves the focus on instead of putting a TAB, the record's field separator, into
  // the code.
  codeBox_->setTabChangesFocus(true);
  codeBox_->setMinimumSize(313, 145);
  connect(codeBox_, &CodeBox::dblClick, this, &frmebase::onComposeRecord);

  hintLabel_ = new Label(QStringLiteral("lblnote_9"), QString::fromUtf8(kHint), this);
  hintLabel_->setTextColor(HintBlue());
  loadStatusLabel_ = new Label(QStringLiteral("lblnote_10"), QString::fromUtf8(kLoadingStatus), this);
  loadStatusLabel_->setTextColor(StatusRed());

  skillList_ = new ListBox(QStringLiteral("ls1"), this);
  skillList_->setMinimumSize(169, 98);
  auto* searchCaption = new Label(QStringLiteral("Label1_43"), QStringLiteral("技能查询:"), this);
  skillSearchBox_ = new TextBox(QStringLiteral("txt1"), QString(), this);
  // At least 57 pixels, and more where the caption above it needs more.
  skillSearchBox_->setFixedWidth(std::max(57, searchCaption->sizeHint().width()));
  connect(skillSearchBox_, &TextBox::change, this, &frmebase::onSkillSearchChange);
  skillResults_ = new ListBox(QStringLiteral("ls2"), this);
  skillResults_->setMinimumSize(161, 134);
  connect(skillResults_, &ListBox::click, this, &frmebase::onSkillResultClick);

  appendToEnemyBaseButton_ = MakeButton(QStringLiteral("cmdsave"), QStringLiteral("把数据添加到enemybase.txt尾部并保存"), this);
  saveCopyButton_ = MakeButton(QStringLiteral("stt"), QStringLiteral("保存至enemybase~.txt"), this);
  connect(appendToEnemyBaseButton_, &QPushButton::clicked, this, &frmebase::onAppendToEnemyBase);
  connect(saveCopyButton_, &QPushButton::clicked, this, &frmebase::onSaveCopy);

  // Rows 1 to 4 across the window; row 5, the buttons and the status line beside the skill list.
  for (int r = 1; r <= 4; ++r) root->addLayout(rows[r]);
  auto* middle = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->setSpacing(4);
  left->addLayout(rows[5]);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(appendToEnemyBaseButton_, 3);
  buttons->addWidget(saveCopyButton_, 2);
  left->addLayout(buttons);
  left->addWidget(loadStatusLabel_);
  middle->addLayout(left, 1);
  middle->addWidget(skillList_, 0);
  root->addLayout(middle);
  root->addWidget(hintLabel_);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(codeBox_, 1);
  auto* search = new QVBoxLayout;
  search->addWidget(searchCaption);
  search->addWidget(skillSearchBox_);
  search->addStretch(1);
  bottom->addLayout(search, 0);
  bottom->addWidget(skillResults_, 0);
  root->addLayout(bottom, 1);

  // Keyboard order: the code box, the 43 inputs, then the save button and the skill lookup.
  focusOrder.prepend(codeBox_);
  focusOrder << appendToEnemyBaseButton_ << skillList_ << skillSearchBox_ << skillResults_ << saveCopyButton_;
  // Each call links one neighbour to the next, so the pairs must be made from front to back: 49
  // widgets (the code box, 43 inputs and five more) give 48 links.
  for (int i = 1; i < focusOrder.size(); ++i) setTabOrder(focusOrder[i - 1], focusOrder[i]);
  codeBox_->setFocus();

  presetMenu_ = new QMenu(QStringLiteral("MK"), this);
  presetMenu_->setObjectName(QStringLiteral("mk"));
  // The action's triggered signal is tied to a member function without parameters, so the checked
  // flag it carries is dropped.
  auto item = [this](const char* name, const char* caption, void (frmebase::*handler)()) {
    QAction* a = presetMenu_->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, handler);
  };
  item("mkboss", "制造BOSS", &frmebase::onMakeBoss);
  item("mkbt", "制造变态宠物(慎用)", &frmebase::onMakeFreakPet);
  item("hf", "恢复原状", &frmebase::onResetAbilities);

  connect(this, &Form::mouseDown, this, &frmebase::onMouseDown);
  connect(this, &Form::dblClick, this, &frmebase::onDoubleClick);

  // Activating the layout makes it work out the window's minimum size now; without that,
  // minimumSize() below would not yet reflect the controls. With a minimum of 600 by 400 the
  // window opens at 600 by 453.
  root->activate();
  const QSize least = minimumSize();
  resize(std::max(566, least.width()), std::max(453, least.height()));
}

// Fills what buildControls() left empty. The skill table is read while the constructor runs, so
// the window cannot show before the read has ended.
void frmebase::load() {
  CHTool::SetWindowAlpha(this, 220);
  codeBox_->setText(QString());

  // The cast below is unchecked, so each name here must be a Combo field of the table.
  static const char* const combos[] = {"petzz", "nd", "tjdj", "jngs", "fyen"};
  for (const char* name : combos) {
    auto* combo = static_cast<ComboBox*>(fields_.value(QString::fromLatin1(name)));
    for (const QString& item : ComboItems(QString::fromLatin1(name))) combo->addListItem(item);
  }

  // loaded is false for a missing file as well as for an unreadable one, and the status line is
  // given just that; only the unreadable file also brings a failing status for the message after
  // it.
  const SkillTable table = ReadSkillTable(folder_.env(), TablePath(appDir_, QLatin1String(kSkillTable)));
  skillList_->setItems(table.lines);
  showLoadStatus(loadStatusLabel_, table.loaded, QString::fromUtf8(kLoadFailed), {QLatin1String(kSkillTable)});
  // A table that is there but cannot be read is worth knowing about; a missing one is not.
  Dialogs::Report(this, table.status);

  // Choosing item 0 needs a filled list, so this comes after the loop that adds the items.
  for (const char* name : combos) {
    static_cast<ComboBox*>(fields_.value(QString::fromLatin1(name)))->setPosition(0);
  }
}

// globalPos is in screen coordinates, which is what the menu's popup() takes. Buttons other than
// left and right do nothing.
void frmebase::onMouseDown(Qt::MouseButton button, QPoint globalPos) {
  if (button == Qt::LeftButton) {
    CHTool::BeginWindowDrag(this, button, globalPos);
  } else if (button == Qt::RightButton) {
    presetMenu_->popup(globalPos);
  }
}

// The flag is added to the present state, so a maximized window comes back maximized.
void frmebase::onDoubleClick() { setWindowState(windowState() | Qt::WindowMinimized); }

void frmebase::onMakeBoss() { applyPreset(Preset::Boss); }
void frmebase::onMakeFreakPet() { applyPreset(Preset::Freak); }
void frmebase::onResetAbilities() { applyPreset(Preset::Reset); }

// The control's own type decides which half of the preset value is used: item for a combo box,
// text for a text box. Controls the preset does not list keep their content, and a name that is
// not in fields_ is passed over without a message.
void frmebase::applyPreset(Preset preset) {
  for (const PresetValue& v : PresetValues(preset)) {
    QWidget* control = fields_.value(QString::fromLatin1(v.control));
    if (auto* combo = qobject_cast<ComboBox*>(control)) {
      combo->setPosition(v.item);
    } else if (auto* box = qobject_cast<TextBox*>(control)) {
      box->setText(QString::fromUtf8(v.text));
    }
  }
}

// For a combo box this is the visible text, whether chosen or typed. An unknown name gives an
// empty text, so a misspelt name shows up only as an empty field.
QString frmebase::text(const QString& control) const {
  QWidget* w = fields_.value(control);
  if (auto* combo = qobject_cast<ComboBox*>(w)) return combo->text();
  if (auto* box = qobject_cast<TextBox*>(w)) return box->text();
  return QString();
}

// -1 stands both for text typed into the combo box and for a name that is no combo box.
int frmebase::position(const QString& control) const {
  auto* combo = qobject_cast<ComboBox*>(fields_.value(control));
  return combo ? combo->position() : -1;
}

// petzz, nd, tjdj and fyen are taken as list positions, while jngs is taken as text, because the
// record needs the number itself. Swapping the two kinds would change what the record says.
EnemyBaseInputs frmebase::inputs() const {
  EnemyBaseInputs in;
  in.petname = text("petname");
  in.petid = text("petid");
  in.petbp = text("petbp");
  in.petbpar = text("petbpar");
  in.petzz = position("petzz");
  in.sm = text("sm");
  in.gj = text("gj");
  in.fy = text("fy");
  in.mj = text("mj");
  in.mf = text("mf");
  in.nd = position("nd");
  in.tjdj = position("tjdj");
  in.wh1 = text("wh1");
  in.mz = text("mz");
  in.sd = text("sd");
  in.dsx = text("dsx");
  in.ssx = text("ssx");
  in.hsx = text("hsx");
  in.fss = text("fss");
  in.kd = text("kd");
  in.ks = text("ks");
  in.ksh = text("ksh");
  in.kz = text("kz");
  in.khl = text("khl");
  in.kyw = text("kyw");
  in.wh2 = text("wh2");
  in.wh3 = text("wh3");
  in.bs = text("bs");
  in.fj = text("fj");
  in.jngs = text("jngs");
  in.xxid = text("xxid");
  in.tjbh = text("tjbh");
  in.fyen = position("fyen");
  // The controls count from 1 and the array from 0: jn1 goes to jn[0], jn10 to jn[9].
  for (int i = 0; i < 10; ++i) in.jn[i] = text(QStringLiteral("jn%1").arg(i + 1));
  return in;
}

// A refused input leaves the code box as it was, so a record composed earlier stays there and can
// still be saved.
void frmebase::onComposeRecord() {
  const EnemyBaseInputs in = inputs();
  const int broken = FieldBreakingRecord(in);
  if (broken >= 0) {
    // A pasted TAB or line break would shift the fields or split the record in the table.
    Dialogs::Message(this,
                     CaptionForMessage(broken) +
                         QStringLiteral("一栏里有制表符或换行，写进enemybase.txt会打乱字段，请先删掉再双击代码框。"),
                     Icon::Critical);
    return;
  }
  codeBox_->setText(ComposeEnemyBaseRecord(in));
}

void frmebase::reportSave(const SaveOutcome& outcome) {
  switch (outcome.result) {
    case SaveResult::EmptyCode:
      Dialogs::Message(this, QString::fromUtf8(kEmptyCode), Icon::Critical);
      break;
    case SaveResult::NoTable:
      // Two spellings of the table: the design's text would say it is missing, which is untrue.
      Dialogs::Message(this,
                       ConflictingSpellings(appDir_, QLatin1String(kEnemyBaseTable)).isEmpty()
                           ? QString::fromUtf8(kNoTable)
                           : QStringLiteral("系统检测到您的目录下") +
                                 MissingTableText(appDir_, QLatin1String(kEnemyBaseTable)) +
                                 QStringLiteral("!"),
                       Icon::Critical);
      break;
    // The user has just answered No to the question, so no further message follows.
    case SaveResult::Declined:
      break;
    case SaveResult::Failed:
      Dialogs::Report(this, outcome.status);
      break;
    case SaveResult::Saved:
      Dialogs::Message(this, SuccessText(QString::fromUtf8(kSaved), {outcome.place}), Icon::Exclamation);
      break;
  }
}

void frmebase::onSaveCopy() { reportSave(SaveEnemyBaseCopy(folder_, codeBox_->text())); }

void frmebase::onAppendToEnemyBase() {
  // Captures the window so that the question appears over it. The append calls it before returning
  // its outcome, while this local is still alive.
  const auto confirm = [this](const QString& question) { return Dialogs::Confirm(this, question); };
  reportSave(AppendToEnemyBase(folder_, codeBox_->text(), confirm));
}

// An emptied search box finds nothing, which clears the result list.
void frmebase::onSkillSearchChange() {
  // Built aside and handed over in one step: a large table must not be refilled row by row.
  skillResults_->setItems(SearchSkills(skillList_->items(), skillSearchBox_->text()));
}

// Marks the clicked result in the full list by comparing whole lines, so number and name must both
// match. Without a selected row there is nothing to look up.
void frmebase::onSkillResultClick() {
  const int clicked = skillResults_->selectedIndex();
  if (clicked < 0) return;
  // Of several equal lines the last is the one left selected.
  const int at = int(skillList_->items().lastIndexOf(skillResults_->item(clicked)));
  if (at >= 0) skillList_->setSelectedIndex(at);
}

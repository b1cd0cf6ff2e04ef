#include "forms/frmtitle/frmtitle.h"

#include "store/tablenames.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "store/folderrules.h"
#include "ui/chtool.h"
#include "ui/dialogs.h"
#include "catalogs/catalog.h"
#include "forms/frmtitle/titles.h"
#include "tables/findings.h"

using namespace gm;

namespace {
const char kLoadFailed[] = "*加载文件失败!请检查文件是否完整!";
const char kTitleMissing[] = "系统检测到您的称号ID或称号名称未填写!";
const char kTitleSaved[] = "添加并保存成功，现在您可以关闭装备与称号关连进行其他操作了！";
const char kLinkMissing[] = "系统检测到您的关连物品ID或称号ID未填写!";
const char kLinkSaved[] = "保存成功，现在您可以关闭装备与称号关连进行其他操作了！";
const char kTitleListOnly[] = "titlename.txt 不存在，新称号只加入列表，没有写入文件";
const char kLinkListOnly[] = "titleconfig.txt 不存在，新关连只加入列表，没有写入文件";
// The item rows this window uses are those of more than this many characters.
}  // namespace

frmtitle::frmtitle(const gm::ServerFolder& folder, QWidget* parent)
    : ToolWindow(folder, QStringLiteral("frmtitle"), QStringLiteral("Quenlix-装备与称号-Oramund制作"), parent) {
  buildControls();
  load();
}

void frmtitle::buildControls() {
  connect(this, &Form::mouseDown, this,
          [this](Qt::MouseButton b, QPoint at) { CHTool::BeginWindowDrag(this, b, at); });

  static const char* const captions[] = {
      "称号：",
      "物品代码区：",
      "快速查找物品：",
      "新增称号ID:",
      "新称号：",
      "物品(关连)ID：",
      "关连称号ID:",
      "*在物品ID中直接输入代码可以查询物品哦！",
      kLoadingStatus,
      "搜索称号:",
  };
  for (int i = 0; i < 10; ++i) {
    noteLabels_.append(new Label(QStringLiteral("lblnote_%1").arg(i), QString::fromUtf8(captions[i]), this));
  }
  noteLabels_[7]->setTextColor(HintBlue());
  noteLabels_[8]->setTextColor(StatusRed());

  itemNameSearchBox_ = new TextBox(QStringLiteral("txtsearch"), QString(), this);
  foundItemsList_ = new ListBox(QStringLiteral("lsfind"), this);
  itemIdBox_ = new TextBox(QStringLiteral("wpid"), QStringLiteral("0"), this);
  itemList_ = new ListBox(QStringLiteral("ls1"), this);
  titleList_ = new ListBox(QStringLiteral("lst"), this);
  newTitleIdBox_ = new TextBox(QStringLiteral("Text1"), QString(), this);
  newTitleNameBox_ = new TextBox(QStringLiteral("Text2"), QString(), this);
  addTitleButton_ = MakeButton(QStringLiteral("ADD"), QStringLiteral("添加并保存"), this);
  linkTitleIdBox_ = new TextBox(QStringLiteral("Text3"), QString(), this);
  linkTitleIdBox_->setReadOnly(true);  // filled only by picking or finding a title
  titleSearchBox_ = new TextBox(QStringLiteral("Text4"), QString(), this);
  titleOnWearOption_ = MakeOption(QStringLiteral("op1"), QStringLiteral("带上装备就得到称号"), this);
  titleOnTalkOption_ = MakeOption(QStringLiteral("op2"), QStringLiteral("同上.不过要和阿蒙说话"), this);
  titleOnWearOption_->setChecked(true);
  showLocksCheck_ = new CheckBox(QStringLiteral("co1"), QStringLiteral("显示声望锁与称号"), true, this);
  addLinkButton_ = MakeButton(QStringLiteral("ADDR"), QStringLiteral("添加关连"), this);
  linkList_ = new ListBox(QStringLiteral("ls3"), this);

  connect(itemNameSearchBox_, &TextBox::change, this, &frmtitle::onItemNameSearchChange);
  connect(itemIdBox_, &TextBox::change, this, &frmtitle::onItemIdChange);
  connect(itemList_, &ListBox::click, this, &frmtitle::onItemListClick);
  connect(foundItemsList_, &ListBox::click, this, &frmtitle::onFoundItemClick);
  connect(titleList_, &ListBox::click, this, &frmtitle::onTitleListClick);
  connect(titleSearchBox_, &TextBox::change, this, &frmtitle::onTitleSearchChange);
  connect(showLocksCheck_, &QCheckBox::toggled, this, &frmtitle::onShowLocksToggle);
  connect(addTitleButton_, &QPushButton::clicked, this, &frmtitle::onAddTitle);
  connect(addLinkButton_, &QPushButton::clicked, this, &frmtitle::onAddLink);

  // The item lookup across the top; the title list and the new-title boxes on the left below;
  // the linking controls and the configuration list at the bottom right.
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(6, 4, 6, 6);
  root->setSpacing(4);

  auto* top = new QHBoxLayout;
  auto* find = new QGridLayout;
  find->addWidget(noteLabels_[2], 0, 0);
  find->addWidget(itemNameSearchBox_, 0, 1);
  find->addWidget(noteLabels_[5], 1, 0);
  find->addWidget(itemIdBox_, 1, 1);
  find->addWidget(foundItemsList_, 2, 0, 1, 2);
  find->setRowStretch(2, 1);
  auto* items = new QVBoxLayout;
  auto* itemsCaption = new QHBoxLayout;
  itemsCaption->addWidget(noteLabels_[1]);
  itemsCaption->addStretch(1);
  itemsCaption->addWidget(noteLabels_[8]);
  items->addLayout(itemsCaption);
  items->addWidget(itemList_, 1);
  items->addWidget(noteLabels_[7]);
  top->addLayout(find, 2);
  top->addLayout(items, 3);
  root->addLayout(top, 1);

  auto* bottom = new QHBoxLayout;
  auto* titles = new QGridLayout;
  titles->addWidget(noteLabels_[0], 0, 0, 1, 2);
  titles->addWidget(titleList_, 1, 0, 1, 2);
  titles->addWidget(noteLabels_[9], 2, 0);
  titles->addWidget(titleSearchBox_, 2, 1);
  titles->addWidget(noteLabels_[3], 3, 0);
  titles->addWidget(newTitleIdBox_, 3, 1);
  titles->addWidget(noteLabels_[4], 4, 0);
  titles->addWidget(newTitleNameBox_, 4, 1);
  titles->addWidget(addTitleButton_, 5, 0, 1, 2);
  titles->setRowStretch(1, 1);
  auto* links = new QVBoxLayout;
  auto* linkId = new QHBoxLayout;
  linkId->addWidget(noteLabels_[6]);
  linkId->addWidget(linkTitleIdBox_, 1);
  links->addLayout(linkId);
  links->addWidget(titleOnWearOption_);
  links->addWidget(titleOnTalkOption_);
  auto* linkRow = new QHBoxLayout;
  linkRow->addWidget(showLocksCheck_);
  linkRow->addStretch(1);
  linkRow->addWidget(addLinkButton_);
  links->addLayout(linkRow);
  links->addWidget(linkList_, 1);
  bottom->addLayout(titles, 2);
  bottom->addLayout(links, 3);
  root->addLayout(bottom, 1);

  resize(528, 428);
}

QString frmtitle::tablePath(const char* name) const {
  return TablePath(appDir_, QString::fromLatin1(name));
}

bool frmtitle::confirmed(const QStringList& findings) {
  return Confirmed(findings, [this](const QString& question) { return Dialogs::Confirm(this, question); });
}

void frmtitle::load() {
  CHTool::SetWindowAlpha(this, 220);
  showLocksCheck_->setChecked(true);
  int loaded = 0;

  // A table that exists but cannot be read is named to the user and does not count as loaded.
  CatalogLines catalog = ReadItemLines(appDir_, kTitleItemMinLength);
  Dialogs::Report(this, catalog.status);
  itemList_->setLines(std::move(catalog.lines));
  if (catalog.loaded()) ++loaded;

  const TitleTableRead names = ReadTitleNames(folder_);
  Dialogs::Report(this, names.status);
  titleList_->setItems(names.lines);
  if (names.loaded()) ++loaded;

  const TitleTableRead config = ReadTitleConfig(folder_, true);
  Dialogs::Report(this, config.status);
  linkList_->setItems(config.lines);
  if (config.loaded()) ++loaded;

  showLoadStatus(noteLabels_[8], loaded == 3, QString::fromUtf8(kLoadFailed),
                 {QLatin1String(table::kItems), QLatin1String(table::kTitleNames),
                  QLatin1String(table::kTitleConfig)});
}

void frmtitle::onItemNameSearchChange() {
  foundItemsList_->clear();
  const QString text = itemNameSearchBox_->text();
  if (text.isEmpty()) return;
  // ls1 is only ever replaced whole: the results refer to its rows.
  foundItemsList_->setRows(*itemList_, RowsWithNamePrefix(itemList_->store(), text));
}

void frmtitle::onItemIdChange() {
  foundItemsList_->clear();
  const QString text = itemIdBox_->text();
  if (text.isEmpty()) return;
  foundItemsList_->setRows(*itemList_, RowsWithIdPrefix(itemList_->store(), text));
}

void frmtitle::onItemListClick() {
  const int i = itemList_->selectedIndex();
  if (i < 0) return;
  itemIdBox_->setText(ItemIdOf(itemList_->item(i)));
}

void frmtitle::onFoundItemClick() {
  const int picked = foundItemsList_->selectedIndex();
  if (picked < 0) return;
  // A new ID rebuilds the results, which then have no selection.
  itemIdBox_->setText(ItemIdOf(foundItemsList_->item(picked)));
  const int now = foundItemsList_->selectedIndex();
  if (now < 0) return;  // the empty text equals no item line
  const QString line = foundItemsList_->item(now);
  // With duplicates the last equal line is the one left selected. Picking each in turn would
  // show nothing more: only the last pick's effects remain, so it alone is made.
  for (int i = itemList_->count() - 1; i >= 0; --i) {
    if (itemList_->line(i) != line) continue;
    itemList_->setSelectedIndex(i);
    break;
  }
}

void frmtitle::onTitleListClick() {
  const int i = titleList_->selectedIndex();
  if (i < 0) return;
  // A line without a TAB has no ID: Text3 becomes empty and a link is refused until another
  // title is picked.
  linkTitleIdBox_->setText(TitleIdOf(titleList_->item(i)));
}

void frmtitle::onTitleSearchChange() {
  const QString text = titleSearchBox_->text();
  if (text.isEmpty()) return;
  // The last matching title is the one left selected, its ID in Text3; selecting every match
  // on the way (a scroll and a click each) made a keystroke quadratic at a million titles.
  const QStringList& all = titleList_->items();
  for (int i = int(all.size()) - 1; i >= 0; --i) {
    if (!TitleNameStartsWith(all.at(i), text)) continue;
    titleList_->setSelectedIndex(i);
    linkTitleIdBox_->setText(TitleIdOf(all.at(i)));
    break;
  }
}

void frmtitle::onShowLocksToggle() {
  const TitleTableRead config = ReadTitleConfig(folder_, showLocksCheck_->isChecked());
  Dialogs::Report(this, config.status);
  linkList_->setItems(config.lines);
}

// After the emptiness test and before anything is composed: a line whose fields a pasted
// TAB or line break has shifted or split would be in the table before the user saw it.
bool frmtitle::boxesFitTable(std::initializer_list<std::pair<TextBox*, int>> boxes,
                             const char* table) {
  for (const auto& [box, caption] : boxes) {
    const Status status =
        CheckTitleBox(box->text(), noteLabels_[caption]->text(), QString::fromLatin1(table));
    if (!Dialogs::Report(this, status)) return false;
  }
  return true;
}

// Both adds write the table as it is on disk now plus the one new line, so nothing the list
// does not show is lost. A line that could not be saved to an existing table stays out of the
// list as well, so that the list never shows a line the table lacks.
void frmtitle::onAddTitle() {
  if (newTitleIdBox_->text().isEmpty() || newTitleNameBox_->text().isEmpty()) {
    Dialogs::Message(this, QString::fromUtf8(kTitleMissing), Icon::Critical);
    return;
  }
  if (!boxesFitTable({{newTitleIdBox_, 3}, {newTitleNameBox_, 4}}, kTitleNameFile)) return;
  const QString line = ComposeTitleLine(newTitleIdBox_->text(), newTitleNameBox_->text());
  // A byte that is not GBK, copied out of a damaged table, is named with the table and line.
  if (!Dialogs::Report(this, RefuseRawBytes(line, QString::fromLatin1(kTitleNameFile), appDir_))) return;
  if (!confirmed(TitleFindings(appDir_, newTitleIdBox_->text()))) return;
  const TableSave save = AddLineToTable(folder_, tablePath(kTitleNameFile), line);
  if (!Dialogs::Report(this, save.status)) return;
  titleList_->addItem(line);
  // Without the table the line lives in the list only: say so rather than nothing.
  Dialogs::Message(this,
                   save.found ? SuccessText(QString::fromUtf8(kTitleSaved), {save.place})
                              : QString::fromUtf8(kTitleListOnly),
                   save.found ? Icon::Exclamation : Icon::Information);
}

void frmtitle::onAddLink() {
  if (itemIdBox_->text().isEmpty() || linkTitleIdBox_->text().isEmpty()) {
    Dialogs::Message(this, QString::fromUtf8(kLinkMissing), Icon::Critical);
    return;
  }
  if (!boxesFitTable({{itemIdBox_, 5}, {linkTitleIdBox_, 6}}, kTitleConfigFile)) return;
  const QString line = ComposeTitleLink(itemIdBox_->text(), linkTitleIdBox_->text(), titleOnWearOption_->isChecked());
  if (!Dialogs::Report(this, RefuseRawBytes(line, QString::fromLatin1(kTitleConfigFile), appDir_))) {
    return;
  }
  if (!confirmed(TitleLinkFindings(appDir_, itemIdBox_->text(), linkTitleIdBox_->text(), line))) return;
  const TableSave save = AddLineToTable(folder_, tablePath(kTitleConfigFile), line);
  if (!Dialogs::Report(this, save.status)) return;
  linkList_->addItem(line);
  Dialogs::Message(this,
                   save.found ? SuccessText(QString::fromUtf8(kLinkSaved), {save.place})
                              : QString::fromUtf8(kLinkListOnly),
                   save.found ? Icon::Exclamation : Icon::Information);
}

#include "forms/frmmain/frmmain.h"

#include "store/tablenames.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextDocument>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "store/folderrules.h"
#include "ui/chtool.h"
#include "ui/dialogs.h"
#include "ui/frame.h"
#include "text/codec.h"
#include "os/paths.h"
#include "store/undo.h"
#include "store/writelog.h"
#include "text/textops.h"
#include "catalogs/catalog.h"
#include "forms/frmcode/commands.h"
#include "forms/frmcode/frmcode.h"
#include "forms/frmebase/frmebase.h"
#include "forms/frmmain/blocks.h"
#include "forms/frmmain/scriptops.h"
#include "forms/frmmain/scriptsyntax.h"
#include "forms/frmtitle/frmtitle.h"
#include "forms/frmwarp/frmwarp.h"
#include "forms/frmwarpw/frmwarpw.h"

using namespace gm;

namespace {
const char kLoading[] = "*资料正在加载,请稍候...";
const char kLoaded[] = "*加载文件成功!";
const char kLoadFailed[] = "*加载文件失败!请检查文件是否完整!";
const char kTitle[] = "Quenlix-为了昔日的梦想-Oramund制作";
}  // namespace

frmmain::frmmain(const gm::ServerFolder& folder, QWidget* parent) : QMainWindow(parent), folder_(folder), appDir_(folder.path()) {
  setObjectName(QStringLiteral("frmmain"));
  setWindowTitle(QString::fromUtf8(kTitle));
  // Every window's save may wait for another program holding the folder: not without a word.
  Dialogs::ShowLockWaits();
  buildControls();
  buildMenus();
  connectLookupBands();
  Form_Load();
}

frmmain::~frmmain() = default;

void frmmain::buildControls() {
  surface_ = new Form(this);
  surface_->setObjectName(QStringLiteral("surface"));
  setCentralWidget(surface_);
  connect(surface_, &Form::mouseDown, this,
          [this](Qt::MouseButton b, QPoint at) { CHTool::BeginWindowDrag(this, b, at); });

  static const char* const captions[] = {
      "NPC脚本区：",
      "物品代码区：",
      "快速查找物品：",
      "快速查找宠物：",
      "宠物资料：",
      "物品ID：",
      "宠物ID：",
      "*在物品ID中直接输入代码可以查询物品哦！",
      "*在宠物ID中直接输入代码可以查询物品哦！",
      "*按自定可以将后面的文字直接复制到代码区哦！",
      kLoading,
  };
  for (int i = 0; i < 11; ++i) {
    auto* l = new Label(QStringLiteral("lblnote_%1").arg(i), QString::fromUtf8(captions[i]), surface_);
    connect(l, &Label::mouseDown, this,
            [this](Qt::MouseButton b, QPoint at) { CHTool::BeginWindowDrag(this, b, at); });
    lblnote_.append(l);
  }
  for (int i : {7, 8, 9}) lblnote_[i]->setTextColor(HintBlue());
  lblnote_[10]->setTextColor(StatusRed());

  txtcode_ = new CodeEditor(QStringLiteral("txtcode"), surface_);
  txtcode_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  findbar_ = new FindBar(txtcode_, surface_);
  buildEditor();

  // The button grid: six rows of five, with the three custom boxes in the last column.
  auto* grid = new QGridLayout;
  grid->setSpacing(3);
  auto addFixed = [&](const char* name, int row, int col) {
    for (const FixedFragment& f : FixedFragments()) {
      if (qstrcmp(f.button, name) != 0) continue;
      QPushButton* b = MakeButton(QString::fromLatin1(f.button), QString::fromUtf8(f.caption), surface_);
      const QString fragment = QString::fromUtf8(f.fragment);
      connect(b, &QPushButton::clicked, this, [this, fragment] { appendToScript(fragment); });
      grid->addWidget(b, row, col);
      return;
    }
    Q_ASSERT_X(false, "frmmain", "unknown fragment button");
  };
  auto addButton = [&](const char* name, const char* caption, int row, int col) {
    QPushButton* b = MakeButton(QString::fromLatin1(name), QString::fromUtf8(caption), surface_);
    grid->addWidget(b, row, col);
    return b;
  };
  addFixed("win", 0, 0); addFixed("yes", 0, 1); addFixed("no", 0, 2); addFixed("OK", 0, 3); addFixed("ewin", 0, 4);
  addFixed("block", 1, 0);
  QPushButton* item = addButton("item", "物品", 1, 1);
  addFixed("xy", 1, 2); addFixed("dyd", 1, 3); addFixed("dy1", 1, 4);
  QPushButton* bbl = addButton("bbl", "宠等级", 2, 0);
  addFixed("wkg", 2, 1); addFixed("xyd", 2, 2); addFixed("bdy", 2, 3);
  QPushButton* cle = addButton("cle", "清空", 2, 4);
  addFixed("ckg", 3, 0); addFixed("dy", 3, 1); addFixed("yh", 3, 2);
  QPushButton* zdy = addButton("zdy", "自定1", 3, 3);
  Text1_ = new TextBox(QStringLiteral("Text1"), QStringLiteral("0"), surface_);
  grid->addWidget(Text1_, 3, 4);
  addFixed("wy", 4, 0);
  QPushButton* zd2 = addButton("zd2", "自定2", 4, 1);
  Text2_ = new TextBox(QStringLiteral("Text2"), QStringLiteral("1"), surface_);
  grid->addWidget(Text2_, 4, 2);
  QPushButton* zdy3 = addButton("zdy3", "自定3", 4, 3);
  Text3_ = new TextBox(QStringLiteral("Text3"), QStringLiteral("0"), surface_);
  grid->addWidget(Text3_, 4, 4);
  addFixed("wn", 5, 0); addFixed("next", 5, 1); addFixed("wok", 5, 2); addFixed("and", 5, 3); addFixed("or", 5, 4);
  for (int c = 0; c < 5; ++c) grid->setColumnMinimumWidth(c, 52);

  connect(item, &QPushButton::clicked, this, [this] { appendToScript(ItemFragment(wpid_->text())); });
  connect(bbl, &QPushButton::clicked, this, [this] { appendToScript(PetLevelFragment(cwid_->text())); });
  connect(zdy, &QPushButton::clicked, this, [this] { appendToScript(CustomFragment(Text1_->text())); });
  connect(zd2, &QPushButton::clicked, this, [this] { appendToScript(CustomFragment(Text2_->text())); });
  connect(zdy3, &QPushButton::clicked, this, [this] { appendToScript(CustomFragment(Text3_->text())); });
  connect(cle, &QPushButton::clicked, this, [this] {
    txtcode_->setText(QString());
    forgetOpenedScript();
  });

  // Lookup bands.
  txtsearch_ = new TextBox(QStringLiteral("txtsearch"), QString(), surface_);
  wpid_ = new TextBox(QStringLiteral("wpid"), QStringLiteral("0"), surface_);
  lsfind_ = new ListBox(QStringLiteral("lsfind"), surface_);
  lsitem_ = new ListBox(QStringLiteral("lsitem"), surface_);
  cwss_ = new TextBox(QStringLiteral("cwss"), QString(), surface_);
  cwid_ = new TextBox(QStringLiteral("cwid"), QStringLiteral("1"), surface_);
  kszc_ = new ListBox(QStringLiteral("kszc"), surface_);
  ls2_ = new ListBox(QStringLiteral("ls2"), surface_);
  ck1_ = new CheckBox(QStringLiteral("ck1"), QStringLiteral("只显示1级宠"), false, surface_);

  // Layout: the code area and the button grid on top, the item band and the pet band below.
  auto* root = new QVBoxLayout(surface_);
  root->setContentsMargins(6, 4, 6, 6);
  root->setSpacing(4);

  auto* top = new QHBoxLayout;
  auto* codeCol = new QVBoxLayout;
  codeCol->addWidget(lblnote_[0]);
  codeCol->addWidget(txtcode_, 1);
  codeCol->addWidget(findbar_);
  codeCol->addWidget(lblnote_[9]);
  auto* gridCol = new QVBoxLayout;
  gridCol->addWidget(lblnote_[10]);
  gridCol->addLayout(grid);
  gridCol->addStretch(1);
  top->addLayout(codeCol, 1);
  top->addLayout(gridCol, 0);
  root->addLayout(top, 5);

  auto band = [&](Label* searchCap, TextBox* search, Label* idCap, TextBox* id, ListBox* results,
                  Label* fullCap, ListBox* full, QWidget* extra, Label* hint) {
    auto* row = new QHBoxLayout;
    auto* left = new QGridLayout;
    left->addWidget(searchCap, 0, 0);
    left->addWidget(search, 0, 1);
    left->addWidget(idCap, 1, 0);
    left->addWidget(id, 1, 1);
    left->addWidget(results, 2, 0, 1, 2);
    left->setRowStretch(2, 1);
    auto* right = new QVBoxLayout;
    auto* capRow = new QHBoxLayout;
    capRow->addWidget(fullCap);
    capRow->addStretch(1);
    if (extra) capRow->addWidget(extra);
    right->addLayout(capRow);
    right->addWidget(full, 1);
    right->addWidget(hint);
    row->addLayout(left, 2);
    row->addLayout(right, 3);
    root->addLayout(row, 4);
  };
  band(lblnote_[2], txtsearch_, lblnote_[5], wpid_, lsfind_, lblnote_[1], lsitem_, nullptr, lblnote_[7]);
  band(lblnote_[3], cwss_, lblnote_[6], cwid_, kszc_, lblnote_[4], ls2_, ck1_, lblnote_[8]);

  // The script area has the focus when the window opens.
  setFocusProxy(txtcode_);
  txtcode_->setFocus();
  resize(587, 518 + 24);
}

void frmmain::buildMenus() {
  QMenuBar* bar = menuBar();
  auto menu = [&](const char* name, const char* caption) {
    QMenu* m = bar->addMenu(QString::fromUtf8(caption));
    m->setObjectName(QString::fromLatin1(name));
    return m;
  };
  auto action = [&](QMenu* m, const char* name, const char* caption, const char* shortcut,
                    void (frmmain::*handler)()) {
    QAction* a = m->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    if (shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  auto separator = [&](QMenu* m, const char* name) { m->addSeparator()->setObjectName(QString::fromLatin1(name)); };

  QMenu* css = menu("css", "NPC选项(&N)");
  action(css, "giveitem", "基本脚本类脚本_给物品", "Ctrl+I", &frmmain::giveitem_Click);
  action(css, "givepet", "基本脚本类_给宠", "Ctrl+P", &frmmain::givepet_Click);
  action(css, "talk", "基本脚本类_对话", "Ctrl+T", &frmmain::talk_Click);
  action(css, "warp", "传送石的制作", "Ctrl+W", &frmmain::warp_Click);
  separator(css, "se2");
  action(css, "more", "更多NPC指令代码", "Ctrl+M", &frmmain::more_Click);
  separator(css, "sep");
  action(css, "open", "打开...", "Ctrl+O", &frmmain::open_Click);
  action(css, "st", "保存至...", "Ctrl+S", &frmmain::st_Click);
  action(css, "exit", "退出", "Ctrl+X", &frmmain::exit_Click);
  QMenu* itemc = menu("itemc", "物品选项(&I)");
  action(itemc, "iqt", "物品与称号", nullptr, &frmmain::iqt_Click);
  QMenu* enemy = menu("enemy", "怪物选项(&E)");
  action(enemy, "enemybase", "怪物基本能力制作", nullptr, &frmmain::enemybase_Click);
  QMenu* jbxg = menu("jbxg", "脚本相关操作(&A)");
  action(jbxg, "warpw", "Warp.txt文件的读写", nullptr, &frmmain::warpw_Click);
  separator(jbxg, "se3");
  action(jbxg, "undo", "撤销上次写入", nullptr, &frmmain::undo_Click);
  action(jbxg, "check", "检查服务端数据", nullptr, &frmmain::check_Click);
}

void frmmain::buildEditor() {
  auto color = [](QTextCharFormat* f, QColor c, bool bold = false) {
    f->setForeground(c);
    if (bold) f->setFontWeight(QFont::Bold);
  };
  color(&formats_[int(SyntaxKind::Keyword)], QColor(0, 0, 170), true);
  color(&formats_[int(SyntaxKind::Command)], QColor(140, 0, 140), true);
  color(&formats_[int(SyntaxKind::Number)], QColor(185, 80, 0));
  color(&formats_[int(SyntaxKind::Quoted)], QColor(0, 125, 0));
  color(&formats_[int(SyntaxKind::Operator)], QColor(170, 0, 0), true);
  unknownFormat_ = formats_[int(SyntaxKind::Number)];
  unknownFormat_.setUnderlineStyle(QTextCharFormat::WaveUnderline);
  unknownFormat_.setUnderlineColor(QColor(220, 0, 0));

  txtcode_->setSpanSource([this](const QString& line, QVector<TextSpan>* out) {
    syntax_.Scan(line, &scanned_);
    const IdLists lists = idLists();
    for (const SyntaxSpan& span : scanned_) {
      const bool unknown = IsUnknownReference(line, span, lists);
      out->append({int(span.start), int(span.length), unknown ? unknownFormat_ : formats_[int(span.kind)]});
    }
  });
  txtcode_->setHoverSource([this](const QString& line, int column) {
    return HoverTextAt(syntax_, line, column, idLists());
  });

  auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
  find->setObjectName(QStringLiteral("findkey"));
  connect(find, &QShortcut::activated, this, &frmmain::find_Click);
  auto* go = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
  go->setObjectName(QStringLiteral("gotokey"));
  connect(go, &QShortcut::activated, this, &frmmain::goto_Click);
}

void frmmain::loadCommandWords() {
  // Highlighting is a help, not a judgement: a library file that cannot be read leaves its
  // commands unmarked here, and the command library window says what is wrong when opened.
  CommandLibrary library;
  LoadCommandLibrary(folder_, &library);
  syntax_.SetCommands(library.commands);
  txtcode_->rehighlight();
}

void frmmain::indexLists() {
  itemIndex_ = IdIndex(lsitem_->sharedStore());
  petIndex_ = IdIndex(ls2_->sharedStore());
  txtcode_->rehighlight();
}

void frmmain::forgetOpenedScript() {
  scriptName_.clear();
  scriptForm_ = ScriptForm();
  ownName_.clear();
  ownFile_ = ScriptTarget();
}

void frmmain::Form_Load() {
  connect(txtcode_->document(), &QTextDocument::modificationChanged, this,
          [this] { MarkUnsaved(this, QString::fromUtf8(kTitle), !unsavedWork().isEmpty()); });
  connect(txtcode_, &QPlainTextEdit::textChanged, this,
          [this] { MarkUnsaved(this, QString::fromUtf8(kTitle), !unsavedWork().isEmpty()); });
  CHTool::SetWindowAlpha(this, 230);
  Dialogs::Report(this, EnsureScriptFolder(appDir_));
  loadCatalogs();
  loadCommandWords();
}

void frmmain::loadCatalogs() {
  // A table that exists but cannot be read is not loaded: its list stays empty, the status line
  // says so, and the message names the file and the reason.
  int loaded = 0;
  CatalogLines items = ReadItemLines(appDir_, 20);
  lsitem_->setLines(std::move(items.lines));
  if (items.loaded()) ++loaded;
  Dialogs::Report(this, items.status);
  CatalogLines pets = ReadPetLines(appDir_, ck1_->isChecked());
  ls2_->setLines(std::move(pets.lines));
  if (pets.loaded()) ++loaded;
  Dialogs::Report(this, pets.status);
  lblnote_[10]->setText(QString::fromUtf8(loaded == 2 ? kLoaded : kLoadFailed));
  indexLists();
  lblnote_[10]->setToolTip(
      LoadStatusTip(appDir_, {QLatin1String(table::kItems), QLatin1String(table::kPets)}));
}

void frmmain::connectLookupBands() {
  connect(txtsearch_, &TextBox::gotFocus, this, [this] { itemNameSearch_ = true; });
  connect(wpid_, &TextBox::gotFocus, this, [this] { itemNameSearch_ = false; });
  connect(cwss_, &TextBox::gotFocus, this, [this] { petNameSearch_ = true; });
  connect(cwid_, &TextBox::gotFocus, this, [this] { petNameSearch_ = false; });
  connect(txtsearch_, &TextBox::change, this, [this] { SearchByName(txtsearch_, lsitem_, lsfind_); });
  connect(cwss_, &TextBox::change, this, [this] { SearchByName(cwss_, ls2_, kszc_); });
  // The flag is read when the change arrives: a pick in the list changes the ID box too.
  connect(wpid_, &TextBox::change, this,
          [this] { SearchById(itemNameSearch_, wpid_, lsitem_, lsfind_); });
  connect(cwid_, &TextBox::change, this, [this] { SearchById(petNameSearch_, cwid_, ls2_, kszc_); });
  connect(lsitem_, &ListBox::click, this, [this] { PickFromList(lsitem_, wpid_); });
  connect(ls2_, &ListBox::click, this, [this] { PickFromList(ls2_, cwid_); });
  connect(lsfind_, &ListBox::click, this, [this] { PickFromResults(lsfind_, lsitem_, wpid_); });
  connect(kszc_, &ListBox::click, this, [this] { PickFromResults(kszc_, ls2_, cwid_); });
  connect(ck1_, &QCheckBox::toggled, this, [this] { ApplyLevelFilter(); });
}

void frmmain::appendToScript(const QString& fragment) { txtcode_->appendText(fragment); }

void frmmain::st_Click() {
  // What the document holds: a no-break space is saved as one.
  const QStringList lines = txtcode_->lines();
  if (TrimSpaces(lines.join(QLatin1String(kCrLf))).isEmpty()) {
    Dialogs::Message(this, QStringLiteral("系统检测到您的NPC代码区里面没内容！"), Icon::Critical);
    return;
  }
  // An opened script offers its own name; a new one asks with an empty box.
  const QString answer = Dialogs::Ask(this, QStringLiteral("请输入要保存的文件名:(不用输入后缀)"),
                                      QStringLiteral("保存"), scriptName_);
  const QString name = TrimSpaces(answer);
  if (name.isEmpty()) return;
  if (!IsSafeScriptName(name)) {
    Dialogs::Message(this, QStringLiteral("文件名不能含有“/”或“\\”，也不能是“.”或“..”！"), Icon::Critical);
    return;
  }
  const QString fileName = name + QStringLiteral(".txt");
  const qint64 size = txtcode_->document()->characterCount();
  PreparedScript prepared;
  Status status;
  {
    const Dialogs::BusyNote note(this, QStringLiteral("正在保存“%1”，请稍候...").arg(fileName), size,
                                 kScriptBusyNoteBytes);
    status = PrepareScript(appDir_, name, lines, scriptForm_, &prepared);
  }
  if (!Dialogs::Report(this, status)) return;
  // Another script is replaced only when the user says so; the area's own file, while it holds
  // what was opened or last saved there, is saved over as it stands.
  ScriptTarget target;
  if (!Dialogs::Report(this, ProbeScriptFile(folder_, name, &target))) return;
  if (target.exists && !(name == ownName_ && target == ownFile_)) {
    const QString folder = DisplayName(ScriptFolder(appDir_));
    const QString question =
        name == ownName_
            ? QStringLiteral("%1里的脚本“%2”在打开或上次保存之后被别的程序改动过，要用脚本区的内容替换它吗？")
            : QStringLiteral("%1里已有脚本“%2”，要替换它吗？");
    if (!Dialogs::Confirm(this, question.arg(folder, fileName))) return;
  }
  ScriptTarget written;
  if (!Dialogs::Report(this, WriteScriptFile(folder_, name, prepared, target, &written))) return;
  scriptForm_.lines = std::move(prepared.lines);
  scriptForm_.ends = std::move(prepared.ends);
  ownName_ = name;
  ownFile_ = written;
  txtcode_->document()->setModified(false);
  if (!scriptName_.isEmpty()) scriptName_ = name;
  Dialogs::Message(this, QStringLiteral("保存成功，现在您可以进行其他操作了！"), Icon::Exclamation);
}

void frmmain::open_Click() {
  if (!Dialogs::Report(this, EnsureScriptFolder(appDir_))) return;
  const QString chosen = Dialogs::ChooseFile(this, QStringLiteral("打开脚本"), ScriptFolder(appDir_),
                                             QStringLiteral("NPC脚本 (*.txt)"));
  if (chosen.isEmpty()) return;
  OpenedScript script;
  if (!Dialogs::Report(this, OpenScriptFile(folder_, chosen, &script))) return;
  if (!unsavedWork().isEmpty() &&
      !Dialogs::Confirm(this, QStringLiteral("脚本区的内容还没有保存，打开“%1.txt”后这些改动就没有了。仍要打开吗？")
                                  .arg(script.name))) {
    return;
  }
  {
    // The area lays out and marks every line as it takes them.
    const Dialogs::BusyNote note(this, QStringLiteral("正在打开“%1.txt”，请稍候...").arg(script.name),
                                 script.text.size(), kScriptBusyNoteBytes);
    txtcode_->setText(script.text);
  }
  txtcode_->moveCursor(QTextCursor::Start);
  txtcode_->document()->setModified(false);
  scriptName_ = script.name;
  scriptForm_ = std::move(script.form);
  ownName_ = script.name;
  ownFile_ = script.file;
}

void frmmain::find_Click() { findbar_->open(); }

void frmmain::goto_Click() {
  const int lines = txtcode_->blockCount();
  const QString answer =
      Dialogs::Ask(this, QStringLiteral("请输入要转到的行号(1-%1):").arg(lines), QStringLiteral("转到行"),
                   QString::number(txtcode_->currentLine()));
  const QString text = TrimSpaces(answer);
  if (text.isEmpty()) return;
  bool ok = false;
  const int line = text.toInt(&ok);
  if (!ok || line < 1 || line > lines) {
    Dialogs::Message(this, QStringLiteral("行号须是1到%1之间的整数！").arg(lines), Icon::Critical);
    return;
  }
  txtcode_->goToLine(line);
}

void frmmain::replaceWithBlock(const QString& block) {
  if (!unsavedWork().isEmpty() &&
      !Dialogs::Confirm(this, QStringLiteral("脚本区的内容还没有保存，换成生成的脚本后这些改动就没有了。仍要生成吗？"))) {
    return;
  }
  txtcode_->setText(block);
  forgetOpenedScript();
}

void frmmain::giveitem_Click() {
  const QString answer = Dialogs::Ask(this, QStringLiteral("请输入物品编号."), QStringLiteral("设置"));
  if (TrimSpaces(answer).isEmpty()) return;
  replaceWithBlock(GiveItemBlock(answer));
}

void frmmain::givepet_Click() {
  const QString answer = Dialogs::Ask(this, QStringLiteral("请输入宠物编号."), QStringLiteral("设置"));
  if (TrimSpaces(answer).isEmpty()) return;
  replaceWithBlock(GivePetBlock(answer));
}

void frmmain::talk_Click() {
  const QString answer = Dialogs::Ask(this, QStringLiteral("请输入对话的次数."), QStringLiteral("选项"));
  if (TrimSpaces(answer).isEmpty()) return;
  const std::optional<int> count = ParseDialogueCount(answer);
  if (!count) {
    Dialogs::Message(this, QStringLiteral("对话的次数须是-32768到32767之间的整数！"), Icon::Critical);
    return;
  }
  replaceWithBlock(DialogueBlock(*count));
}

QString frmmain::unsavedWork() const {
  // A cleared area (nothing but spaces) holds nothing to lose, saved or not. Asked on every
  // keystroke for the title's mark, so it looks at the document, not at a copy of its text: a
  // second line already makes it more than spaces.
  const QTextDocument* doc = txtcode_->document();
  if (!doc->isModified()) return {};
  if (doc->blockCount() == 1 && TrimSpaces(doc->firstBlock().text()).isEmpty()) return {};
  return QStringLiteral("脚本区的内容");
}

QStringList frmmain::allUnsavedWork() const {
  QStringList all;
  if (const QString mine = unsavedWork(); !mine.isEmpty()) all.append(mine);
  const QList<QWidget*> tools = {warpWindow_, warpwWindow_, ebaseWindow_, titleWindow_, codeWindow_,
                                 checkWindow_};
  for (QWidget* w : tools) {
    const auto* work = dynamic_cast<const UnsavedWork*>(w);
    if (!work) continue;
    if (const QString what = work->unsavedWork(); !what.isEmpty()) all.append(what);
  }
  return all;
}

void frmmain::exit_Click() {
  if (!ConfirmDiscard(this, allUnsavedWork(), true)) return;
  EndProgram();
}

void frmmain::closeEvent(QCloseEvent* event) {
  // The tool windows stay open after the main window: only the script is lost here.
  const QString mine = unsavedWork();
  if (!ConfirmDiscard(this, mine.isEmpty() ? QStringList() : QStringList{mine}, false)) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void frmmain::undo_Click() {
  WriteLog& log = folder_.log();
  const QStringList files = log.LastWrite();
  if (files.isEmpty()) {
    Dialogs::Message(this, QStringLiteral("本次运行中还没有写入过服务端的文件，没有可以撤销的写入。"),
                     Icon::Information);
    return;
  }
  QStringList names;
  for (const QString& f : files) names.append(DisplayName(f));
  const QString list = names.join(QStringLiteral("、"));
  if (!Dialogs::Confirm(this, QStringLiteral("要把%1恢复成本程序上次写入它之前的内容吗？"
                                             "（恢复前的内容也会备份在%2/%3里。）")
                                  .arg(list, DisplayName(ScriptFolder(appDir_)),
                                       QString::fromUtf8(kBackupFolder)))) {
    return;
  }
  Status undone;
  {
    qint64 size = 0;
    for (const QString& f : files) size += QFileInfo(f).size();
    const Dialogs::BusyNote note(this, QStringLiteral("正在恢复%1，请稍候...").arg(list), size);
    undone = UndoLastWrite(folder_);
  }
  if (!Dialogs::Report(this, undone)) return;
  Dialogs::Message(this,
                   QStringLiteral("已把%1恢复成上次写入之前的内容。打开着的窗口请关闭后重新打开，再继续编辑。")
                       .arg(list),
                   Icon::Exclamation);
}

void frmmain::warp_Click() { ShowToolWindow(warpWindow_, folder_); }
void frmmain::more_Click() {
  const bool created = !codeWindow_;
  ShowToolWindow(codeWindow_, folder_);
  // A saved library may hold other commands: the script area marks what it holds now.
  if (created) connect(codeWindow_, &frmcode::saved, this, [this] { loadCommandWords(); });
}
void frmmain::iqt_Click() { ShowToolWindow(titleWindow_, folder_); }
void frmmain::enemybase_Click() { ShowToolWindow(ebaseWindow_, folder_); }
void frmmain::check_Click() { ShowToolWindow(checkWindow_, folder_); }
void frmmain::warpw_Click() {
  ShowToolWindow(warpwWindow_, folder_);
  CHTool::SetWindowAlpha(warpwWindow_, 220);
}

void frmmain::SearchByName(TextBox* search, ListBox* full, ListBox* results) {
  const QString text = search->text();
  if (text.isEmpty()) {
    results->clear();
    return;
  }
  // The full lists are only ever replaced whole, so the results can refer to their rows.
  if (full->showsAllOfStore()) {
    results->setRows(*full, RowsWithNamePrefix(full->store(), text));
  } else {
    results->setItems(LinesWithNamePrefix(full->items(), text));
  }
}

void frmmain::SearchById(bool nameSearchFlag, TextBox* idBox, ListBox* full, ListBox* results) {
  if (nameSearchFlag) return;
  const QString text = idBox->text();
  if (text.isEmpty()) {
    results->clear();
    return;
  }
  if (full->showsAllOfStore()) {
    results->setRows(*full, RowsWithIdPrefix(full->store(), text));
  } else {
    results->setItems(LinesWithIdPrefix(full->items(), text));
  }
}

void frmmain::PickFromList(ListBox* full, TextBox* idBox) {
  const int index = full->selectedIndex();
  if (index < 0) return;
  idBox->setText(ItemIdOf(full->item(index)));
}

void frmmain::PickFromResults(ListBox* results, ListBox* full, TextBox* idBox) {
  const int index = results->selectedIndex();
  if (index < 0) return;
  // Setting the ID may search by ID and rebuild the result list, leaving nothing selected in
  // it; the full list is then compared with that (empty) selection and nothing is marked.
  idBox->setText(ItemIdOf(results->item(index)));
  const int now = results->selectedIndex();
  if (now < 0) return;
  const QString chosen = results->item(now);
  // Every equal line is selected in turn, so with duplicates the last one stays marked. Each
  // selection picks the same ID again, which changes nothing (and leaves the list as it is).
  const int n = full->count();
  for (int i = 0; i < n; ++i) {
    if (full->line(i) == chosen) full->setSelectedIndex(i);
  }
}

void frmmain::ApplyLevelFilter() {
  CatalogLines pets = ReadPetLines(appDir_, ck1_->isChecked());
  ls2_->setLines(std::move(pets.lines));
  petIndex_ = IdIndex(ls2_->sharedStore());
  txtcode_->rehighlight();
  Dialogs::Report(this, pets.status);
}

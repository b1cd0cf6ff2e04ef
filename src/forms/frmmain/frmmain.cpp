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
#include <QScreen>
#include <QGuiApplication>
#include <QShortcut>
#include <QVBoxLayout>

#include "store/folderrules.h"
#include "ui/chtool.h"
#include "ui/dialogs.h"
#include "ui/frame.h"
#include "ui/geometryreport.h"
#include "ui/toolwindow.h"
#include "text/codec.h"
#include "os/paths.h"
#include "store/undo.h"
#include "store/written.h"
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
const char kLoadFailed[] = "*加载文件失败!请检查文件是否完整!";
const char kTitle[] = "Quenlix-为了昔日的梦想-Oramund制作";
constexpr int kLoadStatus = 10;  // the caption that is the load status line
constexpr bool kLevelOneOnlyAtStart = false;  // ck1 as the window opens
}  // namespace

frmmain::frmmain(const gm::ServerFolder& folder, QWidget* parent) : QMainWindow(parent), folder_(folder), appDir_(folder.path()) {
  // The tables take longer to read than the controls to build: both at once.
  reading_ = std::make_unique<CatalogsInBackground>(appDir_, kMainItemMinLength, kLevelOneOnlyAtStart);
  setObjectName(QStringLiteral("frmmain"));
  setWindowTitle(QString::fromUtf8(kTitle));
  // Every window's save may wait for another program holding the folder: not without a word.
  Dialogs::ShowLockWaits();
  ReportGeometryWhenAsked();
  buildControls();
  buildMenus();
  connectLookupBands();
  onLoad();
}

frmmain::~frmmain() = default;

void frmmain::buildControls() {
  surface_ = new Form(this);
  surface_->setObjectName(QStringLiteral("surface"));
  setCentralWidget(surface_);
  connect(surface_, &Form::mouseDown, this,
          [this](Qt::MouseButton b, QPoint at) { CHTool::BeginWindowDrag(this, b, at); });

  static const char* const texts[] = {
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
      kLoadingStatus,
  };
  for (int i = 0; i < 11; ++i) {
    auto* l = new Label(QStringLiteral("lblnote_%1").arg(i), QString::fromUtf8(texts[i]), surface_);
    connect(l, &Label::mouseDown, this,
            [this](Qt::MouseButton b, QPoint at) { CHTool::BeginWindowDrag(this, b, at); });
    captions_.append(l);
  }
  for (int i : {7, 8, 9}) captions_[i]->setTextColor(HintBlue());
  captions_[kLoadStatus]->setTextColor(StatusRed());

  scriptEdit_ = new CodeEditor(QStringLiteral("txtcode"), surface_);
  scriptEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  findBar_ = new FindBar(scriptEdit_, surface_);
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
  QPushButton* itemButton = addButton("item", "物品", 1, 1);
  addFixed("xy", 1, 2); addFixed("dyd", 1, 3); addFixed("dy1", 1, 4);
  QPushButton* petLevelButton = addButton("bbl", "宠等级", 2, 0);
  addFixed("wkg", 2, 1); addFixed("xyd", 2, 2); addFixed("bdy", 2, 3);
  QPushButton* clearButton = addButton("cle", "清空", 2, 4);
  addFixed("ckg", 3, 0); addFixed("dy", 3, 1); addFixed("yh", 3, 2);
  QPushButton* custom1Button = addButton("zdy", "自定1", 3, 3);
  custom1Box_ = new TextBox(QStringLiteral("Text1"), QStringLiteral("0"), surface_);
  grid->addWidget(custom1Box_, 3, 4);
  addFixed("wy", 4, 0);
  QPushButton* custom2Button = addButton("zd2", "自定2", 4, 1);
  custom2Box_ = new TextBox(QStringLiteral("Text2"), QStringLiteral("1"), surface_);
  grid->addWidget(custom2Box_, 4, 2);
  QPushButton* custom3Button = addButton("zdy3", "自定3", 4, 3);
  custom3Box_ = new TextBox(QStringLiteral("Text3"), QStringLiteral("0"), surface_);
  grid->addWidget(custom3Box_, 4, 4);
  addFixed("wn", 5, 0); addFixed("next", 5, 1); addFixed("wok", 5, 2); addFixed("and", 5, 3); addFixed("or", 5, 4);
  for (int c = 0; c < 5; ++c) grid->setColumnMinimumWidth(c, 52);

  connect(itemButton, &QPushButton::clicked, this, [this] { appendToScript(ItemFragment(itemIdBox_->text())); });
  connect(petLevelButton, &QPushButton::clicked, this, [this] { appendToScript(PetLevelFragment(petIdBox_->text())); });
  connect(custom1Button, &QPushButton::clicked, this, [this] { appendToScript(CustomFragment(custom1Box_->text())); });
  connect(custom2Button, &QPushButton::clicked, this, [this] { appendToScript(CustomFragment(custom2Box_->text())); });
  connect(custom3Button, &QPushButton::clicked, this, [this] { appendToScript(CustomFragment(custom3Box_->text())); });
  connect(clearButton, &QPushButton::clicked, this, [this] {
    scriptEdit_->setText(QString());
    forgetOpenedScript();
  });

  // Lookup bands.
  itemNameBox_ = new TextBox(QStringLiteral("txtsearch"), QString(), surface_);
  itemIdBox_ = new TextBox(QStringLiteral("wpid"), QStringLiteral("0"), surface_);
  itemResultsList_ = new ListBox(QStringLiteral("lsfind"), surface_);
  itemList_ = new ListBox(QStringLiteral("lsitem"), surface_);
  petNameBox_ = new TextBox(QStringLiteral("cwss"), QString(), surface_);
  petIdBox_ = new TextBox(QStringLiteral("cwid"), QStringLiteral("1"), surface_);
  petResultsList_ = new ListBox(QStringLiteral("kszc"), surface_);
  petList_ = new ListBox(QStringLiteral("ls2"), surface_);
  levelOneOnlyCheck_ = new CheckBox(QStringLiteral("ck1"), QStringLiteral("只显示1级宠"), kLevelOneOnlyAtStart, surface_);

  // Layout: the code area and the button grid on top, the item band and the pet band below.
  // The window is laid out at its smallest as the design draws it; the height and width it
  // gains go to the script area, which is what grows with use. The grid keeps its buttons'
  // own size, and the bands their smallest height (they widen with the window: their lines are
  // long).
  auto* root = new QVBoxLayout(surface_);
  root->setContentsMargins(6, 4, 6, 6);
  root->setSpacing(4);

  // Each list shows a few lines even in the smallest window.
  for (ListBox* list : {itemResultsList_, itemList_, petResultsList_, petList_}) {
    list->setMinimumHeight(HeightForRows(list, 5));
  }
  // The custom boxes size to the buttons beside them, not to a text box's own wish.
  for (TextBox* box : {custom1Box_, custom2Box_, custom3Box_}) {
    box->setSizePolicy(QSizePolicy::Ignored, box->sizePolicy().verticalPolicy());
  }
  auto* top = new QHBoxLayout;
  auto* codeCol = new QVBoxLayout;
  codeCol->addWidget(captions_[0]);
  codeCol->addWidget(scriptEdit_, 1);
  codeCol->addWidget(findBar_);
  codeCol->addWidget(captions_[9]);
  auto* gridCol = new QVBoxLayout;
  gridCol->addWidget(captions_[kLoadStatus]);
  gridCol->addLayout(grid);
  gridCol->addStretch(1);
  top->addLayout(codeCol, 1);
  top->addLayout(gridCol, 0);
  root->addLayout(top, 1);

  auto band = [&](Label* searchCap, TextBox* search, Label* idCap, TextBox* id, ListBox* results,
                  Label* fullCap, ListBox* full, QWidget* extra, Label* hint) {
    auto* holder = new MinimalHeight(surface_);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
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
    root->addWidget(holder, 0);
  };
  band(captions_[2], itemNameBox_, captions_[5], itemIdBox_, itemResultsList_, captions_[1], itemList_, nullptr, captions_[7]);
  band(captions_[3], petNameBox_, captions_[6], petIdBox_, petResultsList_, captions_[4], petList_, levelOneOnlyCheck_, captions_[8]);

  // The script area has the focus when the window opens.
  setFocusProxy(scriptEdit_);
  scriptEdit_->setFocus();
  // Roomy on a large screen, the design's size on a small one, never more than the screen.
  QScreen* screen = QGuiApplication::primaryScreen();
  resize(screen ? RoomyWindowSize(minimumSizeHint(), screen->availableGeometry().size()) : minimumSizeHint());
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
  action(css, "giveitem", "基本脚本类脚本_给物品", "Ctrl+I", &frmmain::onGiveItemBlock);
  action(css, "givepet", "基本脚本类_给宠", "Ctrl+P", &frmmain::onGivePetBlock);
  action(css, "talk", "基本脚本类_对话", "Ctrl+T", &frmmain::onDialogueBlock);
  action(css, "warp", "传送石的制作", "Ctrl+W", &frmmain::onOpenWarpStone);
  separator(css, "se2");
  action(css, "more", "更多NPC指令代码", "Ctrl+M", &frmmain::onOpenCommandLibrary);
  separator(css, "sep");
  action(css, "open", "打开...", "Ctrl+O", &frmmain::onOpenScript);
  action(css, "st", "保存至...", "Ctrl+S", &frmmain::onSaveScript);
  action(css, "exit", "退出", "Ctrl+X", &frmmain::onExit);
  QMenu* itemc = menu("itemc", "物品选项(&I)");
  action(itemc, "iqt", "物品与称号", nullptr, &frmmain::onOpenItemsAndTitles);
  QMenu* enemy = menu("enemy", "怪物选项(&E)");
  action(enemy, "enemybase", "怪物基本能力制作", nullptr, &frmmain::onOpenEnemyBase);
  QMenu* jbxg = menu("jbxg", "脚本相关操作(&A)");
  action(jbxg, "warpw", "Warp.txt文件的读写", nullptr, &frmmain::onOpenWarpFile);
  separator(jbxg, "se3");
  action(jbxg, "undo", "撤销上次写入", nullptr, &frmmain::onUndoLastWrite);
  action(jbxg, "check", "检查服务端数据", nullptr, &frmmain::onOpenDataCheck);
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

  scriptEdit_->setSpanSource([this](const QString& line, QVector<TextSpan>* out) {
    syntax_.Scan(line, &scanned_);
    const IdLists lists = idLists();
    for (const SyntaxSpan& span : scanned_) {
      const bool unknown = IsUnknownReference(line, span, lists);
      out->append({int(span.start), int(span.length), unknown ? unknownFormat_ : formats_[int(span.kind)]});
    }
  });
  scriptEdit_->setHoverSource([this](const QString& line, int column) {
    return HoverTextAt(syntax_, line, column, idLists());
  });

  auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
  find->setObjectName(QStringLiteral("findkey"));
  connect(find, &QShortcut::activated, this, &frmmain::onFind);
  auto* go = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
  go->setObjectName(QStringLiteral("gotokey"));
  connect(go, &QShortcut::activated, this, &frmmain::onGoToLine);
}

void frmmain::loadCommandWords() {
  // Highlighting is a help, not a judgement: a library file that cannot be read leaves its
  // commands unmarked here, and the command library window says what is wrong when opened.
  CommandLibrary library;
  LoadCommandLibrary(folder_, &library);
  syntax_.SetCommands(library.commands);
  scriptEdit_->rehighlight();
}

void frmmain::indexLists() {
  itemIndex_ = IdIndex(itemList_->sharedStore());
  petIndex_ = IdIndex(petList_->sharedStore());
  scriptEdit_->rehighlight();
}

void frmmain::forgetOpenedScript() {
  scriptName_.clear();
  scriptForm_ = ScriptForm();
  ownName_.clear();
  ownFile_ = ScriptTarget();
  showTitle();
}

void frmmain::showTitle() {
  QString title = QString::fromUtf8(kTitle);
  if (!ownName_.isEmpty()) title += QStringLiteral(" - %1.txt").arg(ownName_);
  MarkUnsaved(this, title, !unsavedWork().isEmpty());
}

void frmmain::onLoad() {
  connect(scriptEdit_->document(), &QTextDocument::modificationChanged, this, [this] { showTitle(); });
  connect(scriptEdit_, &QPlainTextEdit::textChanged, this, [this] { showTitle(); });
  CHTool::SetWindowAlpha(this, 230);
  Dialogs::Report(this, EnsureScriptFolder(appDir_));
  loadCatalogs();
  loadCommandWords();
}

void frmmain::loadCatalogs() {
  // A table that exists but cannot be read is not loaded: its list stays empty, the status line
  // says so, and the message names the file and the reason.
  int loaded = 0;
  CatalogLines items = reading_->takeItems();
  itemList_->setLines(std::move(items.lines));
  if (items.loaded()) ++loaded;
  Dialogs::Report(this, items.status);
  CatalogLines pets = reading_->takePets();
  reading_.reset();
  petList_->setLines(std::move(pets.lines));
  if (pets.loaded()) ++loaded;
  Dialogs::Report(this, pets.status);
  ShowLoadStatus(captions_[kLoadStatus], loaded == 2, QString::fromUtf8(kLoadFailed), appDir_,
                 {QLatin1String(table::kItems), QLatin1String(table::kPets)});
  indexLists();
}

void frmmain::connectLookupBands() {
  connect(itemNameBox_, &TextBox::gotFocus, this, [this] { itemNameSearch_ = true; });
  connect(itemIdBox_, &TextBox::gotFocus, this, [this] { itemNameSearch_ = false; });
  connect(petNameBox_, &TextBox::gotFocus, this, [this] { petNameSearch_ = true; });
  connect(petIdBox_, &TextBox::gotFocus, this, [this] { petNameSearch_ = false; });
  connect(itemNameBox_, &TextBox::change, this, [this] { searchByName(itemNameBox_, itemList_, itemResultsList_); });
  connect(petNameBox_, &TextBox::change, this, [this] { searchByName(petNameBox_, petList_, petResultsList_); });
  // The flag is read when the change arrives: a pick in the list changes the ID box too.
  connect(itemIdBox_, &TextBox::change, this,
          [this] { searchById(itemNameSearch_, itemIdBox_, itemList_, itemResultsList_); });
  connect(petIdBox_, &TextBox::change, this, [this] { searchById(petNameSearch_, petIdBox_, petList_, petResultsList_); });
  connect(itemList_, &ListBox::click, this, [this] { pickFromList(itemList_, itemIdBox_); });
  connect(petList_, &ListBox::click, this, [this] { pickFromList(petList_, petIdBox_); });
  connect(itemResultsList_, &ListBox::click, this, [this] { pickFromResults(itemResultsList_, itemList_, itemIdBox_); });
  connect(petResultsList_, &ListBox::click, this, [this] { pickFromResults(petResultsList_, petList_, petIdBox_); });
  connect(levelOneOnlyCheck_, &QCheckBox::toggled, this, [this] { applyLevelFilter(); });
}

void frmmain::appendToScript(const QString& fragment) { scriptEdit_->appendText(fragment); }

void frmmain::onSaveScript() { (void)saveScript(); }

bool frmmain::saveScript() {
  // What the document holds: a no-break space is saved as one.
  const QStringList lines = scriptEdit_->lines();
  if (TrimSpaces(lines.join(QLatin1String(kCrLf))).isEmpty()) {
    Dialogs::Message(this, QStringLiteral("系统检测到您的NPC代码区里面没内容！"), Icon::Critical);
    return false;
  }
  // An opened script offers its own name; a new one asks with an empty box.
  const QString answer = Dialogs::Ask(this, QStringLiteral("请输入要保存的文件名:(不用输入后缀)"),
                                      QStringLiteral("保存"), scriptName_);
  const QString name = TrimSpaces(answer);
  if (name.isEmpty()) return false;
  if (!IsSafeScriptName(name)) {
    Dialogs::Message(this, QStringLiteral("文件名不能含有“/”或“\\”，也不能是“.”或“..”！"), Icon::Critical);
    return false;
  }
  const QString fileName = name + QStringLiteral(".txt");
  const qint64 size = scriptEdit_->document()->characterCount();
  PreparedScript prepared;
  Status status;
  {
    const Dialogs::BusyNote note(this, QStringLiteral("正在保存“%1”，请稍候...").arg(fileName), size,
                                 kScriptBusyNoteBytes);
    status = PrepareScript(appDir_, name, lines, scriptForm_, &prepared);
  }
  if (!Dialogs::Report(this, status)) return false;
  // Another script is replaced only when the user says so; the area's own file, while it holds
  // what was opened or last saved there, is saved over as it stands.
  ScriptTarget target;
  if (!Dialogs::Report(this, ProbeScriptFile(folder_, name, &target))) return false;
  if (target.exists && !(name == ownName_ && target == ownFile_)) {
    const QString folder = DisplayName(ScriptFolder(appDir_));
    const QString question =
        name == ownName_
            ? QStringLiteral("%1里的脚本“%2”在打开或上次保存之后被别的程序改动过，要用脚本区的内容替换它吗？")
            : QStringLiteral("%1里已有脚本“%2”，要替换它吗？");
    if (!Dialogs::Confirm(this, question.arg(folder, fileName))) return false;
  }
  ScriptTarget written;
  if (!Dialogs::Report(this, WriteScriptFile(folder_, name, prepared, target, &written))) return false;
  scriptForm_.lines = std::move(prepared.lines);
  scriptForm_.ends = std::move(prepared.ends);
  ownName_ = name;
  ownFile_ = written;
  scriptEdit_->document()->setModified(false);
  if (!scriptName_.isEmpty()) scriptName_ = name;
  showTitle();
  Dialogs::Message(this, SuccessText(QStringLiteral("保存成功，现在您可以进行其他操作了！"), {{ScriptPath(appDir_, name)}}),
                   Icon::Exclamation);
  return true;
}

void frmmain::onOpenScript() {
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
    scriptEdit_->setText(script.text);
  }
  scriptEdit_->moveCursor(QTextCursor::Start);
  scriptEdit_->document()->setModified(false);
  scriptName_ = script.name;
  scriptForm_ = std::move(script.form);
  ownName_ = script.name;
  ownFile_ = script.file;
  showTitle();
}

void frmmain::onFind() { findBar_->open(); }

void frmmain::onGoToLine() {
  const int lines = scriptEdit_->blockCount();
  const QString answer =
      Dialogs::Ask(this, QStringLiteral("请输入要转到的行号(1-%1):").arg(lines), QStringLiteral("转到行"),
                   QString::number(scriptEdit_->currentLine()));
  const QString text = TrimSpaces(answer);
  if (text.isEmpty()) return;
  bool ok = false;
  const int line = text.toInt(&ok);
  if (!ok || line < 1 || line > lines) {
    Dialogs::Message(this, QStringLiteral("行号须是1到%1之间的整数！").arg(lines), Icon::Critical);
    return;
  }
  scriptEdit_->goToLine(line);
}

void frmmain::replaceWithBlock(const QString& block) {
  if (!unsavedWork().isEmpty() &&
      !Dialogs::Confirm(this, QStringLiteral("脚本区的内容还没有保存，换成生成的脚本后这些改动就没有了。仍要生成吗？"))) {
    return;
  }
  scriptEdit_->setText(block);
  forgetOpenedScript();
}

void frmmain::onGiveItemBlock() {
  // The ID just looked up in the item band is the one most likely wanted.
  const QString answer = Dialogs::Ask(this, QStringLiteral("请输入物品编号."), QStringLiteral("设置"),
                                      TrimSpaces(itemIdBox_->text()));
  if (TrimSpaces(answer).isEmpty()) return;
  replaceWithBlock(GiveItemBlock(answer));
}

void frmmain::onGivePetBlock() {
  const QString answer = Dialogs::Ask(this, QStringLiteral("请输入宠物编号."), QStringLiteral("设置"),
                                      TrimSpaces(petIdBox_->text()));
  if (TrimSpaces(answer).isEmpty()) return;
  replaceWithBlock(GivePetBlock(answer));
}

void frmmain::onDialogueBlock() {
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
  const QTextDocument* doc = scriptEdit_->document();
  if (!doc->isModified()) return {};
  if (doc->blockCount() == 1 && TrimSpaces(doc->firstBlock().text()).isEmpty()) return {};
  return QStringLiteral("脚本区的内容");
}

// Collects a description from the script area and from each open tool window that reports unsaved
// work, for the question asked before the program ends.
QStringList frmmain::allUnsavedWork() const {
  QStringList all;
  if (const QString mine = unsavedWork(); !mine.isEmpty()) all.append(mine);
  const QList<QWidget*> tools = {warpWindow_, warpwWindow_, ebaseWindow_, titleWindow_, codeWindow_,
                                 checkWindow_};
  for (QWidget* w : tools) {
    // A null pointer stays null through dynamic_cast, so a window that isn't there is skipped in
    // the same way as one that does not implement UnsavedWork.
    const auto* work = dynamic_cast<const UnsavedWork*>(w);
    if (!work) continue;
    if (const QString what = work->unsavedWork(); !what.isEmpty()) all.append(what);
  }
  return all;
}

void frmmain::onExit() {
  if (!ConfirmDiscard(this, allUnsavedWork(), true)) return;
  EndProgram();
}

void frmmain::closeEvent(QCloseEvent* event) {
  // The tool windows stay open after the main window: only the script is lost here.
  // Once the user has agreed to end the program, nothing is asked again.
  if (!ExitConfirmed() && !unsavedWork().isEmpty()) {
    const Dialogs::SaveChoice choice =
        Dialogs::AskSave(this, QStringLiteral("脚本区的内容还没有保存，要在关闭前保存吗？"));
    // A save that was refused or cancelled keeps the window open: the work is still unsaved.
    if (choice == Dialogs::SaveChoice::Cancel || (choice == Dialogs::SaveChoice::Save && !saveScript())) {
      event->ignore();
      return;
    }
  }
  QMainWindow::closeEvent(event);
}

void frmmain::onUndoLastWrite() {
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

void frmmain::onOpenWarpStone() { ShowToolWindow(warpWindow_, folder_); }
void frmmain::onOpenCommandLibrary() {
  const bool created = !codeWindow_;
  ShowToolWindow(codeWindow_, folder_);
  // A saved library may hold other commands: the script area marks what it holds now.
  if (created) connect(codeWindow_, &frmcode::saved, this, [this] { loadCommandWords(); });
}
void frmmain::onOpenItemsAndTitles() { ShowToolWindow(titleWindow_, folder_); }
void frmmain::onOpenEnemyBase() { ShowToolWindow(ebaseWindow_, folder_); }
void frmmain::onOpenDataCheck() { ShowToolWindow(checkWindow_, folder_); }
void frmmain::onOpenWarpFile() {
  ShowToolWindow(warpwWindow_, folder_);
  CHTool::SetWindowAlpha(warpwWindow_, 220);
}

void frmmain::searchByName(TextBox* search, ListBox* full, ListBox* results) {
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

void frmmain::searchById(bool nameSearchFlag, TextBox* idBox, ListBox* full, ListBox* results) {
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

void frmmain::pickFromList(ListBox* full, TextBox* idBox) {
  const int index = full->selectedIndex();
  if (index < 0) return;
  idBox->setText(ItemIdOf(full->item(index)));
}

void frmmain::pickFromResults(ListBox* results, ListBox* full, TextBox* idBox) {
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

void frmmain::applyLevelFilter() {
  CatalogLines pets = ReadPetLines(appDir_, levelOneOnlyCheck_->isChecked());
  petList_->setLines(std::move(pets.lines));
  petIndex_ = IdIndex(petList_->sharedStore());
  scriptEdit_->rehighlight();
  Dialogs::Report(this, pets.status);
}

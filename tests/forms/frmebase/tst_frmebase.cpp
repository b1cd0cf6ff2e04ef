// The monster ability window through its controls: load, layout and focus, presets, the record
// composed by a double-click, the two saves, and the skill lookup.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include "ui/chtool.h"
#include "ui/controls.h"
#include "store/written.h"
#include "ui/dialogs.h"
#include "os/env.h"
#include "text/codec.h"
#include "forms/frmebase/frmebase.h"
#include "support/faultenv.h"
#include "support/windowtest.h"
#include "support/textfixtures.h"

using namespace gm;
using gm::test::Drag;
using gm::test::U;
using gm::test::Gbk;
using gm::test::Control;
using gm::test::Messages;

namespace {

// Reads a sample from the examples folder. When it can't be opened the result is a non-empty
// marker, so a test that depends on the sample fails on its contents or counts instead of going on
// with an empty table.
QByteArray Example(const char* name) {
  QFile f(QStringLiteral(GMSCRIBE_EXAMPLES_DIR "/") + QLatin1String(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing example>");
}

// The 43 inputs in record order, with their captions.
const char* const kControls[] = {
    "petname", "petid", "petbp", "petbpar", "petzz", "sm",  "gj",   "fy",   "mj",   "mf",  "nd",
    "tjdj",    "wh1",   "mz",    "sd",      "dsx",   "ssx", "hsx",  "fss",  "kd",   "ks",  "ksh",
    "kz",      "khl",   "kyw",   "wh2",     "wh3",   "bs",  "fj",   "jngs", "xxid", "tjbh", "fyen",
    "jn1",     "jn2",   "jn3",   "jn4",     "jn5",   "jn6", "jn7",  "jn8",  "jn9",  "jn10"};
// Runs parallel to kControls: entry i is the text of Label1_i and captions kControls[i]. Three
// captions are a bare question mark (wh1, wh2, wh3) and the last ten are the same, so a caption
// alone does not identify an input.
const char* const kCaptions[] = {
    "宠物的名字:", "编号(不可重复):", "BP总值:", "误差BP点数:", "种族:", "生命档:", "攻击档:",
    "防御档:", "敏捷档:", "魔法档:", "捕捉难度:", "图鉴等级:", "?:", "命中:", "闪躲:", "地:",
    "水:", "火:", "风:", "抗毒:", "抗睡:", "抗石:", "抗醉:", "抗混乱:", "抗遗忘:", "?:", "?:",
    "比杀:", "反击:", "技能格数:", "形象ID:", "图鉴编号(若无留空):", "能否封印:",
    "出生自带技能:", "出生自带技能:", "出生自带技能:", "出生自带技能:", "出生自带技能:",
    "出生自带技能:", "出生自带技能:", "出生自带技能:", "出生自带技能:", "出生自带技能:"};
// Layout row of each entry of kControls, counted from 1: 8, 14, 10, 7 and 4 inputs. The layout
// test relies on the inputs of a row standing together and from left to right in kControls.
const int kRowOf[] = {1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                      3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5};
// Boxes limited to three characters; the other text boxes keep 32767, the default limit of a
// QLineEdit.
const QStringList kNarrow = {"mz", "sd", "dsx", "ssx", "hsx", "fss", "kd",
                             "ks", "ksh", "kz", "khl", "kyw", "bs", "fj"};
// Inputs that are combo boxes. They have a position as well as a text, so the loops over kControls
// have to treat them apart wherever they call box() or check a length.
const QStringList kCombos = {"petzz", "nd", "tjdj", "jngs", "fyen"};

const char kEmptyCode[] = "系统检测到您的代码区为空!不予保存!";
const char kNoTable[] = "系统检测到您的目录下不存在enemybase.txt文件!";
const char kSaved[] = "保存成功，现在您可以进行其他操作了！";

// What every input shows right after load: text, or a combo box's text (its first item).
QString AfterLoad(const QString& control) {
  // Inputs not listed here start empty, which value() gives as a null QString that compares equal
  // to an empty one. The presets test uses the same table for the state after hf.
  static const QHash<QString, QString> shown = {
      {"wh1", "100"}, {"wh2", "100"}, {"wh3", "100"}, {"jn1", "7300"}, {"jn2", "7400"},
      {"petzz", U("人型系")}, {"nd", U("很低")}, {"tjdj", "0"}, {"jngs", "0"}, {"fyen", U("不能")}};
  return shown.value(control);
}

// The record of an untouched window: 46 fields, three more than there are inputs. Fields 32, 33
// and 35 (100, 0 and empty) belong to no control, so from field 32 on the place in the record no
// longer equals the place in kControls; fyen is input 33 but field 36.
const QString kDefaultRecord = QStringList{
    "", "", "", "", "0", "", "", "", "", "", "50", "0", "100", "", "", "", "", "", "", "", "", "",
    "", "", "", "100", "100", "", "", "0", "", "100", "0", "", "", "0", "7300", "7400", "", "", "",
    "", "", "", "", ""}.join('\t');

}  // namespace

// QTest runs each private slot as a test with init() before it, and a _data slot supplies the rows
// for the slot it is named after. Each test makes its own TempDir and its own window on that
// folder, so files do not carry over. The recorded dialogs and the drag hook are static and
// outlive a window, which is why they are reset explicitly.
class FrmebaseTest : public QObject {
  Q_OBJECT

  static TextBox* box(QWidget& w, const QString& name) { return Control<TextBox>(w, name); }
  static ComboBox* combo(QWidget& w, const QString& name) { return Control<ComboBox>(w, name); }
  // Gives the visible text of either kind of input, so loops over kControls need not know which
  // one they hold. The combo box is looked up first and the text box is the fallback.
  static QString shown(QWidget& w, const QString& name) {
    if (auto* c = w.findChild<ComboBox*>(name)) return c->text();
    return box(w, name)->text();
  }
  static QString code(QWidget& w) { return Control<CodeBox>(w, "txtcode")->text(); }
  static void dblClickCode(QWidget& w) {
    // Tests that only set texts leave the window hidden; it has to be on screen before a mouse
    // event at a position makes sense.
    if (!w.isVisible()) {
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
    }
    // The event goes to the viewport because a scroll area receives its mouse input there, not on
    // its outer frame.
    QTest::mouseDClick(Control<CodeBox>(w, "txtcode")->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  }
  // Chinese text arrives through the input method, committed in one go.
  static void typeCommitted(QWidget* target, const QString& text) {
    // QTest::keyClicks turns characters into keys by way of Latin-1, which has no Chinese.
    // sendEvent returns after the event is handled, so callers can check the result at once. The
    // text goes in at the cursor, so a second commit extends the first.
    QInputMethodEvent e;
    e.setCommitString(text);
    QApplication::sendEvent(target, &e);
  }
  // A user's choice of list item k: Down from the first item, one press per step.
  static void chooseByKeys(ComboBox* c, int k) {
    // Starting at 0 makes k presses end on item k whatever was selected before: 8 presses in petzz
    // end on 金属系.
    c->setPosition(0);
    for (int i = 0; i < k; ++i) QTest::keyClick(c, Qt::Key_Down);
  }
  static void showAndActivate(QWidget& w) {
    w.show();
    // QApplication::focusWidget() is null until one of the application's windows is active, so
    // tests about focus and typing wait for activation, not just for the window to appear.
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
  }
  static QPoint barePoint(QWidget& w) {
    const QPoint p(2, 2);
    // A child at this point would take the press and the window itself would not see it. qFatal is
    // used because QVERIFY expands to a plain return, which does not compile in a function that
    // returns a value.
    if (w.childAt(p)) qFatal("the corner of the window is not bare");
    return p;
  }

 private slots:
  void init() {
    Dialogs::SetTestMode(true);
    // Taking the list also empties it. Messages left by the previous test are dropped here, so the
    // counts and isEmpty() checks of a test cover its own dialogs only.
    Dialogs::TakeShown();
  }

  void designStateAfterLoad() {
    TempDir dir;
    frmebase w(dir.path());
    QCOMPARE(w.windowTitle(), U("Quenlix-怪物能力的制作(enemybase.txt)-Oramund制作"));
    // 220 of 255 steps is about 0.863; QCOMPARE compares doubles with a tolerance, so rounding
    // does not matter.
    QCOMPARE(w.windowOpacity(), 220 / 255.0);
    for (int i = 0; i < 43; ++i) {
      QCOMPARE(Control<Label>(w, QStringLiteral("Label1_%1").arg(i))->text(), U(kCaptions[i]));
      QCOMPARE(shown(w, kControls[i]), AfterLoad(kControls[i]));
    }
    QCOMPARE(Control<Label>(w, "Label1_43")->text(), U("技能查询:"));
    // The text alone does not prove a choice: typing an item's text into a combo box shows the
    // same text but leaves the position at -1, which ends up in the record.
    for (const QString& name : kCombos) QCOMPARE(combo(w, name)->position(), 0);
    QStringList zeroToTen;
    for (int i = 0; i <= 10; ++i) zeroToTen << QString::number(i);
    QCOMPARE(combo(w, "petzz")->listItems(),
             (QStringList{U("人型系"), U("龙型系"), U("不死系"), U("飞行系"), U("昆虫系"), U("植物系"),
                          U("野兽系"), U("特殊系"), U("金属系"), U("邪魔系")}));
    QCOMPARE(combo(w, "nd")->listItems(),
             (QStringList{U("很低"), U("较低"), U("低"), U("中"), U("高"), U("很高"), U("巨高")}));
    QCOMPARE(combo(w, "tjdj")->listItems(), zeroToTen);
    QCOMPARE(combo(w, "jngs")->listItems(), zeroToTen);
    QCOMPARE(combo(w, "fyen")->listItems(), (QStringList{U("不能"), U("能")}));
    for (const char* name : kControls) {
      if (kCombos.contains(name)) continue;
      QCOMPARE(box(w, name)->maxLength(), kNarrow.contains(name) ? 3 : 32767);
    }

    auto* hint = Control<Label>(w, "lblnote_9");
    QCOMPARE(hint->text(), U("*请填写好以上全部内容再双击代码框！"));
    QCOMPARE(hint->palette().color(QPalette::WindowText), HintBlue());
    auto* status = Control<Label>(w, "lblnote_10");
    QCOMPARE(status->text(), U("*加载文件失败!不过不影响制作."));  // there is no tech.txt
    QCOMPARE(status->palette().color(QPalette::WindowText), StatusRed());
    QCOMPARE(Control<ListBox>(w, "ls1")->count(), 0);
    QCOMPARE(Control<ListBox>(w, "ls2")->count(), 0);
    QCOMPARE(box(w, "txt1")->text(), QString());
    QCOMPARE(code(w), QString());
    auto* txtcode = Control<CodeBox>(w, "txtcode");
    QCOMPARE(txtcode->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(txtcode->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(Control<QPushButton>(w, "cmdsave")->text(), U("把数据添加到enemybase.txt尾部并保存"));
    QCOMPARE(Control<QPushButton>(w, "stt")->text(), U("保存至enemybase~.txt"));

    QMenu* mk = Control<QMenu>(w, "mk");
    QCOMPARE(mk->title(), QString("MK"));
    QStringList names, captions;
    for (QAction* a : mk->actions()) {
      names << a->objectName();
      captions << a->text();
    }
    QCOMPARE(names, (QStringList{"mkboss", "mkbt", "hf"}));
    QCOMPARE(captions, (QStringList{U("制造BOSS"), U("制造变态宠物(慎用)"), U("恢复原状")}));
    // A folder without tech.txt is a normal case: the red status line tells of it and no dialog
    // appears.
    QVERIFY(Dialogs::TakeShown().isEmpty());
  }

  // The list is filled by the constructor, so the test reads it without showing the window. A line
  // is the skill's number, a space, 技能名: and the name, and loading selects none of them.
  void loadsTheSkillTable() {
    TempDir dir;
    QVERIFY(dir.writeFile("tech.txt", Example("tech.txt")));
    frmebase w(dir.path());
    auto* ls1 = Control<ListBox>(w, "ls1");
    QCOMPARE(ls1->count(), 30);
    QVERIFY(ls1->items().contains(U("7300 技能名:攻击")));
    QVERIFY(ls1->items().contains(U("7400 技能名:防御")));
    QCOMPARE(ls1->selectedIndex(), -1);
    QCOMPARE(Control<Label>(w, "lblnote_10")->text(), U("*加载文件成功!"));
    QVERIFY(Dialogs::TakeShown().isEmpty());
  }

  // The file exists but reading it fails. Unlike an absent file, this brings up a critical dialog
  // with the file name and the cause, on top of the same status line.
  void unreadableSkillTableIsReported() {
    TempDir dir;
    QVERIFY(dir.writeFile("tech.txt", Example("tech.txt")));
    FaultEnv env;
    // The faulty environment has to be in place before the window is built, because the
    // constructor already reads tech.txt.
    ScopedEnv scoped(&env);
    env.Fail(FaultEnv::Op::Read, "tech.txt", "Permission denied");
    frmebase w(dir.path());
    QCOMPARE(Control<ListBox>(w, "ls1")->count(), 0);
    QCOMPARE(Control<Label>(w, "lblnote_10")->text(), U("*加载文件失败!不过不影响制作."));
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Icon::Critical);
    QVERIFY(shown[0].text.contains("tech.txt"));
    QVERIFY(shown[0].text.contains("Permission denied"));
  }

  void layoutKeepsTheRowsAndWholeCaptions() {
    TempDir dir;
    frmebase w(dir.path());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.width() >= 566 && w.height() >= 453);
    // Maps every control into window coordinates, so rectangles can be compared even when controls
    // have different parents. An unknown name stops the run, since there is no rectangle to
    // return.
    auto rect = [&](const QString& name) {
      QWidget* c = w.findChild<QWidget*>(name);
      if (!c) qFatal("no control %s", qPrintable(name));
      return QRect(c->mapTo(&w, QPoint(0, 0)), c->size());
    };
    // No text cut short, nothing outside the window.
    for (QLabel* l : w.findChildren<QLabel*>()) {
      QVERIFY2(l->width() >= l->sizeHint().width(), qPrintable(l->objectName()));
      QVERIFY2(l->height() >= l->sizeHint().height(), qPrintable(l->objectName()));
    }
    for (QPushButton* b : w.findChildren<QPushButton*>()) QVERIFY(b->width() >= b->sizeHint().width());
    for (QWidget* c : w.findChildren<QWidget*>()) {
      // Only visible direct children are held against the window's rectangle; widgets nested in a
      // control, such as a viewport or a combo box's text line, are left out.
      if (!c->isVisible() || c->parentWidget() != &w) continue;
      QVERIFY2(w.rect().contains(rect(c->objectName())), qPrintable(c->objectName()));
    }
    // Each caption right above its box; the boxes of a row side by side at one height, the
    // rows one under the other.
    int rowTop[6] = {};
    int lastRight = 0;
    for (int i = 0; i < 43; ++i) {
      const QRect cap = rect(QStringLiteral("Label1_%1").arg(i));
      const QRect ctl = rect(kControls[i]);
      // The caption ends above the box with a gap of at most 6 pixels; the next check asks that
      // the two overlap horizontally, so a caption over the neighbouring box fails.
      QVERIFY2(cap.bottom() < ctl.top() && ctl.top() - cap.bottom() <= 6, kControls[i]);
      QVERIFY2(cap.left() < ctl.right() && ctl.left() < cap.right(), kControls[i]);
      const int row = kRowOf[i];
      // Zero means the row has not been met yet; a real top is greater because a caption lies
      // above each box. The first box of a row sets the reference and must lie below the row
      // before. Later ones may differ by 2 pixels and must start to the right of the box before
      // them.
      if (rowTop[row] == 0) {
        rowTop[row] = ctl.top();
        if (row > 1) QVERIFY2(ctl.top() > rowTop[row - 1], kControls[i]);
      } else {
        QVERIFY2(qAbs(ctl.top() - rowTop[row]) <= 2, kControls[i]);
        QVERIFY2(ctl.left() > lastRight, kControls[i]);
      }
      lastRight = ctl.right();
    }
    const QRect jn10 = rect("jn10"), ls1 = rect("ls1"), cmdsave = rect("cmdsave"), stt = rect("stt");
    QVERIFY(ls1.left() > jn10.right());
    // jn6 ends row 4. Row 5 holds just four boxes, jn7 to jn10, and ls1 takes the space to their
    // right, so it is measured against the bottom of row 4.
    QVERIFY(ls1.top() > rect("jn6").bottom());
    QVERIFY(cmdsave.top() > jn10.bottom() && stt.left() > cmdsave.right());
    QVERIFY(qAbs(stt.top() - cmdsave.top()) <= 2);
    const QRect status = rect("lblnote_10"), hint = rect("lblnote_9"), code = rect("txtcode");
    QVERIFY(status.top() > cmdsave.bottom() && hint.top() > status.bottom() && code.top() > hint.bottom());
    QVERIFY(status.left() <= 12 && hint.left() <= 12 && code.left() <= 12);
    const QRect search = rect("Label1_43"), txt1 = rect("txt1"), ls2 = rect("ls2");
    QVERIFY(search.left() > code.right() && txt1.top() > search.bottom());
    QVERIFY(ls2.left() > txt1.right() && ls2.left() > search.right());
    QVERIFY(qAbs(ls2.top() - code.top()) <= 24);
  }

  void focusOrder() {
    TempDir dir;
    frmebase w(dir.path());
    showAndActivate(w);
    auto owner = [] {
      QWidget* f = QApplication::focusWidget();
      // A combo box's focus sits in its text line.
      if (f && qobject_cast<ComboBox*>(f->parentWidget())) f = f->parentWidget();
      return f ? f->objectName() : QString("<none>");
    };
    QCOMPARE(owner(), QString("txtcode"));
    QStringList expected;
    for (const char* c : kControls) expected << c;
    // After the 43 inputs come six more stops, the last being the code box where the walk began.
    // 49 Tabs therefore go once round the whole ring.
    expected << "cmdsave" << "ls1" << "txt1" << "ls2" << "stt" << "txtcode";
    QStringList seen;
    for (int i = 0; i < expected.size(); ++i) {
      // The focus widget is asked for again on every step, because each Tab has to go to the
      // control the one before it reached.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      seen << owner();
    }
    QCOMPARE(seen, expected);
    QCOMPARE(code(w), QString());  // Tab in the code box moved on, it typed nothing
  }

  void workedExamplesComposedThroughTheControls_data() {
    QTest::addColumn<bool>("fill");
    QTest::addColumn<QString>("record");
    // Shows how choices become fields: petzz at position 8 gives 8, nd at position 3 gives 200,
    // tjdj at 1 gives 1, jngs shows 4 and gives 4, fyen at 1 gives 1. The 100, the 0 and the empty
    // field around 88 come from no input.
    QTest::newRow("stone golem") << true
                                 << U("石头人\t901\t150\t5\t8\t30\t25\t40\t10\t5\t200\t1\t100\t10\t5\t8\t2\t0\t0\t50\t20\t100\t0\t0\t0\t100\t100\t5\t5\t4\t120\t100\t0\t88\t\t1\t7300\t7400\t\t\t\t\t\t\t\t");
    QTest::newRow("as loaded") << false << kDefaultRecord;
  }
  void workedExamplesComposedThroughTheControls() {
    QFETCH(bool, fill);
    QFETCH(QString, record);
    TempDir dir;
    frmebase w(dir.path());
    showAndActivate(w);
    if (fill) {
      box(w, "petname")->setFocus();
      typeCommitted(box(w, "petname"), U("石头人"));
      // wh1 to wh3, jn1 and jn2 are not typed: the expected record keeps their loaded values 100,
      // 7300 and 7400. The name is not here either, as it needs the input method.
      const std::pair<const char*, const char*> typed[] = {
          {"petid", "901"}, {"petbp", "150"}, {"petbpar", "5"}, {"sm", "30"}, {"gj", "25"},
          {"fy", "40"},     {"mj", "10"},     {"mf", "5"},      {"mz", "10"}, {"sd", "5"},
          {"dsx", "8"},     {"ssx", "2"},     {"hsx", "0"},     {"fss", "0"}, {"kd", "50"},
          {"ks", "20"},     {"ksh", "100"},   {"kz", "0"},      {"khl", "0"}, {"kyw", "0"},
          {"bs", "5"},      {"fj", "5"},      {"xxid", "120"},  {"tjbh", "88"}};
      for (const auto& [name, value] : typed) QTest::keyClicks(box(w, name), value);
      chooseByKeys(combo(w, "petzz"), 8);
      chooseByKeys(combo(w, "nd"), 3);
      chooseByKeys(combo(w, "tjdj"), 1);
      chooseByKeys(combo(w, "jngs"), 4);
      chooseByKeys(combo(w, "fyen"), 1);
      QCOMPARE(combo(w, "petzz")->text(), U("金属系"));
      QCOMPARE(combo(w, "nd")->text(), U("中"));
      QCOMPARE(combo(w, "fyen")->text(), U("能"));
    }
    dblClickCode(w);
    QCOMPARE(code(w), record);
    // 45 tabs separate 46 fields, empty ones at the end included.
    QCOMPARE(code(w).count('\t'), 45);
    QVERIFY(Dialogs::TakeShown().isEmpty());

    // Saved byte for byte as GBK with CR LF.
    Control<QPushButton>(w, "stt")->click();
    QCOMPARE(dir.readFile("SCript/enemybase~.txt"), Gbk(record) + "\r\n");
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, SuccessText(U(kSaved), {{dir.filePath("SCript/enemybase~.txt"), 1, 1}}));
    QCOMPARE(shown[0].icon, Icon::Exclamation);
  }

  // Covers how each combo box reaches the record, by choice and by typing. Typed text matches no
  // list item, so the position is -1, and petzz, tjdj and fyen write that position.
  void comboPositions_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("choose");    // -1: type instead
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("field");     // 1-based field of the record
    QTest::addColumn<QString>("value");
    QTest::newRow("race first") << "petzz" << 0 << "" << 5 << "0";
    QTest::newRow("race last") << "petzz" << 9 << "" << 5 << "9";
    QTest::newRow("race typed") << "petzz" << -1 << "dragon" << 5 << "-1";
    QTest::newRow("difficulty first") << "nd" << 0 << "" << 11 << "50";
    QTest::newRow("difficulty last") << "nd" << 6 << "" << 11 << "350";
    // The values of nd fit 50 times the position plus one: the first item gives 50, the seventh
    // 350, and typed text at position -1 gives 0 even though the box shows 9.
    QTest::newRow("difficulty typed") << "nd" << -1 << "9" << 11 << "0";
    QTest::newRow("level chosen") << "tjdj" << 10 << "" << 12 << "10";
    // The typed 5 looks like an item of the list but is not a choice of it, so the field gets -1
    // and not 5.
    QTest::newRow("level typed as an item's text") << "tjdj" << -1 << "5" << 12 << "-1";
    QTest::newRow("slots chosen") << "jngs" << 7 << "" << 30 << "7";
    // jngs differs from the others: its text is written, not its position, so typed text comes
    // through with its spaces.
    QTest::newRow("slots typed") << "jngs" << -1 << " 12 " << 30 << " 12 ";
    QTest::newRow("seal no") << "fyen" << 0 << "" << 36 << "0";
    QTest::newRow("seal yes") << "fyen" << 1 << "" << 36 << "1";
    QTest::newRow("seal typed") << "fyen" << -1 << "1" << 36 << "-1";
  }
  void comboPositions() {
    QFETCH(QString, control);
    QFETCH(int, choose);
    QFETCH(QString, typed);
    QFETCH(int, field);
    QFETCH(QString, value);
    TempDir dir;
    frmebase w(dir.path());
    showAndActivate(w);
    ComboBox* c = combo(w, control);
    if (choose >= 0) {
      chooseByKeys(c, choose);
    } else {
      c->setFocus();
      // With the old text selected the typing replaces it; otherwise it would be added to the
      // first item's text.
      c->lineEdit()->selectAll();
      QTest::keyClicks(c->lineEdit(), typed);
      QCOMPARE(c->text(), typed);
    }
    dblClickCode(w);
    const QStringList fields = code(w).split('\t');
    QCOMPARE(fields.size(), 46);
    QCOMPARE(fields[field - 1], value);
  }

  // Fields are written untrimmed. The last field is included on purpose, because trimming the
  // finished record would cut its spaces even if each field were left alone.
  void surroundingSpacesAreWritten() {
    TempDir dir;
    frmebase w(dir.path());
    box(w, "petname")->setText(U(" 石 头 "));
    box(w, "jn10")->setText("  ");
    dblClickCode(w);
    const QStringList fields = code(w).split('\t');
    QCOMPARE(fields[0], U(" 石 头 "));
    QCOMPARE(fields[45], QString("  "));
  }

  void presetsAfterFillingEverything_data() {
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QStringList>("changed");  // control=shown text
    // The boss preset touches nine inputs. Level, hit, dodge, the two strike boxes and the slots
    // stay as filled; the other preset sets those six as well.
    QTest::newRow("mkboss") << "mkboss"
                            << QStringList{U("petzz=邪魔系"), U("nd=巨高"), U("fyen=不能"), "kd=100",
                                           "ks=100", "ksh=100", "kz=100", "khl=100", "kyw=100"};
    QTest::newRow("mkbt") << "mkbt"
                          << QStringList{U("petzz=邪魔系"), U("nd=巨高"), "tjdj=0", "mz=100", "sd=100",
                                         "kd=100", "ks=100", "ksh=100", "kz=100", "khl=100",
                                         "kyw=100", "bs=100", "fj=100", "jngs=10", U("fyen=不能")};
  }
  void presetsAfterFillingEverything() {
    QFETCH(QString, preset);
    QFETCH(QStringList, changed);
    TempDir dir;
    QVERIFY(dir.writeFile("tech.txt", Example("tech.txt")));
    frmebase w(dir.path());
    // Every input holds something of its own; combo boxes their second item.
    QHash<QString, QString> filled;
    for (int i = 0; i < 43; ++i) {
      const QString name = kControls[i];
      if (kCombos.contains(name)) {
        combo(w, name)->setPosition(1);
      } else {
        // Each text box gets a different number, so a value landing in the wrong box shows up. The
        // highest is 43, which fits the boxes limited to three characters.
        box(w, name)->setText(QString::number(i + 1));
      }
      filled[name] = shown(w, name);
    }
    Control<CodeBox>(w, "txtcode")->setText("keep me");
    box(w, "txt1")->setText(U("火"));
    auto* ls1 = Control<ListBox>(w, "ls1");
    auto* ls2 = Control<ListBox>(w, "ls2");
    ls1->setSelectedIndex(3);
    const QStringList results = ls2->items();
    QVERIFY(!results.isEmpty());

    Control<QAction>(w, preset)->trigger();
    QHash<QString, QString> expected = filled;
    // Only the listed inputs are overwritten in the copy of the filled state. Comparing all 43
    // afterwards proves both that the preset set these and that it left the others alone.
    for (const QString& c : changed) expected[c.section('=', 0, 0)] = c.section('=', 1);
    for (const char* name : kControls) QCOMPARE(shown(w, name), expected.value(name));
    QCOMPARE(combo(w, "petzz")->position(), 9);
    QCOMPARE(combo(w, "nd")->position(), 6);
    QCOMPARE(combo(w, "fyen")->position(), 0);

    // hf brings back what the window showed after load, and leaves the rest alone.
    Control<QAction>(w, "hf")->trigger();
    for (const char* name : kControls) QCOMPARE(shown(w, name), AfterLoad(name));
    for (const QString& name : kCombos) QCOMPARE(combo(w, name)->position(), 0);
    dblClickCode(w);  // the positions are real choices again
    QCOMPARE(code(w), kDefaultRecord);

    // The double-click above replaced the marker with a record, so it is put back before hf runs
    // again. The checks that follow show that hf leaves the code box, the search text, its results
    // and the selected skill as they were.
    Control<CodeBox>(w, "txtcode")->setText("keep me");
    Control<QAction>(w, "hf")->trigger();
    QCOMPARE(code(w), QString("keep me"));
    QCOMPARE(box(w, "txt1")->text(), U("火"));
    QCOMPARE(ls2->items(), results);
    QCOMPARE(ls1->count(), 30);
    QCOMPARE(ls1->selectedIndex(), 3);
  }

  void narrowBoxesTakeThreeCharacters() {
    TempDir dir;
    frmebase w(dir.path());
    showAndActivate(w);
    for (const QString& name : kNarrow) {
      TextBox* b = box(w, name);
      b->setFocus();
      QTest::keyClicks(b, "1234");
      QCOMPARE(b->text(), QString("123"));
    }
    for (const char* name : {"wh1", "wh2", "wh3", "petname", "jn1", "tjbh"}) {
      TextBox* b = box(w, name);
      b->setFocus();
      // The cursor goes to the end so the digits follow the loaded text: wh1 then reads
      // 100123456789, which also shows that it has no limit of three.
      b->end(false);
      QTest::keyClicks(b, "123456789");
      QCOMPARE(b->text(), AfterLoad(name) + "123456789");
    }
  }

  void saveChecks_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("tableExists");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("table");  // enemybase.txt afterwards, empty when it must not exist
    QTest::addColumn<QByteArray>("copy");   // SCript/enemybase~.txt afterwards, likewise
    QTest::addColumn<QString>("file");      // the file the message names, and the lines
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    const QString empty = U(kEmptyCode), missing = U(kNoTable), saved = U(kSaved);
    const QString table = "enemybase.txt", copy = "SCript/enemybase~.txt";
    // With neither code nor table the message is the one about the empty code, so that check comes
    // before the look for the file.
    QTest::newRow("cmdsave empty, no table") << "cmdsave" << "" << false << empty << QByteArray() << QByteArray() << "" << 0 << 0;
    QTest::newRow("cmdsave empty, table") << "cmdsave" << "" << true << empty << QByteArray("a\r\n") << QByteArray() << "" << 0 << 0;
    QTest::newRow("cmdsave no table") << "cmdsave" << "r" << false << missing << QByteArray() << QByteArray() << "" << 0 << 0;
    QTest::newRow("cmdsave spaces") << "cmdsave" << "   " << true << saved << QByteArray("a\r\n\r\n   \r\n") << QByteArray() << table << 3 << 3;
    QTest::newRow("stt empty") << "stt" << "" << true << empty << QByteArray("a\r\n") << QByteArray() << "" << 0 << 0;
    QTest::newRow("stt spaces") << "stt" << "   " << false << saved << QByteArray() << QByteArray("   \r\n") << copy << 1 << 1;
    QTest::newRow("stt two lines") << "stt" << "a\nb" << false << saved << QByteArray() << QByteArray("a\r\nb\r\n") << copy << 1 << 2;
  }
  void saveChecks() {
    QFETCH(QString, button);
    QFETCH(QString, code);
    QFETCH(bool, tableExists);
    QFETCH(QString, message);
    QFETCH(QByteArray, table);
    QFETCH(QByteArray, copy);
    TempDir dir;
    if (tableExists) QVERIFY(dir.writeFile("enemybase.txt", "a\r\n"));
    frmebase w(dir.path());
    Control<CodeBox>(w, "txtcode")->setText(code);
    Control<QPushButton>(w, button)->click();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QFETCH(QString, file);
    QFETCH(int, first);
    QFETCH(int, last);
    QCOMPARE(shown[0].text, file.isEmpty() ? message : SuccessText(message, {{dir.filePath(file), first, last}}));
    QCOMPARE(shown[0].icon, message == U(kSaved) ? Icon::Exclamation : Icon::Critical);
    // An empty expected content stands for a file that must not exist, so a refused save that
    // still leaves an empty file behind fails here.
    QCOMPARE(dir.exists("enemybase.txt"), !table.isEmpty());
    if (!table.isEmpty()) QCOMPARE(dir.readFile("enemybase.txt"), table);
    QCOMPARE(dir.exists("SCript/enemybase~.txt"), !copy.isEmpty());
    if (!copy.isEmpty()) QCOMPARE(dir.readFile("SCript/enemybase~.txt"), copy);
    // this-> is needed because the fetched column code hides the helper of that name. The helper
    // returns line breaks as CR LF, so a text set with a plain line feed has to be converted
    // before comparing.
    QCOMPARE(this->code(w), code.replace("\n", "\r\n"));  // neither button clears the code box
  }

  // Two spellings of the table: neither is written, and the message names both instead of
  // saying the table is missing.
  void twoSpellingsOfTheTableAreNamed() {
    // Needs a file system that tells upper and lower case apart; on another one the second write
    // would replace the first and leave a single table.
    TempDir dir;
    QVERIFY(dir.writeFile("EnemyBase.txt", "a\r\n"));
    QVERIFY(dir.writeFile("ENEMYBASE.TXT", "b\r\n"));
    frmebase w(dir.path());
    Dialogs::TakeShown();
    Control<CodeBox>(w, "txtcode")->setText("r");
    Control<QPushButton>(w, "cmdsave")->click();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, U("系统检测到您的目录下有ENEMYBASE.TXT、EnemyBase.txt共2个文件，名字只差字母大小写，"
                              "无法确定服务端用的是哪一个，所以都不使用；请删除或改名，只留下一个enemybase.txt!"));
    QCOMPARE(dir.readFile("EnemyBase.txt"), QByteArray("a\r\n"));
    QCOMPARE(dir.readFile("ENEMYBASE.TXT"), QByteArray("b\r\n"));
  }

  void twoPressesWriteTwice() {
    TempDir dir;
    const QByteArray original = Example("enemybase.txt");
    // Guards the test itself: if the sample had CR LF line ends, the later check for LF would show
    // nothing.
    QVERIFY(!original.contains('\r'));
    QVERIFY(dir.writeFile("enemybase.txt", original));
    frmebase w(dir.path());
    dblClickCode(w);
    for (int i = 0; i < 2; ++i) {
      Control<QPushButton>(w, "stt")->click();
      // The default record has neither name nor ID: the table's append asks first.
      Dialogs::SetNextConfirm(true);
      // Each round saves the copy first and the table second, so the messages alternate: copy,
      // table, copy, table. The indexes 0 to 3 below depend on that order.
      Control<QPushButton>(w, "cmdsave")->click();
    }
    const QByteArray record = Gbk(kDefaultRecord);
    QCOMPARE(dir.readFile("SCript/enemybase~.txt"), record + "\r\n\r\n" + record + "\r\n");
    // The server's table keeps its LF line ends.
    const QByteArray table = dir.readFile("enemybase.txt");
    QCOMPARE(table, original + "\n" + record + "\n\n" + record + "\n");
    QVERIFY(!table.contains('\r'));
    const QList<Dialogs::Shown> shown = Messages(Dialogs::TakeShown());
    QCOMPARE(shown.size(), 4);
    // Each message names the lines its record now has: the second copy after the first and
    // the empty line before it, in both files.
    QVERIFY(original.endsWith('\n'));
    const int lines = int(original.count('\n'));
    const QString copyFile = dir.filePath("SCript/enemybase~.txt"), tableFile = dir.filePath("enemybase.txt");
    QCOMPARE(shown[0].text, SuccessText(U(kSaved), {{copyFile, 1, 1}}));
    QCOMPARE(shown[1].text, SuccessText(U(kSaved), {{tableFile, lines + 2, lines + 2}}));
    QCOMPARE(shown[2].text, SuccessText(U(kSaved), {{copyFile, 3, 3}}));
    QCOMPARE(shown[3].text, SuccessText(U(kSaved), {{tableFile, lines + 4, lines + 4}}));
  }

  void copyRemakesARemovedScriptFolder() {
    TempDir dir;
    frmebase w(dir.path());
    QVERIFY(!dir.exists("SCript"));
    Control<CodeBox>(w, "txtcode")->setText("r");
    Control<QPushButton>(w, "stt")->click();
    QCOMPARE(dir.readFile("SCript/enemybase~.txt"), QByteArray("r\r\n"));
  }

  void failedWritesAreReportedNotConfirmed() {
    TempDir dir;
    QVERIFY(dir.writeFile("enemybase.txt", "a\n"));
    frmebase w(dir.path());
    // The emoji has no GBK code, so the text can't be encoded. Both saves must fail, leaving the
    // table as it was and no copy file, not even an empty one.
    Control<CodeBox>(w, "txtcode")->setText(U("名字😀"));
    Dialogs::SetNextConfirm(true);  // a record without an ID: asked first, answered Yes
    Control<QPushButton>(w, "cmdsave")->click();
    Control<QPushButton>(w, "stt")->click();
    QList<Dialogs::Shown> shown = Messages(Dialogs::TakeShown());
    QCOMPARE(shown.size(), 2);
    QVERIFY(shown[0].text.contains("enemybase.txt") && shown[0].text.contains(U("😀")));
    QVERIFY(shown[1].text.contains("enemybase~.txt"));
    for (const Dialogs::Shown& s : shown) QCOMPARE(s.icon, Icon::Critical);
    QCOMPARE(dir.readFile("enemybase.txt"), QByteArray("a\n"));
    QVERIFY(!dir.exists("SCript/enemybase~.txt"));

    FaultEnv env;
    ScopedEnv scoped(&env);
    // The second kind of failure: the text can be encoded but appending to the file fails. The
    // table must come out unchanged, with no part of the record in it.
    env.Fail(FaultEnv::Op::Append);
    Control<CodeBox>(w, "txtcode")->setText("r");
    // The answer is set once more because this record has no ID either and leads to the question
    // again.
    Dialogs::SetNextConfirm(true);
    Control<QPushButton>(w, "cmdsave")->click();
    shown = Messages(Dialogs::TakeShown());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Icon::Critical);
    QVERIFY(shown[0].text.contains("No space left on device"));
    QCOMPARE(dir.readFile("enemybase.txt"), QByteArray("a\n"));
  }

  void composeRefusesABreakInsideAField() {
    TempDir dir;
    frmebase w(dir.path());
    Control<CodeBox>(w, "txtcode")->setText("before");
    // A tab separates fields, so one inside a name would push every later value one field on. The
    // window refuses to compose, names the input by its caption and leaves the code box as it was.
    box(w, "petname")->setText("a\tb");  // as a paste can bring it
    dblClickCode(w);
    QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Icon::Critical);
    QVERIFY(shown[0].text.startsWith(U("“宠物的名字:”")));
    QCOMPARE(code(w), QString("before"));

    box(w, "petname")->setText("ab");
    box(w, "jn3")->setText("73\n00");
    dblClickCode(w);
    shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    // All ten skill boxes share one caption, so the message adds which of them it means, here the
    // third.
    QVERIFY(shown[0].text.startsWith(U("第3个“出生自带技能:”")));
    QCOMPARE(code(w), QString("before"));

    box(w, "jn3")->setText("");
    dblClickCode(w);
    QVERIFY(Dialogs::TakeShown().isEmpty());
    QVERIFY(code(w).startsWith("ab\t"));
  }

  void skillSearch() {
    TempDir dir;
    QVERIFY(dir.writeFile("tech.txt", Example("tech.txt")));
    frmebase w(dir.path());
    showAndActivate(w);
    TextBox* txt1 = box(w, "txt1");
    auto* ls1 = Control<ListBox>(w, "ls1");
    auto* ls2 = Control<ListBox>(w, "ls2");
    txt1->setFocus();
    auto names = [&] {
      QStringList out;
      // Cuts the number and label off a result line and keeps the name, however many separators
      // the name might contain.
      for (const QString& l : ls2->items()) out << l.section(U(" 技能名:"), 1);
      return out;
    };

    typeCommitted(txt1, U("火"));
    QCOMPARE(names(), (QStringList{U("火球术"), U("火焰风暴"), U("火墙"), U("火球术")}));
    // In the order of the skill list, lines unchanged.
    QStringList inOrder;
    for (const QString& l : ls1->items()) {
      if (ls2->items().contains(l)) inOrder << l;
    }
    // Filtering the full list by the results and getting the same sequence shows that the search
    // neither reorders nor rewrites lines.
    QCOMPARE(ls2->items(), inOrder);

    // Added to the text already there, this makes 火球, which narrows four hits to the two skills
    // called 火球术.
    typeCommitted(txt1, U("球"));
    QCOMPARE(names(), (QStringList{U("火球术"), U("火球术")}));

    txt1->selectAll();
    QTest::keyClick(txt1, Qt::Key_Backspace);
    // An empty search text lists nothing, not every skill.
    QCOMPARE(ls2->count(), 0);

    // 球 stands second in 火球术, and the search compares from the start of a name, so nothing is
    // found.
    typeCommitted(txt1, U("球"));  // only inside names
    QCOMPARE(ls2->count(), 0);
    txt1->clear();
    QTest::keyClicks(txt1, "7300");  // a number, not a name
    QCOMPARE(ls2->count(), 0);
    QVERIFY(ls1->items().contains(U("7300 技能名:攻击")));
  }

  void digitsFindNamesThatStartWithThem() {
    TempDir dir;
    // The name is the first field and the number the fourth. Only 3连击 may match: 火球术 has the
    // number 3000, which starts with 3 but is not a name, and 13连环 has its 3 in second place.
    QVERIFY(dir.writeFile("tech.txt", Gbk(U("3连击\tx\t0\t100\r\n火球术\tx\t1\t3000\r\n13连环\tx\t0\t101\r\n"))));
    frmebase w(dir.path());
    QTest::keyClicks(box(w, "txt1"), "3");
    QCOMPARE(Control<ListBox>(w, "ls2")->items(), QStringList{U("100 技能名:3连击")});
  }

  void resultClickSelectsTheLastEqualLine() {
    TempDir dir;
    // The sample has no skill entered twice (the table check would call it an error); here the
    // second 火球术 gets the first one's number, so that two list lines are equal.
    QVERIFY(dir.writeFile("tech.txt", Example("tech.txt").replace("\t2604\t", "\t2601\t")));
    frmebase w(dir.path());
    showAndActivate(w);
    box(w, "txt1")->setText(U("火"));
    auto* ls1 = Control<ListBox>(w, "ls1");
    auto* ls2 = Control<ListBox>(w, "ls2");
    QCOMPARE(ls2->item(0), ls2->item(3));
    const int first = int(ls1->items().indexOf(ls2->item(0)));
    const int last = int(ls1->items().lastIndexOf(ls2->item(0)));
    QVERIFY(first < last);

    const QRect row = ls2->visualRect(ls2->model()->index(0, 0));
    QTest::mouseClick(ls2->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(ls2->selectedIndex(), 0);
    // Equal lines can't be told apart by their text, so the click picks the last match in ls1 even
    // though the first result was clicked.
    QCOMPARE(ls1->selectedIndex(), last);
    // Scrolled into view.
    QVERIFY(ls1->viewport()->rect().intersects(ls1->visualRect(ls1->model()->index(last, 0))));

    // A different result moves the selection; no input changes.
    const QRect second = ls2->visualRect(ls2->model()->index(1, 0));
    QTest::mouseClick(ls2->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(ls1->item(ls1->selectedIndex()), ls2->item(1));
    for (const char* name : kControls) QCOMPARE(shown(w, name), AfterLoad(name));
    QCOMPARE(code(w), QString());
  }

  // Puts a limit of two seconds each on opening the window and on one search, with 100000 skills.
  void largeSkillTableOpensAndSearchesQuickly() {
    TempDir dir;
    QByteArray table;
    table.reserve(100000 * 40);
    // This line is not a skill; the expected list count is exactly the 100000 rows added below.
    table += "# skills\r\n";
    const QByteArray fire = Gbk(U("火焰"));
    const QByteArray ice = Gbk(U("冰冻"));
    for (int i = 0; i < 100000; ++i) {
      // Odd rows get 火焰 and even rows 冰冻, so a search for 火 must return exactly half, 50000.
      table += (i % 2 ? fire : ice) + QByteArray::number(i) + "\tdesc\t0\t" + QByteArray::number(10000 + i) +
               "\t59\t1\t0\t100\r\n";
    }
    QVERIFY(dir.writeFile("tech.txt", table));

    QElapsedTimer timer;
    timer.start();
    frmebase w(dir.path());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // restart() returns the time so far and starts again from zero, so the search is measured
    // without the opening.
    const qint64 opened = timer.restart();
    QCOMPARE(Control<ListBox>(w, "ls1")->count(), 100000);

    TextBox* txt1 = box(w, "txt1");
    typeCommitted(txt1, U("火"));
    // Handles the events the search has queued, such as repainting the result list, so that their
    // cost is part of the measured time.
    QApplication::processEvents();
    const qint64 searched = timer.restart();
    QCOMPARE(Control<ListBox>(w, "ls2")->count(), 50000);
    txt1->clear();
    QCOMPARE(Control<ListBox>(w, "ls2")->count(), 0);
    qInfo("open %lld ms, search %lld ms", opened, searched);
    QVERIFY2(opened < 2000, qPrintable(QString::number(opened)));
    QVERIFY2(searched < 2000, qPrintable(QString::number(searched)));
  }

  void mouseOnTheBareSurface() {
    TempDir dir;
    frmebase w(dir.path());
    showAndActivate(w);
    int drags = 0;
    // The hook counts window drags and checks that each one is for this window. It is static and
    // refers to the local variables here, so it has to be cleared before they go out of scope.
    CHTool::SetDragHookForTesting([&](QWidget* win) {
      QCOMPARE(win, static_cast<QWidget*>(&w));
      ++drags;
    });
    QMenu* mk = Control<QMenu>(w, "mk");
    const QPoint bare = barePoint(w);

    Drag(&w, Qt::LeftButton, bare);
    QCOMPARE(drags, 1);
    QVERIFY(!mk->isVisible());

    QTest::mousePress(&w, Qt::RightButton, {}, bare);
    QCOMPARE(drags, 1);
    // The press alone opens the menu, without waiting for the release, and control comes back
    // while the menu is open. It appears within 2 pixels of the pointer.
    QVERIFY(mk->isVisible());
    QVERIFY((mk->pos() - w.mapToGlobal(bare)).manhattanLength() <= 2);
    // An open popup menu takes the mouse input of the application, and the check below that no
    // menu is visible needs it closed first.
    mk->hide();

    // Presses on a caption or a box do none of this.
    auto* caption = Control<Label>(w, "Label1_0");
    Drag(caption, Qt::LeftButton);
    QTest::mousePress(caption, Qt::RightButton);
    QTest::mouseDClick(caption, Qt::LeftButton);
    QTest::mousePress(box(w, "petname"), Qt::RightButton);
    QCOMPARE(drags, 1);
    QVERIFY(!mk->isVisible());
    QVERIFY(!w.isMinimized());

    // The same double-click on a caption above left the window as it was; on the bare surface it
    // minimizes it. It comes last because a minimized window is no use for the other presses.
    QTest::mouseDClick(&w, Qt::LeftButton, {}, bare);
    QVERIFY(w.isMinimized());
    CHTool::SetDragHookForTesting({});
  }
};

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because a Q_OBJECT class defined in a .cpp file has no header through which it could be built.
QTEST_MAIN(FrmebaseTest)
#include "tst_frmebase.moc"

// The warp stone window as an operator uses it: typing, leaving boxes, double-clicking the code
// box, pressing the buttons, and what ends up in npc.txt and SCript/npc~.txt, byte for byte.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QDir>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include "ui/chtool.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "text/codec.h"
#include "forms/frmmain/frmmain.h"
#include "forms/frmwarp/frmwarp.h"
#include "support/faultenv.h"
#include "support/paste.h"
#include "support/windowtest.h"

using namespace gm;
using gm::test::Drag;
using gm::test::Control;

namespace {

const QString kName = QString::fromUtf8("传送石");
// Written out as bytes, two for each of the three characters, so the expected files do not depend
// on the encoder being tested. It must stand above kExampleGbk, which is built from it when the
// program starts.
const QByteArray kNameGbk = "\xB4\xAB\xCB\xCD\xCA\xAF";
// The worked example (name 传送石, ID 501, red, 1000 230 110 to 2000 45 67) as GBK bytes.
const QByteArray kExampleGbk = "Warp\t" + kNameGbk +
                               "\t0\t501\t0\t1\t1\t0\t1000\t230\t110\t230\t110\t230\t110\t230\t110"
                               "\t1\t0\t0\t103011\t0\t1\t0\t0|2000|45|67|15||0|0|||||";

// The first two messages come with the critical icon and the last two with the exclamation icon.
// kSaved belongs to Command1 and npc~.txt, kAdded to Command2 and npc.txt.
const char kEmpty[] = "系统检测到您的代码区里面没内容！";
const char kNoNpc[] = "请确定npc.txt在目录下！";
const char kSaved[] = "保存成功，现在您可以关闭传送石制作进行其他操作了！";
const char kAdded[] = "添加成功，现在您可以关闭传送石制作进行其他操作了！";


// Key by key, as a keyboard (or an input method committing one character at a time) would.
void typeInto(QWidget* target, const QString& text) {
  // Sends one UTF-16 unit at a time, so a character outside the basic plane would arrive as two
  // halves. Such text is set with setText instead.
  for (QChar c : text) {
    // The text argument carries the character. The key code is exact only for spaces and digits,
    // so 5 gives Key_0 + 5 = Key_5, while 传 goes out as Key_unknown.
    const Qt::Key key = c == u' ' ? Qt::Key_Space : (c.isDigit() ? Qt::Key(Qt::Key_0 + c.digitValue()) : Qt::Key_unknown);
    QTest::sendKeyEvent(QTest::Click, target, key, QString(c), Qt::NoModifier);
  }
}

// Press, release, double-click, release: what the platform delivers for a double-click.
void doubleClick(QWidget* target, QPoint pos = QPoint()) {
  // A default QPoint is null, which QTest takes as the centre of the widget.
  QTest::mousePress(target, Qt::LeftButton, {}, pos);
  QTest::mouseRelease(target, Qt::LeftButton, {}, pos);
  QTest::mouseDClick(target, Qt::LeftButton, {}, pos);
  QTest::mouseRelease(target, Qt::LeftButton, {}, pos);
}

// Works only in an active window, since hasFocus stays false otherwise; call openWindow first.
// Moving the focus here is also how the tests leave the box that had it. Returns false when the
// wait times out.
bool focusOn(QWidget* widget) {
  widget->setFocus(Qt::TabFocusReason);
  return QTest::qWaitFor([widget] { return widget->hasFocus(); });
}

// Showing alone is not enough for the tests that type or tab: focus events need the window to be
// active. Returns false if that does not happen in time, so callers wrap it in QVERIFY.
bool openWindow(QWidget& w) {
  w.show();
  QApplication::setActiveWindow(&w);
  return QTest::qWaitForWindowActive(&w);
}

// The control a focus widget belongs to (a combo box's own line edit counts as the box).
QString focusName() {
  QWidget* f = QApplication::focusWidget();
  if (!f) return QString();
  // qobject_cast gives null for a null parent as well, so a focus widget without one falls through
  // to its own name.
  if (auto* box = qobject_cast<QComboBox*>(f->parentWidget())) return box->objectName();
  return f->objectName();
}

}  // namespace

class FrmwarpTest : public QObject {
  Q_OBJECT

  static QString code(frmwarp& w) { return Control<CodeBox>(w, "txtWord")->text(); }

  // Fills the boxes of the worked example the way an operator does, leaving each box.
  static bool typeExample(frmwarp& w) {
    auto* name = Control<ComboBox>(w, "txtname");
    auto* id = Control<TextBox>(w, "txtbh");
    auto* from = Control<ComboBox>(w, "Co1");
    auto* to = Control<ComboBox>(w, "Co2");
    auto* colour = Control<ComboBox>(w, "warpcol");
    // Each focusOn also leaves the box before it, which is when the window takes over what was
    // typed there.
    if (!focusOn(name)) return false;
    typeInto(name, kName);
    if (!focusOn(id)) return false;
    typeInto(id, "501");
    if (!focusOn(from)) return false;
    typeInto(from, "1000 230 110");
    if (!focusOn(to)) return false;
    typeInto(to, "2000 45 67");
    // The colour box still has the focus on return, so stoneImage keeps its old number until the
    // caller moves on, for example by double-clicking the code box.
    if (!focusOn(colour)) return false;
    colour->setPosition(1);  // 红色 chosen from the list
    return true;
  }

 private slots:
  void init() {
    Dialogs::SetTestMode(true);
    // Throws away dialogs left by an earlier test, so that counts start from zero.
    Dialogs::TakeShown();
  }
  // The drag hook holds references to locals of the test that set it. Clearing it here works even
  // when that test returned early from a failed check.
  void cleanup() { CHTool::SetDragHookForTesting({}); }

  void opensInTheDesignedState() {
    TempDir dir;
    frmwarp w(dir.path());
    QCOMPARE(w.windowTitle(), QString::fromUtf8("Quenlix-Warp传送石的制作-Oramund制作"));
    QCOMPARE(w.windowOpacity(), 220 / 255.0);
    const char* captions[][2] = {
        {"Label1", "Warp 传送石的制作"},
        {"lblname", "传送石名字(鼠标移到其上显示的文字):"},
        {"lblsmn", "所在地图代码,X坐标,Y坐标(用一空格隔开):"},
        {"lblmdd", "目的地图的代码,x坐标,y坐标(用一个空格隔开)"},
        {"Label2", "编号:(别重复..)"},
        {"Label3", "传送石颜色:"},
        {"lblnote", "*填写好以上全部内容双击代码框才会有反应哦！"},
    };
    for (auto& row : captions) QCOMPARE(Control<Label>(w, row[0])->text(), QString::fromUtf8(row[1]));
    QCOMPARE(Control<Label>(w, "lblnote")->palette().color(QPalette::WindowText), HintBlue());
    QCOMPARE(Control<QPushButton>(w, "Command1")->text(), QString::fromUtf8("保存至npc~.txt(单独)"));
    QCOMPARE(Control<QPushButton>(w, "Command2")->text(), QString::fromUtf8("保存至npc.txt末尾(荐)"));
    for (const char* box : {"txtname", "Co1", "Co2"}) {
      QCOMPARE(Control<ComboBox>(w, box)->text(), QString());
      QCOMPARE(Control<ComboBox>(w, box)->listItems(), QStringList());
    }
    QCOMPARE(Control<TextBox>(w, "txtbh")->text(), QString());
    QCOMPARE(code(w), QString());
    auto* colour = Control<ComboBox>(w, "warpcol");
    QCOMPARE(colour->text(), QString::fromUtf8("蓝色"));
    QCOMPARE(colour->listItems(), QString::fromUtf8("蓝色 红色 绿色 黄色").split(u' '));
    QCOMPARE(w.stoneImage(), QString("103010"));
    auto* box = Control<CodeBox>(w, "txtWord");
    QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(Dialogs::TakeShown().isEmpty());

    // Chinese captions are never cut off.
    QVERIFY(openWindow(w));
    for (QLabel* l : w.findChildren<QLabel*>()) QVERIFY2(l->width() >= l->sizeHint().width(), qPrintable(l->objectName()));
    for (QPushButton* b : w.findChildren<QPushButton*>()) QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->objectName()));

    // The colour box never touched: the record carries blue.
    Control<ComboBox>(w, "txtname")->setText("a");
    Control<ComboBox>(w, "Co1")->setText("1 2 3");
    Control<ComboBox>(w, "Co2")->setText("4 5 6");
    w.onComposeRecord();
    QCOMPARE(code(w).split(u'\t').value(20), QString("103010"));
  }

  void codeBoxHasTheFocusAndTabFollowsTheDesignedOrder() {
    TempDir dir;
    frmwarp w(dir.path());
    QVERIFY(openWindow(w));
    QTRY_COMPARE(focusName(), QString("txtWord"));
    QStringList order;
    // Eight presses visit the seven other stops and come back to the code box, so the order is
    // checked as a closed ring.
    for (int i = 0; i < 8; ++i) {
      // The key goes to whatever has the focus at that moment, so a control that swallowed Tab
      // would appear twice in the list.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      order << focusName();
    }
    QCOMPARE(order, QStringList({"Co1", "Co2", "txtbh", "warpcol", "txtname", "Command1", "Command2", "txtWord"}));
    QCOMPARE(code(w), QString());  // Tab moved on instead of going into the code box
  }

  void workedExampleEndsUpInBothFilesByteForByte() {
    TempDir dir;
    const QByteArray npcBefore = "Warp\t" + kNameGbk + "\t0\t1\r\n";
    QVERIFY(dir.writeFile("npc.txt", npcBefore));
    frmwarp w(dir.path());
    QVERIFY(openWindow(w));
    QVERIFY(typeExample(w));

    auto* box = Control<CodeBox>(w, "txtWord");
    doubleClick(box->viewport());
    QTRY_COMPARE(w.stoneImage(), QString("103011"));  // the colour box was left for the code box
    QByteArray composed;
    QVERIFY(Encode(code(w), Encoding::Gbk, &composed));
    QCOMPARE(composed, kExampleGbk);
    QVERIFY(Dialogs::TakeShown().isEmpty());

    QTest::mouseClick(Control<QPushButton>(w, "Command2"), Qt::LeftButton);
    QCOMPARE(dir.readFile("npc.txt"), npcBefore + "\r\n" + kExampleGbk + "\r\n");
    QTest::mouseClick(Control<QPushButton>(w, "Command1"), Qt::LeftButton);
    QCOMPARE(dir.readFile("SCript/npc~.txt"), kExampleGbk + "\r\n");

    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 2);
    // The stone's line in npc.txt: after the list's lines and the empty line put before it.
    QVERIFY(npcBefore.endsWith("\r\n"));
    const qsizetype stoneLine = npcBefore.count("\r\n") + 2;
    QCOMPARE(shown[0].text, SuccessText(QString::fromUtf8(kAdded), {{dir.filePath("npc.txt"), stoneLine, stoneLine}}));
    QCOMPARE(shown[0].icon, Icon::Exclamation);
    QCOMPARE(shown[0].title, QString::fromUtf8("Quenlix-Oramund制作"));
    QCOMPARE(shown[1].text, SuccessText(QString::fromUtf8(kSaved), {{dir.filePath("SCript/npc~.txt"), 1, 1}}));
    QCOMPARE(shown[1].icon, Icon::Exclamation);
    // The buttons leave the inputs and the code box as they were.
    QCOMPARE(Control<ComboBox>(w, "txtname")->text(), kName);
    QCOMPARE(Control<ComboBox>(w, "Co2")->text(), QString("2000 45 67"));
    QByteArray after;
    QVERIFY(Encode(code(w), Encoding::Gbk, &after));
    QCOMPARE(after, kExampleGbk);
  }

  void colourIsTakenWhenTheBoxIsLeft() {
    TempDir dir;
    frmwarp w(dir.path());
    QVERIFY(openWindow(w));
    auto* colour = Control<ComboBox>(w, "warpcol");
    auto* elsewhere = Control<TextBox>(w, "txtbh");
    struct Step {
      int chosen;         // list position, or -1 to type the text
      const char* typed;
      const char* image;  // after leaving the box
    };
    // The steps build on each other, because a text that is no colour leaves the last number in
    // place. Blue is 103010, red 103011, yellow 103012 and green 103013, so the number cannot be
    // worked out from the list position: green is at position 2 but ends in 3.
    const Step steps[] = {
        {1, "", "103011"},      // 红色
        {0, "", "103010"},      // 蓝色
        {1, "", "103011"},
        {-1, "紫色", "103011"},  // not a colour: the number stays, the text is not corrected
        {-1, "黄色", "103012"},
        {2, "", "103013"},      // 绿色, listed before yellow but numbered after it
        {-1, "红色 ", "103013"},
    };
    for (const Step& s : steps) {
      QVERIFY(focusOn(colour));
      if (s.chosen >= 0) {
        colour->setPosition(s.chosen);
      } else {
        // Selecting everything first makes the typing replace the old colour instead of adding to
        // it.
        colour->lineEdit()->selectAll();
        typeInto(colour, QString::fromUtf8(s.typed));
        QCOMPARE(colour->text(), QString::fromUtf8(s.typed));
      }
      QVERIFY(focusOn(elsewhere));
      // In the last step "红色 " has a trailing space and is not trimmed to match red, so the number
      // stays at green's 103013.
      QTRY_COMPARE(w.stoneImage(), QString(s.image));
    }
    QCOMPARE(colour->text(), QString::fromUtf8("红色 "));
  }

  void typedBoxesRememberWhatWasTyped() {
    TempDir dir;
    frmwarp w(dir.path());
    QVERIFY(openWindow(w));
    auto* name = Control<ComboBox>(w, "txtname");
    auto* from = Control<ComboBox>(w, "Co1");
    auto* to = Control<ComboBox>(w, "Co2");
    auto* elsewhere = Control<TextBox>(w, "txtbh");

    // Leaving an empty box with an empty list adds nothing.
    QVERIFY(focusOn(name));
    QVERIFY(focusOn(elsewhere));
    QCOMPARE(name->listItems(), QStringList());

    // Enter twice: twice in the list; leaving afterwards adds nothing more.
    QVERIFY(focusOn(from));
    typeInto(from, "1000 230 110");
    // Return and keypad Enter are different key codes, and each has to append. Leaving the box
    // then adds nothing, since the text equals the last item.
    QTest::keyClick(from, Qt::Key_Return);
    QTest::keyClick(from, Qt::Key_Enter);
    QVERIFY(focusOn(elsewhere));
    QCOMPARE(from->listItems(), QStringList({"1000 230 110", "1000 230 110"}));

    // Enter, then another box: exactly one new item.
    QVERIFY(focusOn(to));
    typeInto(to, "2000 45 67");
    QTest::keyClick(to, Qt::Key_Return);
    QVERIFY(focusOn(elsewhere));
    QCOMPARE(to->listItems(), QStringList({"2000 45 67"}));

    // What was typed is kept as typed: no completion from the list, no insertion by the box.
    QVERIFY(focusOn(from));
    from->lineEdit()->selectAll();
    // "1000" is the start of an item already in the list, so a completing combo box would turn it
    // into the full point here.
    typeInto(from, "1000");
    QTest::keyClick(from, Qt::Key_Return);
    QCOMPARE(from->text(), QString("1000"));
    QCOMPARE(from->listItems(), QStringList({"1000 230 110", "1000 230 110", "1000"}));
    // Enter appends even an empty text.
    from->lineEdit()->clear();
    QTest::keyClick(from, Qt::Key_Return);
    // Three items were there before, and the empty text makes the fourth.
    QCOMPARE(from->listItems().size(), 4);
    QCOMPARE(from->listItems().last(), QString());

    // The name box remembers on leaving only, and only a text that differs from the last item.
    QVERIFY(focusOn(name));
    typeInto(name, kName);
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(name->listItems(), QStringList());
    QVERIFY(focusOn(elsewhere));
    // The second visit changes nothing, so leaving again finds the text equal to the last item and
    // the list stays at one entry.
    QVERIFY(focusOn(name));
    QVERIFY(focusOn(elsewhere));
    QCOMPARE(name->listItems(), QStringList({kName}));
    QCOMPARE(name->text(), kName);
  }

  // Two spellings of npc.txt: neither is written, and the message names both rather than saying
  // npc.txt is missing.
  void twoSpellingsOfTheNpcListAreNamed() {
    TempDir dir;
    QVERIFY(dir.writeFile("NPC.txt", "a\r\n"));
    QVERIFY(dir.writeFile("Npc.TXT", "b\r\n"));
    frmwarp w(dir.path());
    Control<CodeBox>(w, "txtWord")->setText("x");
    Dialogs::TakeShown();
    w.onAppendToNpcList();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text,
             QString::fromUtf8("系统检测到您的目录下有NPC.txt、Npc.TXT共2个文件，名字只差字母大小写，"
                               "无法确定服务端用的是哪一个，所以都不使用；请删除或改名，只留下一个npc.txt！"));
    QCOMPARE(dir.readFile("NPC.txt"), QByteArray("a\r\n"));
    QCOMPARE(dir.readFile("Npc.TXT"), QByteArray("b\r\n"));
  }

  void checksComeInTheDesignedOrder() {
    TempDir dir;
    frmwarp w(dir.path());
    // No npc.txt and an empty code box: the missing file is what is reported.
    w.onAppendToNpcList();
    // An empty code box is reported even though npc~.txt does not exist yet.
    w.onSaveCopy();
    QVERIFY(dir.writeFile("npc.txt", "a\r\n"));
    w.onAppendToNpcList();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown[0].text, QString::fromUtf8(kNoNpc));
    QCOMPARE(shown[1].text, QString::fromUtf8(kEmpty));
    QCOMPARE(shown[2].text, QString::fromUtf8(kEmpty));
    for (const Dialogs::Shown& s : shown) QCOMPARE(s.icon, Icon::Critical);
    QCOMPARE(dir.readFile("npc.txt"), QByteArray("a\r\n"));
    QVERIFY(!dir.exists("SCript/npc~.txt"));

    // npc.txt is never created, whatever the code box holds.
    QVERIFY(QFile::remove(dir.filePath("npc.txt")));
    Control<CodeBox>(w, "txtWord")->setText("x");
    w.onAppendToNpcList();
    QCOMPARE(Dialogs::TakeShown().value(0).text, QString::fromUtf8(kNoNpc));
    QVERIFY(!dir.exists("npc.txt"));
  }

  void twoPressesWriteTheTextTwiceWithAnEmptyLineBetween() {
    TempDir dir;
    QVERIFY(dir.writeFile("npc.txt", "x\r\n"));
    frmwarp w(dir.path());
    QVERIFY(openWindow(w));
    Control<CodeBox>(w, "txtWord")->setText("abc");
    for (int i = 0; i < 2; ++i) {
      QTest::mouseClick(Control<QPushButton>(w, "Command1"), Qt::LeftButton);
      QTest::mouseClick(Control<QPushButton>(w, "Command2"), Qt::LeftButton);
    }
    // The first press writes abc and a line break; the second adds a line break, abc and a line
    // break. The break in front makes the empty line.
    QCOMPARE(dir.readFile("SCript/npc~.txt"), QByteArray("abc\r\n\r\nabc\r\n"));
    QCOMPARE(dir.readFile("npc.txt"), QByteArray("x\r\n\r\nabc\r\n\r\nabc\r\n"));
    // Four success messages and nothing else: repeating plain text such as abc raises no question.
    QCOMPARE(Dialogs::TakeShown().size(), 4);
    QCOMPARE(code(w), QString("abc"));
  }

  void onlySpacesCountAsAnEmptyCodeBox_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QByteArray>("copy");    // SCript/npc~.txt afterwards
    QTest::addColumn<QByteArray>("npcList"); // npc.txt afterwards (it held "x\r\n")
    QTest::newRow("spaces only") << "    " << false << QByteArray() << QByteArray("x\r\n");
    QTest::newRow("line breaks only") << "\r\n\r\n" << true << QByteArray("\r\n\r\n\r\n")
                                      << QByteArray("x\r\n\r\n\r\n\r\n\r\n");
    QTest::newRow("surrounding spaces kept") << "  a  " << true << QByteArray("  a  \r\n")
                                             << QByteArray("x\r\n\r\n  a  \r\n");
  }
  void onlySpacesCountAsAnEmptyCodeBox() {
    QFETCH(QString, text);
    QFETCH(bool, written);
    QFETCH(QByteArray, copy);
    QFETCH(QByteArray, npcList);
    TempDir dir;
    QVERIFY(dir.writeFile("npc.txt", "x\r\n"));
    frmwarp w(dir.path());
    Control<CodeBox>(w, "txtWord")->setText(text);
    w.onSaveCopy();
    w.onAppendToNpcList();
    QCOMPARE(dir.exists("SCript/npc~.txt"), written);
    QCOMPARE(dir.readFile("SCript/npc~.txt"), copy);
    QCOMPARE(dir.readFile("npc.txt"), npcList);
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 2);
    // A record of several lines is named by all of them.
    const qsizetype more = text.count("\r\n");
    QCOMPARE(shown[0].text, written ? SuccessText(QString::fromUtf8(kSaved), {{dir.filePath("SCript/npc~.txt"), 1, 1 + more}})
                                    : QString::fromUtf8(kEmpty));
    QCOMPARE(shown[1].text, written ? SuccessText(QString::fromUtf8(kAdded), {{dir.filePath("npc.txt"), 3, 3 + more}})
                                    : QString::fromUtf8(kEmpty));
    QCOMPARE(shown[1].icon, written ? Icon::Exclamation : Icon::Critical);
  }

  void appendsToAnLfOnlyNpcListStayLfOnly() {
    TempDir dir;
    QVERIFY(dir.writeFile("npc.txt", "a\nb"));
    frmwarp w(dir.path());
    QVERIFY(openWindow(w));
    QVERIFY(typeExample(w));
    doubleClick(Control<CodeBox>(w, "txtWord")->viewport());
    QTRY_VERIFY(!code(w).isEmpty());
    w.onAppendToNpcList();
    // The user's own edit: a second line under the record.
    Control<CodeBox>(w, "txtWord")->setText(code(w) + "\r\n# end");
    Dialogs::SetNextConfirm(true);  // the same stone again, on purpose
    w.onAppendToNpcList();
    const QByteArray after = dir.readFile("npc.txt");
    QCOMPARE(after, "a\nb\n" + kExampleGbk + "\n\n" + kExampleGbk + "\n# end\n");
    QVERIFY(!after.contains('\r'));
  }

  void unencodableRecordIsRefusedAndNpcListUntouched() {
    TempDir dir;
    const QByteArray before = "Warp\t" + kNameGbk + "\r\n\xFF";
    QVERIFY(dir.writeFile("npc.txt", before));
    frmwarp w(dir.path());
    QVERIFY(openWindow(w));
    QVERIFY(typeExample(w));
    auto* name = Control<ComboBox>(w, "txtname");
    QVERIFY(focusOn(name));
    name->setText(kName + QString::fromUtf8("😀"));  // as an input method commits it
    doubleClick(Control<CodeBox>(w, "txtWord")->viewport());
    QTRY_VERIFY(code(w).contains(QString::fromUtf8("😀")));

    w.onAppendToNpcList();
    w.onSaveCopy();
    QCOMPARE(dir.readFile("npc.txt"), before);
    QVERIFY(!dir.exists("SCript/npc~.txt"));
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 2);
    for (const Dialogs::Shown& s : shown) {
      QCOMPARE(s.icon, Icon::Critical);
      QVERIFY(s.text.contains(QString::fromUtf8("😀")));
    }
    QVERIFY(shown[0].text.contains("npc.txt"));
    QVERIFY(shown[1].text.contains("npc~.txt"));
  }

  void doubleClickComposesOnlyFromCompleteInput_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("message");  // empty: nothing shown
    const QString badFrom = QString::fromUtf8("所在地图的写法应为“地图 X Y”（用空格隔开）！");
    const QString badTo = QString::fromUtf8("目的地图的写法应为“地图 X Y”（用空格隔开）！");
    // An empty box is passed over in silence, while a filled box that does not split into three
    // parts gets a message. Three spaces count as filled, so they fall in the second group.
    QTest::newRow("empty destination") << "a" << "1 2 3" << "" << "";
    QTest::newRow("empty source") << "a" << "" << "1 2 3" << "";
    QTest::newRow("empty name") << "" << "1 2 3" << "1 2 3" << "";
    QTest::newRow("source of two parts") << "a" << "1000 230" << "1 2 3" << badFrom;
    QTest::newRow("source of spaces") << "a" << "   " << "1 2 3" << badFrom;
    QTest::newRow("destination of one part") << "a" << "1 2 3" << " 2000 " << badTo;
  }
  void doubleClickComposesOnlyFromCompleteInput() {
    QFETCH(QString, name);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, message);
    TempDir dir;
    frmwarp w(dir.path());
    QVERIFY(openWindow(w));
    Control<ComboBox>(w, "txtname")->setText(name);
    Control<ComboBox>(w, "Co1")->setText(from);
    Control<ComboBox>(w, "Co2")->setText(to);
    // Marks the code box: whatever the reason for not composing, the text already there must stay.
    Control<CodeBox>(w, "txtWord")->setText("keep");
    doubleClick(Control<CodeBox>(w, "txtWord")->viewport());
    QCOMPARE(code(w), QString("keep"));
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    if (message.isEmpty()) {
      QVERIFY(shown.isEmpty());
    } else {
      QCOMPARE(shown.size(), 1);
      QCOMPARE(shown[0].text, message);
      QCOMPARE(shown[0].icon, Icon::Critical);
    }
  }

  // A name or point copied together with its line end, or a TAB, pasted into one box: the
  // stone must not reach npc.txt as two lines or with shifted fields.
  void pastedBreakIsRefusedNamingTheBox_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("pasted");
    const struct {
      const char* box;
      const char* caption;
    } boxes[] = {
        {"txtname", "传送石名字(鼠标移到其上显示的文字):"},
        {"txtbh", "编号:(别重复..)"},
        {"Co1", "所在地图代码,X坐标,Y坐标(用一空格隔开):"},
        {"Co2", "目的地图的代码,x坐标,y坐标(用一个空格隔开)"},
    };
    for (const auto& b : boxes) {
      // Pairs every box with every kind of break, so a new entry in kFieldBreaks is tried on all
      // four boxes without further changes.
      for (const test::FieldBreak& k : test::kFieldBreaks) {
        QTest::addRow("%s %s", b.box, k.name) << b.box << QString::fromUtf8(b.caption) << QString(k.text);
      }
    }
  }
  void pastedBreakIsRefusedNamingTheBox() {
    QFETCH(QString, box);
    QFETCH(QString, caption);
    QFETCH(QString, pasted);
    TempDir dir;
    const QByteArray npc = "Warp\t" + kNameGbk + "\t0\t1\r\n";
    QVERIFY(dir.writeFile("npc.txt", npc));
    frmwarp w(dir.path());
    QVERIFY(openWindow(w));
    // The rest of the input is complete, so the pasted break is the only reason left for refusing
    // the record.
    QVERIFY(typeExample(w));
    // Pasted at the end of what was typed, through the clipboard as the operator does it.
    QWidget* target = Control<QWidget>(w, box);
    auto* edit = qobject_cast<QLineEdit*>(target);
    // txtbh is a line edit itself; the other three are combo boxes, where the paste has to go into
    // the inner line edit.
    if (!edit) edit = qobject_cast<QComboBox*>(target)->lineEdit();
    QVERIFY(test::PasteAtEnd(w, edit, pasted));

    doubleClick(Control<CodeBox>(w, "txtWord")->viewport());
    QCOMPARE(code(w), QString());
    QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Icon::Critical);
    // The message quotes the caption the operator sees beside the box, not the name of the
    // control.
    QCOMPARE(shown[0].text, QStringLiteral("“%1”一栏里有制表符或换行，写进npc.txt会打乱字段，请先删掉再双击代码框。").arg(caption));

    // Nothing composed, so both buttons find the code box empty and write nothing.
    QTest::mouseClick(Control<QPushButton>(w, "Command2"), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>(w, "Command1"), Qt::LeftButton);
    shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 2);
    for (const Dialogs::Shown& s : shown) QCOMPARE(s.text, QString::fromUtf8(kEmpty));
    QCOMPARE(dir.readFile("npc.txt"), npc);
    QVERIFY(!dir.exists("SCript/npc~.txt"));
  }

  void scriptFolderIsMadeAgainOrItsTroubleReported() {
    TempDir dir;
    frmwarp w(dir.path());
    Control<CodeBox>(w, "txtWord")->setText("a");
    w.onSaveCopy();  // no SCript at all: made for the copy
    QCOMPARE(dir.readFile("SCript/npc~.txt"), QByteArray("a\r\n"));
    QVERIFY(QDir(dir.filePath("SCript")).removeRecursively());
    QVERIFY(dir.writeFile("SCript", "mine"));
    w.onSaveCopy();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(gm::test::MessageHead(shown[0].text), QString::fromUtf8(kSaved));
    QCOMPARE(shown[1].icon, Icon::Critical);
    QVERIFY(shown[1].text.contains("npc~.txt"));
    QCOMPARE(dir.readFile("SCript"), QByteArray("mine"));
  }

  void failedAppendIsReportedNotConfirmed() {
    TempDir dir;
    QVERIFY(dir.writeFile("npc.txt", "a\r\n"));
    frmwarp w(dir.path());
    Control<CodeBox>(w, "txtWord")->setText("b");
    FaultEnv env;
    env.Fail(FaultEnv::Op::Append, "npc.txt");
    ScopedEnv scoped(&env);
    w.onAppendToNpcList();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Icon::Critical);
    QVERIFY(shown[0].text.contains("npc.txt"));
    QCOMPARE(dir.readFile("npc.txt"), QByteArray("a\r\n"));
  }

  void onlyTheLeftButtonDragsAndOnlyTheBackgroundMinimises() {
    TempDir dir;
    frmwarp w(dir.path());
    QVERIFY(openWindow(w));
    int moves = 0;
    CHTool::SetDragHookForTesting([&](QWidget* win) {
      // A failed QCOMPARE leaves only the lambda. The move is then not counted, so the comparison
      // in the test body fails too.
      QCOMPARE(win, static_cast<QWidget*>(&w));
      ++moves;
    });
    const QPoint background(2, 2);  // inside the margin, on no control
    Drag(&w, Qt::RightButton, background);
    Drag(&w, Qt::MiddleButton, background);
    QCOMPARE(moves, 0);
    Drag(&w, Qt::LeftButton, background);
    QCOMPARE(moves, 1);
    for (const char* name : {"Label1", "Label2", "Label3", "lblname", "lblsmn", "lblmdd"}) {
      Label* l = Control<Label>(w, name);
      Drag(l, Qt::RightButton);
      QCOMPARE(moves, 1);
      Drag(l, Qt::LeftButton);
      QCOMPARE(moves, 2);
      // Set back to 1 so that each label starts from the same count: the right button leaves it at
      // 1 and the left one makes it 2.
      moves = 1;
      // A double-click on a label is not one on the background.
      QTest::mouseDClick(l, Qt::LeftButton);
      QVERIFY(!w.isMinimized());
    }
    QTest::mouseDClick(Control<Label>(w, "lblnote"), Qt::LeftButton);
    // All the boxes are empty, so this double-click composes nothing and shows nothing, as the
    // check for dialogs below confirms.
    doubleClick(Control<CodeBox>(w, "txtWord")->viewport());
    QVERIFY(!w.isMinimized());
    QVERIFY(Dialogs::TakeShown().isEmpty());

    doubleClick(&w, background);
    // Minimising may take effect only after further events, so the state is polled instead of read
    // once.
    QTRY_VERIFY(w.isMinimized());
  }

  void menuOpensOneTranslucentWindow() {
    TempDir dir;
    frmmain m(dir.path());
    m.onOpenWarpStone();
    QPointer<frmwarp> first = m.warpWindow();
    QVERIFY(first);
    Control<ComboBox>(*first, "Co1")->setText("kept");
    m.onOpenWarpStone();
    QCOMPARE(m.warpWindow(), first.data());
    QCOMPARE(Control<ComboBox>(*first, "Co1")->text(), QString("kept"));  // not loaded again
    QCOMPARE(first->windowOpacity(), 220 / 255.0);
    QVERIFY(first->isWindow());
    first->close();
    QTRY_VERIFY(!first);
  }
};

QTEST_MAIN(FrmwarpTest)
#include "tst_frmwarp.moc"

// The main window's item and pet lookup bands, driven through the real controls, its load of
// the two catalogs, and the three block generators of its first menu.
#include <QFocusEvent>
#include <QPushButton>
#include <QtTest>

#include "ui/controls.h"
#include "ui/dialogs.h"
#include "text/codec.h"
#include "catalogs/catalog.h"
#include "forms/frmmain/frmmain.h"
#include "support/faultenv.h"
#include "support/windowtest.h"
#include "support/textfixtures.h"

using namespace gm;
using gm::test::ItemRow;
using gm::test::PetRow;
using gm::test::U;
using gm::test::Gbk;
using gm::test::Control;

namespace {

// A sample that cannot be opened ends the whole test program through qFatal instead of returning
// empty bytes, so a wrong examples path cannot pass for an empty catalog. GMSCRIBE_EXAMPLES_DIR
// has to be a string literal, because it is joined with "/" by literal concatenation.
QByteArray ExampleFile(const char* name) {
  QFile f(QStringLiteral(GMSCRIBE_EXAMPLES_DIR "/") + name);
  if (!f.open(QIODevice::ReadOnly)) qFatal("no sample file %s", name);
  return f.readAll();
}

}  // namespace

// The helpers stand outside the slots section, so Qt Test does not run them as tests. The one
// piece of state the tests share is dir_, which init() makes anew; windows are locals of the test
// that builds them. Many tests depend on which box last had the focus: it decides whether a later
// pick or text change in the ID box runs a search.
class LookupTest : public QObject {
  Q_OBJECT

  static ListBox* list(QWidget& w, const char* name) { return Control<ListBox>(w, name); }
  static TextBox* box(QWidget& w, const char* name) { return Control<TextBox>(w, name); }

  // Gives the box the focus as a user's click would; the window is shown and active, so the box
  // gets a real focus event. Without an active window the event is sent by hand.
  static void focus(TextBox* b) {
    b->setFocus(Qt::MouseFocusReason);
    if (!b->hasFocus()) {
      // sendEvent delivers at once, so the box has handled the event by the time focus() returns
      // and the caller may set text on the next line.
      QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
      QCoreApplication::sendEvent(b, &in);
    }
  }
  static void show(frmmain& w) {
    w.show();
    QApplication::setActiveWindow(&w);
    // QVERIFY leaves just this helper when it fails. The test is marked as failed, but its body
    // goes on after the call to show().
    QVERIFY(QTest::qWaitForWindowActive(&w));
  }
  // Replaces the box's text by typing: select all, then the keys one by one.
  static void type(TextBox* b, const QString& text) {
    // The text passes through the empty state and then through each prefix, and the box reports
    // each change. type(wpid, "10") on a box holding "0" gives "", "1", "10", so the result list
    // is rebuilt several times and the tests see its last state.
    b->selectAll();
    QTest::keyClick(b, Qt::Key_Delete);
    QTest::keyClicks(b, text);
  }
  // Gives the first equal line, or -1 when there is none. With duplicate lines it cannot tell
  // which one is marked, so such a test has to compare with a plain number.
  static int indexOf(ListBox* l, const QString& line) { return l->items().indexOf(line); }

  // Has to run before the window is built, since the frmmain constructor reads both tables from
  // the folder.
  void writeExamples() {
    QVERIFY(dir_->writeFile("itemset.txt", ExampleFile("itemset.txt")));
    QVERIFY(dir_->writeFile("enemy.txt", ExampleFile("enemy.txt")));
  }

  // The window of each test is a local and so is destroyed before cleanup() drops the folder it
  // was built on.
  std::unique_ptr<TempDir> dir_;

 private slots:
  void init() {
    Dialogs::SetTestMode(true);
    // Drains what an earlier test or data row left behind; otherwise the exact message counts
    // below would include it.
    Dialogs::TakeShown();
    dir_ = std::make_unique<TempDir>();
    // A failure here makes Qt Test skip the test function, so no test runs without a folder.
    QVERIFY(dir_->valid());
  }
  void cleanup() { dir_.reset(); }

  // ---- loading ----

  void loadsBothCatalogs() {
    writeExamples();
    frmmain w(dir_->path());
    // 37 and 19 are the numbers of entries in the sample tables. A change to a sample file has to
    // be matched here and in the other tests that count its lines.
    QCOMPARE(list(w, "lsitem")->count(), 37);
    QCOMPARE(list(w, "ls2")->count(), 19);
    QCOMPARE(list(w, "lsitem")->item(0), U("1  物品名:布衣"));
    QCOMPARE(Control<Label>(w, "lblnote_10")->text(), U("*加载文件成功!"));
    QCOMPARE(list(w, "lsfind")->count(), 0);
    // The pet ID box starts as "1" and the sample holds pet 1010, so a search at start-up would
    // have found something. The empty list shows that the initial text runs none.
    QCOMPARE(list(w, "kszc")->count(), 0);
    QCOMPARE(box(w, "wpid")->text(), QString("0"));
    QCOMPARE(box(w, "cwid")->text(), QString("1"));
    QVERIFY(Dialogs::TakeShown().isEmpty());
  }

  void oneTableMissing_data() {
    QTest::addColumn<QString>("present");
    QTest::newRow("only itemset.txt") << "itemset.txt";
    QTest::newRow("only enemy.txt") << "enemy.txt";
  }
  void oneTableMissing() {
    QFETCH(QString, present);
    // The Latin-1 copy is a temporary that lives until the end of the full expression, so the
    // pointer stays valid during the call.
    QVERIFY(dir_->writeFile(present, ExampleFile(present.toLatin1().constData())));
    frmmain w(dir_->path());
    // The tables load independently: the one present fills its list, while the label below reports
    // failure as soon as one of the two is missing.
    QCOMPARE(list(w, "lsitem")->count(), present == "itemset.txt" ? 37 : 0);
    QCOMPARE(list(w, "ls2")->count(), present == "enemy.txt" ? 19 : 0);
    QCOMPARE(Control<Label>(w, "lblnote_10")->text(), U("*加载文件失败!请检查文件是否完整!"));
    QVERIFY(Dialogs::TakeShown().isEmpty());  // a missing table is not worth a message
  }

  void unreadableTableIsReportedAndNotCounted() {
    writeExamples();
    FaultEnv env;
    ScopedEnv scoped(&env);
    // The fault has to be armed before the window is built, because the constructor does the
    // reading. The third argument is the error text that must turn up in the message box. As env
    // is declared before scoped, it outlives the scope that uses it.
    env.Fail(FaultEnv::Op::Read, "enemy.txt", "Input/output error");
    frmmain w(dir_->path());
    QCOMPARE(list(w, "lsitem")->count(), 37);
    QCOMPARE(list(w, "ls2")->count(), 0);
    QCOMPARE(Control<Label>(w, "lblnote_10")->text(), U("*加载文件失败!请检查文件是否完整!"));
    // A table that exists but cannot be read gets the same label as a missing one, and in addition
    // one critical message with the file name and the cause.
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Icon::Critical);
    QVERIFY(shown[0].text.contains("enemy.txt"));
    QVERIFY(shown[0].text.contains("Input/output error"));
  }

  // ---- item band ----

  void typingAnIdSearchesOnEveryKeystroke() {
    writeExamples();
    frmmain w(dir_->path());
    show(w);
    TextBox* wpid = box(w, "wpid");
    ListBox* lsfind = list(w, "lsfind");
    focus(wpid);
    QVERIFY(wpid->hasFocus());
    type(wpid, "1");
    QVERIFY(lsfind->count() > 3);
    for (const QString& l : lsfind->items()) QVERIFY2(l.startsWith("1"), qPrintable(l));
    QTest::keyClicks(wpid, "2");
    // The typed text is compared with the start of the ID: "12" finds 12, 120 and 1234, but not
    // 50012, which merely ends in it.
    QCOMPARE(lsfind->items(), QStringList({U("12  物品名:铜剑"), U("120  物品名:铜盾"), U("1234  物品名:铜甲")}));
    QTest::keyClick(wpid, Qt::Key_Backspace);
    QTest::keyClick(wpid, Qt::Key_Backspace);
    QCOMPARE(wpid->text(), QString());
    // An empty ID box gives an empty result list, not the full catalog.
    QCOMPARE(lsfind->count(), 0);
    // The earlier keystrokes do have hits, "1234" still finding 铜甲. The list must therefore be
    // emptied again when the longer text matches nothing.
    QTest::keyClicks(wpid, "1234567");  // longer than any ID
    QCOMPARE(lsfind->count(), 0);
  }

  void namePickKeepsResultsAndMarksTheFullList() {
    writeExamples();
    frmmain w(dir_->path());
    show(w);
    ListBox* lsfind = list(w, "lsfind");
    ListBox* lsitem = list(w, "lsitem");
    TextBox* txtsearch = box(w, "txtsearch");
    focus(txtsearch);
    txtsearch->setText(U("铜"));
    const QStringList found = {U("12  物品名:铜剑"), U("120  物品名:铜盾"), U("1234  物品名:铜甲"),
                               U("50012  物品名:铜剑鞘")};
    QCOMPARE(lsfind->items(), found);
    // The pick writes 120 into the ID box. That change of text must not start an ID search,
    // because the name box had the focus last; a search for "120" would have cut the four results
    // to one.
    lsfind->setSelectedIndex(1);
    QCOMPARE(box(w, "wpid")->text(), QString("120"));
    QCOMPARE(lsfind->items(), found);
    QCOMPARE(lsitem->selectedIndex(), indexOf(lsitem, U("120  物品名:铜盾")));
    // indexOf() and selectedIndex() both give -1 for "nothing", so the comparison above could hold
    // without a mark. This check rules that out.
    QVERIFY(lsitem->selectedIndex() >= 0);

    // The picked ID is what the 物品 button inserts.
    Control<QPushButton>(w, "item")->click();
    QCOMPARE(Control<CodeBox>(w, "txtcode")->text(), QString("item 120 "));

    // A search only looks at the start of the name; deleting the text empties the results.
    txtsearch->setText(U("剑"));
    // 剑 is part of 铜剑 but not its first character, so nothing is found. 铜剑 then finds 12 and 50012
    // (铜剑鞘).
    QCOMPARE(lsfind->count(), 0);
    txtsearch->setText(U("铜剑"));
    QCOMPARE(lsfind->count(), 2);
    txtsearch->setText(QString());
    QCOMPARE(lsfind->count(), 0);
  }

  void idPickNarrowsResultsThenMarks() {
    writeExamples();
    frmmain w(dir_->path());
    show(w);
    ListBox* lsfind = list(w, "lsfind");
    ListBox* lsitem = list(w, "lsitem");
    TextBox* wpid = box(w, "wpid");
    focus(wpid);
    type(wpid, "10");
    QCOMPARE(lsfind->items(), QStringList({U("10001  物品名:小木盾"), U("10002  物品名:小木弓")}));

    // A result whose ID differs from the typed text: the full ID, narrower results, no mark.
    lsfind->setSelectedIndex(0);
    QCOMPARE(wpid->text(), QString("10001"));
    QCOMPARE(lsfind->items(), QStringList({U("10001  物品名:小木盾")}));
    QCOMPARE(lsfind->selectedIndex(), -1);
    QCOMPARE(lsitem->selectedIndex(), -1);

    // A result whose ID equals the text: nothing changes but the mark in the full list.
    lsfind->setSelectedIndex(0);
    QCOMPARE(wpid->text(), QString("10001"));
    QCOMPARE(lsfind->items(), QStringList({U("10001  物品名:小木盾")}));
    QCOMPARE(lsitem->selectedIndex(), indexOf(lsitem, U("10001  物品名:小木盾")));
  }

  void fullListPickSetsTheIdAndSearchesOnlyInIdMode() {
    writeExamples();
    frmmain w(dir_->path());
    show(w);
    ListBox* lsfind = list(w, "lsfind");
    ListBox* lsitem = list(w, "lsitem");
    TextBox* wpid = box(w, "wpid");

    // The flags start off: a pick in the full list searches by the picked ID.
    lsitem->setSelectedIndex(indexOf(lsitem, U("12  物品名:铜剑")));
    QCOMPARE(wpid->text(), QString("12"));
    QCOMPARE(lsfind->count(), 3);

    // A user's click on an entry does the same.
    const QRect fourth = lsitem->visualRect(lsitem->model()->index(3, 0));
    QTest::mouseClick(lsitem->viewport(), Qt::LeftButton, {}, fourth.center());
    QCOMPARE(lsitem->selectedIndex(), 3);
    QCOMPARE(wpid->text(), QString("1234"));
    QCOMPARE(lsfind->items(), LinesWithIdPrefix(lsitem->items(), wpid->text()));

    // After the name box had the focus, the ID box changes but the results stay.
    TextBox* txtsearch = box(w, "txtsearch");
    focus(txtsearch);
    txtsearch->setText(U("皮"));
    const QStringList skins = lsfind->items();
    QCOMPARE(skins.size(), 3);
    // The pick still sets the ID box to 312, but the three results of the name search must survive
    // it.
    lsitem->setSelectedIndex(indexOf(lsitem, U("312  物品名:铁剑")));
    QCOMPARE(wpid->text(), QString("312"));
    QCOMPARE(lsfind->items(), skins);

    // Typed into the ID box while the flag is on (no focus event): no search either.
    wpid->setText("5");
    QCOMPARE(lsfind->items(), skins);
    // The focus event turns ID mode back on. The text then has to change for a search to run,
    // hence "50" after "5"; 50012 is among the six hits.
    focus(wpid);
    wpid->setText("50");
    QCOMPARE(lsfind->count(), 6);
  }

  void duplicateLinesLeaveTheLastMarked() {
    // Rows 0 and 2 are identical, so they give two equal lines in the full list and two hits for
    // 铜.
    QVERIFY(dir_->writeFile("itemset.txt", Gbk(QStringList({ItemRow(U("铜剑"), "12"), ItemRow(U("铁剑"), "312"),
                                                             ItemRow(U("铜剑"), "12"), ItemRow(U("木棍"), "4711")})
                                                   .join("\r\n"))));
    frmmain w(dir_->path());
    show(w);
    ListBox* lsfind = list(w, "lsfind");
    ListBox* lsitem = list(w, "lsitem");
    focus(box(w, "txtsearch"));
    box(w, "txtsearch")->setText(U("铜"));
    QCOMPARE(lsfind->count(), 2);
    lsfind->setSelectedIndex(0);
    // The first hit was picked, yet the mark lands on row 2: equal lines are told apart by nothing
    // but position, and the last one wins. indexOf() would give 0 here, so the number is written
    // out.
    QCOMPARE(lsitem->selectedIndex(), 2);
    QCOMPARE(box(w, "wpid")->text(), QString("12"));
  }

  void emptyIdLineIsNeverFoundById() {
    writeExamples();
    frmmain w(dir_->path());
    show(w);
    focus(box(w, "txtsearch"));
    box(w, "txtsearch")->setText(U("破旧"));
    ListBox* lsfind = list(w, "lsfind");
    // The ID stands in front of the two spaces, so a row without one gives a line that begins with
    // the spaces.
    QCOMPARE(lsfind->items(), QStringList({U("  物品名:破旧的布条")}));
    // Its ID is empty: the pick empties the ID box and the results stay (name mode).
    lsfind->setSelectedIndex(0);
    // In ID mode an emptied box would clear the results as well. The name box had the focus, so
    // the one hit stays and the full list can be marked.
    QCOMPARE(box(w, "wpid")->text(), QString());
    QCOMPARE(lsfind->count(), 1);
    QCOMPARE(list(w, "lsitem")->selectedIndex(), indexOf(list(w, "lsitem"), U("  物品名:破旧的布条")));
  }

  // ---- pet band ----

  void petBandWorksTheSameWay() {
    writeExamples();
    frmmain w(dir_->path());
    show(w);
    ListBox* kszc = list(w, "kszc");
    ListBox* ls2 = list(w, "ls2");
    TextBox* cwid = box(w, "cwid");
    TextBox* cwss = box(w, "cwss");
    focus(cwid);
    type(cwid, "30");
    QCOMPARE(kszc->items(), QStringList({U("30  宠物名:小野狼  1~10级"), U("305  宠物名:雷鸟  30级")}));
    // ID mode again: 305 differs from the typed 30, so the results narrow to one line and ls2
    // stays unmarked.
    kszc->setSelectedIndex(1);
    QCOMPARE(cwid->text(), QString("305"));
    QCOMPARE(kszc->items(), QStringList({U("305  宠物名:雷鸟  30级")}));
    QCOMPARE(ls2->selectedIndex(), -1);

    focus(cwss);
    cwss->setText(U("哥布林"));
    QCOMPARE(kszc->count(), 3);
    // Name mode: the ID box takes 1010, the three hits stay, and the line is marked in the full
    // pet list.
    kszc->setSelectedIndex(2);
    QCOMPARE(cwid->text(), QString("1010"));
    QCOMPARE(kszc->count(), 3);
    QCOMPARE(ls2->item(ls2->selectedIndex()), U("1010  宠物名:哥布林王  20~30级"));
    Control<QPushButton>(w, "bbl")->click();
    QCOMPARE(Control<CodeBox>(w, "txtcode")->text(), QString("petlevel 1010 "));
    // The item band is a band of its own.
    QCOMPARE(list(w, "lsfind")->count(), 0);
    // "0" is the value the item ID box starts with, so neither the pet searches nor the picks have
    // touched it.
    QCOMPARE(box(w, "wpid")->text(), QString("0"));
  }

  void levelFilterRereadsThePetTable() {
    writeExamples();
    frmmain w(dir_->path());
    show(w);
    ListBox* ls2 = list(w, "ls2");
    ListBox* kszc = list(w, "kszc");
    CheckBox* ck1 = Control<CheckBox>(w, "ck1");
    focus(box(w, "cwss"));
    box(w, "cwss")->setText(U("雷"));
    QCOMPARE(kszc->items(), QStringList({U("305  宠物名:雷鸟  30级")}));
    // The name box had the focus last, so this text runs no search and leaves kszc with its one
    // line. It serves as a marker that reloading the table must not overwrite.
    box(w, "cwid")->setText("77");

    // The click goes to the left edge, where the tick box itself is drawn; the middle of a wide
    // check box can lie outside the area that reacts.
    QTest::mouseClick(ck1, Qt::LeftButton, {}, QPoint(4, ck1->height() / 2));
    QVERIFY(ck1->isChecked());
    QCOMPARE(ls2->count(), 7);
    QVERIFY(ls2->items().contains(U("a7  宠物名:雷鸟  1级")));
    // The two spaces in the ending matter: they rule out levels such as 21, and a range such as
    // 1~10 does not end this way either.
    for (const QString& l : ls2->items()) QVERIFY2(l.endsWith(U("  1级")), qPrintable(l));
    // The rest of the band is left as it was, even a result no longer in the list.
    QCOMPARE(kszc->items(), QStringList({U("305  宠物名:雷鸟  30级")}));
    QCOMPARE(box(w, "cwid")->text(), QString("77"));
    QCOMPARE(box(w, "cwss")->text(), U("雷"));

    // Unticking reads the file again: what changed on disk shows.
    QVERIFY(dir_->writeFile("enemy.txt", Gbk(PetRow(U("新宠"), "500", "2", "9") + "\n")));
    ck1->click();
    QVERIFY(!ck1->isChecked());
    QCOMPARE(ls2->items(), QStringList({U("500  宠物名:新宠  2~9级")}));

    // A table gone in the meantime: an empty list, no message.
    QVERIFY(QFile::remove(dir_->filePath("enemy.txt")));
    ck1->click();
    QCOMPARE(ls2->count(), 0);
    QVERIFY(Dialogs::TakeShown().isEmpty());
    // The label still tells the result of the load at start-up; refilling the list through the
    // check box does not update it.
    QCOMPARE(Control<Label>(w, "lblnote_10")->text(), U("*加载文件成功!"));
  }

  void levelFilterReportsAnUnreadableTable() {
    writeExamples();
    frmmain w(dir_->path());
    // Set up after the window has loaded both tables, so the read that fails is the one started by
    // the check box. The pet list, filled until then, must end up empty.
    FaultEnv env;
    ScopedEnv scoped(&env);
    env.Fail(FaultEnv::Op::Read, "enemy.txt");
    Control<CheckBox>(w, "ck1")->click();
    QCOMPARE(list(w, "ls2")->count(), 0);
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown[0].text.contains("enemy.txt"));
  }

  // ---- generators ----

  void giveBlocks_data() {
    QTest::addColumn<bool>("pet");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("code");  // empty: the code area keeps "old"
    QTest::newRow("item") << false << "4711"
                          << U("block \r\nif itemspace >= 1 \r\n        Giveitem 4711\r\nelse \r\n"
                               "        Endwindow \"你的物品栏满了!\"\r\nendif");
    QTest::newRow("pet") << true << "12"
                         << U("block \r\nif petspace >= 1 \r\n        Givepet 12\r\nelse \r\n"
                              "        Endwindow \"你的宠物栏满了!\"\r\nendif");
    // The answer goes in as typed: " 5 " after "Giveitem " gives two spaces before the digit and
    // one after it.
    QTest::newRow("spaces kept") << false << " 5 " << U("block \r\nif itemspace >= 1 \r\n        Giveitem  5 \r\nelse \r\n"
                                                        "        Endwindow \"你的物品栏满了!\"\r\nendif");
    QTest::newRow("item, three spaces") << false << "   " << QString();
    // A cancelled question is stood for by an empty answer. Like an answer of nothing but spaces,
    // it leaves the code area alone.
    QTest::newRow("pet, cancelled") << true << "" << QString();
  }
  void giveBlocks() {
    QFETCH(bool, pet);
    QFETCH(QString, answer);
    QFETCH(QString, code);
    // The folder is empty. Missing tables raise no message, so the list of shown dialogs begins
    // with the question.
    frmmain w(dir_->path());
    Control<CodeBox>(w, "txtcode")->setText("old\r\ntext");
    Dialogs::SetNextAnswer(answer);
    Dialogs::SetNextConfirm(true);  // the unsaved text may go
    pet ? w.onGivePetBlock() : w.onGiveItemBlock();
    QCOMPARE(Control<CodeBox>(w, "txtcode")->text(), code.isEmpty() ? QString("old\r\ntext") : code);
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    // An empty answer ends after the question. With a usable one, the confirmation to drop the old
    // text comes second, so the user is not asked about losing text for a block that will not be
    // made.
    QCOMPARE(shown.size(), code.isEmpty() ? 1 : 2);
    if (!code.isEmpty()) QCOMPARE(shown[1].kind, Dialogs::Shown::Confirmation);
    QCOMPARE(shown[0].kind, Dialogs::Shown::Question);
    QCOMPARE(shown[0].text, pet ? U("请输入宠物编号.") : U("请输入物品编号."));
    QCOMPARE(shown[0].title, U("设置"));
  }

  void dialogue_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("refused");
    const QString w = "Window \"          \",next\r\n";
    const QString e = "Endwindow \"          \"";
    // Zero and negative numbers are accepted and replace the code with nothing, unlike a blank
    // answer, which keeps "old".
    QTest::newRow("0") << "0" << QString() << false;
    QTest::newRow("negative") << "-3" << QString() << false;
    // A count of n gives n - 1 Window lines and a closing Endwindow: 1 gives the Endwindow alone,
    // 3 gives two Window lines before it.
    QTest::newRow("1") << "1" << "block \r\n" + e << false;
    QTest::newRow("2") << " 2 " << "block \r\n" + w + e << false;
    QTest::newRow("3") << "3" << "block \r\n" + w + w + e << false;
    QTest::newRow("blank") << "   " << "old" << false;
    QTest::newRow("not a number") << "abc" << "old" << true;
    QTest::newRow("fraction") << "2.5" << "old" << true;
    // The two rows lie just outside the signed 16-bit range of -32768 to 32767 and are refused
    // like text that is no number.
    QTest::newRow("too big") << "32768" << "old" << true;
    QTest::newRow("too small") << "-32769" << "old" << true;
  }
  void dialogue() {
    QFETCH(QString, answer);
    QFETCH(QString, code);
    QFETCH(bool, refused);
    frmmain w(dir_->path());
    Control<CodeBox>(w, "txtcode")->setText("old");
    Dialogs::SetNextAnswer(answer);
    Dialogs::SetNextConfirm(true);  // the unsaved text may go
    w.onDialogueBlock();
    QCOMPARE(Control<CodeBox>(w, "txtcode")->text(), code);
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    // Derived from the expected code: a row that expects something other than "old" must also have
    // asked for confirmation. An empty result counts as replaced.
    const bool replaced = code != QString("old");
    // Refused answers show the question and an error, replaced code the question and a
    // confirmation, a blank answer the question alone.
    QCOMPARE(shown.size(), refused || replaced ? 2 : 1);
    QCOMPARE(shown[0].text, U("请输入对话的次数."));
    QCOMPARE(shown[0].title, U("选项"));
    if (refused) {
      QCOMPARE(shown[1].kind, Dialogs::Shown::MessageBox);
      QCOMPARE(shown[1].icon, Icon::Critical);
    }
    if (replaced) QCOMPARE(shown[1].kind, Dialogs::Shown::Confirmation);
  }

  void menuItemsRunTheGenerators() {
    frmmain w(dir_->path());
    // The code area is still empty, so no confirmation is prepared for this first block.
    Dialogs::SetNextAnswer("7");
    w.findChild<QAction*>("givepet")->trigger();
    QVERIFY(Control<CodeBox>(w, "txtcode")->text().contains("        Givepet 7\r\n"));
    // The block just made is unsaved text: each next one asks before it replaces it.
    Dialogs::SetNextAnswer("2");
    Dialogs::SetNextConfirm(true);
    w.findChild<QAction*>("talk")->trigger();
    QVERIFY(Control<CodeBox>(w, "txtcode")->text().startsWith("block \r\nWindow "));
    Dialogs::SetNextAnswer("9");
    Dialogs::SetNextConfirm(true);
    w.findChild<QAction*>("giveitem")->trigger();
    QVERIFY(Control<CodeBox>(w, "txtcode")->text().contains("        Giveitem 9\r\n"));
  }
};

QTEST_MAIN(LookupTest)
#include "tst_lookup.moc"

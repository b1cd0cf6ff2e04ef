// The equipment title window driven through its controls: loading, the item and title
// searches, the fame filter, and adding titles and links to the sample tables without losing
// a byte of them.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "ui/chtool.h"
#include "ui/controls.h"
#include "store/written.h"
#include "ui/dialogs.h"
#include "text/codec.h"
#include "forms/frmmain/frmmain.h"
#include "forms/frmtitle/frmtitle.h"
#include "support/faultenv.h"
#include "support/paste.h"
#include "support/windowtest.h"
#include "support/textfixtures.h"

using namespace gm;
using gm::test::Drag;
using gm::test::U;
using gm::test::Gbk;
using gm::test::Control;

namespace {

// Reads one sample table as raw bytes. The file is opened without text mode, so its line ends
// survive and later byte comparisons mean something. A missing sample stops the run through
// qFatal, because an empty table would make later checks fail for the wrong reason.
QByteArray Sample(const char* name) {
  QFile file(QStringLiteral(GMSCRIBE_EXAMPLES_DIR "/") + QString::fromLatin1(name));
  if (!file.open(QIODevice::ReadOnly)) qFatal("no sample %s", name);
  return file.readAll();
}

// Expected wording, held as UTF-8 and passed through U() before it is compared. The whole string
// has to match, punctuation included, so a reworded message in the window must be changed here
// too.
const char kLoaded[] = "*加载文件成功!";
const char kLoadFailed[] = "*加载文件失败!请检查文件是否完整!";
const char kTitleMissing[] = "系统检测到您的称号ID或称号名称未填写!";
const char kTitleSaved[] = "添加并保存成功，现在您可以关闭装备与称号关连进行其他操作了！";
const char kLinkMissing[] = "系统检测到您的关连物品ID或称号ID未填写!";
const char kLinkSaved[] = "保存成功，现在您可以关闭装备与称号关连进行其他操作了！";

// A copy of the sample folder's three tables (or of the named ones), to write into.
struct Folder {
  // Each test declares its Folder before the window that reads it. C++ destroys locals in reverse
  // order, so the window is gone before the directory object.
  TempDir dir;
  // The default copies the three tables; a shorter list leaves some out, and QStringList{} gives
  // an empty folder into which the test writes its own tables.
  explicit Folder(QStringList names = {"itemset.txt", "titlename.txt", "titleconfig.txt"}) {
    for (const QString& name : names) {
      if (!dir.writeFile(name, Sample(name.toLatin1().constData()))) qFatal("cannot copy sample");
    }
  }
  // Tests build expected paths as appDir() + "titlename.txt" with no slash between, so the
  // returned path has to end in a separator.
  QString appDir() const { return dir.path(); }
  QByteArray bytes(const char* name) const { return dir.readFile(QString::fromLatin1(name)); }
};

// Item IDs of list lines, for short comparisons.
QStringList Ids(const QStringList& lines) {
  QStringList ids;
  // Takes the text before the first space: "12  物品名:铜剑" gives "12". A line for an item without an
  // ID starts with spaces and gives an empty string, which is how such a row can be looked up with
  // indexOfId(l, "").
  for (const QString& line : lines) ids.append(line.section(u' ', 0, 0));
  return ids;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot it is named after. A test prepares a Folder, builds the window on it, which loads
// the tables in the constructor, works the controls, and then checks three things that must agree:
// the lists, the messages taken from Dialogs, and the bytes on disk.
class FrmtitleTest : public QObject {
  Q_OBJECT

  static ListBox* list(QWidget& w, const char* name) { return Control<ListBox>(w, name); }
  static TextBox* box(QWidget& w, const char* name) { return Control<TextBox>(w, name); }

  // Keystrokes as a user types them, one character at a time (Chinese included).
  static void type(QWidget* target, const QString& text) {
    // Works per QChar, so a character stored as a surrogate pair would arrive as two separate
    // halves; such text has to be set with setText. An empty string sends nothing.
    for (QChar c : text) {
      // The key code is 0 and the character travels in the event's text. sendEvent delivers at
      // once, so the window's handlers have run before the next character, and neither focus nor a
      // visible window is needed.
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(target, &press);
      QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(target, &release);
    }
  }
  static void retype(TextBox* target, const QString& text) {
    // The box passes through the empty text and then each prefix: retyping "1234" goes through "",
    // "1", "12" and "123". Searches that follow the text therefore run on those too, and the check
    // afterwards sees the result of the last one.
    target->clear();
    type(target, text);
  }
  // Returns the first row with this ID, or -1 when there is none. Comparing two results of this
  // kind needs a separate check that they are not both -1.
  static int indexOfId(ListBox* l, const QString& id) { return Ids(l->items()).indexOf(id); }
  static void clickRow(ListBox* l, int row) {
    // A failed check here returns from this helper only. The test is marked as failed, but its
    // remaining lines still run.
    QVERIFY(row >= 0 && row < l->count());
    // visualRect is relative to the viewport, so a row scrolled out of sight would put the click
    // outside it. Scrolling first brings the row under the mouse, and the click goes to the
    // viewport because that is the widget receiving mouse events in an item view.
    l->scrollTo(l->model()->index(row, 0));
    const QRect rect = l->visualRect(l->model()->index(row, 0));
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, rect.center());
  }
  // The one message shown; a success names the table and the line it wrote when one is given.
  static void expectOnlyMessage(const char* text, Icon icon, const WrittenPlace& written = {}) {
    // Taking the messages also empties the record, so the count of one covers what was shown since
    // the previous take. Two saves in one test can each be checked this way.
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    // Without a path the text must match as it stands. With one, the expected text is composed by
    // SuccessText from the same sentence and the place written, so a wrong table or line number
    // fails here.
    QCOMPARE(shown.first().text, written.path.isEmpty() ? U(text) : SuccessText(U(text), {written}));
    QCOMPARE(shown.first().icon, icon);
    QCOMPARE(shown.first().title, U(kAppTitle));
  }

 private slots:
  // Runs before each test and each data row. The record in Dialogs is shared by the whole program,
  // so whatever an earlier test left unread is dropped here and cannot be counted against the next
  // one.
  void init() {
    Dialogs::SetTestMode(true);
    Dialogs::TakeShown();
  }

  void opensInItsDesignState() {
    Folder fx;
    frmtitle w(fx.appDir());
    QCOMPARE(w.windowTitle(), U("Quenlix-装备与称号-Oramund制作"));
    // The divisor is a double on purpose: 220 / 255 in integers would be 0, while this gives about
    // 0.863.
    QCOMPARE(w.windowOpacity(), 220 / 255.0);
    const char* captions[] = {"称号：", "物品代码区：", "快速查找物品：", "新增称号ID:", "新称号：",
                              "物品(关连)ID：", "关连称号ID:", "*在物品ID中直接输入代码可以查询物品哦！",
                              kLoaded, "搜索称号:"};
    // The index is both the position in captions and the number in the label's name, so the order
    // of the array matters. Entry 8 is the status line, which already holds the outcome of loading
    // when the constructor returns.
    for (int i = 0; i < 10; ++i) {
      QCOMPARE(Control<Label>(w, QStringLiteral("lblnote_%1").arg(i))->text(), U(captions[i]));
    }
    QCOMPARE(box(w, "txtsearch")->text(), QString());
    QCOMPARE(box(w, "wpid")->text(), QString("0"));
    QCOMPARE(box(w, "Text1")->text(), QString());
    QCOMPARE(box(w, "Text2")->text(), QString());
    QCOMPARE(box(w, "Text3")->text(), QString());
    QVERIFY(box(w, "Text3")->isReadOnly());
    QCOMPARE(box(w, "Text4")->text(), QString());
    QCOMPARE(Control<QPushButton>(w, "ADD")->text(), U("添加并保存"));
    QCOMPARE(Control<QPushButton>(w, "ADDR")->text(), U("添加关连"));
    auto* op1 = Control<QRadioButton>(w, "op1");
    auto* op2 = Control<QRadioButton>(w, "op2");
    QCOMPARE(op1->text(), U("带上装备就得到称号"));
    QCOMPARE(op2->text(), U("同上.不过要和阿蒙说话"));
    QVERIFY(op1->isChecked());
    QVERIFY(!op2->isChecked());
    // Clicking one radio button must release the other, since the choice decides which form of
    // link ADDR writes.
    op2->click();
    QVERIFY(!op1->isChecked());
    auto* co1 = Control<CheckBox>(w, "co1");
    QCOMPARE(co1->text(), U("显示声望锁与称号"));
    QVERIFY(co1->isChecked());

    QCOMPARE(list(w, "lsfind")->count(), 0);
    // The sizes 38, 20 and 26 come from the sample tables, and other tests build on them: one
    // added title makes 21, one added link 27. Changing a sample means adjusting those numbers as
    // well.
    QCOMPARE(list(w, "ls1")->count(), 38);
    QCOMPARE(list(w, "ls1")->item(0), U("1  物品名:布衣"));
    QCOMPARE(list(w, "lst")->count(), 20);
    QCOMPARE(list(w, "lst")->item(0), U("1\t新手冒险者"));
    QCOMPARE(list(w, "ls3")->count(), 26);
    QCOMPARE(list(w, "ls3")->item(0), U("FAME>=0,FAME<=999,TITLE=1"));
    // A successful load is reported on the status line alone, with no dialog.
    QVERIFY(Dialogs::TakeShown().isEmpty());
  }

  // Each row leaves one table out of the folder and names the list that must stay empty because of
  // it.
  void statusLineCountsTheThreeTables_data() {
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("emptyList");
    QTest::newRow("itemset") << "itemset.txt" << "ls1";
    QTest::newRow("titlename") << "titlename.txt" << "lst";
    QTest::newRow("titleconfig") << "titleconfig.txt" << "ls3";
  }
  void statusLineCountsTheThreeTables() {
    QFETCH(QString, missing);
    QFETCH(QString, emptyList);
    QStringList present = {"itemset.txt", "titlename.txt", "titleconfig.txt"};
    present.removeAll(missing);
    Folder fx(present);
    frmtitle w(fx.appDir());
    QCOMPARE(Control<Label>(w, "lblnote_8")->text(), U(kLoadFailed));
    for (const char* name : {"ls1", "lst", "ls3"}) {
      // Compares two truth values, so it checks both directions: the list of the missing table is
      // empty, and the other two are filled although the load as a whole counts as failed.
      QCOMPARE(list(w, name)->count() == 0, emptyList == name);
    }
    QVERIFY(Dialogs::TakeShown().isEmpty());  // a missing table is not named
  }

  // An item ID holding a byte that is not GBK, picked from the list: the link is refused, saying
  // in words which table and line hold that byte, and nothing is written.
  void aNonGbkByteInAnItemIdIsNamedByItsTableAndLine() {
    Folder fx({"titlename.txt", "titleconfig.txt"});
    // The item ID sits in field 11, counting from 0: one TAB follows "x", nine come from the loop
    // and one stands before the ID. The byte 0x81 opens a two-byte GBK character, but the line end
    // follows it, so it cannot be decoded.
    QByteArray row = "x\t" + Gbk("铜剑abcdefgh");
    for (int i = 0; i < 9; ++i) row += "\t";
    row += "\t12\x81";
    QVERIFY(fx.dir.writeFile("itemset.txt", "#items\r\n" + row + "\r\n"));
    const QByteArray config = fx.bytes("titleconfig.txt");
    frmtitle w(fx.appDir());
    list(w, "ls1")->setSelectedIndex(0);
    list(w, "lst")->setSelectedIndex(1);
    // Drops anything shown while the two rows were picked, so that the single message checked
    // below belongs to ADDR.
    Dialogs::TakeShown();
    Control<QPushButton>(w, "ADDR")->click();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Icon::Critical);
    QVERIFY2(shown[0].text.contains(U("它来自itemset.txt第2行")), qPrintable(shown[0].text));
    // 0xDC00 + 0x81 is U+DC81, a code nobody could search for in the table. The message has to
    // give the place instead.
    QVERIFY2(!shown[0].text.contains("U+DC81"), qPrintable(shown[0].text));
    QCOMPARE(fx.bytes("titleconfig.txt"), config);
  }

  void itemRowsOfMoreThanTenCharactersAreUsed() {
    Folder fx(QStringList{});
    // Ten characters in twelve bytes, then eleven; the short rows have no column 11.
    QVERIFY(fx.dir.writeFile("itemset.txt", Gbk("x\t名字abcdef\r\nx\t名字abcdefg\r\n")));
    frmtitle w(fx.appDir());
    // The first row has 10 characters but 12 bytes in GBK, so it would be listed if the length
    // were taken in bytes. The line kept has an empty ID, which leaves the two separating spaces
    // at its start.
    QCOMPARE(list(w, "ls1")->items(), QStringList{U("  物品名:名字abcdefg")});
  }

  void unreadableTableIsNamedAndNotCounted() {
    Folder fx;
    FaultEnv env;
    // The fault is set after the samples are copied and before the window is built, so it hits the
    // loading and not the preparation. The scope object is declared after env and so ends before
    // it.
    env.Fail(FaultEnv::Op::Read, "titlename.txt");
    ScopedEnv scoped(&env);
    frmtitle w(fx.appDir());
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    // Unlike a missing table, which only changes the status line, a table that exists but cannot
    // be read is named in a critical message. The tables beside it are still loaded.
    QCOMPARE(shown.first().icon, Icon::Critical);
    QVERIFY(shown.first().text.contains("titlename.txt"));
    QCOMPARE(Control<Label>(w, "lblnote_8")->text(), U(kLoadFailed));
    QCOMPARE(list(w, "lst")->count(), 0);
    QCOMPARE(list(w, "ls3")->count(), 26);
  }

  // IDs are compared as text, not as numbers: "1" finds 10001 as well as 12. The typed text is not
  // trimmed, so "123 " finds nothing although 1234 exists, and an empty box gives no results
  // rather than all of them.
  void idSearchListsIdsThatBeginWithTheText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("12") << "12" << QStringList{"12", "120", "1234"};
    QTest::newRow("1") << "1" << QStringList{"1", "12", "120", "1234", "10001", "10002"};
    QTest::newRow("1234") << "1234" << QStringList{"1234"};
    QTest::newRow("31") << "31" << QStringList{"312"};
    QTest::newRow("12345 longer than any") << "12345" << QStringList{};
    QTest::newRow("123 and a space") << "123 " << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
  }
  void idSearchListsIdsThatBeginWithTheText() {
    QFETCH(QString, typed);
    QFETCH(QStringList, ids);
    Folder fx;
    frmtitle w(fx.appDir());
    // The box starts with "0", so the row with empty text still causes a change: retype clears the
    // box and sends no keys.
    retype(box(w, "wpid"), typed);
    QCOMPARE(box(w, "wpid")->text(), typed);
    QCOMPARE(Ids(list(w, "lsfind")->items()), ids);
  }

  void nameSearchListsNamesThatBeginWithTheText() {
    Folder fx;
    frmtitle w(fx.appDir());
    TextBox* search = box(w, "txtsearch");
    type(search, U("铜"));
    // 青铜戒指 holds the character but does not begin with it.
    QCOMPARE(Ids(list(w, "lsfind")->items()), (QStringList{"12", "120", "1234", "50012"}));
    // Typed after the first character, this makes the search text 铜剑, which drops 120 and 1234
    // from the four results.
    type(search, U("剑"));
    QCOMPARE(list(w, "lsfind")->items(), (QStringList{U("12  物品名:铜剑"), U("50012  物品名:铜剑鞘")}));
    search->clear();
    QCOMPARE(list(w, "lsfind")->count(), 0);
    // The same character now stands alone. Names that have it in second place, such as 铜剑, must
    // not be found.
    type(search, U("剑"));
    QCOMPARE(list(w, "lsfind")->count(), 0);
  }

  void resultWithAnotherIdRebuildsTheResults() {
    Folder fx;
    frmtitle w(fx.appDir());
    // The window is shown because clickRow uses real mouse positions, which need rows that have
    // been laid out.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ListBox* results = list(w, "lsfind");
    type(box(w, "txtsearch"), U("铜"));
    // The box wpid still holds "0" here. The click puts "1234" into it, that change starts an ID
    // search, and the search replaces the list that was clicked. The selection is lost with the
    // old rows, so no item is selected in ls1 either.
    clickRow(results, indexOfId(results, "1234"));
    QCOMPARE(box(w, "wpid")->text(), QString("1234"));
    QCOMPARE(results->items(), QStringList{U("1234  物品名:铜甲")});
    QCOMPARE(results->selectedIndex(), -1);
    QCOMPARE(list(w, "ls1")->selectedIndex(), -1);

    // The same from an ID search.
    retype(box(w, "wpid"), "12");
    // Typing "12" lists 12, 120 and 1234; picking 120 changes the text and narrows the list to
    // that one.
    clickRow(results, indexOfId(results, "120"));
    QCOMPARE(box(w, "wpid")->text(), QString("120"));
    QCOMPARE(Ids(results->items()), QStringList{"120"});
    QCOMPARE(list(w, "ls1")->selectedIndex(), -1);
  }

  void resultWithTheSameIdSelectsTheItem() {
    Folder fx;
    frmtitle w(fx.appDir());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ListBox* results = list(w, "lsfind");
    ListBox* items = list(w, "ls1");
    retype(box(w, "wpid"), "1234");
    // The box already holds the ID of the clicked row, so its text does not change and no search
    // rebuilds the results. The row stays selected and the click goes through to ls1.
    clickRow(results, 0);
    QCOMPARE(box(w, "wpid")->text(), QString("1234"));
    QCOMPARE(results->items(), QStringList{U("1234  物品名:铜甲")});
    QCOMPARE(results->selectedIndex(), 0);
    QCOMPARE(items->selectedIndex(), indexOfId(items, "1234"));
    // Without this the comparison above would also hold when both sides are -1, that is, with the
    // item absent and nothing selected.
    QVERIFY(items->selectedIndex() > 0);
  }

  void equalItemLinesLeaveTheLastSelected() {
    Folder fx(QStringList{});
    const QByteArray row = Gbk("x\t木剑\t\t\t\t\t\t\t\t\t\t77\r\n");
    // Rows 0 and 2 are identical and row 1 differs. The result line carries only its text, so it
    // fits both equal rows.
    QVERIFY(fx.dir.writeFile("itemset.txt", row + Gbk("x\t木盾\t\t\t\t\t\t\t\t\t\t78\r\n") + row));
    frmtitle w(fx.appDir());
    retype(box(w, "wpid"), "77");
    QCOMPARE(list(w, "lsfind")->count(), 2);
    list(w, "lsfind")->setSelectedIndex(0);
    // The first of the two results is picked, yet row 2 is selected and not row 0: the last equal
    // line wins. The result count stays at 2 because the box already held "77".
    QCOMPARE(list(w, "ls1")->selectedIndex(), 2);
    QCOMPARE(list(w, "lsfind")->count(), 2);
  }

  void pickingAnItemPutsItsIdIntoWpid() {
    Folder fx;
    frmtitle w(fx.appDir());
    ListBox* items = list(w, "ls1");
    // Picking in ls1 drives the same chain as typing: the ID goes into wpid and the change there
    // runs the ID search.
    items->setSelectedIndex(indexOfId(items, "120"));
    QCOMPARE(box(w, "wpid")->text(), QString("120"));
    QCOMPARE(Ids(list(w, "lsfind")->items()), QStringList{"120"});
    // An item row without an ID gives an empty wpid, which finds nothing.
    items->setSelectedIndex(indexOfId(items, ""));
    QCOMPARE(box(w, "wpid")->text(), QString());
    QCOMPARE(list(w, "lsfind")->count(), 0);
  }

  void titleSearchSelectsTheLastMatch() {
    Folder fx;
    frmtitle w(fx.appDir());
    ListBox* titles = list(w, "lst");
    TextBox* search = box(w, "Text4");
    type(search, U("勇"));  // 勇者, 勇者之证, 勇敢的新人
    QCOMPARE(titles->item(titles->selectedIndex()), U("6\t勇敢的新人"));
    QCOMPARE(box(w, "Text3")->text(), QString("6"));
    // The text is now 勇者, which fits titles 勇者 and 勇者之证 but no longer 勇敢的新人, so the last match
    // moves back from 6 to 5. Text3 follows the selection.
    type(search, U("者"));
    QCOMPARE(titles->item(titles->selectedIndex()), U("5\t勇者之证"));
    QCOMPARE(box(w, "Text3")->text(), QString("5"));
    type(search, U("x"));  // nothing matches: everything stays
    QCOMPARE(titles->item(titles->selectedIndex()), U("5\t勇者之证"));
    QCOMPARE(box(w, "Text3")->text(), QString("5"));
    search->clear();
    QCOMPARE(box(w, "Text3")->text(), QString("5"));
    QVERIFY(Dialogs::TakeShown().isEmpty());
  }

  void titleWithoutTabHasNoId() {
    Folder fx({"itemset.txt", "titleconfig.txt"});
    // The line without a TAB is still listed, as row 0, so it can be picked even though it yields
    // no title ID.
    QVERIFY(fx.dir.writeFile("titlename.txt", "abc\n1\tx\n"));
    const QByteArray config = fx.bytes("titleconfig.txt");
    frmtitle w(fx.appDir());
    ListBox* titles = list(w, "lst");
    // Starts from a known selection on the other row, so that an unchanged index after typing
    // shows that "a" matched nothing.
    titles->setSelectedIndex(1);
    QCOMPARE(box(w, "Text3")->text(), QString("1"));
    type(box(w, "Text4"), "a");  // the line without a TAB has no name to match
    QCOMPARE(titles->selectedIndex(), 1);
    // Picking the row without an ID must also clear the "1" left in Text3. Otherwise ADDR would
    // link the title picked before.
    titles->setSelectedIndex(0);
    QCOMPARE(box(w, "Text3")->text(), QString());
    Control<QPushButton>(w, "ADDR")->click();
    expectOnlyMessage(kLinkMissing, Icon::Critical);
    QCOMPARE(fx.bytes("titleconfig.txt"), config);
    QCOMPARE(list(w, "ls3")->count(), 26);
  }

  void fameFilterReloadsTheConfiguration() {
    Folder fx;
    frmtitle w(fx.appDir());
    auto* co1 = Control<CheckBox>(w, "co1");
    ListBox* config = list(w, "ls3");
    // The box starts checked, so this click hides the fame lines: 26 - 6 = 20.
    co1->click();
    QCOMPARE(config->count(), 20);
    QCOMPARE(config->item(0), U("EQUIPEVENT=0,EQUIPITEM=12,TITLE=12"));
    co1->click();
    QCOMPARE(config->count(), 26);

    // The file as it is now is what the list shows.
    QVERIFY(fx.dir.writeFile("titleconfig.txt",
                             "  FAME>=1,TITLE=2\nfame>=1,TITLE=3\nEND=0\n  #FAME\nFAME<=1,TITLE=4"));
    // Unchecked again, and read afresh from disk. Both FAME lines go, the indented one included,
    // while lower-case fame stays, so case matters. END=0 and the indented comment appear in
    // neither state.
    co1->click();
    QCOMPARE(config->items(), QStringList{"fame>=1,TITLE=3"});
    co1->click();
    QCOMPARE(config->items(), (QStringList{"  FAME>=1,TITLE=2", "fame>=1,TITLE=3", "FAME<=1,TITLE=4"}));
    QVERIFY(QFile::remove(fx.dir.filePath("titleconfig.txt")));
    // The table is gone by now. The reload empties the list instead of keeping old lines, and does
    // so without a message.
    co1->click();
    QCOMPARE(config->count(), 0);
    QVERIFY(Dialogs::TakeShown().isEmpty());
  }

  void addRefusesAnEmptyIdOrName_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::newRow("no id") << "" << U("新称号");
    QTest::newRow("no name") << "12" << "";
    QTest::newRow("neither") << "" << "";
  }
  void addRefusesAnEmptyIdOrName() {
    QFETCH(QString, id);
    QFETCH(QString, name);
    Folder fx;
    const QByteArray before = fx.bytes("titlename.txt");
    frmtitle w(fx.appDir());
    // Set in one step, since only the contents at the moment of the click matter. All three rows
    // expect the same single message.
    box(w, "Text1")->setText(id);
    box(w, "Text2")->setText(name);
    Control<QPushButton>(w, "ADD")->click();
    expectOnlyMessage(kTitleMissing, Icon::Critical);
    QCOMPARE(list(w, "lst")->count(), 20);
    QCOMPARE(fx.bytes("titlename.txt"), before);
  }

  void addKeepsEveryLineOfTheTitleTable() {
    Folder fx;
    // 13 is no title of the sample yet: adding it asks nothing.
    const QByteArray before = fx.bytes("titlename.txt");  // LF, comments, a two-character line
    frmtitle w(fx.appDir());
    type(box(w, "Text1"), " 13 ");
    type(box(w, "Text2"), U(" 新称号 "));
    Control<QPushButton>(w, "ADD")->click();
    QVERIFY(before.endsWith('\n'));
    // The table ends in a line feed, as checked just above, so its line feeds equal its lines and
    // the added one gets the next number. It is passed twice because the place written begins and
    // ends on the same line.
    const qsizetype added = before.count('\n') + 1;
    expectOnlyMessage(kTitleSaved, Icon::Exclamation, {fx.appDir() + "titlename.txt", added, added});
    QCOMPARE(list(w, "lst")->count(), 21);
    QCOMPARE(list(w, "lst")->item(20), U("13\t新称号"));
    // The spaces around both texts are trimmed in the list and the file, but the boxes keep what
    // was typed. The old bytes must come first and unchanged, and the new line takes the table's
    // own LF ending.
    QCOMPARE(fx.bytes("titlename.txt"), before + Gbk("13\t新称号\n"));
    QCOMPARE(box(w, "Text1")->text(), QString(" 13 "));
    QCOMPARE(box(w, "Text2")->text(), U(" 新称号 "));
    // Spaces count as filled.
    box(w, "Text1")->setText(" ");
    box(w, "Text2")->setText(" ");
    Control<QPushButton>(w, "ADD")->click();
    expectOnlyMessage(kTitleSaved, Icon::Exclamation, {fx.appDir() + "titlename.txt", added + 1, added + 1});
    // The check for empty boxes looks at the untrimmed text, and trimming comes later, so two
    // single spaces produce a line holding just the TAB.
    QCOMPARE(fx.bytes("titlename.txt"), before + Gbk("13\t新称号\n\t\n"));
  }

  // With op1 the line starts with EQUIPEVENT=0; with op2 that part is left out and the rest is the
  // same.
  void addLinkKeepsHiddenLinesOfTheConfiguration_data() {
    QTest::addColumn<bool>("onEquip");
    QTest::addColumn<QByteArray>("added");
    QTest::newRow("op1") << true << QByteArray("EQUIPEVENT=0,EQUIPITEM=1234,TITLE=56\n");
    QTest::newRow("op2") << false << QByteArray("EQUIPITEM=1234,TITLE=56\n");
  }
  void addLinkKeepsHiddenLinesOfTheConfiguration() {
    QFETCH(bool, onEquip);
    QFETCH(QByteArray, added);
    Folder fx;
    const QByteArray before = fx.bytes("titleconfig.txt");  // LF, kana comments, FAME, "END=0"
    frmtitle w(fx.appDir());
    // The list now shows 20 of the 26 entries. If saving wrote the list back, the six hidden ones
    // and the comments would be lost; the byte comparison below catches that.
    Control<CheckBox>(w, "co1")->click();  // fame locks hidden
    QCOMPARE(list(w, "ls3")->count(), 20);
    retype(box(w, "wpid"), "1234");
    ListBox* titles = list(w, "lst");
    titles->setSelectedIndex(titles->items().indexOf(U("56\t声望新星")));
    QCOMPARE(box(w, "Text3")->text(), QString("56"));
    if (!onEquip) Control<QRadioButton>(w, "op2")->click();
    Control<QPushButton>(w, "ADDR")->click();
    QVERIFY(before.endsWith('\n'));
    const qsizetype line = before.count('\n') + 1;
    expectOnlyMessage(kLinkSaved, Icon::Exclamation, {fx.appDir() + "titleconfig.txt", line, line});
    QCOMPARE(fx.bytes("titleconfig.txt"), before + added);
    QCOMPARE(list(w, "ls3")->count(), 21);
    // List lines carry no line end, so the final line feed is cut off before comparing.
    QCOMPARE(list(w, "ls3")->item(20), QString::fromLatin1(added.chopped(1)));
  }

  void addLinkAcceptsTheInitialItemIdAndRefusesAnEmptyOne() {
    Folder fx;
    const QByteArray before = fx.bytes("titleconfig.txt");
    frmtitle w(fx.appDir());
    // The box wpid already holds "0", which counts as filled, so the refusal here comes from the
    // empty title ID. The next click tests the reverse.
    Control<QPushButton>(w, "ADDR")->click();  // no title picked yet
    expectOnlyMessage(kLinkMissing, Icon::Critical);
    list(w, "lst")->setSelectedIndex(list(w, "lst")->items().indexOf(U("8\t王")));
    box(w, "wpid")->clear();
    Control<QPushButton>(w, "ADDR")->click();
    expectOnlyMessage(kLinkMissing, Icon::Critical);
    QCOMPARE(fx.bytes("titleconfig.txt"), before);
    type(box(w, "wpid"), "0");
    // The answer has to be set before the click, because the question is asked and answered while
    // click() runs.
    Dialogs::SetNextConfirm(true);  // item 0 on purpose: asked about, written on Yes
    Control<QPushButton>(w, "ADDR")->click();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].text, U("物品ID为0，不是任何物品。仍要添加吗？"));
    // Compares just the head of the message, since a success text also names the place written.
    QCOMPARE(gm::test::MessageHead(shown[1].text), U(kLinkSaved));
    QCOMPARE(fx.bytes("titleconfig.txt"), before + "EQUIPEVENT=0,EQUIPITEM=0,TITLE=8\n");
  }

  // A TAB or a line end brought along by a paste into a title box or a link ID: refused with the
  // box named, and neither the list nor the table gets the line.
  void pastedBreakIsRefusedNamingTheBox_data() {
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("listName");
    QTest::addColumn<QString>("pasted");
    // Ties each box to the caption the message must quote, the button that checks it, and the
    // table and list that must stay as they were.
    const struct {
      const char* box;
      const char* caption;
      const char* button;
      const char* table;
      const char* list;
    } boxes[] = {
        {"Text1", "新增称号ID:", "ADD", "titlename.txt", "lst"},
        {"Text2", "新称号：", "ADD", "titlename.txt", "lst"},
        {"wpid", "物品(关连)ID：", "ADDR", "titleconfig.txt", "ls3"},
        // Filled by picking a title, never typed; checked all the same.
        {"Text3", "关连称号ID:", "ADDR", "titleconfig.txt", "ls3"},
    };
    for (const auto& b : boxes) {
      // Crosses the four boxes with each kind of break, and the row name carries both, so a
      // failure shows which pair it was.
      for (const test::FieldBreak& k : test::kFieldBreaks) {
        QTest::addRow("%s %s", b.box, k.name) << b.box << U(b.caption) << b.button << b.table << b.list
                                             << QString(k.text);
      }
    }
  }
  void pastedBreakIsRefusedNamingTheBox() {
    QFETCH(QString, boxName);
    QFETCH(QString, caption);
    QFETCH(QString, button);
    QFETCH(QString, table);
    QFETCH(QString, listName);
    QFETCH(QString, pasted);
    Folder fx;
    const QByteArray names = fx.bytes("titlename.txt");
    const QByteArray config = fx.bytes("titleconfig.txt");
    frmtitle w(fx.appDir());
    // All four boxes get valid contents first. The pasted break is then the one thing left to
    // refuse, and neither the empty-box message nor the question about item 0 can take its place.
    type(box(w, "Text1"), "12");
    type(box(w, "Text2"), U("新称号"));
    retype(box(w, "wpid"), "1234");
    ListBox* titles = list(w, "lst");
    titles->setSelectedIndex(titles->items().indexOf(U("56\t声望新星")));
    QCOMPARE(box(w, "Text3")->text(), QString("56"));
    const QStringList before = list(w, listName.toLatin1().constData())->items();

    TextBox* target = box(w, boxName.toLatin1().constData());
    // A read-only box takes no paste, so the break is put into Text3 directly.
    if (target->isReadOnly()) {
      target->setText(target->text() + pasted);
    } else {
      QVERIFY(test::PasteAtEnd(w, target, pasted));
    }
    // Makes sure the break really reached the box. Had it been dropped on the way in, there would
    // be nothing to refuse.
    QVERIFY(target->text().endsWith(pasted));

    Control<QPushButton>(w, button)->click();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Icon::Critical);
    QCOMPARE(shown[0].text, U("“%1”一栏里有制表符或换行，写进%2会打乱字段或拆成两行，请先删掉再添加。")
                                .arg(caption, table));
    QCOMPARE(list(w, listName.toLatin1().constData())->items(), before);
    QCOMPARE(fx.bytes("titlename.txt"), names);
    QCOMPARE(fx.bytes("titleconfig.txt"), config);
  }

  void crlfTableWithAnUnterminatedLastLine() {
    Folder fx({"itemset.txt"});
    // Uses CRLF, a two-character line and a last line without an end. The expected bytes show the
    // old last line being closed with CRLF before the new row is added, also with CRLF.
    QVERIFY(fx.dir.writeFile("titlename.txt", Gbk("#称号\r\n99\r\n1\t勇者")));
    QVERIFY(fx.dir.writeFile("titleconfig.txt", "#c\r\nFAME>=1,TITLE=1\r\nEND=0"));
    frmtitle w(fx.appDir());
    type(box(w, "Text1"), "2");
    type(box(w, "Text2"), U("王"));
    Control<QPushButton>(w, "ADD")->click();
    QCOMPARE(fx.bytes("titlename.txt"), Gbk("#称号\r\n99\r\n1\t勇者\r\n2\t王\r\n"));
    Control<CheckBox>(w, "co1")->click();
    // Row 0 is title 1, as TITLE=1 in the expected link shows: "99" is too short to be listed, yet
    // it stays in the file.
    list(w, "lst")->setSelectedIndex(0);
    Dialogs::SetNextConfirm(true);  // item 0 is no item: the link is made all the same
    Control<QPushButton>(w, "ADDR")->click();
    QCOMPARE(fx.bytes("titleconfig.txt"), QByteArray("#c\r\nFAME>=1,TITLE=1\r\nEND=0\r\nEQUIPEVENT=0,EQUIPITEM=0,TITLE=1\r\n"));
  }

  void changesMadeOnDiskAfterLoadingStay() {
    Folder fx;
    frmtitle w(fx.appDir());
    // Another program edits both tables while the window is open.
    const QByteArray names = Gbk("#重排\n7\t新来的\n");
    // One edit changes an existing line and one adds a line at the end, so both kinds of outside
    // change are checked for survival.
    const QByteArray config = fx.bytes("titleconfig.txt").replace("TITLE=57", "TITLE=58") +
                              "FAME>=9,TITLE=9\n";
    QVERIFY(fx.dir.writeFile("titlename.txt", names));
    QVERIFY(fx.dir.writeFile("titleconfig.txt", config));
    type(box(w, "Text1"), "3");
    type(box(w, "Text2"), "x");
    Control<QPushButton>(w, "ADD")->click();
    // The title is appended to the bytes now on disk, not to those read when the window was
    // opened.
    QCOMPARE(fx.bytes("titlename.txt"), names + "3\tx\n");
    // The list still dates from loading, so row 0 is title 1 even though the file on disk now
    // starts with title 7.
    list(w, "lst")->setSelectedIndex(0);
    // Item 0 is no item, and title 1 is gone from the edited table: asked, and answered Yes.
    Dialogs::SetNextConfirm(true);
    Control<QPushButton>(w, "ADDR")->click();
    QCOMPARE(fx.bytes("titleconfig.txt"), config + "EQUIPEVENT=0,EQUIPITEM=0,TITLE=1\n");
    // The lists show what was there plus what was added, not the other program's changes.
    QCOMPARE(list(w, "lst")->count(), 21);
    QCOMPARE(list(w, "ls3")->count(), 27);
  }

  void missingTablesAreNeverCreated() {
    Folder fx({"itemset.txt"});
    frmtitle w(fx.appDir());
    type(box(w, "Text1"), "1");
    type(box(w, "Text2"), "x");
    Control<QPushButton>(w, "ADD")->click();
    QCOMPARE(list(w, "lst")->items(), QStringList{"1\tx"});
    list(w, "lst")->setSelectedIndex(0);
    Control<QPushButton>(w, "ADDR")->click();
    QCOMPARE(list(w, "ls3")->items(), QStringList{"EQUIPEVENT=0,EQUIPITEM=0,TITLE=1"});
    // No success is claimed: the user is told the lines are in the lists only.
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    // One message per button. The question about item 0 does not come up here, although wpid still
    // holds "0".
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].text, U("titlename.txt 不存在，新称号只加入列表，没有写入文件"));
    QCOMPARE(shown[1].text, U("titleconfig.txt 不存在，新关连只加入列表，没有写入文件"));
    for (const Dialogs::Shown& s : shown) QCOMPARE(s.icon, Icon::Information);
    // The folder must hold nothing but the table copied at the start, which rules out leftover
    // temporary files as well.
    QCOMPARE(fx.dir.entries(), QStringList{"itemset.txt"});
  }

  void failedSavesAreReportedAndChangeNothing_data() {
    // The fault travels as an int so that -1 can stand beside the enum values; the test turns it
    // back into FaultEnv::Op when it is not negative.
    QTest::addColumn<int>("fault");  // -1: none, the text itself is refused
    QTest::addColumn<QString>("name");
    QTest::newRow("write fails") << int(FaultEnv::Op::WriteAfterTemp) << "x";
    QTest::newRow("rename fails") << int(FaultEnv::Op::Rename) << "x";
    QTest::newRow("reread fails") << int(FaultEnv::Op::Read) << "x";
    QTest::newRow("not GBK") << -1 << U("\xF0\x9F\x98\x80");
  }
  void failedSavesAreReportedAndChangeNothing() {
    QFETCH(int, fault);
    QFETCH(QString, name);
    Folder fx;
    const QByteArray before = fx.bytes("titlename.txt");
    frmtitle w(fx.appDir());
    // The window is already loaded when the fault is set. Even the failing read therefore strikes
    // while the title is being saved, not during loading.
    FaultEnv env;
    if (fault >= 0) env.Fail(FaultEnv::Op(fault), "titlename.txt");
    ScopedEnv scoped(&env);
    type(box(w, "Text1"), "1");
    // Set whole instead of typed, because type() would split a character that takes two QChars.
    box(w, "Text2")->setText(name);
    Control<QPushButton>(w, "ADD")->click();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().icon, Icon::Critical);
    QVERIFY2(shown.first().text.contains("titlename.txt"), qPrintable(shown.first().text));
    QCOMPARE(fx.bytes("titlename.txt"), before);
    QCOMPARE(list(w, "lst")->count(), 20);
    // A save that fails halfway must also clear away its temporary file, so the folder lists
    // exactly the three tables.
    QCOMPARE(fx.dir.entries(), (QStringList{"itemset.txt", "titleconfig.txt", "titlename.txt"}));
  }

  void draggedByTheBackgroundWithTheLeftButton() {
    Folder fx;
    frmtitle w(fx.appDir());
    QList<QWidget*> moved;
    // The hook receives the window that would be moved, so the test can count drags without
    // depending on a window manager.
    CHTool::SetDragHookForTesting([&](QWidget* window) { moved.append(window); });
    Drag(&w, Qt::RightButton, QPoint(2, 2));
    QVERIFY(moved.isEmpty());
    Drag(&w, Qt::LeftButton, QPoint(2, 2));
    // The hook captures the local list by reference and is set through a static function, so it is
    // removed before that list goes out of scope.
    CHTool::SetDragHookForTesting(nullptr);
    QCOMPARE(moved, QList<QWidget*>{&w});
  }

  void menuOpensOneTranslucentWindow() {
    Folder fx;
    frmmain main(fx.appDir());
    // Discards whatever building the main window may have shown.
    Dialogs::TakeShown();
    main.onOpenItemsAndTitles();
    frmtitle* first = main.titleWindow();
    QVERIFY(first);
    // Opening again must hand back the window that is already there, so edits in progress are not
    // split over two windows.
    main.onOpenItemsAndTitles();
    QCOMPARE(main.titleWindow(), first);
    QCOMPARE(first->windowOpacity(), 220 / 255.0);
    QCOMPARE(Control<Label>(*first, "lblnote_8")->text(), U(kLoaded));
    first->close();
    // The pointer is cleared once the event loop has processed the closing, so the check is
    // repeated for a while instead of made once. After it, first must not be used.
    QTRY_VERIFY(!main.titleWindow());
  }
};

// Creates the QApplication that widgets need and runs the slots. The moc file is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(FrmtitleTest)
#include "tst_frmtitle.moc"

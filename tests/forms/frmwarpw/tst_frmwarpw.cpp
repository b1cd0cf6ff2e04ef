// The warp point editor window: what it shows after loading, its boxes, adding, deleting and
// saving through the buttons, the messages it gives, its drag, and a million-line warp.txt.
#include <QClipboard>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include "ui/chtool.h"
#include "ui/controls.h"
#include "store/written.h"
#include "ui/dialogs.h"
#include "text/codec.h"
#include "forms/frmwarpw/frmwarpw.h"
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

// Drives the warp point window as a user would and checks the list, the status line, the messages
// and the bytes on disk. The window loads its table while it is constructed, so a test puts
// warp.txt and any fault in place first. Adding and deleting change only the list; the file
// follows when Command3 is pressed. In test mode dialogs are queued instead of shown, and taking
// them empties the queue, so each expected message has to be collected before the next one is
// provoked. This function supplies the 30-entry sample table that many tests start from.
QByteArray SampleWarp() {
  QFile f(QStringLiteral(GMSCRIBE_EXAMPLES_DIR "/warp.txt"));
  if (!f.open(QIODevice::ReadOnly)) qFatal("no sample warp.txt");
  return f.readAll();
}

// Remains in the status line when a load keeps no entry, even for a file that was read without
// trouble; the statusLine rows rely on this.
const char kLoading[] = "*资料正在加载,请稍候...";
const char kLoaded[] = "Warp.txt文件加载成功!";

}  // namespace

// Qt Test runs the private slots as tests and feeds a slot from the one of the same name ending in
// _data. The static helpers stand outside the slots section, so they are not run as tests.
class FrmwarpwTest : public QObject {
  Q_OBJECT

  static ListBox* list(frmwarpw& w) { return Control<ListBox>(w, "ls1"); }
  static TextBox* box(frmwarpw& w, const char* name) { return Control<TextBox>(w, name); }
  static QString status(frmwarpw& w) { return Control<Label>(w, "lblnote_0")->text(); }
  // click() runs the connected handler before it returns, so the list, the file and the message
  // queue can be checked on the next line.
  static void press(frmwarpw& w, const char* button) { Control<QPushButton>(w, button)->click(); }
  static void fill(frmwarpw& w, const QString& id, const QString& source, const QString& target) {
    box(w, "bh")->setText(id);
    box(w, "qs")->setText(source);
    box(w, "mw")->setText(target);
  }
  // The one message shown since the last look; fails the test when there was not exactly one.
  static Dialogs::Shown onlyMessage() {
    // Taking the messages also empties the queue, so a second call sees only what came after this
    // one.
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    // QVERIFY and QCOMPARE leave by a bare return, which a function with a return value cannot do.
    // qFatal ends the whole test program instead of one test.
    if (shown.size() != 1) qFatal("expected one message, got %d", int(shown.size()));
    return shown.first();
  }

 private slots:
  void init() {
    Dialogs::SetTestMode(true);
    // Drops messages a previous test left behind, perhaps by failing early; onlyMessage() would
    // otherwise count them.
    Dialogs::TakeShown();
  }

  void designState() {
    TempDir dir;
    frmwarpw w(dir.path());
    QCOMPARE(w.windowTitle(), U("Quenlix-Warp.txt文件的读写-Oramund制作"));
    QVERIFY(w.isWindow());
    // Translucency comes from the menu item, not from the window itself.
    QCOMPARE(w.windowOpacity(), 1.0);
    const struct {
      const char* name;
      const char* caption;
    } labels[] = {
        {"Label1_0", "ID"},
        {"Label1_1", "Warp所在地图,坐标X,坐标Y(用一个逗号隔开。)"},
        {"Label1_2", "Warp目标地图,坐标X,坐标Y(用一个逗号隔开。)"},
        {"lblnote_1", "*Warp.txt中定义了地图中的传送点，例如法兰的东门Warp等。"},
    };
    for (const auto& l : labels) QCOMPARE(Control<Label>(w, l.name)->text(), U(l.caption));
    QCOMPARE(Control<Label>(w, "lblnote_0")->palette().color(QPalette::WindowText), StatusRed());
    QCOMPARE(Control<Label>(w, "lblnote_1")->palette().color(QPalette::WindowText), StatusRed());
    QCOMPARE(Control<QPushButton>(w, "Command1")->text(), U("添加"));
    QCOMPARE(Control<QPushButton>(w, "Command2")->text(), U("删除"));
    QCOMPARE(Control<QPushButton>(w, "Command3")->text(), U("保存"));
    for (const char* name : {"bh", "qs", "mw"}) QCOMPARE(box(w, name)->text(), QString());

    // The order in which TAB must visit the controls, list first.
    const QStringList expected = {"ls1", "bh", "qs", "mw", "Command1", "Command2", "Command3"};
    QStringList order;
    QWidget* start = list(w);
    QWidget* at = start;
    do {
      // The focus chain also holds widgets that TAB skips or that are not of interest here, so it
      // is filtered by name and focus policy.
      if (expected.contains(at->objectName()) && (at->focusPolicy() & Qt::TabFocus))
        order << at->objectName();
      // The chain is circular, so the walk ends when it comes back to the list.
      at = at->nextInFocusChain();
    } while (at != start && order.size() < 20);
    QCOMPARE(order, expected);

    // Chinese captions are laid out at their full width.
    w.show();
    for (const auto& l : labels) {
      Label* label = Control<Label>(w, l.name);
      // A label that wraps may be narrower than its size hint; only single-line ones would lose
      // text.
      if (!label->wordWrap()) QVERIFY2(label->width() >= label->sizeHint().width(), l.name);
    }
  }

  void loadKeepsOnlyEntries() {
    TempDir dir;
    const QByteArray file =
        "#1\t1000\t230\t110\t2000\t45\t67\r\n"
        "\r\n"
        "0123456789\r\n"
        "1\t1000\t230\t110\t2000\t45\t67\r\n"
        " #2\t1001\t1\t2\t2001\t3\t4\r\n";
    QVERIFY(dir.writeFile("warp.txt", file));
    frmwarpw w(dir.path());
    // A number sign marks a comment only in the first column: " #2" begins with a space, so it is
    // an entry and keeps that space. "0123456789" has no TAB-separated fields and is left out of
    // the list.
    QCOMPARE(list(w)->items(),
             QStringList({U("1\t1000\t230\t110\t2000\t45\t67"), U(" #2\t1001\t1\t2\t2001\t3\t4")}));
    QCOMPARE(status(w), U(kLoaded));
    QVERIFY(Dialogs::TakeShown().isEmpty());
    // Loading selects nothing, so a press on delete right after opening has no target.
    QCOMPARE(list(w)->selectedIndex(), -1);

    // Saved straight away: both entries in order, each with its line break, and the lines the
    // list does not show are still there.
    press(w, "Command3");
    const Dialogs::Shown saved = onlyMessage();
    // No entry was added, so the message gives the path without line numbers.
    QCOMPARE(saved.text, SuccessText(U("保存成功！"), {{dir.filePath("warp.txt")}}));
    QCOMPARE(saved.icon, Icon::Information);
    QCOMPARE(saved.title, U("Quenlix-Oramund制作"));
    QCOMPARE(dir.readFile("warp.txt"), file);
  }

  void statusLine_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("status");
    QTest::newRow("entries") << true << QByteArray("1\t1000\t1\t1\t2000\t2\t2\n") << U(kLoaded);
    // Three kinds of line that are not entries: a comment, an empty line and a placeholder with ID
    // 0 and empty fields. The file is found and read, yet the loaded text does not appear.
    QTest::newRow("no entry kept")
        << true << QByteArray("#c\r\n\r\n0\t\t\t\t\t\t\r\n") << U(kLoading);
    QTest::newRow("empty file") << true << QByteArray() << U(kLoading);
    QTest::newRow("missing") << false << QByteArray() << U("*未找到Warp.txt文件!");
  }
  void statusLine() {
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(QString, status);
    TempDir dir;
    if (exists) QVERIFY(dir.writeFile("warp.txt", content));
    frmwarpw w(dir.path());
    // QFETCH declares a local named status that hides the helper, hence the explicit this.
    QCOMPARE(this->status(w), status);
    QVERIFY(Dialogs::TakeShown().isEmpty());
  }

  void clickShowsTheEntry_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::newRow("seven fields") << U("1\t1000\t230\t110\t2000\t45\t67") << "1"
                                  << "1000,230,110"
                                  << "2000,45,67";
    // Fields the entry lacks show as empty parts, but the two commas remain, so the box reads
    // ",,".
    QTest::newRow("four fields") << U("22\t1000\t230\t110") << "22"
                                 << "1000,230,110"
                                 << ",,";
    // Fields after the seventh are not shown in any box.
    QTest::newRow("nine fields") << U("3\t1\t2\t3\t4\t5\t6\t7\t8") << "3"
                                 << "1,2,3"
                                 << "4,5,6";
    QTest::newRow("untrimmed") << U(" 4 \t 1\t2 \t3\t4\t5\t6") << " 4 "
                               << " 1,2 ,3"
                               << "4,5,6";
  }
  void clickShowsTheEntry() {
    QFETCH(QString, entry);
    QFETCH(QString, id);
    QFETCH(QString, source);
    QFETCH(QString, target);
    TempDir dir;
    // The entry under test goes to row 1 behind a different one, so boxes filled from the wrong
    // row would be noticed.
    QVERIFY(dir.writeFile("warp.txt", "9\t9000\t9\t9\t9000\t9\t9\r\n" + entry.toUtf8() + "\r\n"));
    frmwarpw w(dir.path());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ListBox* ls1 = list(w);
    // Mouse events of an item view arrive at its viewport, and visualRect gives positions in the
    // viewport's coordinates.
    QTest::mouseClick(ls1->viewport(), Qt::LeftButton, {},
                      ls1->visualRect(ls1->model()->index(1, 0)).center());
    QCOMPARE(ls1->selectedIndex(), 1);
    QCOMPARE(box(w, "bh")->text(), id);
    QCOMPARE(box(w, "qs")->text(), source);
    QCOMPARE(box(w, "mw")->text(), target);
  }

  void addAppendsOrRefuses_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("added");    // empty: refused
    QTest::addColumn<QString>("message");  // empty: none
    // The sample holds 70 but not 7: IDs are compared whole, so a shared beginning is no clash.
    QTest::newRow("7 beside 70") << "7"
                                 << "1000,230,110"
                                 << "2000,45,67" << U("7\t1000\t230\t110\t2000\t45\t67") << "";
    QTest::newRow("70 taken") << "70"
                              << "1,2,3"
                              << "4,5,6"
                              << "" << U("ID重复：warp.txt第28行已有ID“70”。");
    // The outer spaces are removed before the comparison, and the message quotes the trimmed ID.
    QTest::newRow("71 taken, spaces around") << "  71  "
                                             << "1,2,3"
                                             << "4,5,6"
                                             << "" << U("ID重复：warp.txt第29行已有ID“71”。");
    // Spaces after a comma are kept inside the fields: "1000, 230, 110" becomes the three fields
    // "1000", " 230" and " 110".
    QTest::newRow("spaces after commas")
        << "3000"
        << "1000, 230, 110"
        << "2000,45,67" << U("3000\t1000\t 230\t 110\t2000\t45\t67") << "";
    QTest::newRow("fourth part dropped")
        << "3001"
        << "1000,230,110,9"
        << "2000,45,67" << U("3001\t1000\t230\t110\t2000\t45\t67") << "";
    QTest::newRow("short source")
        << "3002"
        << "1000,230"
        << "2000,45,67"
        << "" << U("Warp所在地图的格式应为“地图,X,Y”（用逗号隔开三项），未添加!");
    QTest::newRow("short destination")
        << "3003"
        << "1000,230,110"
        << ""
        << "" << U("Warp目标地图的格式应为“地图,X,Y”（用逗号隔开三项），未添加!");
    // Text the file's encoding cannot hold is refused when it is added, not at the later save, so
    // the list never takes in an entry that could not be written.
    QTest::newRow("not GBK") << U("😀") << "1,2,3"
                             << "4,5,6"
                             << ""
                             << U("文件“warp.txt”的编码无法保存这些字符：😀，未写入任何内容。");
    // A pasted lone surrogate in the range that carries undecodable bytes is no byte to write.
    QTest::newRow("pasted raw byte") << "9000" << QStringLiteral("1000,1,") + QChar(0xDCFF) << "4,5,6"
                                     << ""
                                     << U("要写入文件“warp.txt”的文字里有不是GBK文字的字节（0xFF）：它是从某个表格里读来的，那个表格的这一处已经损坏。请先在那个表格里改正这一处，未写入任何内容。");
  }
  void addAppendsOrRefuses() {
    QFETCH(QString, id);
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, added);
    QFETCH(QString, message);
    TempDir dir;
    const QByteArray sample = SampleWarp();
    QVERIFY(dir.writeFile("warp.txt", sample));
    frmwarpw w(dir.path());
    const QStringList before = list(w)->items();
    // Fixes the size of the sample, so that a different table is noticed here before the expected
    // line numbers 28 and 29 are compared.
    QCOMPARE(before.size(), 30);
    fill(w, id, source, target);
    press(w, "Command1");
    if (added.isEmpty()) {
      const Dialogs::Shown shown = onlyMessage();
      QCOMPARE(shown.text, message);
      QCOMPARE(shown.icon, Icon::Critical);
      QCOMPARE(list(w)->items(), before);
    } else {
      QVERIFY(Dialogs::TakeShown().isEmpty());
      // The whole list is compared, which shows that the entry went to the end and that nothing
      // else moved.
      QCOMPARE(list(w)->items(), before + QStringList{added});
    }
    // The boxes keep their texts and the file waits for the save.
    QCOMPARE(box(w, "bh")->text(), id);
    QCOMPARE(box(w, "qs")->text(), source);
    QCOMPARE(box(w, "mw")->text(), target);
    QCOMPARE(dir.readFile("warp.txt"), sample);
  }

  // An ID or point copied with its line end, or holding a TAB, pasted into a box: refused with
  // the box named, and a save afterwards leaves warp.txt as it was.
  void pastedBreakIsRefusedNamingTheBox_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("message");
    const struct {
      const char* box;
      const char* message;
    } boxes[] = {
        {"bh", "ID中不能含有制表符或换行符，未添加!"},
        {"qs", "Warp所在地图中不能含有制表符或换行符，未添加!"},
        {"mw", "Warp目标地图中不能含有制表符或换行符，未添加!"},
    };
    // Pairs each box with each kind of break, so a row exists for every combination and its name
    // tells both.
    for (const auto& b : boxes) {
      for (const test::FieldBreak& k : test::kFieldBreaks) {
        QTest::addRow("%s %s", b.box, k.name) << b.box << QString(k.text) << U(b.message);
      }
    }
  }
  void pastedBreakIsRefusedNamingTheBox() {
    QFETCH(QString, box);
    QFETCH(QString, pasted);
    QFETCH(QString, message);
    TempDir dir;
    const QByteArray sample = SampleWarp();
    QVERIFY(dir.writeFile("warp.txt", sample));
    frmwarpw w(dir.path());
    const QStringList before = list(w)->items();
    // All three boxes start out valid, so the pasted break is the only possible reason for a
    // refusal.
    fill(w, "7", "1000,230,110", "2000,45,67");
    // The fetched local named box hides the helper function, so the control is looked up directly.
    TextBox* target = Control<TextBox>(w, box);
    QVERIFY(test::PasteAtEnd(w, target, pasted));

    press(w, "Command1");
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, message);
    QCOMPARE(shown[0].icon, Icon::Critical);
    QCOMPARE(list(w)->items(), before);
    press(w, "Command3");
    // value(0) yields a default message when none was shown, so the comparison fails normally
    // instead of indexing an empty list.
    QCOMPARE(gm::test::MessageHead(Dialogs::TakeShown().value(0).text), U("保存成功！"));
    QCOMPARE(dir.readFile("warp.txt"), sample);
  }

  void deleteAndSave() {
    TempDir dir;
    const QByteArray sample = SampleWarp();
    QVERIFY(dir.writeFile("warp.txt", sample));
    frmwarpw w(dir.path());
    ListBox* ls1 = list(w);

    press(w, "Command2");  // nothing selected
    QCOMPARE(ls1->count(), 30);
    QVERIFY(Dialogs::TakeShown().isEmpty());

    // Remove entry 5, add 7 (allowed: only 70 exists), save.
    const int index = ls1->items().indexOf(QRegularExpression("^5\t.*"));
    QVERIFY(index >= 0);
    // The text is kept because the expected file is built further down by removing exactly this
    // line.
    const QString removed = ls1->item(index);
    // Selecting from code fills the boxes just as a click does, which the next check relies on.
    ls1->setSelectedIndex(index);
    QCOMPARE(box(w, "bh")->text(), QString("5"));
    press(w, "Command2");
    QCOMPARE(ls1->count(), 29);
    QVERIFY(!ls1->items().contains(removed));
    QCOMPARE(ls1->selectedIndex(), -1);
    press(w, "Command2");  // the selection went with the entry
    QCOMPARE(ls1->count(), 29);

    fill(w, "7", "1000,230,110", "2000,45,67");
    press(w, "Command1");
    fill(w, "77", "1000,230,110", "2000,45,67");
    press(w, "Command1");
    QVERIFY(Dialogs::TakeShown().isEmpty());
    // A deletion and two additions are pending by now, and the file must still be untouched.
    QCOMPARE(dir.readFile("warp.txt"), sample);
    press(w, "Command3");
    QByteArray expected = sample;
    // The line goes together with its own CR LF, so no empty line remains where it stood.
    expected.replace(removed.toUtf8() + "\r\n", "");
    expected += "7\t1000\t230\t110\t2000\t45\t67\r\n77\t1000\t230\t110\t2000\t45\t67\r\n";
    QCOMPARE(dir.readFile("warp.txt"), expected);
    // The message names the lines the two new entries now have: the file's last two.
    QVERIFY(expected.endsWith("\r\n") && !expected.contains("\r\r"));
    // Equals the number of lines because the check before it makes sure the file ends in a line
    // break. The two new entries come last, on lines - 1 and lines.
    const qsizetype lines = expected.count('\n');
    QCOMPARE(onlyMessage().text, SuccessText(U("保存成功！"), {{dir.filePath("warp.txt"), lines - 1, lines}}));

    // Saving again changes nothing and names no line; a new window reads the saved list.
    press(w, "Command3");
    // The first save turned the new entries into ordinary lines of the file, so a repeat has
    // nothing new to name.
    QCOMPARE(onlyMessage().text, SuccessText(U("保存成功！"), {{dir.filePath("warp.txt")}}));
    QCOMPARE(dir.readFile("warp.txt"), expected);
    frmwarpw again(dir.path());
    QCOMPARE(list(again)->items(), ls1->items());
  }

  void lfOnlyStaysLfOnly() {
    TempDir dir;
    // The comment line holds bytes above 0x7F, which must come back unchanged although the list
    // does not show that line.
    const QByteArray file = "0\t\t\t\t\t\t\n#\xD7\xA2\xCA\xCD\n1\t1000\t1\t1\t2000\t2\t2\n";
    QVERIFY(dir.writeFile("warp.txt", file));
    frmwarpw w(dir.path());
    fill(w, U("北门"), "1000,5,5", "2000,6,6");
    press(w, "Command1");
    press(w, "Command3");
    QCOMPARE(gm::test::MessageHead(onlyMessage().text), U("保存成功！"));
    // The appended entry is encoded in GBK and ends in a bare LF, like the lines already there.
    QCOMPARE(dir.readFile("warp.txt"), file + Gbk(U("北门\t1000\t5\t5\t2000\t6\t6\n")));
  }

  void externalChangeIsNotOverwritten() {
    TempDir dir;
    QVERIFY(dir.writeFile("warp.txt", SampleWarp()));
    frmwarpw w(dir.path());
    fill(w, "7", "1,2,3", "4,5,6");
    press(w, "Command1");
    const QByteArray theirs = SampleWarp() + "3000\t1\t1\t1\t2\t2\t2\r\n";
    // Written after the window has loaded its table, as another program would do it; a save based
    // on the loaded state would lose the added line.
    QVERIFY(dir.writeFile("warp.txt", theirs));
    press(w, "Command3");
    const Dialogs::Shown shown = onlyMessage();
    QCOMPARE(shown.icon, Icon::Critical);
    QVERIFY2(shown.text.contains(U("已被其他程序改动")), qPrintable(shown.text));
    QVERIFY(shown.text.contains(U("重新打开本窗口")));
    QCOMPARE(dir.readFile("warp.txt"), theirs);
    // A refused save may leave neither a temporary file nor a backup folder.
    QCOMPARE(dir.entries(), QStringList({"warp.txt"}));
  }

  void missingFileIsCreatedOnSave() {
    TempDir dir;
    frmwarpw w(dir.path());
    QCOMPARE(list(w)->count(), 0);
    QCOMPARE(status(w), U("*未找到Warp.txt文件!"));
    QVERIFY(Dialogs::TakeShown().isEmpty());
    // Deleting from an empty list must do nothing and say nothing; a message from here would make
    // the later onlyMessage() count two.
    press(w, "Command2");
    fill(w, U("东门"), "1000,1,2", "2000,3,4");
    press(w, "Command1");
    press(w, "Command3");
    QCOMPARE(gm::test::MessageHead(onlyMessage().text), U("保存成功！"));
    // There was no earlier table to back up, so no SCript folder appears either.
    QCOMPARE(dir.entries(), QStringList({"warp.txt"}));
    // A table made from nothing gets GBK text and CR LF line ends.
    QCOMPARE(dir.readFile("warp.txt"), Gbk(U("东门\t1000\t1\t2\t2000\t3\t4\r\n")));
  }

  void otherLetterCaseIsFound() {
    TempDir dir;
    const QByteArray sample = SampleWarp();
    QVERIFY(dir.writeFile("Warp.txt", sample));
    frmwarpw w(dir.path());
    QCOMPARE(list(w)->count(), 30);
    QCOMPARE(status(w), U(kLoaded));
    fill(w, "7", "1,2,3", "4,5,6");
    press(w, "Command1");
    press(w, "Command3");
    QCOMPARE(gm::test::MessageHead(onlyMessage().text), U("保存成功！"));
    // No second table in the other spelling; the table's backup under its own.
    QCOMPARE(dir.entries(), QStringList({"SCript", "Warp.txt"}));
    QCOMPARE(dir.readFile("Warp.txt"), sample + "7\t1\t2\t3\t4\t5\t6\r\n");
    // One save makes one backup, and it holds the bytes from before that save.
    QCOMPARE(dir.backupsOf("Warp.txt"), QList<QByteArray>{sample});
  }

  void unreadableFileIsReportedAndKept_data() {
    QTest::addColumn<bool>("folder");
    QTest::newRow("read fails") << false;
    QTest::newRow("a folder named warp.txt") << true;
  }
  void unreadableFileIsReportedAndKept() {
    QFETCH(bool, folder);
    TempDir dir;
    FaultEnv env;
    // Must be in force before the window is built, because the read that has to fail happens in
    // the constructor.
    ScopedEnv scoped(&env);
    if (folder) {
      QVERIFY(QDir(dir.path()).mkdir("warp.txt"));
    } else {
      QVERIFY(dir.writeFile("warp.txt", SampleWarp()));
      env.Fail(FaultEnv::Op::Read, "warp.txt", "Permission denied");
    }
    frmwarpw w(dir.path());
    const Dialogs::Shown shown = onlyMessage();
    QCOMPARE(shown.icon, Icon::Critical);
    QVERIFY2(shown.text.startsWith(U("无法读取文件“warp.txt”：")), qPrintable(shown.text));
    if (!folder) QVERIFY(shown.text.endsWith("Permission denied"));
    QCOMPARE(status(w), U("*读取Warp.txt文件失败!"));
    QCOMPARE(list(w)->count(), 0);

    // From here on the file could be read and written again. The save must be refused all the
    // same: the list was never filled from the file, so writing it would replace the table with
    // the one entry just added.
    env.Clear();
    fill(w, "1", "1,2,3", "4,5,6");
    press(w, "Command1");
    press(w, "Command3");
    const Dialogs::Shown refused = onlyMessage();
    QCOMPARE(refused.icon, Icon::Critical);
    QVERIFY(refused.text.contains(U("不能保存")));
    // Shows that the refusal comes before writing begins, not from a write that was tried and then
    // undone.
    QCOMPARE(env.calls(FaultEnv::Op::WriteBeforeTemp), 0);
    if (!folder) QCOMPARE(dir.readFile("warp.txt"), SampleWarp());
    QCOMPARE(dir.entries(), QStringList({"warp.txt"}));
  }

  void failedWriteIsReportedNotConfirmed() {
    TempDir dir;
    FaultEnv env;
    ScopedEnv scoped(&env);
    QVERIFY(dir.writeFile("warp.txt", SampleWarp()));
    frmwarpw w(dir.path());
    fill(w, "7", "1,2,3", "4,5,6");
    press(w, "Command1");
    // Set only after loading and adding, so the rename that puts the new file in place is the step
    // that fails.
    env.Fail(FaultEnv::Op::Rename, "warp.txt");
    press(w, "Command3");
    const Dialogs::Shown shown = onlyMessage();
    QCOMPARE(shown.icon, Icon::Critical);
    QCOMPARE(shown.text, U("无法写入文件“warp.txt”：Permission denied"));
    QCOMPARE(dir.readFile("warp.txt"), SampleWarp());
    env.Clear();
    // The failed save must not have dropped the pending entry: the same window succeeds once the
    // fault is gone, without typing anything again.
    press(w, "Command3");
    QCOMPARE(gm::test::MessageHead(onlyMessage().text), U("保存成功！"));
    QCOMPARE(dir.readFile("warp.txt"), SampleWarp() + "7\t1\t2\t3\t4\t5\t6\r\n");
  }

  void dragsOnlyByTheBackgroundWithTheLeftButton() {
    TempDir dir;
    frmwarpw w(dir.path());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    int moves = 0;
    // The hook receives the window to be dragged, so moves can be counted without a real window
    // manager drag.
    CHTool::SetDragHookForTesting([&](QWidget* win) {
      QCOMPARE(win, static_cast<QWidget*>(&w));
      ++moves;
    });
    Drag(&w, Qt::RightButton, QPoint(2, 2));
    QCOMPARE(moves, 0);
    Drag(&w, Qt::LeftButton, QPoint(2, 2));
    QCOMPARE(moves, 1);
    Drag(Control<Label>(w, "lblnote_0"), Qt::LeftButton);
    Drag(Control<Label>(w, "Label1_1"), Qt::LeftButton);
    // Labels and the list do not start a drag, so the count stays at the one move made on the
    // background.
    Drag(list(w)->viewport(), Qt::LeftButton, QPoint(3, 3));
    QCOMPARE(moves, 1);
    // The hook holds references to locals of this test and has to be removed before they go out of
    // scope.
    CHTool::SetDragHookForTesting({});
  }

  // A table large enough that reading or saving it may take a while gets a note while it does;
  // one of real size never does.
  void aNoteStandsOverLargeLoadsAndSavesOnly() {
    struct Case {
      const char* name;
      QByteArray table;
      QStringList notes;
    };
    QByteArray large = "# generated\r\n";
    while (large.size() < Dialogs::kBusyNoteBytes) {
      // The size reached so far serves as the ID. It grows with every line, so no ID occurs twice.
      large += QByteArray::number(large.size()) + "\t1000\t147\t154\t1001\t132\t130\r\n";
    }
    // Rounds to the nearest MB by adding half of one before the shift: 33554470 bytes give
    // (33554470 + 524288) >> 20 = 32.
    const QString mb = QString::number((large.size() + (1 << 19)) >> 20);
    const Case cases[] = {
        {"real size", SampleWarp(), {}},
        {"32 MB", large,
         {U("正在读取Warp.txt（%1 MB），请稍候...").arg(mb),
          U("正在保存Warp.txt（%1 MB），请稍候...").arg(mb)}},
    };
    for (const Case& c : cases) {
      TempDir dir;
      QVERIFY(dir.writeFile("warp.txt", c.table));
      // Clears notes of the previous round, so only those of this window are compared.
      Dialogs::TakeBusyNotes();
      frmwarpw w(dir.path());
      // Deleting one entry gives the save a real change to write.
      list(w)->setSelectedIndex(0);
      press(w, "Command2");
      press(w, "Command3");
      QCOMPARE(gm::test::MessageHead(onlyMessage().text), U("保存成功！"));
      // Notes are compared in order, the one for reading first and the one for saving second; the
      // sample table must produce none.
      QCOMPARE(Dialogs::TakeBusyNotes(), c.notes);
    }
  }

  // After 添加 the new entry is the selected one, in view, and 删除 takes it back; the boxes keep
  // what was typed. Whatever was selected before (here the first entry, scrolled away from the
  // end) gives way to it.
  void addSelectsAndShowsTheNewEntry() {
    TempDir dir;
    QByteArray file;
    for (int i = 1; i <= 500; ++i) file += QByteArray::number(i) + "\t1000\t1\t1\t2000\t2\t2\r\n";
    QVERIFY(dir.writeFile("warp.txt", file));
    frmwarpw w(dir.path());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ListBox* ls = list(w);
    ls->setSelectedIndex(0);
    QCOMPARE(box(w, "bh")->text(), U("1"));

    const QStringList before = ls->items();
    // In the second round the entry selected beforehand is the one added in the first, so the
    // selection has to move on from a new entry too.
    for (const char* id : {"9001", "9002"}) {
      fill(w, U(id), U(" 1,2,3,4"), U("4,5,6"));
      press(w, "Command1");
      QVERIFY(Dialogs::TakeShown().isEmpty());
      const int last = ls->count() - 1;
      // The source " 1,2,3,4" loses its outer space and its fourth part in the entry, while the
      // box, checked below, keeps it as typed.
      QCOMPARE(ls->item(last), U(id) + U("\t1\t2\t3\t4\t5\t6"));
      QCOMPARE(ls->selectedIndex(), last);
      QCOMPARE(ls->currentIndex().row(), last);
      // Lets pending layout and scrolling happen before the position of the row is measured.
      QApplication::processEvents();
      const QRect shown = ls->visualRect(ls->currentIndex());
      // Entries are wider than the list: only the rows count.
      QVERIFY2(shown.top() >= 0 && shown.bottom() <= ls->viewport()->rect().bottom(), id);
      QCOMPARE(box(w, "bh")->text(), U(id));
      QCOMPARE(box(w, "qs")->text(), U(" 1,2,3,4"));
    }
    press(w, "Command2");
    // The selection was on 9002, so that one is gone while 9001 stays.
    QCOMPARE(ls->items(), before + QStringList{U("9001\t1\t2\t3\t4\t5\t6")});
    QCOMPARE(dir.readFile("warp.txt"), file);
  }

  // The refusal of a taken ID says where the entry that holds it is: its line in the file as it
  // is on disk (lines counted as the file splits them: CR LF, LF and a lone CR), or an entry
  // added in this window and not yet saved. After a save the added entries are lines too.
  void takenIdNamesItsLine() {
    TempDir dir;
    const QByteArray file =
        "# ID\tmap\tx\ty\r\n"                  // 1
        "\r\n"                                 // 2
        "10\t1000\t1\t1\t2000\t2\t2\r"         // 3, a lone CR
        "20\t1000\t1\t1\t2000\t2\t2\n"         // 4, a lone LF
        "short\r\n"                            // 5, a placeholder
        "30\t1000\t1\t1\t2000\t2\t2\r\n"       // 6
        "30\t1001\t1\t1\t2001\t2\t2\r\n";      // 7, the same ID again
    QVERIFY(dir.writeFile("Warp.txt", file));
    frmwarpw w(dir.path());
    // The points are fixed and valid, so only the ID can be the reason for a refusal. As the
    // lambda returns the text, a wrong icon is reported through qFatal.
    const auto refusal = [&w](const char* id) {
      fill(w, U(id), U("1,2,3"), U("4,5,6"));
      press(w, "Command1");
      const Dialogs::Shown shown = onlyMessage();
      if (shown.icon != Icon::Critical) qFatal("not an error");
      return shown.text;
    };
    const struct {
      const char* id;
      const char* text;
    } cases[] = {
        {"10", "ID重复：Warp.txt第3行已有ID“10”。"},
        {"20", "ID重复：Warp.txt第4行已有ID“20”。"},
        {"30", "ID重复：Warp.txt第6行已有ID“30”。"},
    };
    for (const auto& c : cases) QCOMPARE(refusal(c.id), U(c.text));

    fill(w, U("40"), U("1,2,3"), U("4,5,6"));
    press(w, "Command1");
    QVERIFY(Dialogs::TakeShown().isEmpty());
    QCOMPARE(refusal(" 40 "), U("ID重复：本次新添加、尚未保存的条目已有ID“40”。"));

    // A deletion is not on disk yet: the lines named are still the file's.
    list(w)->setSelectedIndex(0);
    press(w, "Command2");
    QCOMPARE(refusal("30"), U("ID重复：Warp.txt第6行已有ID“30”。"));

    press(w, "Command3");
    QCOMPARE(gm::test::MessageHead(onlyMessage().text), U("保存成功！"));
    QCOMPARE(refusal("30"), U("ID重复：Warp.txt第5行已有ID“30”。"));
    QCOMPARE(refusal("40"), U("ID重复：Warp.txt第7行已有ID“40”。"));
    // Entry 10 took its lone CR with it, the other lines keep their own ends, and the new one gets
    // CR LF.
    QCOMPARE(dir.readFile("Warp.txt"), "# ID\tmap\tx\ty\r\n"
                                       "\r\n"
                                       "20\t1000\t1\t1\t2000\t2\t2\n"
                                       "short\r\n"
                                       "30\t1000\t1\t1\t2000\t2\t2\r\n"
                                       "30\t1001\t1\t1\t2001\t2\t2\r\n"
                                       "40\t1\t2\t3\t4\t5\t6\r\n");
  }

  // Real tables hold 5–7 thousand entries; a hundred times that must still feel immediate. The
  // bounds are loose on purpose (a loaded test machine); the timings are printed.
  void millionLinesStayFast() {
    constexpr int kLines = 1000000;
    TempDir dir;
    QByteArray file = "0\t\t\t\t\t\t\r\n# generated\r\n";
    // A line needs at most 35 bytes: 7 digits of ID, 26 for the six other fields with their TABs
    // and 2 for the line end.
    file.reserve(qsizetype(kLines) * 36);
    for (int i = 1; i <= kLines; ++i) {
      file += QByteArray::number(i) + "\t1000\t147\t154\t1001\t132\t130\r\n";
    }
    QVERIFY(dir.writeFile("warp.txt", file));

    QElapsedTimer timer;
    timer.start();
    frmwarpw w(dir.path());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // restart() returns the time since the last start and begins again, so each figure covers only
    // the steps since the one before.
    const qint64 load = timer.restart();
    QCOMPARE(list(w)->count(), kLines);

    fill(w, "1000001", "1,2,3", "4,5,6");
    press(w, "Command1");
    const qint64 add = timer.restart();
    QCOMPARE(list(w)->count(), kLines + 1);
    // Rows count from 0, so the entry added after kLines others has the index kLines.
    QCOMPARE(list(w)->selectedIndex(), kLines);
    QCOMPARE(list(w)->currentIndex().row(), kLines);
    // In view once the list is laid out that far (a batch at a time, while the window answers).
    const auto inView = [&w] {
      const QRect shown = list(w)->visualRect(list(w)->currentIndex());
      return shown.isValid() && shown.top() >= 0 &&
             shown.bottom() <= list(w)->viewport()->rect().bottom();
    };
    QTRY_VERIFY_WITH_TIMEOUT(inView(), 5000);
    // Keeps the wait for the list's layout out of the time measured for the refusal.
    timer.restart();

    fill(w, "999999", "1,2,3", "4,5,6");  // the last but one: the whole scan before the refusal
    press(w, "Command1");
    const qint64 refuse = timer.restart();
    // Line 1 and 2 are the placeholder and the comment: entry i is on line i + 2.
    QCOMPARE(onlyMessage().text, U("ID重复：warp.txt第1000001行已有ID“999999”。"));

    // Row 500000 holds ID 500001. Row 10, deleted next, lies before it and so still holds ID 11.
    list(w)->setSelectedIndex(kLines / 2);
    press(w, "Command2");
    list(w)->setSelectedIndex(10);
    press(w, "Command2");
    const qint64 remove = timer.restart();
    QCOMPARE(list(w)->count(), kLines - 1);

    press(w, "Command3");
    const qint64 save = timer.restart();
    QCOMPARE(gm::test::MessageHead(onlyMessage().text), U("保存成功！"));

    qInfo(
        "1M lines: load %lld ms, add %lld ms, refused add %lld ms, two deletes %lld ms, save %lld "
        "ms",
        load, add, refuse, remove, save);
    QByteArray expected = file;
    // The pattern starts with the previous line's CR LF and puts it back. Without that anchor the
    // next one, for ID 11, would also match the end of lines such as 111 or 211.
    expected.replace("\r\n500001\t1000\t147\t154\t1001\t132\t130\r\n", "\r\n");
    expected.replace("\r\n11\t1000\t147\t154\t1001\t132\t130\r\n", "\r\n");
    expected += "1000001\t1\t2\t3\t4\t5\t6\r\n";
    // The sizes are compared first because they give a readable failure; the contents are then
    // checked as a plain yes or no.
    QCOMPARE(dir.readFile("warp.txt").size(), expected.size());
    QVERIFY(dir.readFile("warp.txt") == expected);

    // The bounds come last, after the timings have been printed and the saved bytes checked, so a
    // slow run still reports all its figures.
    QVERIFY2(load < 6000, "load");
    QVERIFY2(add < 2000, "add");
    QVERIFY2(refuse < 2000, "refused add");
    QVERIFY2(remove < 3000, "delete");
    QVERIFY2(save < 4000, "save");
  }
};

// Supplies main() with the application object the widgets need. The moc file included after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(FrmwarpwTest)
#include "tst_frmwarpw.moc"

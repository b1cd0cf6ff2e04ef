// The command library window: the built-in list, each note shown as the tooltip of the entry
// under the pointer, adding and deleting entries, and saving both files so that line i of the
// notes stays the note of command i.
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

#include "ui/chtool.h"
#include "ui/controls.h"
#include "store/written.h"
#include "ui/dialogs.h"
#include "os/env.h"
#include "store/textio.h"
#include "forms/frmcode/frmcode.h"
#include "forms/frmmain/frmmain.h"
#include "support/faultenv.h"
#include "support/windowtest.h"
#include "support/textfixtures.h"

using namespace gm;
using gm::test::Drag;
using gm::test::U;
using gm::test::Control;

namespace {

// The built-in list as the design gives it.
struct Row {
  // Both texts are UTF-8 literals that pass through U() before they are compared with what the
  // window holds.
  const char* command;
  const char* note;
};
// Written out here instead of being read from the library's own table, so that a change to that
// table shows up as a failure. The position of a row is its index in the list: "warp 0," is entry
// 14 and "fame" entry 22.
const Row kDesign[] = {
    {"level ", "level >= == != <= > < 等级数  用于判断等级"},
    {"job ", "job >= == != <= > < 职业编号 用于判断职业"},
    {"lp ", "lp >= == != <= > < lp值 用语判断lp的值(生命)"},
    {"fp ", "fp >= == != <= > < fp值 用语判断lp的值(魔力命)"},
    {"setlevel ", "setlevel 等级数 用于改变玩家等级(无属性点的获得)"},
    {"killitem ", "killitem 物品编号 用于收走物品"},
    {"killpet ", "killpet 宠物编号 用于收走宠物"},
    {"endevent ", "endevent 事件编号 ==0 ==1 用于指明事件是否结束"},
    {"gold ", "gold >= == != <= > < gold值 用语判断金钱的值"},
    {"nowevent ", "nowevent 事件编号 ==0 ==1 用于指明正在进行的事件是否结束"},
    {"imagetype ", "???"},
    {"skilllv ", "skilllv 技能编号 >= == != <= > < 等级值 用于判断技能等级数"},
    {"petlevel ", "petlevel 宠物编号 >= == != <= > < 等级 用语判断特定宠物的等级"},
    {"checktitle ", "checktitle 获得称号？"},
    {"warp 0,", "warp 0, 传送至 如 warp 0,1000,230,110"},
    {"givepet ", "givepet 宠物编号 用于给宠物"},
    {"addgold ", "addgold 0~1000000 给钱"},
    {"giveitem ", "giveitem 物品编号 用于给物品"},
    {"item ", "item 物品编号 >= == != <= > <  数量 用于判断是否持有特定物品"},
    {"systemmessage ", "systemmessage 消息 制定一个系统的消息(黄色的)"},
    {"CheckRealTime ", "检查真实时间"},
    {"SetLoginPoint", "设置登陆点，具体可以在GMSV内修改"},
    {"fame", "fame >= == != <= > < 值 判断声望的值“"},
};

// One side of the table in list order. Entry i of DesignColumn(false) belongs to entry i of
// DesignColumn(true), which the tests keep by removing the same index from both.
QStringList DesignColumn(bool notes) {
  QStringList column;
  for (const Row& row : kDesign) column.append(U(notes ? row.note : row.command));
  return column;
}

// The file a list is saved as when the file is new: code page 936, CR LF after every line.
QByteArray NewFileBytes(const QStringList& lines) {
  // join() puts CR LF between the lines and the extra one ends the last line, so 23 lines give 23
  // line ends.
  QByteArray bytes;
  // QVERIFY returns without a value on failure and so cannot be used in a function that returns
  // bytes; qFatal stops the run instead of comparing with an incomplete expectation.
  if (!Encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), Encoding::Gbk, &bytes)) {
    qFatal("test text not in code page 936");
  }
  return bytes;
}

const QString kCommandFile = U("NPC常用代码.txt");
const QString kNoteFile = U("NPC常用代码~.txt");
const QString kSaved = U("保存成功！下次开启本创体时会自动加载！");
// The message after a save: the design's text, then the two files it wrote.
QString SavedIn(const TempDir& dir) {
  return SuccessText(kSaved, {{dir.filePath(kCommandFile)}, {dir.filePath(kNoteFile)}});
}

}  // namespace

class FrmcodeTest : public QObject {
  Q_OBJECT

  static ListBox* ls1(frmcode& w) { return Control<ListBox>(w, "ls1"); }
  // The list of notes, which is not visible. Its entry i must stay the note of entry i in ls1
  // through each addition and deletion, and the tooltips are compared with it.
  static ListBox* ls2(frmcode& w) { return Control<ListBox>(w, "ls2"); }
  // click() does nothing on a disabled button, but it works while the window is not shown, so
  // tests that need no pointer skip open().
  static void press(frmcode& w, const char* button) { Control<QPushButton>(w, button)->click(); }
  // Replaces whatever the box holds and presses 添加. The window leaves the text in place
  // afterwards, so a second add() must set it anew.
  static void add(frmcode& w, const QString& text) {
    Control<TextBox>(w, "Text1")->setText(text);
    press(w, "Command1");
  }

  // On screen, so that pointer moves reach the list the way a user's do (mouse tracking and
  // the tooltip timer included).
  static void open(frmcode& w) {
    w.move(20, 20);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
  }

  // Brings the pointer from the buttons onto a point of the list's viewport.
  static void hoverAt(frmcode& w, QPoint point) {
    // A tip left over from an earlier hover would satisfy a later check, so it has to be gone
    // first. Going by way of the save button makes the pointer enter the list anew, even if it
    // already was at the same point.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    QTest::mouseMove(Control<QPushButton>(w, "Command2"));
    QTest::mouseMove(ls1(w)->viewport(), point);
  }
  static QRect rowRect(frmcode& w, int row) {
    const QModelIndex index = ls1(w)->model()->index(row, 0);
    // visualRect() is relative to the viewport and may lie outside it for a row further down, such
    // as an added entry 23; scrolling first makes the rectangle one that the pointer can reach.
    ls1(w)->scrollTo(index);
    return ls1(w)->visualRect(index);
  }
  // The tooltip text of the list with the pointer on entry row.
  static QString tipOf(frmcode& w, int row) {
    hoverAt(w, rowRect(w, row).center());
    // This is the list's toolTip property, set as soon as the pointer moves. The popup follows
    // after a delay and is checked separately through QToolTip.
    return ls1(w)->toolTip();
  }

 private slots:
  void init() {
    // In test mode messages are recorded for TakeShown() to hand out, so a slot can go on after
    // pressing a button that reports something.
    Dialogs::SetTestMode(true);
    QToolTip::hideText();
  }

  void startsWithDesignState() {
    TempDir dir;
    frmcode w(dir.path());
    open(w);
    QCOMPARE(w.windowTitle(), U("Quenlix-更多NPC命令-Oramund制作"));
    QCOMPARE(w.windowOpacity(), 1.0);
    auto* hint = Control<Label>(w, "Label1");
    QCOMPARE(hint->text(), U("*如果需要添加注释请用\":\"隔开。"));
    QCOMPARE(hint->palette().color(QPalette::WindowText), QColor(255, 0, 255));
    QCOMPARE(Control<TextBox>(w, "Text1")->text(), QString());
    QCOMPARE(Control<QPushButton>(w, "Command1")->text(), U("添加"));
    QCOMPARE(Control<QPushButton>(w, "Command3")->text(), U("删除选中"));
    QCOMPARE(Control<QPushButton>(w, "Command2")->text(), U("保存"));
    QVERIFY(ls1(w)->isVisible());
    // The list of notes exists and is filled, but must not be seen.
    QVERIFY(!ls2(w)->isVisible());

    // The list on top, then the hint, the entry box and the row of buttons; nothing clipped.
    auto* text1 = Control<TextBox>(w, "Text1");
    auto* add = Control<QPushButton>(w, "Command1");
    auto* del = Control<QPushButton>(w, "Command3");
    auto* save = Control<QPushButton>(w, "Command2");
    QVERIFY(ls1(w)->geometry().bottom() < hint->geometry().top());
    QVERIFY(hint->geometry().bottom() < text1->geometry().top());
    QVERIFY(text1->geometry().bottom() < add->geometry().top());
    QVERIFY(add->x() < del->x() && del->x() < save->x());
    QCOMPARE(add->y(), save->y());
    // A width of at least the size hint means that the Chinese texts fit with the font in use,
    // whatever that font is.
    QVERIFY(hint->width() >= hint->sizeHint().width());
    for (QPushButton* b : {add, del, save}) QVERIFY(b->width() >= b->sizeHint().width());

    // Not moved by dragging its body.
    int drags = 0;
    // The hook counts the drags that would move a window; the two Drag() calls, one near the lower
    // left corner and one on the hint, must not produce any.
    CHTool::DragHook previous = CHTool::SetDragHookForTesting([&](QWidget*) { ++drags; });
    Drag(&w, Qt::LeftButton, QPoint(2, w.height() - 2));
    Drag(hint, Qt::LeftButton);
    // Restored before the comparison: a failing QCOMPARE returns at once and would leave a hook
    // behind that refers to the local drags.
    CHTool::SetDragHookForTesting(previous);
    QCOMPARE(drags, 0);
    QVERIFY(Dialogs::TakeShown().isEmpty());
  }

  void menuOpensOneInstance() {
    TempDir dir;
    frmmain main(dir.path());
    main.onOpenCommandLibrary();
    frmcode* first = main.codeWindow();
    QVERIFY(first);
    QVERIFY(first->isVisible());
    QCOMPARE(first->windowOpacity(), 1.0);
    main.onOpenCommandLibrary();
    QCOMPARE(main.codeWindow(), first);
    first->close();
    QTRY_VERIFY(!main.codeWindow());
  }

  void builtInsWithNeitherFile() {
    TempDir dir;
    frmcode w(dir.path());
    open(w);
    QCOMPARE(ls1(w)->items(), DesignColumn(false));
    QCOMPARE(ls2(w)->items(), DesignColumn(true));
    QCOMPARE(ls1(w)->item(14), U("warp 0,"));
    QCOMPARE(tipOf(w, 14), U("warp 0, 传送至 如 warp 0,1000,230,110"));
    // Resting there shows it.
    QTRY_COMPARE(QToolTip::text(), U("warp 0, 传送至 如 warp 0,1000,230,110"));
    QCOMPARE(ls1(w)->item(10), U("imagetype "));
    QCOMPARE(tipOf(w, 10), U("???"));
    QTRY_COMPARE(QToolTip::text(), U("???"));
    QCOMPARE(tipOf(w, 22), U("fame >= == != <= > < 值 判断声望的值“"));
    QVERIFY(Dialogs::TakeShown().isEmpty());
    // Opening the window shows the built-in list without writing it; the files come into being
    // with the first save.
    QVERIFY(dir.entries().isEmpty());
  }

  // The same splitting rule as in the library tests, here followed through the text box into both
  // lists and the tooltip. A text of spaces counts as an entry, unlike an empty box, which
  // addRefusesAnEmptyEntry covers.
  void addSplitsAtTheFirstColon_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("note");
    QTest::newRow("none") << U("giveitem 100") << U("giveitem 100") << U("暂时没有注释");
    QTest::newRow("two") << U("a:b:c") << U("a") << U("b:c");
    QTest::newRow("leading") << U(":note") << U("") << U("note");
    QTest::newRow("trailing") << U("cmd:") << U("cmd") << U("");
    QTest::newRow("full-width") << U("cmd：注") << U("cmd：注") << U("暂时没有注释");
    QTest::newRow("spaces only") << U("   ") << U("   ") << U("暂时没有注释");
  }
  void addSplitsAtTheFirstColon() {
    QFETCH(QString, text);
    QFETCH(QString, command);
    QFETCH(QString, note);
    TempDir dir;
    frmcode w(dir.path());
    open(w);
    add(w, text);
    // The 23 built-in entries occupy indices 0 to 22, so the new one is the 24th, at index 23, in
    // both lists.
    QCOMPARE(ls1(w)->count(), 24);
    QCOMPARE(ls1(w)->item(23), command);
    QCOMPARE(ls2(w)->item(23), note);
    QCOMPARE(tipOf(w, 23), note);
    // The box keeps its text after an addition, so that a variant of the entry can be typed
    // without starting over.
    QCOMPARE(Control<TextBox>(w, "Text1")->text(), text);
    QVERIFY(Dialogs::TakeShown().isEmpty());
  }

  void addRefusesAnEmptyEntry() {
    TempDir dir;
    frmcode w(dir.path());
    add(w, QString());
    QCOMPARE(ls1(w)->count(), 23);
    // Both lists are counted: a refusal that still added a note would shift all later additions
    // against their commands.
    QCOMPARE(ls2(w)->count(), 23);
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, U("代码窗内无内容，不允许添加!"));
    QCOMPARE(shown[0].icon, Icon::Exclamation);
    QCOMPARE(shown[0].title, U("Quenlix-Oramund制作"));
  }

  void saveWithNeitherFileThenReopen() {
    TempDir dir;
    {
      frmcode w(dir.path());
      press(w, "Command2");
      const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
      QCOMPARE(shown.size(), 1);
      QCOMPARE(shown[0].text, SavedIn(dir));
      QCOMPARE(shown[0].icon, Icon::Exclamation);
    }
    const QByteArray commands = dir.readFile(kCommandFile);
    const QByteArray notes = dir.readFile(kNoteFile);
    QCOMPARE(commands.count("\r\n"), 23);
    QCOMPARE(notes.count("\r\n"), 23);
    QCOMPARE(commands.toHex(), NewFileBytes(DesignColumn(false)).toHex());
    QCOMPARE(notes.toHex(), NewFileBytes(DesignColumn(true)).toHex());
    QVERIFY(commands.startsWith("level \r\njob \r\n"));

    frmcode again(dir.path());
    open(again);
    QCOMPARE(ls1(again)->items(), DesignColumn(false));
    QCOMPARE(tipOf(again, 18), U("item 物品编号 >= == != <= > <  数量 用于判断是否持有特定物品"));
    QVERIFY(Dialogs::TakeShown().isEmpty());
  }

  void twoAddsMakeTwentyFiveMatchingLines() {
    TempDir dir;
    {
      frmcode w(dir.path());
      add(w, U("setplayer:设置玩家"));
      add(w, U("nothing"));
      press(w, "Command2");
      QCOMPARE(Dialogs::TakeShown().size(), 1);
    }
    TextFile commands;
    TextFile notes;
    QVERIFY(ReadTextFile(dir.filePath(kCommandFile), &commands).ok());
    QVERIFY(ReadTextFile(dir.filePath(kNoteFile), &notes).ok());
    QCOMPARE(commands.lineCount(), size_t(25));
    QCOMPARE(notes.lineCount(), size_t(25));
    QCOMPARE(commands.line(23), U("setplayer"));
    QCOMPARE(notes.line(23), U("设置玩家"));
    QCOMPARE(commands.line(24), U("nothing"));
    // The default note is really written. An entry typed without a note still takes up its line,
    // which keeps the two files equally long.
    QCOMPARE(notes.line(24), U("暂时没有注释"));
    QCOMPARE(commands.line(22), U("fame"));
    // The last built-in pair is checked as well, to show that the additions went after it and not
    // into it.
    QCOMPARE(notes.line(22), DesignColumn(true).at(22));
  }

  void deleteKeepsEveryLaterNoteWithItsCommand() {
    TempDir dir;
    frmcode w(dir.path());
    open(w);
    press(w, "Command3");  // nothing selected: nothing happens
    QCOMPARE(ls1(w)->count(), 23);
    ls1(w)->setSelectedIndex(4);  // entry 5, "setlevel "
    press(w, "Command3");
    QCOMPARE(ls1(w)->count(), 22);
    QCOMPARE(ls2(w)->count(), 22);
    // The selection is dropped after a deletion, so a second press of the button does not take the
    // entry that moved up into the gap.
    QCOMPARE(ls1(w)->selectedIndex(), -1);
    QCOMPARE(ls1(w)->item(4), U("killitem "));
    for (int row = 3; row < 22; ++row) {
      // Rows before the deleted one are unchanged, and later rows have moved up by one: row 3 is
      // design row 3, row 4 is design row 5 and row 21 is design row 22.
      const int design = row < 4 ? row : row + 1;
      QCOMPARE(tipOf(w, row), U(kDesign[design].note));
    }
    press(w, "Command3");
    QCOMPARE(ls1(w)->count(), 22);

    press(w, "Command2");
    QCOMPARE(Dialogs::TakeShown().size(), 1);
    QStringList commands = DesignColumn(false);
    QStringList notes = DesignColumn(true);
    commands.removeAt(4);
    notes.removeAt(4);
    // The expected bytes come from removing index 4 in both columns, so a save that dropped the
    // command but kept its note would fail on the second file.
    QCOMPARE(dir.readFile(kCommandFile), NewFileBytes(commands));
    QCOMPARE(dir.readFile(kNoteFile), NewFileBytes(notes));
  }

  void noTooltipBelowTheLastEntryOrOnAnEmptyList() {
    TempDir dir;
    QVERIFY(dir.writeFile(kCommandFile, "a\r\nb\r\nc\r\n"));
    QVERIFY(dir.writeFile(kNoteFile, "na\r\nnb\r\nnc\r\n"));
    {
      frmcode w(dir.path());
      open(w);
      QCOMPARE(tipOf(w, 2), U("nc"));
      const QRect last = rowRect(w, 2);
      // About one row height below the last entry. The check that follows makes sure the point is
      // still inside the list, since outside it a missing tip would prove nothing.
      const QPoint below(last.center().x(), last.bottom() + last.height());
      QVERIFY(ls1(w)->viewport()->rect().contains(below));
      hoverAt(w, below);
      QCOMPARE(ls1(w)->toolTip(), QString());
      // Resting there shows nothing at all.
      QTest::qWait(1500);
      QVERIFY(!QToolTip::isVisible());
      // Away to the right of an entry's text is still on that entry.
      hoverAt(w, QPoint(ls1(w)->viewport()->width() - 3, last.center().y()));
      QCOMPARE(ls1(w)->toolTip(), U("nc"));
    }
    QVERIFY(dir.writeFile(kCommandFile, ""));
    QVERIFY(dir.writeFile(kNoteFile, ""));
    frmcode empty(dir.path());
    open(empty);
    QCOMPARE(ls1(empty)->count(), 0);
    // Planted so that the check below proves the pointer move clears the tip, and not merely that
    // an empty list never had one.
    ls1(empty)->setToolTip("stale");
    hoverAt(empty, QPoint(10, 5));
    QCOMPARE(ls1(empty)->toolTip(), QString());
  }

  void movingWithAButtonHeldChangesNothing() {
    TempDir dir;
    frmcode w(dir.path());
    open(w);
    QCOMPARE(tipOf(w, 0), U(kDesign[0].note));
    QSignalSpy moved(ls1(w), &ListBox::mouseMoved);
    QWidget* viewport = ls1(w)->viewport();
    const QPoint over = rowRect(w, 1).center();
    // A move with the left button held down: button() is NoButton, as for moves in general, while
    // buttons() holds the left one. QTest::mouseMove offers no way to say this, so the event is
    // built by hand and sent to the viewport.
    QMouseEvent move(QEvent::MouseMove, over, viewport->mapToGlobal(over), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    // The list still emits its signal for this move; it is the window that has to leave the
    // tooltip of entry 0 alone although the pointer is over entry 1.
    QCOMPARE(moved.size(), 1);
    QCOMPARE(ls1(w)->toolTip(), U(kDesign[0].note));
  }

  void notesThatLookLikeMarkupShowAsTyped() {
    TempDir dir;
    frmcode w(dir.path());
    open(w);
    // The note has both things that rich text would alter: tags, which would turn into formatting,
    // and two spaces in a row, which would shrink to one.
    add(w, U("x:<b>粗</b>  两格"));
    QCOMPARE(tipOf(w, 23), U("<b>粗</b>  两格"));
    QTRY_VERIFY(QToolTip::isVisible());
    // What the tip draws is the note's own characters, not bold text.
    QTextDocument shown;
    // A QToolTip draws text that looks like HTML as rich text. Running the popup's text through a
    // document gives back what the user reads, while the list's own toolTip keeps the note as
    // typed.
    shown.setHtml(QToolTip::text());
    QCOMPARE(shown.toPlainText(), U("<b>粗</b>  两格"));
  }

  void unequalFileLengthsPairByPosition() {
    TempDir dir;
    QVERIFY(dir.writeFile(kCommandFile, "a\r\nb\r\nc\r\nd\r\n"));
    QVERIFY(dir.writeFile(kNoteFile, "na\r\nnb\r\n"));
    {
      frmcode w(dir.path());
      QCOMPARE(Dialogs::TakeShown().size(), 1);  // the unequal line counts
      open(w);
      QCOMPARE(tipOf(w, 1), U("nb"));
      QCOMPARE(tipOf(w, 3), QString());
      ls1(w)->setSelectedIndex(3);  // a command without a note line
      press(w, "Command3");
      QCOMPARE(ls1(w)->items(), (QStringList{"a", "b", "c"}));
      add(w, U("e:ne"));
      QCOMPARE(tipOf(w, 3), U("ne"));
      QCOMPARE(tipOf(w, 2), QString());
      press(w, "Command2");
      QCOMPARE(Dialogs::TakeShown().size(), 1);
    }
    QCOMPARE(dir.readFile(kCommandFile), QByteArray("a\r\nb\r\nc\r\ne\r\n"));
    QCOMPARE(dir.readFile(kNoteFile), QByteArray("na\r\nnb\r\n\r\nne\r\n"));

    // More notes than commands: a new command gets its own note, not a left-over one, and the
    // left-over line stays after the paired notes.
    QVERIFY(dir.writeFile(kCommandFile, "a\r\n"));
    QVERIFY(dir.writeFile(kNoteFile, "na\r\nleft over\r\n"));
    frmcode w(dir.path());
    QCOMPARE(Dialogs::TakeShown().size(), 1);
    open(w);
    add(w, U("b:nb"));
    QCOMPARE(tipOf(w, 1), U("nb"));
    press(w, "Command2");
    QCOMPARE(Dialogs::TakeShown().value(0).text, SavedIn(dir));
    QCOMPARE(dir.readFile(kNoteFile), QByteArray("na\r\nnb\r\nleft over\r\n"));
  }

  void anLfOnlyLibraryStaysLfOnly() {
    TempDir dir;
    QVERIFY(dir.writeFile(kCommandFile, "a\nb\n"));
    QVERIFY(dir.writeFile(kNoteFile, "na\nnb\n"));
    frmcode w(dir.path());
    QCOMPARE(ls1(w)->items(), (QStringList{"a", "b"}));
    add(w, U("c:给钱"));
    press(w, "Command2");
    QCOMPARE(Dialogs::TakeShown().size(), 1);
    // A new line takes over the LF of the lines already there; a CR LF here would leave the file
    // with mixed line ends.
    QCOMPARE(dir.readFile(kCommandFile), QByteArray("a\nb\nc\n"));
    QCOMPARE(dir.readFile(kNoteFile).toHex(), QByteArray("na\nnb\n\xB8\xF8\xC7\xAE\n").toHex());
  }

  void anUnencodableEntryRefusesTheSave_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("file");
    QTest::newRow("in the command") << U("😀:x") << kCommandFile;
    // The command file, which can be encoded, is written before the note file. The refusal has to
    // come before either is touched, or the new command would stand without its note.
    QTest::newRow("in the note") << U("x:한국") << kNoteFile;
  }
  void anUnencodableEntryRefusesTheSave() {
    QFETCH(QString, entry);
    QFETCH(QString, file);
    TempDir dir;
    QVERIFY(dir.writeFile(kCommandFile, "a\r\n"));
    QVERIFY(dir.writeFile(kNoteFile, "\xB1\xA3\r\n"));
    frmcode w(dir.path());
    add(w, entry);
    press(w, "Command2");
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Icon::Critical);
    QVERIFY2(shown[0].text.contains(file), qPrintable(shown[0].text));
    QCOMPARE(dir.readFile(kCommandFile), QByteArray("a\r\n"));
    QCOMPARE(dir.readFile(kNoteFile), QByteArray("\xB1\xA3\r\n"));
    // Both files keep their bytes, and no temporary file is left beside them.
    QCOMPARE(dir.entries(), (QStringList{kCommandFile, kNoteFile}));
  }

  // A byte that does not decode survives a save when it came from the file, but the same text
  // typed (a pasted lone surrogate) is refused before it reaches the list.
  void aPastedRawByteIsRefusedWhileALoadedOneIsKept() {
    TempDir dir;
    QVERIFY(dir.writeFile(kCommandFile, "a\xFF\r\n"));
    QVERIFY(dir.writeFile(kNoteFile, "n\r\n"));
    frmcode w(dir.path());
    // The surrogate 0xDC81 stands for the single byte 0x81, which is the value the message names.
    // The letter after it matters: in code page 936 the byte 0x81 followed by "A" (0x41) forms one
    // two-byte character, so the entry would read back differently from what was typed.
    add(w, QStringLiteral("b") + QChar(0xDC81) + QStringLiteral("A:x"));
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Icon::Critical);
    QCOMPARE(shown[0].text, U("要写入文件“NPC常用代码.txt”的文字里有不是GBK文字的字节（0x81）：它是从某个表格里读来的，那个表格的这一处已经损坏。请先在那个表格里改正这一处，未写入任何内容。"));
    QCOMPARE(ls1(w)->count(), 1);
    QCOMPARE(ls2(w)->count(), 1);
    // The refused entry left the lists unchanged, so this save writes the loaded line back and its
    // byte 0xFF has to survive.
    press(w, "Command2");
    QCOMPARE(Dialogs::TakeShown().size(), 1);
    QCOMPARE(dir.readFile(kCommandFile), QByteArray("a\xFF\r\n"));
  }

  void aFailedSecondWriteIsReportedAndNotCalledASuccess() {
    TempDir dir;
    QVERIFY(dir.writeFile(kCommandFile, "a\r\n"));
    QVERIFY(dir.writeFile(kNoteFile, "na\r\n"));
    FaultEnv env;
    ScopedEnv scoped(&env);
    frmcode w(dir.path());
    add(w, U("b:nb"));
    // Set after the window has loaded its files and taken the new entry, so that the failure hits
    // the save alone.
    env.Fail(FaultEnv::Op::WriteBeforeTemp, kNoteFile);
    press(w, "Command2");
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Icon::Critical);
    QVERIFY2(shown[0].text.startsWith(U("无法写入文件“NPC常用代码~.txt”")), qPrintable(shown[0].text));
    // The command file is first in order, yet it must not have its new content when the note file
    // cannot be written.
    QCOMPARE(dir.readFile(kCommandFile), QByteArray("a\r\n"));
    QCOMPARE(dir.readFile(kNoteFile), QByteArray("na\r\n"));

    // Once the disk is back, the same lists save.
    env.Clear();
    // The failed attempt must neither lose the added entry nor alter the window's idea of what is
    // on disk. Otherwise this retry would miss "b" or be refused as a change by someone else.
    press(w, "Command2");
    QCOMPARE(Dialogs::TakeShown().size(), 1);
    QCOMPARE(dir.readFile(kCommandFile), QByteArray("a\r\nb\r\n"));
    QCOMPARE(dir.readFile(kNoteFile), QByteArray("na\r\nnb\r\n"));
  }

  // What changed on disk between opening the window and pressing 保存: another window's save, a
  // hand edit, a file that appeared or went away. The save must leave it as it is.
  void aSaveNeverOverwritesAChangeMadeSinceOpening_data() {
    QTest::addColumn<bool>("haveFiles");
    QTest::addColumn<QString>("changedFile");
    QTest::addColumn<QByteArray>("changedTo");  // empty: the file is removed
    QTest::newRow("notes edited by hand") << true << kNoteFile << QByteArray("na\r\nmine\r\n");
    // The change is a single space at the end of "b", which alters neither the number of lines nor
    // the visible text.
    QTest::newRow("commands edited by hand") << true << kCommandFile << QByteArray("a\r\nb \r\n");
    QTest::newRow("notes removed") << true << kNoteFile << QByteArray();
    // The window opened on the built-ins because there were no files. A file that has appeared
    // since is somebody else's work and counts as a change too.
    QTest::newRow("commands appeared") << false << kCommandFile << QByteArray("x\r\n");
    QTest::newRow("notes appeared") << false << kNoteFile << QByteArray("nx\r\n");
  }
  void aSaveNeverOverwritesAChangeMadeSinceOpening() {
    QFETCH(bool, haveFiles);
    QFETCH(QString, changedFile);
    QFETCH(QByteArray, changedTo);
    TempDir dir;
    if (haveFiles) {
      QVERIFY(dir.writeFile(kCommandFile, "a\r\nb\r\n"));
      QVERIFY(dir.writeFile(kNoteFile, "na\r\nnb\r\n"));
    }
    frmcode w(dir.path());
    QVERIFY(Dialogs::TakeShown().isEmpty());
    add(w, U("mine:我的"));
    // An empty value stands for removal, so these rows cannot express a file that was emptied.
    if (changedTo.isEmpty()) {
      QVERIFY(QFile::remove(dir.filePath(changedFile)));
    } else {
      QVERIFY(dir.writeFile(changedFile, changedTo));
    }
    // Recorded after the change made from outside: the refused save must keep that newer state,
    // not bring back the one the window was opened on.
    const QStringList entries = dir.entries();
    const QByteArray commands = dir.readFile(kCommandFile);
    const QByteArray notes = dir.readFile(kNoteFile);
    press(w, "Command2");
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Icon::Critical);
    QCOMPARE(shown[0].text, U("文件“%1”在本窗口打开之后已被其他程序改动，为免覆盖这些改动，"
                              "本次没有保存。请关闭并重新打开本窗口后再编辑!")
                                .arg(changedFile));
    QCOMPARE(dir.entries(), entries);
    QCOMPARE(dir.readFile(kCommandFile), commands);
    QCOMPARE(dir.readFile(kNoteFile), notes);
  }

  // Two windows open on one library: the second save must not wipe out the first one's entry.
  void twoWindowsDoNotOverwriteEachOther() {
    TempDir dir;
    QVERIFY(dir.writeFile(kCommandFile, "level\r\njob\r\n"));
    QVERIFY(dir.writeFile(kNoteFile, "n1\r\nn2\r\n"));
    frmcode a(dir.path());
    frmcode b(dir.path());
    add(b, U("cmdB:B"));
    press(b, "Command2");
    QCOMPARE(Dialogs::TakeShown().value(0).text, SavedIn(dir));
    add(a, U("cmdA:A"));
    press(a, "Command2");
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Icon::Critical);
    QVERIFY2(shown[0].text.contains(U("在本窗口打开之后已被其他程序改动")), qPrintable(shown[0].text));
    QCOMPARE(dir.readFile(kCommandFile), QByteArray("level\r\njob\r\ncmdB\r\n"));
    QCOMPARE(dir.readFile(kNoteFile), QByteArray("n1\r\nn2\r\nB\r\n"));

    // The window that saved goes on saving: what it wrote is now what it has loaded.
    add(b, U("cmdC:C"));
    press(b, "Command2");
    QCOMPARE(Dialogs::TakeShown().value(0).text, SavedIn(dir));
    ls1(b)->setSelectedIndex(0);
    press(b, "Command3");
    press(b, "Command2");
    QCOMPARE(Dialogs::TakeShown().value(0).text, SavedIn(dir));
    QCOMPARE(dir.readFile(kCommandFile), QByteArray("job\r\ncmdB\r\ncmdC\r\n"));
    QCOMPARE(dir.readFile(kNoteFile), QByteArray("n2\r\nB\r\nC\r\n"));
  }

  // A save writes only what was edited: every other line keeps its bytes and its own line end,
  // new lines take the file's line end, and note lines past the last command stay behind the
  // paired ones.
  void aSaveKeepsWhatItDidNotTouch_data() {
    QTest::addColumn<QByteArray>("commands");
    QTest::addColumn<QByteArray>("notes");
    QTest::addColumn<int>("remove");  // the entry deleted, or -1
    QTest::addColumn<QString>("added");  // typed and added after the deletion, or empty
    QTest::addColumn<QByteArray>("savedCommands");
    QTest::addColumn<QByteArray>("savedNotes");
    const QByteArray mixed("level \r job \r\n lp \n last");
    const QByteArray mixedNotes("n1\rn2\r\nn3\nn4");
    QTest::newRow("unchanged, mixed line ends") << mixed << mixedNotes << -1 << QString() << mixed
                                                << mixedNotes;
    QTest::newRow("added to mixed line ends")
        << mixed << mixedNotes << -1 << U("new:nn") << QByteArray("level \r job \r\n lp \n last\rnew\r")
        << QByteArray("n1\rn2\r\nn3\nn4\rnn\r");
    QTest::newRow("deleted from mixed line ends")
        << mixed << mixedNotes << 1 << QString() << QByteArray("level \r lp \n last")
        << QByteArray("n1\rn3\nn4");
    const QByteArray extra("na\r\nnb\r\nextra 1\r\nextra 2\r\n");
    QTest::newRow("unchanged, notes past the last command")
        << QByteArray("a\r\nb\r\n") << extra << -1 << QString() << QByteArray("a\r\nb\r\n") << extra;
    QTest::newRow("added before notes past the last command")
        << QByteArray("a\r\nb\r\n") << extra << -1 << U("c:nc") << QByteArray("a\r\nb\r\nc\r\n")
        << QByteArray("na\r\nnb\r\nnc\r\nextra 1\r\nextra 2\r\n");
    QTest::newRow("deleted before notes past the last command")
        << QByteArray("a\r\nb\r\n") << extra << 0 << QString() << QByteArray("b\r\n")
        << QByteArray("nb\r\nextra 1\r\nextra 2\r\n");
    // Once "gone" is out, "x" ends in a lone CR right before an empty line ending in LF: the two
    // would read as one CR LF and the empty command would vanish.
    QTest::newRow("lone CR before an empty LF line")
        << QByteArray("x\rgone\r\n\nz\n") << QByteArray("1\r\n2\r\n3\r\n4\r\n") << 1 << QString()
        << QByteArray("x\r\n\nz\n") << QByteArray("1\r\n3\r\n4\r\n");
    QTest::newRow("empty entry after a lone CR in an LF file")
        << QByteArray("a\nb\r") << QByteArray("na\nnb\r") << -1 << U(":")
        << QByteArray("a\nb\r\n\n") << QByteArray("na\nnb\r\n\n");
    QTest::newRow("a command without a note line gets an empty one")
        << QByteArray("a\r\nb\r\n") << QByteArray("na") << -1 << U("c:nc")
        << QByteArray("a\r\nb\r\nc\r\n") << QByteArray("na\r\n\r\nnc\r\n");
    QTest::newRow("undecodable bytes and a byte order mark stay")
        << QByteArray("\xEF\xBB\xBF\xE7\xBB\x99\nb\n") << QByteArray("\x81\r\n\xB8\xF8\r\n") << -1
        << U("c:给") << QByteArray("\xEF\xBB\xBF\xE7\xBB\x99\nb\nc\n") << QByteArray("\x81\r\n\xB8\xF8\r\n\xB8\xF8\r\n");
  }
  void aSaveKeepsWhatItDidNotTouch() {
    QFETCH(QByteArray, commands);
    QFETCH(QByteArray, notes);
    QFETCH(int, remove);
    QFETCH(QString, added);
    QFETCH(QByteArray, savedCommands);
    QFETCH(QByteArray, savedNotes);
    TempDir dir;
    QVERIFY(dir.writeFile(kCommandFile, commands));
    QVERIFY(dir.writeFile(kNoteFile, notes));
    frmcode w(dir.path());
    Dialogs::TakeShown();  // unequal line counts are reported; not the subject here
    if (remove >= 0) {
      ls1(w)->setSelectedIndex(remove);
      press(w, "Command3");
    }
    if (!added.isEmpty()) add(w, added);
    press(w, "Command2");
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, SavedIn(dir));
    QCOMPARE(dir.readFile(kCommandFile).toHex(' '), savedCommands.toHex(' '));
    QCOMPARE(dir.readFile(kNoteFile).toHex(' '), savedNotes.toHex(' '));
  }

  void unequalLineCountsAreReportedOnOpening() {
    TempDir dir;
    QVERIFY(dir.writeFile(kCommandFile, "a\r\nb\r\nc\r\nd\r\n"));
    QVERIFY(dir.writeFile(kNoteFile, "na\r\nnb\r\n"));
    {
      frmcode w(dir.path());
      const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
      QCOMPARE(shown.size(), 1);
      QCOMPARE(shown[0].icon, Icon::Exclamation);
      QCOMPARE(shown[0].text, U("NPC常用代码.txt有4行，NPC常用代码~.txt有2行，命令和注释可能没有一一对应。"));
      QCOMPARE(ls1(w)->count(), 4);
    }
    // Equal counts, or one file missing (the built-in column takes its place), say nothing.
    QVERIFY(dir.writeFile(kNoteFile, "na\r\nnb\r\nnc\r\nnd"));
    { frmcode w(dir.path()); }
    // Now four commands face the 23 built-in notes. This is a substitute and not a damaged pair,
    // so no message is due.
    QVERIFY(QFile::remove(dir.filePath(kNoteFile)));
    { frmcode w(dir.path()); }
    QVERIFY(Dialogs::TakeShown().isEmpty());
  }

  // A pasted TAB or line break would split the entry over two lines of the files, or shift a
  // command against its note.
  void addRefusesTabsAndLineBreaks_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("TAB in the command") << U("give\titem:n");
    QTest::newRow("TAB in the note") << U("give:a\tb");
    QTest::newRow("LF") << U("a\nb:c");
    QTest::newRow("CR") << U("a:b\rc");
    // Even a break at the very end is refused, although nothing follows it: saved, it would still
    // add an empty line to one of the files.
    QTest::newRow("CR LF") << U("a\r\n");
  }
  void addRefusesTabsAndLineBreaks() {
    QFETCH(QString, text);
    TempDir dir;
    frmcode w(dir.path());
    add(w, text);
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Icon::Critical);
    QCOMPARE(shown[0].text, U("代码窗内有制表符或换行，写进NPC常用代码.txt会打乱命令和注释的对应，请先删掉再添加!"));
    QCOMPARE(ls1(w)->count(), 23);
    QCOMPARE(ls2(w)->count(), 23);
    // The text stays in the box so that the user can take out the offending character instead of
    // typing the entry again.
    QCOMPARE(Control<TextBox>(w, "Text1")->text(), text);
  }

  void aFileThatCouldNotBeReadIsNeverOverwritten() {
    TempDir dir;
    QVERIFY(dir.writeFile(kCommandFile, "precious\r\n"));
    QVERIFY(dir.writeFile(kNoteFile, "note\r\n"));
    FaultEnv env;
    ScopedEnv scoped(&env);
    // Set before the window is created, so the failure hits the loading of the lists rather than a
    // later save.
    env.Fail(FaultEnv::Op::Read, kCommandFile);
    frmcode w(dir.path());
    QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Icon::Critical);
    QVERIFY2(shown[0].text.contains(kCommandFile), qPrintable(shown[0].text));
    // The list stays empty rather than showing the built-ins, which could be mistaken for the
    // content of the file.
    QCOMPARE(ls1(w)->count(), 0);
    // From here on the disk works again. The save must still be refused, because the window never
    // saw "precious" and its lists would replace that line with "x".
    env.Clear();
    add(w, U("x"));
    press(w, "Command2");
    shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Icon::Critical);
    QVERIFY(shown[0].text != kSaved);
    QCOMPARE(dir.readFile(kCommandFile), QByteArray("precious\r\n"));
    QCOMPARE(dir.readFile(kNoteFile), QByteArray("note\r\n"));
  }
};

// Supplies a main() that creates the QApplication the widgets need and runs the private slots. A
// slot whose name ends in _data gives the rows for the slot named before that ending.
QTEST_MAIN(FrmcodeTest)
#include "tst_frmcode.moc"

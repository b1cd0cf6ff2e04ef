// The script area as a code editor in the real window: what its numbers mean (hover texts and
// wavy underlines from the lists the window holds), the library's commands, find and go-to-line,
// and opening a script from SCript so that saving it gives back the bytes it had.
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QtTest>

#include "app/codeeditor.h"
#include "app/controls.h"
#include "app/dialogs.h"
#include "forms/frmmain/frmmain.h"
#include "support/faultenv.h"
#include "support/textfixtures.h"
#include "support/windowtest.h"

using namespace gm;
using gm::test::Control;
using gm::test::Gbk;
using gm::test::ItemRow;
using gm::test::PetRow;
using gm::test::U;

namespace {

// The format the editor's highlighting gave the character at column of line (0-based).
QTextCharFormat FormatAt(CodeEditor* editor, int line, int column) {
  const QTextBlock block = editor->document()->findBlockByNumber(line);
  for (const QTextLayout::FormatRange& r : block.layout()->formats()) {
    if (column >= r.start && column < r.start + r.length) return r.format;
  }
  return {};
}

bool Wavy(CodeEditor* editor, int line, int column) {
  return FormatAt(editor, line, column).underlineStyle() == QTextCharFormat::WaveUnderline;
}

// A point of the viewport inside the character at position of the document.
QPoint PointAt(CodeEditor* editor, int position) {
  QTextCursor c(editor->document());
  c.setPosition(position);
  const QRect r = editor->cursorRect(c);
  return QPoint(r.left() + 2, r.center().y());
}

}  // namespace

class EditorTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TempDir> dir_;

  static CodeEditor* code(frmmain& w) { return Control<CodeEditor>(w, "txtcode"); }
  static void show(frmmain& w) {
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
  }
  void writeTables() {
    const QStringList items = {ItemRow(U("铜剑"), "4711"), ItemRow(U("药水"), "55"), ItemRow(U("石"), "9")};
    const QStringList pets = {PetRow(U("小狗"), "55", "1", "10"), PetRow(U("猫"), "12", "1", "1"),
                              PetRow(U("龙"), "300", "5", "5")};
    QVERIFY(dir_->writeFile("itemset.txt", Gbk(items.join("\r\n") + "\r\n")));
    QVERIFY(dir_->writeFile("enemy.txt", Gbk(pets.join("\r\n") + "\r\n")));
  }
  // Opens SCript/<file> through the menu handler, with the file dialog answered.
  void open(frmmain& w, const QString& file) {
    Dialogs::SetNextFile(dir_->filePath("SCript/" + file));
    w.open_Click();
  }

 private slots:
  void init() {
    Dialogs::SetTestMode(true);
    dir_ = std::make_unique<TempDir>();
    QVERIFY(dir_->valid());
  }
  void cleanup() { dir_.reset(); }

  // ---- what an ID means ----

  void hoverTextsAndUnderlines() {
    writeTables();
    frmmain w(dir_->path());
    show(w);
    CodeEditor* e = code(w);
    e->setText("block \r\n"
               "item 4711 >= 1 && item 777 >= 1\r\n"
               "        Giveitem 12\r\n"
               "petlevel 300 >= 5 && petlevel 4711 > 1\r\n"
               "        Givepet 55\r\n"
               "Window \"4711\",next");
    struct Case {
      int line, column;
      bool wavy;
      const char* hover;
    };
    const Case cases[] = {
        {1, 5, false, "物品 4711：铜剑"},
        {1, 23, true, "物品表和宠物表里都没有 777"},
        {1, 13, false, "物品表和宠物表里都没有 1"},
        {2, 17, true, "物品表里没有 12\n宠物 12：猫  1级"},
        {3, 9, false, "宠物 300：龙  5级"},
        {3, 30, true, "宠物表里没有 4711\n物品 4711：铜剑"},
        {4, 16, false, "物品 55：药水\n宠物 55：小狗  1~10级"},
        {5, 9, false, ""},  // quoted text
        {0, 2, false, ""},  // a word
    };
    for (const Case& c : cases) {
      const int position = e->document()->findBlockByNumber(c.line).position() + c.column;
      QCOMPARE(e->hoverTextAt(PointAt(e, position)), U(c.hover));
      QVERIFY2(Wavy(e, c.line, c.column) == c.wavy, qPrintable(QString("%1:%2").arg(c.line).arg(c.column)));
    }
    // Past the end of a line there is no character to explain.
    const QTextBlock last = e->document()->findBlockByNumber(4);
    QTextCursor end(last);
    end.movePosition(QTextCursor::EndOfBlock);
    QCOMPARE(e->hoverTextAt(e->cursorRect(end).topRight() + QPoint(40, 2)), QString());

    // Typing keeps the underlines up to date.
    QTextCursor c(e->document()->findBlockByNumber(4));
    c.movePosition(QTextCursor::EndOfBlock);
    e->setTextCursor(c);
    QTest::keyClicks(e, "0");  // Givepet 550: no such pet
    QVERIFY(Wavy(e, 4, 16));
    QTest::keyClick(e, Qt::Key_Backspace);
    QVERIFY(!Wavy(e, 4, 16));
  }

  void theLevelFilterChangesWhatThePetListHolds() {
    writeTables();
    frmmain w(dir_->path());
    show(w);
    CodeEditor* e = code(w);
    e->setText("Givepet 12\r\nGivepet 300");
    QVERIFY(!Wavy(e, 0, 8));
    QVERIFY(!Wavy(e, 1, 8));
    Control<CheckBox>(w, "ck1")->setChecked(true);  // only level-1 pets in ls2 now
    QVERIFY(!Wavy(e, 0, 8));
    QVERIFY(Wavy(e, 1, 8));
    QCOMPARE(HoverAtLine(e, 1, 8), U("物品表和宠物表里都没有 300"));
    Control<CheckBox>(w, "ck1")->setChecked(false);
    QVERIFY(!Wavy(e, 1, 8));
  }

  void withoutTablesNothingIsUnderlined() {
    frmmain w(dir_->path());
    CodeEditor* e = code(w);
    e->setText("item 4711\r\nGivepet 5");
    QVERIFY(!Wavy(e, 0, 6));
    QVERIFY(!Wavy(e, 1, 8));
    QVERIFY(Dialogs::TakeShown().isEmpty());
  }

  void highlightingWordsAndTheSavedLibrary() {
    frmmain w(dir_->path());
    CodeEditor* e = code(w);
    e->setText("block \r\nwarp 0,1 \"x\"\r\nmycmd 1 >= 2");
    const QColor keyword = FormatAt(e, 0, 0).foreground().color();
    const QColor command = FormatAt(e, 1, 0).foreground().color();  // built-in "warp 0,"
    QVERIFY(keyword.isValid() && command.isValid() && keyword != command);
    QVERIFY(FormatAt(e, 1, 9).foreground().color().isValid());   // quoted
    QVERIFY(FormatAt(e, 2, 8).foreground().color().isValid());   // operator
    QCOMPARE(FormatAt(e, 2, 0).foreground().style(), Qt::NoBrush);  // not a command yet

    // Saving the command library with a new command marks it in the script.
    w.more_Click();
    frmcode* lib = w.codeWindow();
    Control<TextBox>(*lib, "Text1")->setText("mycmd :my note");
    lib->Command1_Click();
    QCOMPARE(FormatAt(e, 2, 0).foreground().style(), Qt::NoBrush);  // added, not saved
    lib->Command2_Click();
    QCOMPARE(FormatAt(e, 2, 0).foreground().color(), command);
    lib->close();  // a tool window is no child of the main window: closing deletes it
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // ---- find and go to a line ----

  void findCounts() {
    frmmain w(dir_->path());
    show(w);
    CodeEditor* e = code(w);
    e->setText("item 1\r\nitem 2 item\r\nItem 3\r\nitems");
    e->setFocus();
    QTest::keyClick(e, Qt::Key_F, Qt::ControlModifier);
    auto* bar = Control<FindBar>(w, "findbar");
    QVERIFY(bar->isVisible());
    auto* text = Control<TextBox>(w, "txtfind");
    QVERIFY(text->hasFocus());
    QTest::keyClicks(text, "item");
    // Case-sensitive: "Item" is no match, "items" is.
    QCOMPARE(bar->countText(), QString("1/4"));
    QCOMPARE(e->textCursor().selectionStart(), 0);
    QTest::keyClick(text, Qt::Key_Return);
    QCOMPARE(bar->countText(), QString("2/4"));
    QCOMPARE(e->textCursor().selectionStart(), 7);
    Control<QToolButton>(w, "findnext")->click();
    Control<QToolButton>(w, "findnext")->click();
    QCOMPARE(bar->countText(), QString("4/4"));
    QTest::keyClick(text, Qt::Key_Return);  // wraps to the first
    QCOMPARE(bar->countText(), QString("1/4"));
    QTest::keyClick(text, Qt::Key_Return, Qt::ShiftModifier);  // and back to the last
    QCOMPARE(bar->countText(), QString("4/4"));
    Control<QToolButton>(w, "findprev")->click();
    QCOMPARE(bar->countText(), QString("3/4"));

    // Every match in sight is marked, besides the current line.
    QCOMPARE(e->extraSelections().size(), 1 + 4);

    // An edit of the script counts again; a text that is nowhere gives 0/0.
    e->appendText("\nitem");
    QCOMPARE(bar->countText(), QString("3/5"));
    QTest::keyClicks(text, "zz");
    QCOMPARE(bar->countText(), QString("0/0"));

    // Esc closes the bar and takes the marks away; Ctrl+F with a selection finds that.
    QTest::keyClick(text, Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QVERIFY(e->hasFocus());
    QCOMPARE(e->extraSelections().size(), 1);
    QTextCursor sel(e->document());
    sel.setPosition(2);
    sel.setPosition(4, QTextCursor::KeepAnchor);  // "em"
    e->setTextCursor(sel);
    QTest::keyClick(e, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(text->text(), QString("em"));
    QCOMPARE(bar->countText(), QString("1/6"));
  }

  void goToLine_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("line");     // where the caret is afterwards (1-based)
    QTest::addColumn<bool>("refused");
    QTest::newRow("line 3") << "3" << 3 << false;
    QTest::newRow("spaces around") << " 4 " << 4 << false;
    QTest::newRow("cancelled") << "" << 1 << false;
    QTest::newRow("beyond the end") << "5" << 1 << true;
    QTest::newRow("zero") << "0" << 1 << true;
    QTest::newRow("not a number") << "abc" << 1 << true;
  }
  void goToLine() {
    QFETCH(QString, answer);
    QFETCH(int, line);
    QFETCH(bool, refused);
    frmmain w(dir_->path());
    show(w);
    CodeEditor* e = code(w);
    e->setText("a\r\nb\r\nc\r\nd");
    e->moveCursor(QTextCursor::Start);
    Dialogs::SetNextAnswer(answer);
    QTest::keyClick(e, Qt::Key_G, Qt::ControlModifier);
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown[0].kind, Dialogs::Shown::Question);
    QCOMPARE(shown[0].text, U("请输入要转到的行号(1-4):"));
    QCOMPARE(shown[0].initialText, QString("1"));
    QCOMPARE(e->currentLine(), line);
    QCOMPARE(shown.size(), refused ? 2 : 1);
    if (refused) QCOMPARE(shown[1].text, U("行号须是1到4之间的整数！"));
  }

  // ---- open ----

  void openThenSaveGivesTheSameBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray gbk = Gbk(U("block \r\nif itemspace >= 1 \r\n        Giveitem 4711\r\nelse \r\n"
                                 "        Endwindow \"你的物品栏满了!\"\r\nendif"));
    QTest::newRow("GBK CR LF") << gbk + "\r\n";
    QByteArray lf = gbk;
    lf.replace("\r\n", "\n");
    QTest::newRow("GBK LF") << lf + "\n";
    QByteArray utf8 = U("block \nif petspace >= 1 \n        Givepet 12\nelse \n"
                        "        Endwindow \"你的宠物栏满了!\"\nendif\n").toUtf8();
    QTest::newRow("UTF-8 LF") << utf8;
    QTest::newRow("UTF-8 with BOM, CR LF") << QByteArray("\xEF\xBB\xBF") + utf8.replace("\n", "\r\n");
    QTest::newRow("no line end at the end") << gbk;
    QTest::newRow("lone CR") << QByteArray("block \rendif\r");
    QTest::newRow("empty lines") << QByteArray("\r\n\r\nblock \r\n\r\n");
    // A byte that is no GBK character is carried through and written back as it was.
    QTest::newRow("stray byte") << QByteArray("block \x80\xFF x\r\nendif\r\n");
  }
  void openThenSaveGivesTheSameBytes() {
    QFETCH(QByteArray, bytes);
    QVERIFY(dir_->writeFile(U("SCript/旧脚本.txt"), bytes));
    frmmain w(dir_->path());
    open(w, U("旧脚本.txt"));
    QVERIFY(!w.windowTitle().endsWith(" *"));  // as saved
    Dialogs::SetNextAnswer(U("旧脚本"));
    w.st_Click();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown[0].kind, Dialogs::Shown::FileChoice);
    QCOMPARE(shown[0].text, dir_->filePath("SCript"));
    QCOMPARE(shown[1].kind, Dialogs::Shown::Question);
    QCOMPARE(shown[1].initialText, U("旧脚本"));  // the opened script's name is offered
    QCOMPARE(shown[2].text, U("保存成功，现在您可以进行其他操作了！"));
    QCOMPARE(dir_->readFile(U("SCript/旧脚本.txt")), bytes);
  }

  void anOpenedScriptKeepsItsStyleWhenEdited() {
    const QByteArray utf8 = U("block \nEndwindow \"你的宠物栏满了!\"\n").toUtf8();
    QVERIFY(dir_->writeFile("SCript/u.txt", utf8));
    frmmain w(dir_->path());
    open(w, "u.txt");
    code(w)->appendText(U("\n宠物"));
    QVERIFY(w.windowTitle().endsWith(" *"));
    Dialogs::SetNextAnswer("u2");  // under another name too
    w.st_Click();
    QCOMPARE(dir_->readFile("SCript/u2.txt"), utf8 + U("宠物\n").toUtf8());
    // The next save offers the name it was saved under.
    Dialogs::TakeShown();
    Dialogs::SetNextAnswer("u2");
    w.st_Click();
    QCOMPARE(Dialogs::TakeShown().at(0).initialText, QString("u2"));

    // Cleared, it is a new script: an empty question, and GBK with CR LF as designed.
    Control<QPushButton>(w, "cle")->click();
    code(w)->setText(U("宠物\r\nx"));
    Dialogs::SetNextAnswer("new");
    w.st_Click();
    QCOMPARE(Dialogs::TakeShown().at(0).initialText, QString());
    QCOMPARE(dir_->readFile("SCript/new.txt"), Gbk(U("宠物\r\nx\r\n")));
  }

  void aGeneratedBlockIsANewScript() {
    QVERIFY(dir_->writeFile("SCript/lf.txt", "block \nendif\n"));
    frmmain w(dir_->path());
    open(w, "lf.txt");
    Dialogs::SetNextAnswer("4711");
    w.giveitem_Click();
    Dialogs::SetNextAnswer("gen");
    w.st_Click();
    QVERIFY(dir_->readFile("SCript/gen.txt").startsWith("block \r\nif itemspace >= 1 \r\n"));
  }

  void aTypedRawByteIsStillRefused() {
    // The opened file holds the stray byte 0xFF; a pasted U+DC81 is not one of its bytes.
    QVERIFY(dir_->writeFile("SCript/raw.txt", "a\xFF\r\n"));
    frmmain w(dir_->path());
    open(w, "raw.txt");
    code(w)->appendText(QString(QChar(0xDC81)));
    Dialogs::TakeShown();
    Dialogs::SetNextAnswer("raw");
    w.st_Click();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[1].icon, Icon::Critical);
    QCOMPARE(dir_->readFile("SCript/raw.txt"), QByteArray("a\xFF\r\n"));
  }

  void onlyScriptsInScriptAreOpened_data() {
    QTest::addColumn<QString>("chosen");  // relative to the server folder
    QTest::addColumn<QString>("message");
    const QString outside = U("只能打开SCript文件夹里的.txt脚本，“%1”不在其中，没有打开。");
    QTest::newRow("a table of the server") << "itemset.txt" << outside.arg("itemset.txt");
    QTest::newRow("a link out of SCript") << "SCript/link.txt" << outside.arg("link.txt");
    QTest::newRow("a sub-folder") << "SCript/sub/s.txt" << outside.arg("s.txt");
    QTest::newRow("up and out") << "SCript/../itemset.txt" << outside.arg("itemset.txt");
    QTest::newRow("not .txt") << "SCript/s.dat" << outside.arg("s.dat");
    QTest::newRow("missing") << "SCript/none.txt" << U("找不到文件“none.txt”。");
    QTest::newRow("a folder named .txt") << "SCript/d.txt" << U("“d.txt”不是可以打开的脚本文件。");
    QTest::newRow("UTF-16") << "SCript/w.txt" << QString();  // the text layer's own refusal
  }
  void onlyScriptsInScriptAreOpened() {
    QFETCH(QString, chosen);
    QFETCH(QString, message);
    QVERIFY(dir_->writeFile("itemset.txt", "x\r\n"));
    QVERIFY(dir_->writeFile("SCript/sub/s.txt", "x\r\n"));
    QVERIFY(dir_->writeFile("SCript/s.dat", "x\r\n"));
    QVERIFY(dir_->writeFile("SCript/w.txt", QByteArray("\xFF\xFE" "a\0b\0", 6)));
    QVERIFY(QDir(dir_->path()).mkpath("SCript/d.txt"));
    QVERIFY(QFile::link(dir_->filePath("itemset.txt"), dir_->filePath("SCript/link.txt")));
    frmmain w(dir_->path());
    code(w)->setText("mine");
    Dialogs::SetNextFile(dir_->filePath(chosen));
    w.open_Click();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[1].kind, Dialogs::Shown::MessageBox);
    QCOMPARE(shown[1].icon, Icon::Critical);
    if (!message.isEmpty()) QCOMPARE(shown[1].text, message);
    QCOMPARE(code(w)->text(), QString("mine"));
  }

  void unsavedTextIsAskedAbout_data() {
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("unsaved, No") << true << false << false;
    QTest::newRow("unsaved, Yes") << true << true << true;
    QTest::newRow("saved") << false << false << true;
  }
  void unsavedTextIsAskedAbout() {
    QFETCH(bool, unsaved);
    QFETCH(bool, yes);
    QFETCH(bool, replaced);
    QVERIFY(dir_->writeFile("SCript/b.txt", "opened\r\n"));
    frmmain w(dir_->path());
    Control<QPushButton>(w, "win")->click();
    if (!unsaved) {
      Dialogs::SetNextAnswer("a");
      w.st_Click();
    }
    Dialogs::TakeShown();
    Dialogs::SetNextConfirm(yes);
    open(w, "b.txt");
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), unsaved ? 2 : 1);
    if (unsaved) {
      QCOMPARE(shown[1].kind, Dialogs::Shown::Confirmation);
      QCOMPARE(shown[1].text, U("脚本区的内容还没有保存，打开“b.txt”后这些改动就没有了。仍要打开吗？"));
    }
    QCOMPARE(code(w)->text(), replaced ? QString("opened") : QString("window "));
    // Undo brings back what the area held before.
    if (replaced) {
      code(w)->undo();
      QCOMPARE(code(w)->text(), QString("window "));
    }
  }

  void cancelledChoiceDoesNothing() {
    frmmain w(dir_->path());
    code(w)->setText("keep");
    w.open_Click();  // no file scripted: Cancel
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].title, U("打开脚本"));
    QCOMPARE(code(w)->text(), QString("keep"));
  }

 private:
  static QString HoverAtLine(CodeEditor* e, int line, int column) {
    return e->hoverTextAt(PointAt(e, e->document()->findBlockByNumber(line).position() + column));
  }
};

QTEST_MAIN(EditorTest)
#include "tst_editor.moc"

// The script area as a code editor in the real window: what its numbers mean (hover texts and
// wavy underlines from the lists the window holds), the library's commands, find and go-to-line,
// and opening a script from SCript so that saving it gives back the bytes it had.
#include <QTextBlock>
#include <QTextLayout>
#include <functional>
#include <QToolButton>
#include <QtTest>
#include <sys/stat.h>

#include "ui/codeeditor.h"
#include "ui/controls.h"
#include "store/written.h"
#include "ui/dialogs.h"
#include "forms/frmmain/frmmain.h"
#include "forms/frmmain/scriptops.h"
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

  // Someone's script of 173 bytes.
  static QByteArray OldScript() {
    QByteArray old = Gbk(U("block \r\nif itemspace >= 1 \r\n        Giveitem 4711\r\nelse \r\n"
                           "        Endwindow \"你的物品栏满了!\"\r\nendif\r\n"));
    while (old.size() < 173) old += "\r\n";
    return old;
  }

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
    w.onOpenScript();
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
    w.onOpenCommandLibrary();
    frmcode* lib = w.codeWindow();
    Control<TextBox>(*lib, "Text1")->setText("mycmd :my note");
    lib->onAdd();
    QCOMPARE(FormatAt(e, 2, 0).foreground().style(), Qt::NoBrush);  // added, not saved
    lib->onSave();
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

  // Every script opened and saved unchanged under its own name is byte for byte what it was;
  // one holding a character the script area would turn into something else is not opened.
  void openThenSaveGivesTheSameBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("refusal");  // the start of the message; empty: opened and saved
    const QByteArray gbk = Gbk(U("block \r\nif itemspace >= 1 \r\n        Giveitem 4711\r\nelse \r\n"
                                 "        Endwindow \"你的物品栏满了!\"\r\nendif"));
    QTest::newRow("GBK CR LF") << gbk + "\r\n" << QString();
    QByteArray lf = gbk;
    lf.replace("\r\n", "\n");
    QTest::newRow("GBK LF") << lf + "\n" << QString();
    QByteArray cr = gbk;
    cr.replace("\r\n", "\r");
    QTest::newRow("GBK CR") << cr + "\r" << QString();
    QTest::newRow("GBK mixed") << Gbk(U("block \r\nif petspace >= 1 \n        Givepet 12\r"
                                         "else \r\n        Endwindow \"满了!\"\nendif\r\n"))
                               << QString();
    QTest::newRow("mixed, LF first, no line end at the end") << QByteArray("a\nb\r\nc\rd") << QString();
    const QByteArray utf8 = U("block \nif petspace >= 1 \n        Givepet 12\nelse \n"
                              "        Endwindow \"你的宠物栏满了!\"\nendif\n").toUtf8();
    QTest::newRow("UTF-8 LF") << utf8 << QString();
    QByteArray utf8crlf = utf8;
    utf8crlf.replace("\n", "\r\n");
    QTest::newRow("UTF-8 with BOM, CR LF") << QByteArray("\xEF\xBB\xBF") + utf8crlf << QString();
    QTest::newRow("UTF-8 with BOM, no line end at the end")
        << QByteArray("\xEF\xBB\xBF") + utf8.chopped(1) << QString();
    QTest::newRow("UTF-8 mixed") << U("block \r\nWindow \"你的宠物栏满了!\",next\nendif\r").toUtf8()
                                 << QString();
    QTest::newRow("UTF-8 no-break space")
        << U("block \nWindow \"你的宠物栏\u00a0满了!\",next\n\u00a0\u00a0endif\n").toUtf8() << QString();
    QTest::newRow("UTF-8 with BOM, no-break spaces, CR")
        << QByteArray("\xEF\xBB\xBF") + U("\u00a0\r你好\u00a0吗\r").toUtf8() << QString();
    QTest::newRow("no line end at the end") << gbk << QString();
    QTest::newRow("lone CR") << QByteArray("block \rendif\r") << QString();
    QTest::newRow("empty lines") << QByteArray("\r\n\r\nblock \r\n\r\n") << QString();
    QTest::newRow("TABs and trailing spaces") << QByteArray("\tblock  \t \r\n  \r\n\t\n") << QString();
    QTest::newRow("a NUL byte") << QByteArray("block \0x\r\n", 10) << QString();
    QTest::newRow("euro sign and user-defined area") << QByteArray("\x80 \xAA\xA1\xFE\xFE\r\n") << QString();
    // A byte that is no GBK character is carried through and written back as it was.
    QTest::newRow("stray byte") << QByteArray("block \x80\xFF x\r\nendif\r\n") << QString();
    QTest::newRow("stray bytes, mixed line ends") << QByteArray("a\xFF\nb\xFE\r\nc\r") << QString();
    const QString refused = U("“旧脚本.txt”第2行第%1个字是%2：");
    QTest::newRow("UTF-8 line separator")
        << U("block \nWindow \"你的宠物\u2028栏满了!\"\nendif\n").toUtf8() << refused.arg(13).arg(U("U+2028（行分隔符）"));
    QTest::newRow("UTF-8 with BOM, paragraph separator")
        << QByteArray("\xEF\xBB\xBF") + U("a\n\u2029\n").toUtf8() << refused.arg(1).arg(U("U+2029（段分隔符）"));
    QTest::newRow("UTF-8 with BOM, U+FDD0")
        << QByteArray("\xEF\xBB\xBF") + U("a\r\nb\ufdd0\r\n").toUtf8() << refused.arg(2).arg(U("U+FDD0（非字符）"));
    QTest::newRow("UTF-8 with BOM, U+FDD1")
        << QByteArray("\xEF\xBB\xBF") + U("a\nb\ufdd1").toUtf8() << refused.arg(2).arg(U("U+FDD1（非字符）"));
  }
  void openThenSaveGivesTheSameBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);
    QVERIFY(dir_->writeFile(U("SCript/旧脚本.txt"), bytes));
    frmmain w(dir_->path());
    code(w)->setText("mine");
    Dialogs::SetNextConfirm(true);  // the typed text may go
    open(w, U("旧脚本.txt"));
    if (!refusal.isEmpty()) {
      const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
      QCOMPARE(shown.size(), 2);
      QCOMPARE(shown[1].icon, Icon::Critical);
      QVERIFY2(shown[1].text.startsWith(refusal), qPrintable(shown[1].text));
      QCOMPARE(code(w)->text(), QString("mine"));
      QCOMPARE(dir_->readFile(U("SCript/旧脚本.txt")), bytes);
      return;
    }
    QVERIFY(!w.windowTitle().endsWith(" *"));  // as saved
    Dialogs::SetNextAnswer(U("旧脚本"));
    w.onSaveScript();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 4);
    QCOMPARE(shown[0].kind, Dialogs::Shown::FileChoice);
    QCOMPARE(shown[0].text, dir_->filePath("SCript"));
    QCOMPARE(shown[1].kind, Dialogs::Shown::Confirmation);  // the typed text
    QCOMPARE(shown[2].kind, Dialogs::Shown::Question);
    QCOMPARE(shown[2].initialText, U("旧脚本"));  // the opened script's name is offered
    QCOMPARE(gm::test::MessageHead(shown[3].text), U("保存成功，现在您可以进行其他操作了！"));
    QCOMPARE(dir_->readFile(U("SCript/旧脚本.txt")), bytes);
  }

  // Lines the user did not touch keep their line ends, an edited line its own, a new line the
  // file's first one; an edit undone leaves the file as it was.
  void editsKeepEveryOtherLinesLineEnd() {
    const QByteArray bytes = "l1\r\nl2\nl3\rl4\r\nl5\n";
    const struct {
      const char* name;
      std::function<void(CodeEditor*)> edit;
      QByteArray saved;
    } cases[] = {
        {"typed into a line",
         [](CodeEditor* e) {
           e->goToLine(2);
           e->moveCursor(QTextCursor::EndOfBlock);
           QTest::keyClicks(e, "x");
         },
         "l1\r\nl2x\nl3\rl4\r\nl5\n"},
        {"a new line",
         [](CodeEditor* e) {
           e->goToLine(3);
           e->moveCursor(QTextCursor::EndOfBlock);
           QTest::keyClick(e, Qt::Key_Return);
           QTest::keyClicks(e, "new");
         },
         "l1\r\nl2\nl3\rnew\r\nl4\r\nl5\n"},
        {"a line removed",
         [](CodeEditor* e) {
           e->goToLine(2);
           e->moveCursor(QTextCursor::Down, QTextCursor::KeepAnchor);
           QTest::keyClick(e, Qt::Key_Delete);
         },
         "l1\r\nl3\rl4\r\nl5\n"},
        {"the last line removed",
         [](CodeEditor* e) {
           e->moveCursor(QTextCursor::End);
           e->moveCursor(QTextCursor::Up, QTextCursor::KeepAnchor);
           e->moveCursor(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
           QTest::keyClick(e, Qt::Key_Delete);
         },
         "l1\r\nl2\nl3\rl4\r\n"},
        {"everything removed, then undone",
         [](CodeEditor* e) {
           e->selectAll();
           QTest::keyClick(e, Qt::Key_Delete);
           QTest::keyClicks(e, "other");
           QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
           QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
         },
         bytes},
    };
    for (const auto& c : cases) {
      QVERIFY(dir_->writeFile("SCript/m.txt", bytes));
      frmmain w(dir_->path());
      show(w);
      open(w, "m.txt");
      c.edit(code(w));
      Dialogs::TakeShown();
      Dialogs::SetNextAnswer("m");
      w.onSaveScript();
      QVERIFY2(Dialogs::TakeShown().last().icon == Icon::Exclamation, c.name);
      QVERIFY2(dir_->readFile("SCript/m.txt") == c.saved,
               qPrintable(QString("%1: %2").arg(c.name, QString::fromLatin1(dir_->readFile("SCript/m.txt").toHex(' ')))));
    }
  }

  // A no-break space the area held goes when a file with an ordinary space is opened over it.
  void openingReplacesWhatTheAreaHeld() {
    QVERIFY(dir_->writeFile("SCript/s.txt", "a b\r\n"));
    frmmain w(dir_->path());
    code(w)->setText(QString("a") + QChar(0xA0) + "b");
    Dialogs::SetNextConfirm(true);
    open(w, "s.txt");
    QCOMPARE(code(w)->lines(), QStringList{"a b"});
    Dialogs::SetNextAnswer("s");
    w.onSaveScript();
    QCOMPARE(dir_->readFile("SCript/s.txt"), QByteArray("a b\r\n"));
  }

  void anOpenedScriptKeepsItsStyleWhenEdited() {
    const QByteArray utf8 = U("block \nEndwindow \"你的宠物栏满了!\"\n").toUtf8();
    QVERIFY(dir_->writeFile("SCript/u.txt", utf8));
    frmmain w(dir_->path());
    open(w, "u.txt");
    code(w)->appendText(U("\n宠物"));
    QVERIFY(w.windowTitle().endsWith(" *"));
    Dialogs::SetNextAnswer("u2");  // under another name too
    w.onSaveScript();
    QCOMPARE(dir_->readFile("SCript/u2.txt"), utf8 + U("宠物\n").toUtf8());
    // The next save offers the name it was saved under.
    Dialogs::TakeShown();
    Dialogs::SetNextAnswer("u2");
    w.onSaveScript();
    QCOMPARE(Dialogs::TakeShown().at(0).initialText, QString("u2"));

    // Cleared, it is a new script: an empty question, and GBK with CR LF as designed.
    Control<QPushButton>(w, "cle")->click();
    code(w)->setText(U("宠物\r\nx"));
    Dialogs::SetNextAnswer("new");
    w.onSaveScript();
    QCOMPARE(Dialogs::TakeShown().at(0).initialText, QString());
    QCOMPARE(dir_->readFile("SCript/new.txt"), Gbk(U("宠物\r\nx\r\n")));
  }

  void aGeneratedBlockIsANewScript() {
    QVERIFY(dir_->writeFile("SCript/lf.txt", "block \nendif\n"));
    frmmain w(dir_->path());
    open(w, "lf.txt");
    Dialogs::SetNextAnswer("4711");
    w.onGiveItemBlock();
    Dialogs::SetNextAnswer("gen");
    w.onSaveScript();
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
    w.onSaveScript();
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
    w.onOpenScript();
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
      w.onSaveScript();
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

  // ---- saving over a script ----

  // Another script is replaced only after a question (No is the default and writes nothing);
  // the script the area came from is saved over as Ctrl+S would, while it still holds what was
  // opened or last saved there.
  void savingOverAScript_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");  // empty: none is asked
    QTest::addColumn<QByteArray>("saved");  // what x.txt then holds; empty: nothing was saved
    const QString other = U("SCript里已有脚本“x.txt”，要替换它吗？");
    const QString changed = U("SCript里的脚本“x.txt”在打开或上次保存之后被别的程序改动过，要用脚本区的内容替换它吗？");
    const QByteArray edited = OldScript() + "more\r\n";
    QTest::newRow("a new script over another, No") << "new" << false << other << QByteArray();
    QTest::newRow("a new script over another, Yes") << "new" << true << other << QByteArray("two\r\n");
    QTest::newRow("the opened script") << "opened" << false << QString() << edited;
    QTest::newRow("the opened script, changed elsewhere since, No") << "changed" << false << changed << QByteArray();
    QTest::newRow("the opened script, changed elsewhere since, Yes") << "changed" << true << changed << edited;
    QTest::newRow("the opened script, removed since") << "removed" << false << QString() << edited;
    QTest::newRow("another opened script over it") << "other opened" << false << other << QByteArray();
    QTest::newRow("a new script saved again") << "saved" << false << QString() << QByteArray("two\r\nmore\r\n");
    QTest::newRow("a new script saved again, changed elsewhere") << "saved, changed" << false << changed << QByteArray();
    QTest::newRow("after 清空") << "cleared" << false << other << QByteArray();
  }
  void savingOverAScript() {
    QFETCH(QString, setup);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    QFETCH(QByteArray, saved);
    const QByteArray old = OldScript();
    QVERIFY(dir_->writeFile("SCript/x.txt", old));
    QVERIFY(dir_->writeFile("SCript/y.txt", "y\r\n"));
    frmmain w(dir_->path());
    QByteArray before = old;  // what x.txt holds when the save is asked for
    if (setup == "new" || setup == "cleared") {
      code(w)->setText("two");
      if (setup == "cleared") {
        Dialogs::SetNextAnswer("x");
        Dialogs::SetNextConfirm(true);
        w.onSaveScript();
        before = "two\r\n";
        Control<QPushButton>(w, "cle")->click();
        code(w)->setText("three");
      }
    } else if (setup.startsWith("saved")) {
      code(w)->setText("two");
      Dialogs::SetNextAnswer("x");
      Dialogs::SetNextConfirm(true);
      w.onSaveScript();
      before = "two\r\n";
      code(w)->appendText("\nmore");
    } else {
      open(w, setup == "other opened" ? "y.txt" : "x.txt");
      code(w)->appendText("\nmore");
    }
    if (setup.endsWith("changed")) {
      before = "changed elsewhere\r\n";
      QVERIFY(dir_->writeFile("SCript/x.txt", before));
    }
    if (setup == "removed") QVERIFY(QFile::remove(dir_->filePath("SCript/x.txt")));
    Dialogs::TakeShown();
    Dialogs::SetNextAnswer("x");
    Dialogs::SetNextConfirm(yes);
    w.onSaveScript();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown[0].kind, Dialogs::Shown::Question);  // the name
    QStringList asked;
    for (const Dialogs::Shown& s : shown) {
      if (s.kind == Dialogs::Shown::Confirmation) asked << s.text;
    }
    QCOMPARE(asked, question.isEmpty() ? QStringList() : QStringList{question});
    QCOMPARE(gm::test::MessageHead(shown.last().text) == U("保存成功，现在您可以进行其他操作了！"), !saved.isEmpty());
    if (saved.isEmpty()) {
      QCOMPARE(shown.size(), 2);  // nothing after the No
      QCOMPARE(dir_->readFile("SCript/x.txt"), before);
      QVERIFY(w.windowTitle().endsWith(" *"));  // still unsaved
    } else {
      QCOMPARE(dir_->readFile("SCript/x.txt"), saved);
    }
  }

#ifndef _WIN32  // a FIFO and a symbolic link: POSIX
  // A name taken by a FIFO or a folder is reported by name: the look at what is there before
  // the question reads only a regular file, and never waits for a writer.
  // A link planted there (by whoever may write into SCript) is refused too, even after a Yes:
  // the table it leads to keeps its bytes.
  void aNameTakenByNoScriptFileIsReported() {
    QVERIFY(QDir(dir_->path()).mkpath("SCript/d.txt"));
    QCOMPARE(::mkfifo(QFile::encodeName(dir_->filePath("SCript/f.txt")).constData(), 0644), 0);
    const QByteArray npc = "Warp,0,1,900001\r\n";
    QVERIFY(dir_->writeFile("npc.txt", npc));
    QVERIFY(QFile::link("../npc.txt", dir_->filePath("SCript/l.txt")));
    frmmain w(dir_->path());
    for (const char* name : {"d", "f", "l"}) {
      code(w)->setText("mine");
      Dialogs::TakeShown();
      Dialogs::SetNextAnswer(name);
      Dialogs::SetNextConfirm(true);
      w.onSaveScript();
      const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
      QCOMPARE(shown.last().icon, Icon::Critical);
      QVERIFY2(shown.last().text.contains(QString("%1.txt").arg(name)), qPrintable(shown.last().text));
    }
    QVERIFY(QFileInfo(dir_->filePath("SCript/d.txt")).isDir());
    QCOMPARE(dir_->readFile("npc.txt"), npc);
    QVERIFY(QFileInfo(dir_->filePath("SCript/l.txt")).isSymLink());
  }
#endif

  // 撤销上次写入 after a script replaced another puts the old one back.
  void undoPutsBackAReplacedScript() {
    const QByteArray old = Gbk(U("block \r\n        Endwindow \"旧的\"\r\nendif\r\n"));
    QVERIFY(dir_->writeFile("SCript/x.txt", old));
    frmmain w(dir_->path());
    code(w)->setText("new");
    Dialogs::SetNextAnswer("x");
    Dialogs::SetNextConfirm(true);
    w.onSaveScript();
    QCOMPARE(dir_->readFile("SCript/x.txt"), QByteArray("new\r\n"));
    Dialogs::TakeShown();
    Dialogs::SetNextConfirm(true);
    w.onUndoLastWrite();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QVERIFY(!shown.isEmpty());
    QVERIFY2(shown[0].text.startsWith(U("要把x.txt恢复成")), qPrintable(shown[0].text));
    QCOMPARE(dir_->readFile("SCript/x.txt"), old);
  }

  // ---- the generated blocks ----

  // A generator asks before it replaces text that is not saved; an empty area, or a script just
  // opened or saved and not changed since, is replaced without a question.
  void aGeneratorAsksBeforeReplacingUnsavedText_data() {
    QTest::addColumn<QString>("generator");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("replaced");
    for (const char* g : {"giveitem", "givepet", "talk"}) {
      const QString gen = g;
      QTest::newRow(qPrintable(gen + ", empty area")) << gen << "empty" << false << false << true;
      QTest::newRow(qPrintable(gen + ", typed and removed")) << gen << "erased" << false << false << true;
      QTest::newRow(qPrintable(gen + ", just opened")) << gen << "opened" << false << false << true;
      QTest::newRow(qPrintable(gen + ", just saved")) << gen << "saved" << false << false << true;
      QTest::newRow(qPrintable(gen + ", unsaved, No")) << gen << "unsaved" << false << true << false;
      QTest::newRow(qPrintable(gen + ", unsaved, Yes")) << gen << "unsaved" << true << true << true;
      QTest::newRow(qPrintable(gen + ", opened and edited, No")) << gen << "edited" << false << true << false;
    }
  }
  void aGeneratorAsksBeforeReplacingUnsavedText() {
    QFETCH(QString, generator);
    QFETCH(QString, state);
    QFETCH(bool, yes);
    QFETCH(bool, asked);
    QFETCH(bool, replaced);
    QVERIFY(dir_->writeFile("SCript/o.txt", "opened\n"));
    frmmain w(dir_->path());
    show(w);
    if (state == "erased") {
      QTest::keyClicks(code(w), "ab");
      QTest::keyClick(code(w), Qt::Key_Backspace);
      QTest::keyClick(code(w), Qt::Key_Backspace);
    } else if (state == "opened" || state == "edited") {
      open(w, "o.txt");
      if (state == "edited") code(w)->appendText(" x");
    } else if (state == "saved" || state == "unsaved") {
      QTest::keyClicks(code(w), "mine");
      if (state == "saved") {
        Dialogs::SetNextAnswer("mine");
        w.onSaveScript();
      }
    }
    const QStringList before = code(w)->lines();
    Dialogs::TakeShown();
    Dialogs::SetNextAnswer("2");
    Dialogs::SetNextConfirm(yes);
    if (generator == "giveitem") w.onGiveItemBlock();
    else if (generator == "givepet") w.onGivePetBlock();
    else w.onDialogueBlock();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), asked ? 2 : 1);
    if (asked) {
      QCOMPARE(shown[1].kind, Dialogs::Shown::Confirmation);
      QCOMPARE(shown[1].text, U("脚本区的内容还没有保存，换成生成的脚本后这些改动就没有了。仍要生成吗？"));
    }
    QCOMPARE(code(w)->lines() != before, replaced);
    QCOMPARE(code(w)->lines().first(), replaced ? QString("block ") : before.first());
    // Kept, the area is still the opened script: its save offers the name.
    if (!replaced && state == "edited") {
      Dialogs::SetNextAnswer("o");
      w.onSaveScript();
      QCOMPARE(Dialogs::TakeShown().first().initialText, QString("o"));
      QCOMPARE(dir_->readFile("SCript/o.txt"), QByteArray("opened x\n"));
    }
  }

  // The item and pet number questions start with what the band's ID box holds (spaces
  // around it left out), or empty.
  void generatorsOfferTheBandsId_data() {
    QTest::addColumn<QString>("generator");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("offered");
    QTest::newRow("item") << "giveitem" << "wpid" << "4711" << "4711";
    QTest::newRow("item, spaces") << "giveitem" << "wpid" << " 55 " << "55";
    QTest::newRow("item, empty") << "giveitem" << "wpid" << "" << "";
    QTest::newRow("pet") << "givepet" << "cwid" << "300" << "300";
    QTest::newRow("pet, empty") << "givepet" << "cwid" << "  " << "";
  }
  void generatorsOfferTheBandsId() {
    QFETCH(QString, generator);
    QFETCH(QString, box);
    QFETCH(QString, id);
    QFETCH(QString, offered);
    writeTables();
    frmmain w(dir_->path());
    Control<TextBox>(w, box)->setText(id);
    Dialogs::TakeShown();
    if (generator == "giveitem") w.onGiveItemBlock();
    else w.onGivePetBlock();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, Dialogs::Shown::Question);
    QCOMPARE(shown[0].initialText, offered);
    // Cancelled (no answer scripted): the area stays as it was.
    QCOMPARE(code(w)->text(), QString());
  }

  // ---- the SCript folder ----

  // With only a lowercase script folder, that folder is the one the file dialog opens in, the
  // one a script opens from and the one it is saved back into; no SCript is made beside it.
  void aScriptFolderInOtherLetterCaseIsTheOneUsed() {
    QVERIFY(dir_->writeFile("script/a.txt", "a\n"));
    frmmain w(dir_->path());
    Dialogs::SetNextFile(dir_->filePath("script/a.txt"));
    w.onOpenScript();
    QCOMPARE(code(w)->text(), QString("a"));
    code(w)->appendText("\nb");
    Dialogs::SetNextAnswer("a");
    w.onSaveScript();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown[0].kind, Dialogs::Shown::FileChoice);
    QCOMPARE(shown[0].text, dir_->filePath("script"));
    // The message names the folder as it is spelt on the disk.
    QCOMPARE(shown[2].text, SuccessText(U("保存成功，现在您可以进行其他操作了！"), {{dir_->filePath("script/a.txt")}}));
    QCOMPARE(dir_->readFile("script/a.txt"), QByteArray("a\nb\n"));
    QVERIFY(!dir_->exists("SCript"));
    // A file beside the folder is refused in words that name the folder in use.
    QVERIFY(dir_->writeFile("b.txt", "b\n"));
    Dialogs::SetNextFile(dir_->filePath("b.txt"));
    w.onOpenScript();
    QCOMPARE(Dialogs::TakeShown().last().text, U("只能打开script文件夹里的.txt脚本，“b.txt”不在其中，没有打开。"));
  }

  // ---- large scripts ----

  // A script beyond the limit is refused before it is read; one near it opens behind a busy
  // note, and one of real size without.
  void largeScripts() {
    const qint64 limit = kMaxScriptBytes;
    QByteArray real = Gbk(U("block \r\n        Window \"你好\",next\r\nendif\r\n"));
    QByteArray near;
    while (near.size() + real.size() <= limit) near += real;
    QVERIFY(dir_->writeFile("SCript/real.txt", real));
    QVERIFY(dir_->writeFile("SCript/near.txt", near));
    {
      QFile big(dir_->filePath("SCript/big.txt"));
      QVERIFY(big.open(QIODevice::WriteOnly));
      big.write("block \r\n");
      QVERIFY(big.resize(qint64(100) << 20));  // sparse: no disk, and nothing read if refused
      QFile over(dir_->filePath("SCript/over.txt"));
      QVERIFY(over.open(QIODevice::WriteOnly));
      over.write(near + QByteArray(limit - near.size() + 1, 'x'));
    }
    frmmain w(dir_->path());
    FaultEnv env;
    ScopedEnv scoped(&env);
    const struct {
      const char* file;
      const char* message;  // empty: opened
      bool note;
    } cases[] = {
        {"big.txt", "“big.txt”有100.0 MB，超过了脚本大小的上限4 MB，没有打开。", false},
        {"over.txt", "“over.txt”有4.1 MB，超过了脚本大小的上限4 MB，没有打开。", false},
        {"near.txt", "", true},
        {"real.txt", "", false},
    };
    for (const auto& c : cases) {
      code(w)->setText("mine");
      code(w)->document()->setModified(false);
      const int reads = env.calls(FaultEnv::Op::Read);
      Dialogs::TakeBusyNotes();
      open(w, c.file);
      const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
      if (*c.message) {
        QVERIFY2(shown.last().text.startsWith(U(c.message)), qPrintable(shown.last().text));
        QCOMPARE(env.calls(FaultEnv::Op::Read), reads);  // not a byte of it read
        QCOMPARE(code(w)->text(), QString("mine"));
      } else {
        QCOMPARE(shown.size(), 1);  // the file dialog only
        QCOMPARE(code(w)->lines().size(), qsizetype(dir_->readFile(QString("SCript/") + c.file).count('\n')));
      }
      QCOMPARE(Dialogs::TakeBusyNotes(),
               c.note ? QStringList{U("正在打开“%1”，请稍候...").arg(c.file)} : QStringList());
    }
    // Saved, the script near the limit shows the note too, and is written back as it was.
    Dialogs::SetNextFile(dir_->filePath("SCript/near.txt"));
    w.onOpenScript();
    Dialogs::TakeBusyNotes();
    Dialogs::SetNextAnswer("near");
    w.onSaveScript();
    QCOMPARE(Dialogs::TakeBusyNotes(), QStringList{U("正在保存“near.txt”，请稍候...")});
    QCOMPARE(dir_->readFile("SCript/near.txt"), near);
  }

  // ---- the title ----

  // The title names the script the area came from (opened or last saved), with the unsaved
  // mark after it; a new script (清空, a generated block) names none.
  void theTitleNamesTheScript() {
    QVERIFY(dir_->writeFile("SCript/a.txt", "opened\r\n"));
    frmmain w(dir_->path());
    const QString title = U("Quenlix-为了昔日的梦想-Oramund制作");
    QCOMPARE(w.windowTitle(), title);
    open(w, "a.txt");
    QCOMPARE(w.windowTitle(), title + " - a.txt");
    code(w)->appendText(" x");
    QCOMPARE(w.windowTitle(), title + " - a.txt *");
    Dialogs::SetNextAnswer(U("新的"));
    w.onSaveScript();
    QCOMPARE(w.windowTitle(), title + U(" - 新的.txt"));
    Control<QPushButton>(w, "cle")->click();
    QCOMPARE(w.windowTitle(), title);
    Control<QPushButton>(w, "win")->click();
    QCOMPARE(w.windowTitle(), title + " *");
    Dialogs::SetNextAnswer("b");
    w.onSaveScript();
    QCOMPARE(w.windowTitle(), title + " - b.txt");
    // A failed save keeps the name it had.
    code(w)->appendText(" y");
    Dialogs::SetNextAnswer("c/d");
    w.onSaveScript();
    QCOMPARE(w.windowTitle(), title + " - b.txt *");
    Dialogs::SetNextAnswer("2");
    Dialogs::SetNextConfirm(true);
    w.onGiveItemBlock();
    QCOMPARE(w.windowTitle(), title + " *");
  }

  // ---- closing ----

  // Closing with unsaved text asks 保存 / 不保存 / 取消 (取消 by default): 保存 closes only once
  // the script is written, 不保存 closes without writing, 取消 stays; nothing unsaved asks nothing.
  void closingAsksToSave_data() {
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<int>("choice");   // -1: none scripted
    QTest::addColumn<QString>("name");  // answer to the save's name question
    QTest::addColumn<bool>("replace");  // answer to replacing the other script
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QByteArray>("other");  // SCript/other.txt afterwards
    const QByteArray mine = "mine\r\n";
    const QByteArray theirs = "theirs\r\n";
    using C = Dialogs::SaveChoice;
    QTest::newRow("nothing unsaved") << false << -1 << "" << false << true << theirs;
    QTest::newRow("no answer is Cancel") << true << -1 << "" << false << false << theirs;
    QTest::newRow("Cancel") << true << int(C::Cancel) << "" << false << false << theirs;
    QTest::newRow("Don't save") << true << int(C::DontSave) << "" << false << true << theirs;
    QTest::newRow("Save") << true << int(C::Save) << "new" << false << true << theirs;
    QTest::newRow("Save, name cancelled") << true << int(C::Save) << "" << false << false << theirs;
    QTest::newRow("Save, bad name") << true << int(C::Save) << "a/b" << false << false << theirs;
    QTest::newRow("Save over another, No") << true << int(C::Save) << "other" << false << false << theirs;
    QTest::newRow("Save over another, Yes") << true << int(C::Save) << "other" << true << true << mine;
  }
  void closingAsksToSave() {
    QFETCH(bool, unsaved);
    QFETCH(int, choice);
    QFETCH(QString, name);
    QFETCH(bool, replace);
    QFETCH(bool, closed);
    QFETCH(QByteArray, other);
    QVERIFY(dir_->writeFile("SCript/other.txt", "theirs\r\n"));
    frmmain w(dir_->path());
    show(w);
    if (unsaved) code(w)->setText("mine");
    Dialogs::TakeShown();
    if (choice >= 0) Dialogs::SetNextSaveChoice(Dialogs::SaveChoice(choice));
    Dialogs::SetNextAnswer(name);
    Dialogs::SetNextConfirm(replace);
    QCOMPARE(w.close(), closed);
    QCOMPARE(w.isVisible(), !closed);
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.isEmpty(), !unsaved);
    if (unsaved) {
      QCOMPARE(shown[0].kind, Dialogs::Shown::SaveQuestion);
      QCOMPARE(shown[0].text, U("脚本区的内容还没有保存，要在关闭前保存吗？"));
      QCOMPARE(shown.size() > 1, choice == int(Dialogs::SaveChoice::Save));
    }
    QCOMPARE(dir_->readFile("SCript/other.txt"), other);
    QCOMPARE(QFile::exists(dir_->filePath("SCript/new.txt")), name == "new");
    if (name == "new") QCOMPARE(dir_->readFile("SCript/new.txt"), QByteArray("mine\r\n"));
  }

  // ---- the keyboard ----

  // Tab types a TAB and keeps the focus, so that the next space goes into the script instead
  // of pressing the button after the area; Ctrl+Tab and Ctrl+Shift+Tab leave it.
  void tabIsTypedAndCtrlTabLeaves() {
    frmmain w(dir_->path());
    show(w);
    CodeEditor* e = code(w);
    e->setFocus();
    QTRY_VERIFY(e->hasFocus());
    QTest::keyClick(e, Qt::Key_Tab);
    QTest::keyClick(e, Qt::Key_Space);
    QTest::keyClicks(e, "a");
    QCOMPARE(e->lines(), QStringList{"\t a"});
    QVERIFY(e->hasFocus());
    Dialogs::TakeShown();
    QTest::keyClick(e, Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(!e->hasFocus());
    QCOMPARE(e->lines(), QStringList{"\t a"});
    e->setFocus();
    QTRY_VERIFY(e->hasFocus());
    QTest::keyClick(e, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(!e->hasFocus());
    QCOMPARE(e->lines(), QStringList{"\t a"});
  }

  // Shift+Tab takes one leading TAB off each line the selection touches, or off the caret's
  // line; lines without one keep their text; one undo brings everything back.
  void shiftTabUnindents_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");  // selection anchor and position in the text
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("expected");
    QTest::newRow("caret mid-line") << "\t\tif a\n\tb" << 4 << 4 << "\tif a\n\tb";
    QTest::newRow("caret, no TAB") << "  x\n\ty" << 1 << 1 << "  x\n\ty";
    QTest::newRow("three lines") << "\ta\n\t\tb\nc\n\td" << 1 << 8 << "a\n\tb\nc\n\td";
    QTest::newRow("backwards") << "\ta\n\tb\n\tc" << 4 << 0 << "a\nb\n\tc";
    QTest::newRow("whole lines end at next start") << "\ta\n\tb\n\tc" << 0 << 6 << "a\nb\n\tc";
    QTest::newRow("TAB after spaces stays") << " \ta" << 0 << 0 << " \ta";
  }
  void shiftTabUnindents() {
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, expected);
    frmmain w(dir_->path());
    show(w);
    CodeEditor* e = code(w);
    e->setText(text);
    QTextCursor c(e->document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    e->setTextCursor(c);
    e->setFocus();
    QTRY_VERIFY(e->hasFocus());
    QTest::keyClick(e, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(e->lines().join('\n'), expected);
    QVERIFY(e->hasFocus());
    if (expected != text) {
      e->undo();
      QCOMPARE(e->lines().join('\n'), text);
    }
  }

  void cancelledChoiceDoesNothing() {
    frmmain w(dir_->path());
    code(w)->setText("keep");
    w.onOpenScript();  // no file scripted: Cancel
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

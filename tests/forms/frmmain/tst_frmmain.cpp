// The script editor window: insertion buttons, the save flow, the menu bar and the window look.
#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "ui/chtool.h"
#include "ui/controls.h"
#include "store/written.h"
#include "ui/dialogs.h"
#include "ui/frame.h"
#include "ui/geometryreport.h"
#include "forms/frmmain/frmmain.h"
#include "forms/frmwarpw/warppoints.h"
#include "support/textfixtures.h"
#include "support/windowtest.h"

using namespace gm;
using gm::test::Drag;
using gm::test::Control;
using gm::test::U;

namespace {

// Falls back to the text "<missing>" when the file cannot be opened, so a comparison tells an
// absent file from an empty one. The file is opened without text translation, so CR LF pairs are
// compared byte for byte.
QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return f.readAll();
}

// Gives each test its own data folder, which QTemporaryDir deletes on destruction. Tests declare
// it before the window, so the window is destroyed first and the folder outlives it.
struct Fixture {
  QTemporaryDir dir;
  // The trailing slash is part of the contract: file names are joined directly, as in appDir() +
  // "SCript".
  QString appDir() const { return dir.path() + "/"; }
};

}  // namespace

class FrmmainTest : public QObject {
  Q_OBJECT

  static void press(QWidget& w, const char* button) { Control<QPushButton>(w, button)->click(); }
  static QString code(frmmain& w) { return Control<CodeBox>(w, "txtcode")->text(); }

 private slots:
  // Qt Test calls this before each test function and again for each data row. Some tests end with
  // dialog records untaken while others expect an exact number, so those counts hold only if every
  // run starts from an empty record.
  void init() { Dialogs::SetTestMode(true); }

  void startsWithDesignState() {
    Fixture fx;
    frmmain w(fx.appDir());
    QCOMPARE(w.windowTitle(), QString::fromUtf8("Quenlix-为了昔日的梦想-Oramund制作"));
    // The divisor is 255.0 because the integer division 230 / 255 would give 0.
    QCOMPARE(w.windowOpacity(), 230 / 255.0);
    QCOMPARE(code(w), QString());
    QCOMPARE(Control<TextBox>(w, "Text1")->text(), QString("0"));
    QCOMPARE(Control<TextBox>(w, "Text2")->text(), QString("1"));
    QCOMPARE(Control<TextBox>(w, "Text3")->text(), QString("0"));
    QCOMPARE(Control<TextBox>(w, "wpid")->text(), QString("0"));
    QCOMPARE(Control<TextBox>(w, "cwid")->text(), QString("1"));
    QCOMPARE(Control<CheckBox>(w, "ck1")->isChecked(), false);
    QCOMPARE(Control<Label>(w, "lblnote_9")->text(), QString::fromUtf8("*按自定可以将后面的文字直接复制到代码区哦！"));
    // The constructor alone has to create this folder, since the fixture starts empty and nothing
    // has been saved yet.
    QVERIFY(QFileInfo(fx.appDir() + "SCript").isDir());
    QVERIFY(Dialogs::TakeShown().isEmpty());
  }

  void existingScriptEntryIsLeftAlone_data() {
    QTest::addColumn<bool>("asFile");
    QTest::newRow("folder") << false;
    QTest::newRow("plain file") << true;
  }
  // Whatever already bears the folder's name must survive construction: a folder stays a folder,
  // and a plain file keeps both its type and its content. Neither case may bring up a message.
  void existingScriptEntryIsLeftAlone() {
    QFETCH(bool, asFile);
    Fixture fx;
    if (asFile) {
      QFile f(fx.appDir() + "SCript");
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("keep");
    } else {
      QVERIFY(QDir(fx.dir.path()).mkdir("SCript"));
    }
    frmmain w(fx.appDir());
    QCOMPARE(QFileInfo(fx.appDir() + "SCript").isFile(), asFile);
    if (asFile) QCOMPARE(ReadBytes(fx.appDir() + "SCript"), QByteArray("keep"));
    QVERIFY(Dialogs::TakeShown().isEmpty());
  }

  // Pairs each button's object name with the exact text it inserts, blanks included. The numbers
  // in "item 0 " and "petlevel 1 " are the start values of the wpid and cwid boxes, so changing
  // those defaults changes the expected fragments too.
  void insertionButtons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("fragment");
    const char* table[][2] = {
        {"win", "window "},      {"yes", "Window_Yes "}, {"no", "Window_No "}, {"OK", "Window_OK "},
        {"ewin", "EndWindow  "}, {"block", "block "},    {"item", "item 0 "},  {"xy", "< "},
        {"dyd", ">= "},          {"dy1", "== "},         {"bbl", "petlevel 1 "}, {"wkg", "itemspace "},
        {"xyd", "<= "},          {"bdy", "!= "},         {"ckg", "petspace "}, {"dy", "> "},
        {"yh", "\""},            {"zdy", "0 "},          {"wy", ",Yes"},       {"zd2", "1 "},
        {"zdy3", "0 "},          {"wn", ",No"},          {"next", ",Next"},    {"wok", ",Ok"},
        {"and", "&& "},          {"or", "|| "},
    };
    for (auto& row : table) QTest::newRow(row[0]) << QString(row[0]) << QString(row[1]);
  }
  void insertionButtons() {
    QFETCH(QString, button);
    QFETCH(QString, fragment);
    Fixture fx;
    frmmain w(fx.appDir());
    // A two-line text proves two things at once: the fragment lands after the last line, and the
    // existing CR LF comes back unchanged.
    Control<CodeBox>(w, "txtcode")->setText("x\r\ny");
    // The temporary byte array lives until the end of the full expression, so the pointer stays
    // valid throughout press().
    press(w, button.toLatin1().constData());
    QCOMPARE(code(w), "x\r\ny" + fragment);
  }

  void buttonGridHasThirtyCells() {
    Fixture fx;
    frmmain w(fx.appDir());
    // 26 insertion buttons, 清空, and the three custom boxes.
    QCOMPARE(w.findChildren<QPushButton*>().size(), 27);
    QCOMPARE(Control<QPushButton>(w, "cle")->text(), QString::fromUtf8("清空"));
    // The caption differs from the inserted text: the button shows "=" but writes "== ".
    QCOMPARE(Control<QPushButton>(w, "dy1")->text(), QString("="));
  }

  // Expected pieces: an empty wpid leaves "item" with two blanks, three blanks in Text1 come out
  // as a single one, "\t a b " keeps its tab and inner blanks but ends in one blank, and " 7"
  // keeps its leading blank. Nothing is replaced by a default or checked for being a number.
  void fragmentsUseTheBoxesAsTheyAre() {
    Fixture fx;
    frmmain w(fx.appDir());
    Control<TextBox>(w, "wpid")->setText("");
    press(w, "item");
    Control<TextBox>(w, "Text1")->setText("   ");
    press(w, "zdy");
    Control<TextBox>(w, "Text2")->setText("\t a b ");
    press(w, "zd2");
    Control<TextBox>(w, "cwid")->setText(" 7");
    press(w, "bbl");
    QCOMPARE(code(w), QString("item  ") + " " + "\t a b " + "petlevel  7 ");
  }

  // The quote button adds no blank after its character, so two presses give an adjacent pair
  // directly behind "Window_Yes ". Clearing then empties the area without a question.
  void yesQuoteQuote() {
    Fixture fx;
    frmmain w(fx.appDir());
    press(w, "yes");
    press(w, "yh");
    press(w, "yh");
    QCOMPARE(code(w), QString("Window_Yes \"\""));
    press(w, "cle");
    QCOMPARE(code(w), QString());
    QVERIFY(Dialogs::TakeShown().isEmpty());
  }

  void appendGoesToTheEndWhateverTheCaret() {
    Fixture fx;
    frmmain w(fx.appDir());
    auto* box = Control<CodeBox>(w, "txtcode");
    box->setText("abc");
    QTextCursor c = box->textCursor();
    // Selects the "b" of "abc". Inserting at the caret would replace it, whereas the expected
    // result keeps all three letters and adds the fragment behind them.
    c.setPosition(1);
    c.setPosition(2, QTextCursor::KeepAnchor);
    box->setTextCursor(c);
    press(w, "or");
    QCOMPARE(code(w), QString("abc|| "));
  }

  void saveWritesGbkCrLf() {
    Fixture fx;
    frmmain w(fx.appDir());
    Control<CodeBox>(w, "txtcode")->setText(QString::fromUtf8("block \r\nEndWindow \"你好\""));
    Dialogs::SetNextAnswer("  test  ");
    w.onSaveScript();
    const QString path = fx.appDir() + "SCript/test.txt";
    QCOMPARE(ReadBytes(path), QByteArray("block \r\nEndWindow \"\xC4\xE3\xBA\xC3\"\r\n"));
    QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].kind, Dialogs::Shown::Question);
    QCOMPARE(shown[0].text, QString::fromUtf8("请输入要保存的文件名:(不用输入后缀)"));
    QCOMPARE(shown[0].title, QString::fromUtf8("保存"));
    // The design's text, then the file written.
    QCOMPARE(shown[1].text, QString::fromUtf8("保存成功，现在您可以进行其他操作了！\n已写入“%1”。")
                                .arg(QDir::toNativeSeparators(path)));
    QCOMPARE(shown[1].icon, Icon::Exclamation);
    QCOMPARE(shown[1].title, QString::fromUtf8("Quenlix-Oramund制作"));
    QCOMPARE(code(w), QString::fromUtf8("block \r\nEndWindow \"你好\""));

    // The same name again replaces the file this save wrote, as Ctrl+S would: no question.
    Control<CodeBox>(w, "txtcode")->setText("two");
    Dialogs::SetNextAnswer("test");
    w.onSaveScript();
    QCOMPARE(ReadBytes(path), QByteArray("two\r\n"));
    QCOMPARE(Dialogs::TakeShown().size(), 2);

    // A name with its own extension gets .txt all the same.
    Dialogs::SetNextAnswer("abc.txt");
    w.onSaveScript();
    QVERIFY(QFile::exists(fx.appDir() + "SCript/abc.txt.txt"));
  }

  void saveRefusals_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");  // empty: nothing shown after the question
    const QString empty = QString::fromUtf8("系统检测到您的NPC代码区里面没内容！");
    const QString badName = QString::fromUtf8("文件名不能含有“/”或“\\”，也不能是“.”或“..”！");
    QTest::newRow("spaces only") << "   " << "x" << empty;
    QTest::newRow("empty") << "" << "x" << empty;
    QTest::newRow("cancelled") << "a" << "" << "";
    QTest::newRow("blank answer") << "a" << "   " << "";
    QTest::newRow("slash") << "a" << "../npc" << badName;
    QTest::newRow("backslash") << "a" << "a\\b" << badName;
    QTest::newRow("dot") << "a" << "." << badName;
    QTest::newRow("dotdot") << "a" << " .. " << badName;
  }
  void saveRefusals() {
    QFETCH(QString, code);
    QFETCH(QString, answer);
    QFETCH(QString, message);
    Fixture fx;
    frmmain w(fx.appDir());
    Control<CodeBox>(w, "txtcode")->setText(code);
    Dialogs::SetNextAnswer(answer);
    w.onSaveScript();
    QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QVERIFY(!shown.isEmpty());
    const Dialogs::Shown& last = shown.last();
    if (message.isEmpty()) {
      QCOMPARE(shown.size(), 1);
      QCOMPARE(last.kind, Dialogs::Shown::Question);
    } else {
      QCOMPARE(last.kind, Dialogs::Shown::MessageBox);
      QCOMPARE(last.text, message);
      QCOMPARE(last.icon, Icon::Critical);
    }
    QCOMPARE(QDir(fx.appDir() + "SCript").entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    QVERIFY(!QFile::exists(fx.appDir() + "npc.txt"));
  }

  void lineBreaksOnlyIsNotEmpty() {
    Fixture fx;
    frmmain w(fx.appDir());
    Control<CodeBox>(w, "txtcode")->setText("\r\n\r\n");
    Dialogs::SetNextAnswer("nl");
    w.onSaveScript();
    QCOMPARE(ReadBytes(fx.appDir() + "SCript/nl.txt"), QByteArray("\r\n\r\n\r\n"));
  }

  void scriptFolderRemovedWhileRunningIsMadeAgain() {
    Fixture fx;
    frmmain w(fx.appDir());
    QVERIFY(QDir(fx.appDir() + "SCript").removeRecursively());
    Control<CodeBox>(w, "txtcode")->setText("a");
    Dialogs::SetNextAnswer("again");
    w.onSaveScript();
    QCOMPARE(ReadBytes(fx.appDir() + "SCript/again.txt"), QByteArray("a\r\n"));
  }

  void failedSaveIsReportedNotConfirmed() {
    Fixture fx;
    frmmain w(fx.appDir());
    // SCript replaced by a plain file: the script cannot be written there.
    QVERIFY(QDir(fx.appDir() + "SCript").removeRecursively());
    QFile f(fx.appDir() + "SCript");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    Control<CodeBox>(w, "txtcode")->setText("a");
    Dialogs::SetNextAnswer("x");
    w.onSaveScript();
    QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[1].icon, Icon::Critical);
    QVERIFY(shown[1].text.contains("x.txt"));
  }

  void unencodableScriptIsRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("named");
    QTest::newRow("emoji") << QString::fromUtf8("give 😀") << QString::fromUtf8("😀");
    // A pasted lone surrogate would otherwise reach the file as the raw byte 0x81.
    QTest::newRow("raw byte") << (QString("give ") + QChar(0xDC81) + "A") << U("不是GBK文字的字节（0x81）");
    // Kept as the area holds it, a no-break space has no GBK form; it is not made a space.
    QTest::newRow("no-break space") << (QString("give") + QChar(0xA0) + "1") << U("U+00A0");
    // Shown as a line break, a pasted line separator is none in the file.
    QTest::newRow("line separator") << (QString("a\r\nb") + QChar(0x2028) + "c") << U("第2行有字符U+2028（行分隔符）");
  }
  void unencodableScriptIsRefused() {
    QFETCH(QString, text);
    QFETCH(QString, named);
    Fixture fx;
    frmmain w(fx.appDir());
    Control<CodeBox>(w, "txtcode")->setText(text);
    Dialogs::SetNextAnswer("refused");
    w.onSaveScript();
    QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[1].icon, Icon::Critical);
    QVERIFY2(shown[1].text.contains(named), qPrintable(shown[1].text));
    QVERIFY(!QFile::exists(fx.appDir() + "SCript/refused.txt"));
  }

  void menuBar() {
    Fixture fx;
    frmmain w(fx.appDir());
    struct Row { const char* menu; const char* caption; QStringList items; };
    const QList<Row> rows = {
        {"css", "NPC选项(&N)", {"giveitem", "givepet", "talk", "warp", "se2", "more", "sep", "open", "st", "exit"}},
        {"itemc", "物品选项(&I)", {"iqt"}},
        {"enemy", "怪物选项(&E)", {"enemybase"}},
        {"jbxg", "脚本相关操作(&A)", {"warpw", "se3", "undo", "check"}},
    };
    const QList<QAction*> top = w.menuBar()->actions();
    // Checked before the loop because the same index is used for both lists. QCOMPARE leaves the
    // test on failure, so the loop never runs past the shorter one.
    QCOMPARE(top.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
      QMenu* m = top[i]->menu();
      QVERIFY(m);
      QCOMPARE(m->objectName(), QString(rows[i].menu));
      QCOMPARE(m->title(), QString::fromUtf8(rows[i].caption));
      QStringList names;
      // actions() returns separators as well, so they appear in the expected lists under their own
      // object names. Comparing whole lists also fixes the order of the entries.
      for (QAction* a : m->actions()) names << a->objectName();
      QCOMPARE(names, rows[i].items);
    }
    struct Item { const char* name; const char* caption; const char* shortcut; };
    const Item items[] = {
        {"giveitem", "基本脚本类脚本_给物品", "Ctrl+I"}, {"givepet", "基本脚本类_给宠", "Ctrl+P"},
        {"talk", "基本脚本类_对话", "Ctrl+T"},         {"warp", "传送石的制作", "Ctrl+W"},
        {"more", "更多NPC指令代码", "Ctrl+M"},         {"open", "打开...", "Ctrl+O"},
        {"st", "保存至...", "Ctrl+S"},
        {"exit", "退出", "Ctrl+X"},                     {"iqt", "物品与称号", ""},
        {"enemybase", "怪物基本能力制作", ""},         {"warpw", "Warp.txt文件的读写", ""},
        {"undo", "撤销上次写入", ""},                   {"check", "检查服务端数据", ""},
    };
    for (const Item& it : items) {
      QAction* a = w.findChild<QAction*>(it.name);
      QVERIFY2(a, it.name);
      QCOMPARE(a->text(), QString::fromUtf8(it.caption));
      // An empty string makes an empty key sequence, which equals that of an action without a
      // shortcut. The rows with "" thus verify that none is set.
      QCOMPARE(a->shortcut(), QKeySequence(QString(it.shortcut)));
    }
    QVERIFY(w.findChild<QAction*>("se2")->isSeparator());
    QVERIFY(w.findChild<QAction*>("sep")->isSeparator());
    QVERIFY(w.findChild<QAction*>("se3")->isSeparator());
  }

  void dragStartsOnlyWithTheLeftButton() {
    Fixture fx;
    frmmain w(fx.appDir());
    w.show();
    int moves = 0;
    CHTool::SetDragHookForTesting([&](QWidget* win) {
      QCOMPARE(win, static_cast<QWidget*>(&w));
      ++moves;
    });
    QWidget* surface = w.centralWidget();
    Drag(surface, Qt::RightButton, QPoint(2, 2));
    QCOMPARE(moves, 0);
    Drag(surface, Qt::LeftButton, QPoint(2, 2));
    QCOMPARE(moves, 1);
    Drag(Control<Label>(w, "lblnote_3"), Qt::LeftButton);
    QCOMPARE(moves, 2);
    Drag(Control<Label>(w, "lblnote_10"), Qt::MiddleButton);
    QCOMPARE(moves, 2);
    // The bare parts between the controls of the lookup bands are the window's body too.
    const QList<MinimalHeight*> bands = surface->findChildren<MinimalHeight*>();
    QCOMPARE(bands.size(), 2);
    for (MinimalHeight* band : bands) {
      QPoint bare(-1, -1);
      for (int y = 0; y < band->height() && bare.x() < 0; ++y) {
        for (int x = 0; x < band->width(); ++x) {
          if (!band->childAt(x, y)) {
            bare = QPoint(x, y);
            break;
          }
        }
      }
      QVERIFY(bare.x() >= 0);
      const int before = moves;
      Drag(band, Qt::LeftButton, bare);
      QCOMPARE(moves, before + 1);
    }
    CHTool::SetDragHookForTesting({});
  }

  // The window at its smallest (the design's layout) and much larger: the script area takes
  // every pixel gained, the grid and the bands keep their size and their places relative to
  // the corners they stand in, and at both sizes no control overlaps another, lies outside the
  // window or is smaller than it needs to show its text.
  void growthGoesToTheScriptArea() {
    Fixture fx;
    frmmain w(fx.appDir());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QStringList faults;
    auto placesAt = [&](QSize size) {
      w.resize(size);
      w.centralWidget()->layout()->activate();
      QHash<QString, QRect> places;
      if (w.size() != size) faults << QString("the window took %1x%2").arg(w.width()).arg(w.height());
      const QString at = QString(" at %1x%2").arg(size.width()).arg(size.height());
      const QRect inside = w.centralWidget()->rect();
      const QList<QWidget*> controls = w.centralWidget()->findChildren<QWidget*>();
      for (QWidget* c : controls) {
        if (c->objectName().isEmpty() || c->objectName().startsWith("qt_") || !c->isVisible()) continue;
        const QRect r(c->mapTo(w.centralWidget(), QPoint(0, 0)), c->size());
        const QSize needs = c->minimumSizeHint();
        if (!inside.contains(r) || r.width() < needs.width() || r.height() < needs.height()) {
          faults << QString("%1%2: %3,%4 %5x%6 (needs %7x%8)").arg(c->objectName(), at)
                        .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                        .arg(needs.width()).arg(needs.height());
        }
        places.insert(c->objectName(), r);
      }
      for (auto a = places.cbegin(); a != places.cend(); ++a) {
        for (auto b = std::next(a); b != places.cend(); ++b) {
          // A control made of named parts holds them; only strangers must not meet.
          if (a.value().contains(b.value()) || b.value().contains(a.value())) continue;
          if (a.value().intersects(b.value())) faults << a.key() + " and " + b.key() + " overlap" + at;
        }
      }
      return places;
    };
    const QSize smallest = w.minimumSizeHint();
    const QHash<QString, QRect> small = placesAt(smallest);
    const QSize large(1280, 960);
    const QHash<QString, QRect> big = placesAt(large);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
    const int dx = large.width() - smallest.width();
    const int dy = large.height() - smallest.height();
    QCOMPARE(big["txtcode"].size(), small["txtcode"].size() + QSize(dx, dy));
    QCOMPARE(big["txtcode"].topLeft(), small["txtcode"].topLeft());
    // The grid in the top right corner, as large as it was.
    for (const char* name : {"win", "ewin", "cle", "zdy", "Text1", "Text2", "Text3", "or", "lblnote_10"}) {
      QCOMPARE(big[name].size(), small[name].size());
      QCOMPARE(big[name].topLeft(), small[name].topLeft() + QPoint(dx, 0));
    }
    // The bands along the bottom, as tall as they were, their lists as wide as the window lets.
    for (const char* name : {"txtsearch", "wpid", "lsfind", "lsitem", "cwss", "cwid", "kszc", "ls2", "ck1", "lblnote_8"}) {
      QCOMPARE(big[name].height(), small[name].height());
      QCOMPARE(big[name].top(), small[name].top() + dy);
    }
    QVERIFY(big["lsitem"].width() > small["lsitem"].width());
  }

  // What the end-to-end tests click by: each shown, named control where it is on the screen,
  // nothing hidden, and the window's own place.
  void geometryReportGivesScreenPlaces() {
    Fixture fx;
    frmmain w(fx.appDir());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QStringList lines = GeometryReport(&w, 7).split('\n', Qt::SkipEmptyParts);
    auto line = [&](const QString& what) {
      for (const QString& l : lines) {
        if (l.startsWith("gmscribe-geometry 7 " + what + " ")) return l.split(' ');
      }
      return QStringList();
    };
    const QPoint origin = w.mapToGlobal(QPoint(0, 0));
    QCOMPARE(line("window frmmain").mid(4, 4),
             QStringList({QString::number(origin.x()), QString::number(origin.y()),
                          QString::number(w.width()), QString::number(w.height())}));
    auto* item = Control<QPushButton>(w, "item");
    const QPoint at = item->mapToGlobal(QPoint(0, 0));
    const QStringList button = line("control frmmain item");
    QCOMPARE(button.mid(5, 4), QStringList({QString::number(at.x()), QString::number(at.y()),
                                            QString::number(item->width()), QString::number(item->height())}));
    QCOMPARE(button.value(12), QString("surface"));
    QVERIFY(!line("control frmmain lsitem").isEmpty());
    QVERIFY(line("control frmmain lsitem").value(11).toInt() > 0);  // its rows' height
    // The find bar is closed: not reported until it opens.
    QWidget* find = w.findChild<FindBar*>();
    QVERIFY(find && !find->isVisible() && !find->objectName().isEmpty());
    QVERIFY(line("control frmmain " + find->objectName()).isEmpty());
    QCOMPARE(lines.last(), QString("gmscribe-geometry 7 end frmmain"));
  }

  void opensRoomyButNeverLargerThanTheScreen_data() {
    QTest::addColumn<QSize>("screen");
    QTest::newRow("1280x1024") << QSize(1280, 1024);
    QTest::newRow("1920x1050") << QSize(1920, 1050);
    QTest::newRow("3840x2100") << QSize(3840, 2100);
    QTest::newRow("1024x738") << QSize(1024, 738);
    QTest::newRow("800x570") << QSize(800, 570);
    QTest::newRow("640x450") << QSize(640, 450);
  }
  void opensRoomyButNeverLargerThanTheScreen() {
    QFETCH(QSize, screen);
    Fixture fx;
    frmmain w(fx.appDir());
    const QSize smallest = w.minimumSizeHint();
    const QSize size = RoomyWindowSize(smallest, screen);
    QVERIFY(size.width() >= smallest.width() && size.height() >= smallest.height());
    if (screen.width() >= smallest.width() + 200 && screen.height() >= smallest.height() + 100) {
      // Room left around it for the frame and for a tool window beside it.
      QVERIFY2(size.width() <= screen.width() - 100 && size.height() <= screen.height() - 60,
               qPrintable(QString("%1x%2").arg(size.width()).arg(size.height())));
    } else {
      QCOMPARE(size, size.boundedTo(screen).expandedTo(smallest));
    }
    // A large screen gives the script area real room: at least twice the smallest window's area.
    if (screen.width() >= 1280 && screen.height() >= 1024) {
      QVERIFY(size.width() * size.height() >= 2 * smallest.width() * smallest.height());
    }
  }

  // Ctrl+X is both the shortcut of the exit action and the usual key for Cut. A focused text box
  // has to claim the key first; only where no text box has the focus may it reach the menu.
  void ctrlXCutsInATextBoxAndEndsElsewhere() {
    Fixture fx;
    frmmain w(fx.appDir());
    w.show();
    QApplication::setActiveWindow(&w);
    // Qt matches window shortcuts against the active window, so without this wait the final key
    // press might not trigger the action.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QAction* exitAction = w.findChild<QAction*>("exit");
    QSignalSpy exits(exitAction, &QAction::triggered);

    auto* box = Control<CodeBox>(w, "txtcode");
    box->setText("cut me");
    box->setFocus();
    // With everything selected, a successful cut empties the box. The empty text shows that the
    // key was handled as Cut and not merely ignored.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(exits.count(), 0);
    QCOMPARE(code(w), QString());

    auto* line = Control<TextBox>(w, "Text1");
    line->setFocus();
    line->selectAll();
    QTest::keyClick(line, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(exits.count(), 0);
    QCOMPARE(line->text(), QString());

    // On a button the shortcut is the menu's: the program ends.
    QPushButton* button = Control<QPushButton>(w, "win");
    button->setFocus();
    QTest::keyClick(button, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(exits.count(), 1);
  }

  void toolWindowsAreSingleAndOwnedByNobody() {
    Fixture fx;
    frmmain w(fx.appDir());
    w.show();
    w.onOpenWarpFile();
    frmwarpw* first = w.warpwWindow();
    QVERIFY(first);
    // Raised again, not made anew; the menu item applies the alpha every time.
    first->setWindowOpacity(1.0);
    w.onOpenWarpFile();
    QCOMPARE(w.warpwWindow(), first);
    QCOMPARE(first->windowOpacity(), 220 / 255.0);
    QVERIFY(first->isWindow());
    QCOMPARE(first->parentWidget(), nullptr);
    int count = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) count += qobject_cast<frmwarpw*>(top) != nullptr;
    QCOMPARE(count, 1);

    // Closing discards it; the next choice makes a new one, which reads its files again.
    first->close();
    QTRY_VERIFY(w.warpwWindow() == nullptr);
    w.onOpenWarpFile();
    QVERIFY(w.warpwWindow());
  }

  void exitClosesEveryWindowWithoutAsking() {
    Fixture fx;
    frmmain w(fx.appDir());
    w.show();
    w.onOpenWarpStone();
    w.onOpenCommandLibrary();
    w.onOpenItemsAndTitles();
    w.onOpenEnemyBase();
    w.onOpenWarpFile();
    QList<QPointer<QWidget>> tools = {w.warpWindow(), w.codeWindow(), w.titleWindow(), w.ebaseWindow(),
                                      w.warpwWindow()};
    for (const QPointer<QWidget>& t : tools) QVERIFY(t && t->isVisible());
    w.onExit();
    QVERIFY(!w.isVisible());
    for (const QPointer<QWidget>& t : tools) QVERIFY(!t || !t->isVisible());
    QVERIFY(Dialogs::TakeShown().isEmpty());
  }

  // Unsaved work is asked about before it is lost: the script, and the lists of the warp point
  // editor and the command library; what is asked names it, No keeps everything open.
  void exitAsksAboutUnsavedWork_data() {
    QTest::addColumn<QString>("work");  // what is left unsaved
    QTest::addColumn<bool>("yes");
    for (const char* work : {"script", "warp points", "commands"}) {
      QTest::newRow(qPrintable(QString(work) + " / No")) << QString(work) << false;
      QTest::newRow(qPrintable(QString(work) + " / Yes")) << QString(work) << true;
    }
  }
  void exitAsksAboutUnsavedWork() {
    QFETCH(QString, work);
    QFETCH(bool, yes);
    Fixture fx;
    frmmain w(fx.appDir());
    w.show();
    w.onOpenWarpFile();
    w.onOpenCommandLibrary();
    QWidget* changed = &w;
    QString named;
    if (work == "script") {
      press(w, "win");  // a button that writes into the script area
      named = U("脚本区的内容");
    } else if (work == "warp points") {
      changed = w.warpwWindow();
      Control<TextBox>(*changed, "bh")->setText("7");
      Control<TextBox>(*changed, "qs")->setText("1,2,3");
      Control<TextBox>(*changed, "mw")->setText("4,5,6");
      w.warpwWindow()->onAdd();
      named = U("Warp.txt窗口里的列表");
    } else {
      changed = w.codeWindow();
      Control<TextBox>(*changed, "Text1")->setText("cmd:note");
      w.codeWindow()->onAdd();
      named = U("NPC命令窗口里的命令列表");
    }
    QVERIFY2(changed->windowTitle().endsWith(" *"), qPrintable(changed->windowTitle()));
    Dialogs::TakeShown();
    Dialogs::SetNextConfirm(yes);
    w.onExit();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, Dialogs::Shown::Confirmation);
    QVERIFY2(shown[0].text.startsWith(named), qPrintable(shown[0].text));
    QCOMPARE(w.isVisible(), !yes);
    QCOMPARE(changed->isVisible(), !yes);
  }

  void closingAToolWindowWithUnsavedWorkAsks() {
    Fixture fx;
    frmmain w(fx.appDir());
    w.show();
    w.onOpenCommandLibrary();
    QPointer<frmcode> code = w.codeWindow();
    Control<TextBox>(*code, "Text1")->setText("cmd");
    code->onAdd();
    Dialogs::TakeShown();
    Dialogs::SetNextConfirm(false);
    code->close();
    QCOMPARE(Dialogs::TakeShown().size(), 1);
    QVERIFY(code && code->isVisible());
    // Saved, it closes without a question, and its title loses the mark.
    code->onSave();
    QCOMPARE(code->windowTitle(), U("Quenlix-更多NPC命令-Oramund制作"));
    Dialogs::TakeShown();
    code->close();
    QVERIFY(Dialogs::TakeShown().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!code);
  }

  void aSavedOrClearedScriptIsNoUnsavedWork() {
    Fixture fx;
    frmmain w(fx.appDir());
    w.show();
    press(w, "win");
    Dialogs::SetNextAnswer("s");
    w.onSaveScript();
    QCOMPARE(w.windowTitle(), U("Quenlix-为了昔日的梦想-Oramund制作 - s.txt"));
    press(w, "win");
    QVERIFY(w.windowTitle().endsWith(" *"));
    press(w, "cle");  // 清空
    Dialogs::TakeShown();
    w.onExit();
    QVERIFY(Dialogs::TakeShown().isEmpty());
    QVERIFY(!w.isVisible());
  }

  void statusLineWithoutTables() {
    Fixture fx;
    frmmain w(fx.appDir());
    QCOMPARE(Control<Label>(w, "lblnote_10")->text(), QString::fromUtf8("*加载文件失败!请检查文件是否完整!"));
    QCOMPARE(Control<Label>(w, "lblnote_10")->toolTip(),
             U("数据文件夹：") + QDir::toNativeSeparators(fx.appDir()) + U("\n没有itemset.txt文件\n没有enemy.txt文件"));
  }

  // ItemSet.txt is accepted despite its capitals, so it must not be reported. The two spellings of
  // enemy.txt make the choice ambiguous and neither is used. This needs a file system that tells
  // case apart, as otherwise both names would open one file.
  void statusLineTooltipNamesOnlyWhatIsMissing() {
    Fixture fx;
    for (const char* name : {"ItemSet.txt", "Enemy.txt", "ENEMY.TXT"}) {
      QFile file(fx.appDir() + name);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    frmmain w(fx.appDir());
    QCOMPARE(Control<Label>(w, "lblnote_10")->toolTip(),
             U("数据文件夹：") + fx.appDir() +
                 U("\n有ENEMY.TXT、Enemy.txt共2个文件，名字只差字母大小写，无法确定服务端用的是哪一个，"
                   "所以都不使用；请删除或改名，只留下一个enemy.txt"));
  }

  // Qt's own buttons and menus in Chinese once its translation is loaded.
  void qtsOwnTextsInChinese() {
    QVERIFY2(UseChineseTexts(*QCoreApplication::instance()), "qt6-translations-l10n is not installed");
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), U("确定"));
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), U("取消"));
    QLineEdit edit;
    // createStandardContextMenu hands the menu to the caller, so it is owned here. Declared after
    // the line edit, it is destroyed before it.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text();
    // Searches the joined captions instead of comparing single ones, because a menu text may also
    // carry a mnemonic or a shortcut.
    QVERIFY2(texts.join(u' ').contains(U("粘贴")), qPrintable(texts.join(u' ')));
  }

  // 撤销上次写入 puts the table back; over a table large enough to take a while it shows a note
  // meanwhile, over one of real size never.
  void undoShowsANoteOnlyForLargeTables() {
    QByteArray large = "# generated\r\n";
    while (large.size() < Dialogs::kBusyNoteBytes) {
      large += QByteArray::number(large.size()) + "\t1000\t147\t154\t1001\t132\t130\r\n";
    }
    const struct {
      const char* name;
      QByteArray table;
      bool note;
    } cases[] = {{"real size", "1\t1000\t147\t154\t1001\t132\t130\r\n", false},
                 {"32 MB", large, true}};
    for (const auto& c : cases) {
      Fixture fx;
      QFile table(fx.appDir() + "warp.txt");
      QVERIFY(table.open(QIODevice::WriteOnly));
      table.write(c.table);
      table.close();
      // The tool's save and the main window's undo share one folder, as the main window hands
      // its folder to the tools it opens.
      const ServerFolder folder(fx.appDir());
      frmmain w(folder);
      Dialogs::TakeShown();
      WarpPointFile warp;
      QVERIFY(warp.Load(folder).ok());
      warp.append(U("99999999\t1\t2\t3\t4\t5\t6"));
      QVERIFY(warp.Save().ok());
      QVERIFY(ReadBytes(fx.appDir() + "warp.txt") != c.table);
      Dialogs::TakeBusyNotes();
      Dialogs::SetNextConfirm(true);
      w.onUndoLastWrite();
      QVERIFY2(ReadBytes(fx.appDir() + "warp.txt") == c.table, c.name);
      QCOMPARE(Dialogs::TakeBusyNotes(),
               c.note ? QStringList{U("正在恢复warp.txt，请稍候...")} : QStringList());
      const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
      QCOMPARE(shown.size(), 2);  // the question, then the message that it is done
      QVERIFY(shown[1].text.startsWith(U("已把warp.txt恢复")));
    }
  }
};

// Supplies main(): it creates the application object the widgets need and runs the slots. The moc
// output is included after it because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(FrmmainTest)
#include "tst_frmmain.moc"

// The control layer's promises that the windows build on.
#include <QComboBox>
#include <QCompleter>
#include <QSignalSpy>
#include <QtTest>

#include "ui/chtool.h"
#include "ui/controls.h"

using namespace gm;

// Drives the text, list, combo, label, code and check box controls, plus the window drag, with
// program calls and simulated mouse and key input, and checks what they report by counting signals
// with QSignalSpy. Counts run on through a test, so each expected number includes the signals of
// the steps before it. Every slot builds its own controls, and those that need focus or real
// clicks show the form first. The drag hook is the one thing set outside a test's own objects, so
// the test that sets it also clears it.
class ControlsTest : public QObject {
  Q_OBJECT
 private slots:
  void textBoxChangeFiresOnlyOnRealChange() {
    Form f;
    // The initial text "0" comes from the constructor, so setting "0" again below is no change and
    // must stay silent.
    auto* box = new TextBox("box", "0", &f);
    QSignalSpy spy(box, &TextBox::change);
    box->setText("0");
    QCOMPARE(spy.count(), 0);
    box->setText("12");
    QCOMPARE(spy.count(), 1);
    box->setText("12");
    QCOMPARE(spy.count(), 1);
    box->clear();
    QCOMPARE(spy.count(), 2);
    f.show();
    box->setFocus();
    QTest::keyClicks(box, "ab");
    // Typing reports per keystroke: 2 signals so far, then one for "a" and one for "b", makes 4.
    QCOMPARE(spy.count(), 4);
    QCOMPARE(box->text(), QString("ab"));
  }

  void listBoxProgramSelectionFiresClick() {
    Form f;
    auto* list = new ListBox("list", &f);
    QSignalSpy spy(list, &ListBox::click);
    list->setItems({"a", "b", "c"});
    list->addItem("d");
    // Filling the list selects nothing and reports nothing. A click fired here would make
    // listeners act on a row nobody chose.
    QCOMPARE(list->count(), 4);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(list->selectedIndex(), -1);
    list->setSelectedIndex(2);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(list->selectedIndex(), 2);
    list->setSelectedIndex(2);  // selecting again is a click again
    QCOMPARE(spy.count(), 2);
    // Removing the selected row clears the selection instead of passing it to the neighbour "d",
    // and it does so without a click.
    list->removeAt(2);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(list->selectedIndex(), -1);
    QCOMPARE(list->items(), QStringList({"a", "b", "d"}));
    list->setSelectedIndex(-1);
    QCOMPARE(spy.count(), 2);
  }

  void listBoxUserClickFiresOnce() {
    Form f;
    f.resize(200, 200);
    auto* list = new ListBox("list", &f);
    list->setGeometry(0, 0, 200, 200);
    list->setItems({"a", "b", "c"});
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QSignalSpy spy(list, &ListBox::click);
    // visualRect gives viewport coordinates, so the mouse events below go to the viewport and not
    // to the list box itself.
    const QRect r = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    // A user click also changes the selection, yet the two together must give one signal. The
    // second click on the same row changes no selection and still counts.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(list->selectedIndex(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(spy.count(), 2);
  }

  void listBoxMillionLinesSetInOneStep() {
    ListBox list("big", nullptr);
    QStringList lines;
    lines.reserve(1000000);
    for (int i = 0; i < 1000000; ++i) lines.append(QString::number(i));
    // The clock starts after the strings are built, so only the list box's own work is measured.
    QElapsedTimer t;
    t.start();
    list.setItems(lines);
    list.addItem("last");
    list.removeAt(10);
    QCOMPARE(list.count(), 1000000);
    // 1000000 lines plus "last" minus row 10 is 1000000 again, which puts "last" at index 999999.
    QCOMPARE(list.item(999999), QString("last"));
    QVERIFY2(t.elapsed() < 3000, qPrintable(QString("took %1 ms").arg(t.elapsed())));
  }

  void comboKeepsTypedTextAndPosition() {
    Form f;
    auto* combo = new ComboBox("combo", &f);
    // The text is set before any item exists. Adding an item with the same text must not turn it
    // into a choice, so the position stays -1.
    combo->setText("蓝色");
    for (const char* s : {"蓝色", "红色", "green"}) combo->addListItem(QString::fromUtf8(s));
    QCOMPARE(combo->text(), QString::fromUtf8("蓝色"));
    QCOMPARE(combo->position(), -1);
    // A completer could extend or replace what is being typed, so the combo must have none.
    QVERIFY(combo->completer() == nullptr);
    combo->setPosition(1);
    QCOMPARE(combo->text(), QString::fromUtf8("红色"));
    QCOMPARE(combo->position(), 1);
    f.show();
    combo->setFocus();
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo, "X");
    // One typed character is enough to drop the chosen position 1 back to -1, since the text no
    // longer comes from the list.
    QCOMPARE(combo->position(), -1);
    QCOMPARE(combo->text(), QString("X"));
    // Enter keeps what was typed: not inserted, not turned into a chosen item.
    QSignalSpy keys(combo, &ComboBox::keyDown);
    QTest::keyClick(combo, Qt::Key_Return);
    QCOMPARE(keys.count(), 1);
    QCOMPARE(keys.at(0).at(0).toInt(), int(Qt::Key_Return));
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->text(), QString("X"));
    // Typing the exact text of an item still counts as typed, not chosen.
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo, "green");
    QTest::keyClick(combo, Qt::Key_Return);
    QCOMPARE(combo->position(), -1);
    QCOMPARE(combo->count(), 3);
    // An arrow key walks the list: that is a choice.
    combo->setPosition(0);
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->position(), 1);
    QCOMPARE(combo->text(), QString::fromUtf8("红色"));
  }

  void comboLostFocusFires() {
    Form f;
    auto* combo = new ComboBox("combo", &f);
    auto* other = new TextBox("other", "", &f);
    f.show();
    QApplication::setActiveWindow(&f);
    // Focus events are only delivered in an active window, so the test waits for activation before
    // it moves the focus.
    QVERIFY(QTest::qWaitForWindowActive(&f));
    QSignalSpy spy(combo, &ComboBox::lostFocus);
    combo->setFocus();
    QTRY_VERIFY(combo->hasFocus());
    other->setFocus();
    QTRY_COMPARE(spy.count(), 1);
  }

  void labelPressDoesNotReachTheSurface() {
    Form f;
    auto* label = new Label("lbl", "caption", &f);
    // Qt hands a mouse event that a widget ignores on to its parent. These two spies on the form
    // show whether the label lets a press or double-click through.
    QSignalSpy surface(&f, &Form::mouseDown);
    QSignalSpy surfaceDbl(&f, &Form::dblClick);
    QSignalSpy own(label, &Label::mouseDown);
    f.show();
    QTest::mousePress(label, Qt::RightButton);
    QTest::mouseDClick(label, Qt::LeftButton);
    QCOMPARE(surface.count(), 0);
    QCOMPARE(surfaceDbl.count(), 0);
    // The simulated double-click may add presses of its own, so the count is a lower bound. The
    // first entry is still the right-button press.
    QVERIFY(own.count() >= 1);
    QCOMPARE(own.at(0).at(0).value<Qt::MouseButton>(), Qt::RightButton);
  }

  // A press alone never starts a move: under a real window manager the move takes the pointer,
  // and the second click of a double-click would never arrive.
  void moveStartsOnlyOnceThePointerHasTravelledTheDragDistance() {
    Form f;
    f.resize(200, 200);
    // The form's own mouseDown signal starts the drag tracking, with the button and the point as
    // they were reported.
    connect(&f, &Form::mouseDown, &f,
            [&f](Qt::MouseButton b, QPoint at) { CHTool::BeginWindowDrag(&f, b, at); });
    int moves = 0;
    CHTool::SetDragHookForTesting([&](QWidget* window) {
      QCOMPARE(window, static_cast<QWidget*>(&f));
      ++moves;
    });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // The distance is a platform setting, so all movements below are multiples of it or one pixel
    // off it.
    const int distance = QApplication::startDragDistance();
    const QPoint at(50, 50);

    QTest::mousePress(&f, Qt::LeftButton, {}, at);
    // One pixel short of the distance starts nothing. With a distance of 10, 9 pixels give no move
    // and 10 give one.
    QTest::mouseMove(&f, at + QPoint(distance - 1, 0));
    QCOMPARE(moves, 0);
    // The travel is measured from the press point, not from the last position, and downwards
    // counts like sideways. Reaching the distance exactly is enough.
    QTest::mouseMove(&f, at + QPoint(0, distance));
    QCOMPARE(moves, 1);
    QTest::mouseMove(&f, at + QPoint(0, 3 * distance));
    QTest::mouseRelease(&f, Qt::LeftButton, {}, at + QPoint(0, 3 * distance));
    QCOMPARE(moves, 1);  // one move per press

    // Released before it went far enough, then moved with no button: nothing.
    QTest::mousePress(&f, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&f, Qt::LeftButton, {}, at);
    QTest::mouseMove(&f, at + QPoint(4 * distance, 0));
    QCOMPARE(moves, 1);

    // A double-click stays a double-click.
    QSignalSpy dbl(&f, &Form::dblClick);
    QTest::mouseDClick(&f, Qt::LeftButton, {}, at);
    QCOMPARE(dbl.count(), 1);
    QCOMPARE(moves, 1);

    // Other buttons never start one.
    QTest::mousePress(&f, Qt::RightButton, {}, at);
    QTest::mouseMove(&f, at + QPoint(4 * distance, 0));
    QTest::mouseRelease(&f, Qt::RightButton, {}, at + QPoint(4 * distance, 0));
    QCOMPARE(moves, 1);
    // The hook captures local variables by reference, so it must be gone before this function
    // returns.
    CHTool::SetDragHookForTesting({});
  }

  void codeBoxUsesCrLfAtItsEdgeAndAppendsAtTheEnd() {
    CodeBox box("code", nullptr);
    // CRLF, LF and a lone CR each count as one line break: LF inside the box, CRLF in what text()
    // returns.
    box.setText("a\r\nb\nc\rd");
    QCOMPARE(box.toPlainText(), QString("a\nb\nc\nd"));
    QCOMPARE(box.text(), QString("a\r\nb\r\nc\r\nd"));
    QTextCursor c = box.textCursor();
    // The cursor is put at the start so that appending at the cursor would show up as "X " in
    // front of "a".
    c.setPosition(0);
    box.setTextCursor(c);
    box.appendText("X ");
    QCOMPARE(box.text(), QString("a\r\nb\r\nc\r\ndX "));
    // The append is one undo step of its own, and undoing it leaves the text that setText put in.
    box.undo();
    QCOMPARE(box.text(), QString("a\r\nb\r\nc\r\nd"));
  }

  void checkBoxToggledFiresOnEveryChange() {
    CheckBox box("ck", "c", true, nullptr);
    // The box starts checked by its constructor argument, so setting true again is no change.
    // Setting false and then clicking gives one signal each.
    QSignalSpy spy(&box, &QCheckBox::toggled);
    box.setChecked(true);
    QCOMPARE(spy.count(), 0);
    box.setChecked(false);
    QCOMPARE(spy.count(), 1);
    box.click();
    QCOMPARE(spy.count(), 2);
  }
};

QTEST_MAIN(ControlsTest)
#include "tst_controls.moc"

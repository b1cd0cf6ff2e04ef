// A paste as an operator makes it, for the window tests of one-line boxes: through the clipboard
// into a focused box of an active window, and the stray TAB or line end it may bring along.
#pragma once

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <QtTest>

namespace gm::test {

// What a copied value can carry that a TAB-separated record must not get.
struct FieldBreak {
  const char* name;
  const char* text;
};
inline constexpr FieldBreak kFieldBreaks[] = {{"TAB", "\t"}, {"LF", "\n"}, {"CR LF", "\r\n"}};

// Pastes text at the end of edit with Ctrl+V; false when the window or the focus never came.
inline bool PasteAtEnd(QWidget& window, QLineEdit* edit, const QString& text) {
  window.show();
  QApplication::setActiveWindow(&window);
  if (!QTest::qWaitForWindowActive(&window)) return false;
  edit->setFocus(Qt::TabFocusReason);
  if (!QTest::qWaitFor([edit] { return edit->hasFocus(); })) return false;
  edit->end(false);
  QGuiApplication::clipboard()->setText(text);
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  return edit->text().endsWith(text);
}

}  // namespace gm::test

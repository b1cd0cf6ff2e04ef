// Reaching a window's controls in tests: by the design name each control carries as its
// objectName. A missing control ends the test binary at once with the name it looked for.
#pragma once

#include <QApplication>
#include <QObject>
#include <QTest>
#include <QString>
#include <QtGlobal>

#include "ui/dialogs.h"

namespace gm::test {

template <typename T>
T* Control(const QObject& window, const QString& name) {
  T* c = window.findChild<T*>(name);
  if (!c) qFatal("no control %s", qPrintable(name));
  return c;
}

// A press with the button, a move of the platform's drag distance with it held, and a release:
// how a window is dragged by its body.
inline void Drag(QWidget* widget, Qt::MouseButton button, QPoint at = QPoint()) {
  if (at.isNull()) at = widget->rect().center();
  const QPoint to = at + QPoint(QApplication::startDragDistance(), 0);
  QTest::mousePress(widget, button, {}, at);
  QTest::mouseMove(widget, to);
  QTest::mouseRelease(widget, button, {}, to);
}

// A message's first line: a success message's own text, without the lines after it that say
// where it wrote (for tests about something else than where).
inline QString MessageHead(const QString& text) { return text.section(QLatin1Char('\n'), 0, 0); }

// The message boxes among what was shown, without the Yes/No questions asked before a write.
inline QList<Dialogs::Shown> Messages(const QList<Dialogs::Shown>& shown) {
  QList<Dialogs::Shown> messages;
  for (const Dialogs::Shown& s : shown) {
    if (s.kind != Dialogs::Shown::Confirmation) messages.append(s);
  }
  return messages;
}

}  // namespace gm::test

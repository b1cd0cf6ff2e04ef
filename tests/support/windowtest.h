// Reaching a window's controls in tests: by the design name each control carries as its
// objectName. A missing control ends the test binary at once with the name it looked for.
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

#include "app/dialogs.h"

namespace gm::test {

template <typename T>
T* Control(const QObject& window, const QString& name) {
  T* c = window.findChild<T*>(name);
  if (!c) qFatal("no control %s", qPrintable(name));
  return c;
}

// The message boxes among what was shown, without the Yes/No questions asked before a write.
inline QList<Dialogs::Shown> Messages(const QList<Dialogs::Shown>& shown) {
  QList<Dialogs::Shown> messages;
  for (const Dialogs::Shown& s : shown) {
    if (s.kind != Dialogs::Shown::Confirmation) messages.append(s);
  }
  return messages;
}

}  // namespace gm::test

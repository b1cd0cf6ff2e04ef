// Reaching a window's controls in tests: by the design name each control carries as its
// objectName. A missing control ends the test binary at once with the name it looked for.
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace gm::test {

template <typename T>
T* Control(const QObject& window, const QString& name) {
  T* c = window.findChild<T*>(name);
  if (!c) qFatal("no control %s", qPrintable(name));
  return c;
}

}  // namespace gm::test

#include "app/frame.h"

#include <QApplication>

namespace gm {

void EndProgram() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isWindow()) w->close();
  }
  QCoreApplication::exit(0);
}

}  // namespace gm

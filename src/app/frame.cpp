#include "app/frame.h"

#include <QApplication>

#include <cstdio>
#include <new>

#include "app/dialogs.h"

namespace gm {

QString OutOfMemoryMessage() {
  return QStringLiteral("内存不足，刚才的操作没有完成。文件只在完整写入后才会改变，没有写到一半的文件。");
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::bad_alloc&) {
    try {
      Dialogs::Message(nullptr, OutOfMemoryMessage(), Icon::Critical);
    } catch (const std::bad_alloc&) {
      std::fputs("gmscribe: out of memory\n", stderr);
    }
    return false;
  }
}

void EndProgram() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isWindow()) w->close();
  }
  QCoreApplication::exit(0);
}

}  // namespace gm

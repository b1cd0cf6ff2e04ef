/*
 * Keeps the event loop going when an event handler runs out of memory, and asks before unsaved
 * work is lost. MayClose goes through ConfirmDiscard, which agrees without asking while
 * g_exitConfirmed is set, and EndProgram sets that flag just for the time it closes the windows.
 */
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
    // Building the dialog allocates as well and may throw again; stderr is then the last resort.
    try {
      Dialogs::Message(nullptr, OutOfMemoryMessage(), Icon::Critical);
    } catch (const std::bad_alloc&) {
      std::fputs("gmscribe: out of memory\n", stderr);
    }
    return false;
  }
}

namespace {
bool g_exitConfirmed = false;
}  // namespace

void MarkUnsaved(QWidget* window, const QString& title, bool unsaved) {
  window->setWindowTitle(unsaved ? title + QStringLiteral(" *") : title);
}

bool ExitConfirmed() { return g_exitConfirmed; }

bool ConfirmDiscard(QWidget* parent, const QStringList& unsaved, bool exiting) {
  if (unsaved.isEmpty() || g_exitConfirmed) return true;
  const QString what = unsaved.join(QStringLiteral("、"));
  const QString text =
      exiting ? QStringLiteral("%1还没有保存，退出后这些改动就没有了。仍要退出吗？").arg(what)
              : QStringLiteral("%1还没有保存，关闭后这些改动就没有了。仍要关闭吗？").arg(what);
  return Dialogs::Confirm(parent, text);
}

bool MayClose(QWidget* window, const UnsavedWork& work) {
  const QString what = work.unsavedWork();
  // No description must become an empty list: a list holding one empty string would still bring up
  // the question.
  return ConfirmDiscard(window, what.isEmpty() ? QStringList() : QStringList{what}, false);
}

void EndProgram() {
  // Whatever was unsaved has been asked about already: the windows close without asking again.
  g_exitConfirmed = true;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isWindow()) w->close();
  }
  // Cleared so that a window that stayed open asks again later.
  g_exitConfirmed = false;
  QCoreApplication::exit(0);
}

}  // namespace gm

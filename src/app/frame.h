// The frame around the windows: one instance of each tool window, created on first use and
// brought to the front afterwards, and the end of the program.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace gm {

// Shows the tool window held in slot, creating it first (which runs its load handler) when
// there is none. The window is top-level and not owned by the main window; closing it deletes
// it, so the next call creates it anew and it rereads its files.
template <typename Window>
Window* ShowToolWindow(QPointer<Window>& slot, const QString& appDir) {
  if (!slot) {
    slot = new Window(appDir);
    slot->setAttribute(Qt::WA_DeleteOnClose);
  }
  if (slot->isMinimized()) slot->showNormal();
  slot->show();
  slot->raise();
  slot->activateWindow();
  return slot.data();
}

// The program's application object. A table too large for the memory left makes an
// allocation fail somewhere in an event handler; that handler's work is abandoned with a
// message instead of ending the program (files change only when a write has fully succeeded).
class Application : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override;
};

// What the user is told when memory ran out in the middle of something.
QString OutOfMemoryMessage();

// A window that can hold work not yet written to its file. The frame asks before such work is
// thrown away (exit, closing the window) and marks the window's title while it holds some.
class UnsavedWork {
 public:
  virtual ~UnsavedWork() = default;
  // What is unsaved, as a message names it ("Warp.txt窗口的列表"); empty when nothing is.
  virtual QString unsavedWork() const = 0;
};

// Puts " *" after a window title while its work is unsaved, and takes it away after.
void MarkUnsaved(QWidget* window, const QString& title, bool unsaved);

// Asks whether to go on and lose the unsaved work listed (Yes/No, No by default); true at once
// when nothing is listed, and always once the user has agreed to end the program.
bool ConfirmDiscard(QWidget* parent, const QStringList& unsaved, bool exiting);

// For a window's close: whether it may close, asking first when it holds unsaved work.
bool MayClose(QWidget* window, const UnsavedWork& work);

// True once the user has agreed to end the program with unsaved work: the windows it closes
// then go without asking again.
bool ExitConfirmed();

// Closes every window at once, asks nothing and saves nothing, and ends the event loop.
void EndProgram();

}  // namespace gm

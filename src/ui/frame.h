// The frame around the windows: the start (the data folder, Chinese texts and fonts), one
// instance of each tool window, created on first use and brought to the front afterwards, and
// the end of the program.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace gm {

// Places a window not yet shown so that it lies, with its frame, inside the available area of
// the screen of the active window (or the primary screen): a little below and right of the
// active window, moved up or left as far as the screen needs, made smaller only when it cannot
// fit at all. Left to the window manager, a tool window opened beside a low main window hung
// over the bottom edge of the screen.
void PlaceOnScreen(QWidget* window);

// The size a main window opens at on a screen whose available area is available: three
// quarters of it, up to 1280 x 960, and never below smallest, the window's own smallest size
// (its design's layout). A screen smaller than that gets smallest: the window cannot be less.
QSize RoomyWindowSize(QSize smallest, QSize available);

// Shows the tool window held in slot, creating it first (which runs its load handler) when
// there is none. The window is top-level and not owned by the main window; closing it deletes
// it, so the next call creates it anew and it rereads its files.
template <typename Window, typename Folder>
Window* ShowToolWindow(QPointer<Window>& slot, const Folder& folder) {
  if (!slot) {
    slot = new Window(folder);
    slot->setAttribute(Qt::WA_DeleteOnClose);
    PlaceOnScreen(slot);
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

// The data folder of a desktop start, with its trailing separator: as ChooseDataFolder picks it
// from the arguments (without the program's name), the folder of argv0 and the current folder,
// asking with a folder dialog when neither folder holds a table. Empty when the program is to
// end instead: the folder given is not there (said in a message) or the dialog was cancelled.
QString StartFolder(const QStringList& arguments, const QString& argv0);

// Simplified Chinese (zh_CN) for everything Qt formats, whatever the machine's locale (often C
// or C.UTF-8 on servers, in containers and on WSL): dates, numbers and sizes, in our windows and
// in Qt's file dialogs. To be called before the QApplication is made. The environment and the C
// library's locale stay the user's.
void UseChineseLocale();

// Qt's own texts (OK and Cancel, the text boxes' context menus, the file dialogs) in Simplified
// Chinese, from Qt's translations and the few words they lack; false when Qt's translations are
// not installed.
bool UseChineseTexts(QCoreApplication& app);

// The interface font, first choice first: on Windows 微软雅黑 (Microsoft YaHei UI), which every
// Windows since Vista has; elsewhere empty, the desktop's own.
QStringList InterfaceFontFamilies();

// Makes InterfaceFontFamilies the application's font, at the system's size.
void UseChineseFonts(QApplication& app);

// The notice shown when no installed font has Simplified Chinese: in Chinese and in English,
// since without such a font only its ASCII lines can be read.
QString NoChineseFontText();

// Says once, in a message and on stderr, that no installed font shows Simplified Chinese and
// which package brings one; true when a font was found.
bool CheckChineseFont();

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

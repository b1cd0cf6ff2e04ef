// The program's modal boxes: a message with one OK button and the application title, the
// one-line question, the Yes/No question asked before a doubtful write, and the choice of a file
// to open. The program shows real Qt dialogs; tests script the answers in advance and read back
// what would have been shown.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "base/status.h"

class QWidget;

namespace gm {

inline const char kAppTitle[] = "Quenlix-Oramund制作";

enum class Icon { Critical, Exclamation, Information };

namespace Dialogs {

// A modal message box with the application title and one OK button; the answer is not used.
void Message(QWidget* parent, const QString& text, Icon icon);

// A critical message with the status' text; does nothing for an ok status. Returns status.ok().
bool Report(QWidget* parent, const Status& status);

// A one-line question with an empty initial text; Cancel and closing give the empty text.
QString Ask(QWidget* parent, const QString& prompt, const QString& title);
// The same with a text already in the box (selected, so that typing replaces it).
QString Ask(QWidget* parent, const QString& prompt, const QString& title, const QString& initialText);

// A modal dialog choosing an existing file, opened in folder and showing the files that match
// filter ("脚本 (*.txt)"); the empty text for Cancel. Its answer is outside input: the caller
// checks where it points.
QString ChooseFile(QWidget* parent, const QString& title, const QString& folder, const QString& filter);

// A Yes/No question with the application title, No the default button (Enter and Esc answer
// No); true for Yes.
bool Confirm(QWidget* parent, const QString& text);

// The question before unsaved work is closed away: 保存 / 不保存 / 取消, with the application
// title; 取消 is the default button (Enter and Esc, and closing the box, answer it).
enum class SaveChoice { Save, DontSave, Cancel };
SaveChoice AskSave(QWidget* parent, const QString& text);

// A folder dialog with a caption, opened at startFolder; the chosen folder, or the empty text when
// it was cancelled.
QString ChooseFolder(QWidget* parent, const QString& caption, const QString& startFolder);

// A note that a long read or write is under way, for files so large that it may take more than
// half a second: shown at once, since the work then holds the event loop and the note cannot
// wait to see whether it is needed, and taken away when the object goes. Tables of real size
// (a few thousand rows) stay far below kBusyNoteBytes and never show one; work that takes
// longer per byte (the script area lays out every line it takes) gives its own size from
// which the note is shown.
inline constexpr qint64 kBusyNoteBytes = qint64(32) << 20;
class BusyNote {
 public:
  BusyNote(QWidget* parent, const QString& text, qint64 bytes, qint64 from = kBusyNoteBytes);
  // Shown whatever the size: for a wait already known to be long.
  BusyNote(QWidget* parent, const QString& text);
  ~BusyNote();
  BusyNote(const BusyNote&) = delete;
  BusyNote& operator=(const BusyNote&) = delete;

 private:
  void show(QWidget* parent, const QString& text);
  QWidget* note_ = nullptr;
  bool cursor_ = false;
};

// From now on, for the rest of the program, a wait of Env::LockFolder for another program that
// holds a folder shows a busy note once it has lasted Env::kLockWaitNoticeMs (LockWaitText),
// taken away when the lock is taken or given up. Only a wait of the thread that runs the windows
// shows one: a worker's has no window to hold up. Calling it again changes nothing.
void ShowLockWaits();
// "另一个程序正在写入“<folder>”里的文件，正在等它结束……"
QString LockWaitText(const QString& dir);

// What was (or would have been) shown, for tests.
struct Shown {
  enum Kind { MessageBox, Question, Confirmation, FileChoice, FolderDialog, SaveQuestion } kind;
  QString text;   // the message, the question's prompt, the Yes/No or save question, the file
                  // dialog's folder, or the folder dialog's caption
  QString title;
  Icon icon = Icon::Critical;  // messages only
  QString initialText;         // questions only
};

// From now on no dialog appears: messages are recorded, questions and folder dialogs take the
// scripted answers in order (the empty text, as Cancel, when none is left), Yes/No questions
// theirs (No, the default button, when none is left), save questions theirs (取消, the default
// button, when none is left), file choices theirs (Cancel when none is left).
void SetTestMode(bool on);
bool TestMode();
void SetNextAnswer(const QString& answer);
void SetNextConfirm(bool yes);
void SetNextSaveChoice(SaveChoice choice);
void SetNextFile(const QString& path);
// Everything shown since the last call, oldest first.
QList<Shown> TakeShown();
// The texts of the busy notes shown since the last call (kept apart from the boxes: a note asks
// nothing).
QStringList TakeBusyNotes();

}  // namespace Dialogs
}  // namespace gm

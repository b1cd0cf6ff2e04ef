/*
 * Shows the program's message boxes, prompts and folder chooser or, in test mode, records each
 * request and answers it from queues without opening a window. Every function that would open a
 * dialog looks at the shared TestState first. A test switches the mode on, queues its answers,
 * runs the code and then collects what was shown; the switch has to come first, because
 * SetTestMode empties the queues and the record.
 */
#include "app/dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>

namespace gm::Dialogs {
namespace {

struct TestState {
  bool on = false;
  QStringList answers;
  QList<bool> confirms;
  QList<Shown> shown;
};

TestState& State() {
  static TestState state;
  return state;
}

QMessageBox::Icon QtIcon(Icon icon) {
  switch (icon) {
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::Exclamation: return QMessageBox::Warning;
    case Icon::Information: return QMessageBox::Information;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void Message(QWidget* parent, const QString& text, Icon icon) {
  const QString title = QString::fromUtf8(kAppTitle);
  TestState& s = State();
  if (s.on) {
    s.shown.append({Shown::MessageBox, text, title, icon});
    return;
  }
  QMessageBox box(QtIcon(icon), title, text, QMessageBox::Ok, parent);
  box.exec();
}

bool Report(QWidget* parent, const Status& status) {
  // The outcome is passed through, so a caller can show a failure and branch on it in one
  // expression.
  if (!status.ok()) Message(parent, status.message(), Icon::Critical);
  return status.ok();
}

QString Ask(QWidget* parent, const QString& prompt, const QString& title) {
  TestState& s = State();
  if (s.on) {
    s.shown.append({Shown::Question, prompt, title, Icon::Critical});
    // Ask and ChooseFolder take from this one queue in call order; when it is empty, the result is
    // that of a cancelled dialog.
    return s.answers.isEmpty() ? QString() : s.answers.takeFirst();
  }
  QInputDialog dialog(parent);
  dialog.setWindowTitle(title);
  dialog.setLabelText(prompt);
  dialog.setTextValue(QString());
  dialog.setInputMode(QInputDialog::TextInput);
  if (dialog.exec() != QDialog::Accepted) return QString();
  return dialog.textValue();
}

bool Confirm(QWidget* parent, const QString& text) {
  const QString title = QString::fromUtf8(kAppTitle);
  TestState& s = State();
  if (s.on) {
    s.shown.append({Shown::Confirmation, text, title, Icon::Critical});
    return s.confirms.isEmpty() ? false : s.confirms.takeFirst();
  }
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::No);
  // Escape gives No, as does Enter while the default button is untouched, so confirming takes a
  // deliberate Yes.
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

QString ChooseFolder(QWidget* parent, const QString& caption, const QString& startFolder) {
  TestState& s = State();
  if (s.on) {
    s.shown.append({Shown::FolderDialog, caption, QString(), Icon::Critical});
    return s.answers.isEmpty() ? QString() : s.answers.takeFirst();
  }
  return QFileDialog::getExistingDirectory(parent, caption, startFolder);
}

void SetTestMode(bool on) {
  TestState& s = State();
  s.on = on;
  s.answers.clear();
  s.confirms.clear();
  s.shown.clear();
}

bool TestMode() { return State().on; }

void SetNextAnswer(const QString& answer) { State().answers.append(answer); }

void SetNextConfirm(bool yes) { State().confirms.append(yes); }

QList<Shown> TakeShown() {
  QList<Shown> out;
  // Swapping with an empty list also clears the record, so the next call returns only what was
  // shown since this one.
  out.swap(State().shown);
  return out;
}

}  // namespace gm::Dialogs

#include "ui/dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QWindow>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QTranslator>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QThread>

#include <memory>

#include "os/env.h"
#include "text/codec.h"
#include "os/paths.h"

namespace gm::Dialogs {
namespace {

struct TestState {
  bool on = false;
  QStringList answers;
  QList<bool> confirms;
  QList<SaveChoice> saveChoices;
  QStringList files;
  QList<Shown> shown;
  QStringList busyNotes;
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
    s.shown.append({Shown::MessageBox, text, title, icon, QString()});
    return;
  }
  QMessageBox box(QtIcon(icon), title, text, QMessageBox::Ok, parent);
  box.exec();
}

bool Report(QWidget* parent, const Status& status) {
  if (!status.ok()) Message(parent, status.message(), Icon::Critical);
  return status.ok();
}

QString Ask(QWidget* parent, const QString& prompt, const QString& title) {
  return Ask(parent, prompt, title, QString());
}

QString Ask(QWidget* parent, const QString& prompt, const QString& title, const QString& initialText) {
  TestState& s = State();
  if (s.on) {
    s.shown.append({Shown::Question, prompt, title, Icon::Critical, initialText});
    return s.answers.isEmpty() ? QString() : s.answers.takeFirst();
  }
  QInputDialog dialog(parent);
  dialog.setWindowTitle(title);
  dialog.setLabelText(prompt);
  dialog.setTextValue(initialText);
  dialog.setInputMode(QInputDialog::TextInput);
  if (dialog.exec() != QDialog::Accepted) return QString();
  return dialog.textValue();
}

bool Confirm(QWidget* parent, const QString& text) {
  const QString title = QString::fromUtf8(kAppTitle);
  TestState& s = State();
  if (s.on) {
    s.shown.append({Shown::Confirmation, text, title, Icon::Critical, QString()});
    return s.confirms.isEmpty() ? false : s.confirms.takeFirst();
  }
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

SaveChoice AskSave(QWidget* parent, const QString& text) {
  const QString title = QString::fromUtf8(kAppTitle);
  TestState& s = State();
  if (s.on) {
    s.shown.append({Shown::SaveQuestion, text, title, Icon::Critical, QString()});
    return s.saveChoices.isEmpty() ? SaveChoice::Cancel : s.saveChoices.takeFirst();
  }
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
  // Named, so that the end-to-end tests find its buttons (src/ui/geometryreport.h).
  box.setObjectName(QStringLiteral("savequestion"));
  QPushButton* save = box.addButton(QStringLiteral("保存"), QMessageBox::AcceptRole);
  save->setObjectName(QStringLiteral("save"));
  QPushButton* discard = box.addButton(QStringLiteral("不保存"), QMessageBox::DestructiveRole);
  discard->setObjectName(QStringLiteral("dontsave"));
  QPushButton* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
  cancel->setObjectName(QStringLiteral("cancel"));
  box.setDefaultButton(cancel);
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == save) return SaveChoice::Save;
  if (box.clickedButton() == discard) return SaveChoice::DontSave;
  return SaveChoice::Cancel;
}

QString ChooseFile(QWidget* parent, const QString& title, const QString& folder, const QString& filter) {
  TestState& s = State();
  if (s.on) {
    s.shown.append({Shown::FileChoice, folder, title, Icon::Critical, QString()});
    return s.files.isEmpty() ? QString() : s.files.takeFirst();
  }
  // Qt's own dialog, the same on every desktop, and in Chinese while it is open: Qt's Chinese
  // strings for all its parts when they are installed, and its main captions in any case.
  QTranslator chinese;
  const bool translated =
      chinese.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QCoreApplication::installTranslator(&chinese);
  QFileDialog dialog(parent, title, folder, filter);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("查找范围："));
  dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
  dialog.setLabelText(QFileDialog::FileType, QStringLiteral("文件类型："));
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("打开"));
  dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
  QString chosen;
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    chosen = dialog.selectedFiles().constFirst();
  }
  if (translated) QCoreApplication::removeTranslator(&chinese);
  return chosen;
}

QString ChooseFolder(QWidget* parent, const QString& caption, const QString& startFolder) {
  TestState& s = State();
  if (s.on) {
    s.shown.append({Shown::FolderDialog, caption, QString(), Icon::Critical, QString()});
    return s.answers.isEmpty() ? QString() : s.answers.takeFirst();
  }
  return QFileDialog::getExistingDirectory(parent, caption, startFolder);
}

void SetTestMode(bool on) {
  TestState& s = State();
  s.on = on;
  s.answers.clear();
  s.confirms.clear();
  s.saveChoices.clear();
  s.files.clear();
  s.shown.clear();
  s.busyNotes.clear();
}

bool TestMode() { return State().on; }

void SetNextAnswer(const QString& answer) { State().answers.append(answer); }

void SetNextConfirm(bool yes) { State().confirms.append(yes); }

void SetNextSaveChoice(SaveChoice choice) { State().saveChoices.append(choice); }

void SetNextFile(const QString& path) { State().files.append(path); }

QList<Shown> TakeShown() {
  QList<Shown> out;
  out.swap(State().shown);
  return out;
}

QStringList TakeBusyNotes() {
  QStringList out;
  out.swap(State().busyNotes);
  return out;
}

BusyNote::BusyNote(QWidget* parent, const QString& text, qint64 bytes, qint64 from) {
  if (bytes >= from) show(parent, text);
}

BusyNote::BusyNote(QWidget* parent, const QString& text) { show(parent, text); }

void BusyNote::show(QWidget* parent, const QString& text) {
  if (TestMode()) {
    State().busyNotes.append(text);
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  cursor_ = true;
  auto* note = new QProgressDialog(text, QString(), 0, 0, parent);
  note->setWindowTitle(QString::fromUtf8(kAppTitle));
  note->setCancelButton(nullptr);
  note->setWindowModality(Qt::ApplicationModal);
  note->setMinimumDuration(0);
  note->setAutoClose(false);
  note->setAutoReset(false);
  note->show();
  note_ = note;
  // Painted before the work starts: it holds the event loop from then on. No input is taken
  // meanwhile, so nothing the user does can run before or into it.
  QElapsedTimer waited;
  waited.start();
  do {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  } while ((!note->windowHandle() || !note->windowHandle()->isExposed()) && waited.elapsed() < 200);
  note->repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

BusyNote::~BusyNote() {
  delete note_;
  if (cursor_) QApplication::restoreOverrideCursor();
}

}  // namespace gm::Dialogs

namespace gm::Dialogs {
namespace {

class LockWaitNotes : public Env::LockWaitObserver {
 public:
  void LockWaitBegan(const QString& dir) override {
    if (!onWindowThread()) return;
    // A note already up stays: a wait begun while the note was being shown (an event handled
    // meanwhile saved too) is the same wait to the user.
    if (depth_++ > 0) return;
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();
    note_ = std::make_unique<BusyNote>(parent, LockWaitText(dir));
  }
  void LockWaitEnded(const QString&) override {
    if (!onWindowThread() || depth_ == 0) return;
    if (--depth_ == 0) note_.reset();
  }

 private:
  // A program without windows (QCoreApplication only) has nowhere to show a note either.
  static bool onWindowThread() {
    const QCoreApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
  }
  int depth_ = 0;
  std::unique_ptr<BusyNote> note_;
};

}  // namespace

void ShowLockWaits() {
  // Never destroyed: a save late in the program's exit may still wait.
  static LockWaitNotes* const notes = new LockWaitNotes;
  Env::SetLockWaitObserver(notes);
}

QString LockWaitText(const QString& dir) {
  return QStringLiteral("另一个程序正在写入“%1”里的文件，正在等它结束……").arg(DisplayName(dir));
}

}  // namespace gm::Dialogs

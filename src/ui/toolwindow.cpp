/*
 * Gives the tool windows their caption, status line and close check. The caption is kept without
 * its mark, so that each change of the unsaved flag builds the title afresh.
 */
#include "ui/toolwindow.h"

#include <QCloseEvent>

#include "store/folderrules.h"

namespace gm {

void ShowLoadStatus(Label* label, bool loaded, const QString& failureText, const QString& appDir,
                    const QStringList& tables) {
  label->setText(loaded ? QString::fromUtf8(kLoadedStatus) : failureText);
  label->setToolTip(LoadStatusTip(appDir, tables));
}

ToolWindow::ToolWindow(const ServerFolder& folder, const QString& name, const QString& title,
                       QWidget* parent)
    : Form(parent), folder_(folder), appDir_(folder.path()), title_(title) {
  setObjectName(name);
  setWindowFlag(Qt::Window);
  setWindowTitle(title_);
}

QString ToolWindow::unsavedWork() const { return QString(); }

void ToolWindow::setUnsaved(bool unsaved) {
  unsaved_ = unsaved;
  MarkUnsaved(this, title_, unsaved);
}

void ToolWindow::showLoadStatus(Label* label, bool loaded, const QString& failureText,
                                const QStringList& tables) const {
  ShowLoadStatus(label, loaded, failureText, appDir_, tables);
}

void ToolWindow::closeEvent(QCloseEvent* event) {
  // The question depends on unsavedWork(), not on the flag behind the title's mark: a window that
  // calls setUnsaved must override unsavedWork() too, or it closes without asking.
  if (!MayClose(this, *this)) {
    event->ignore();
    return;
  }
  Form::closeEvent(event);
}

}  // namespace gm

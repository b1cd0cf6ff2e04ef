// The tool windows' common part: each works on the one data folder it was opened on, is a
// top-level window under its design name and caption, shows on a red status line whether its
// tables were loaded, and, where it can hold work not yet written (a list edited in the window),
// asks before a close throws that work away and marks its title while it holds some.
#pragma once

#include <QString>
#include <QStringList>

#include "store/serverfolder.h"
#include "ui/controls.h"
#include "ui/frame.h"

class QCloseEvent;

namespace gm {

// The status line's texts: while the tables are read, and once all of them were.
inline constexpr char kLoadingStatus[] = "*资料正在加载,请稍候...";
inline constexpr char kLoadedStatus[] = "*加载文件成功!";

// Replaces the loading text on label: kLoadedStatus when every table was loaded, failureText
// otherwise; the tooltip names the data folder and each of tables that is not there.
void ShowLoadStatus(Label* label, bool loaded, const QString& failureText, const QString& appDir,
                    const QStringList& tables);

class ToolWindow : public Form, public UnsavedWork {
  Q_OBJECT
 public:
  // Nothing, unless the window says otherwise.
  QString unsavedWork() const override;

 protected:
  // name: the window's objectName; title: its caption, without the unsaved mark.
  ToolWindow(const ServerFolder& folder, const QString& name, const QString& title,
             QWidget* parent);

  // Whether the window holds work not yet written; the title carries " *" while it does.
  bool unsaved() const { return unsaved_; }
  void setUnsaved(bool unsaved);

  // ShowLoadStatus on this window's data folder.
  void showLoadStatus(Label* label, bool loaded, const QString& failureText,
                      const QStringList& tables) const;

  // Asks through Dialogs when unsavedWork() names something; a No keeps the window open.
  void closeEvent(QCloseEvent* event) override;

  ServerFolder folder_;
  QString appDir_;  // folder_.path()

 private:
  QString title_;
  bool unsaved_ = false;
};

}  // namespace gm

// frmcode: the NPC command library window: a list of commands whose notes show as the list's
// tooltip, with adding, deleting and saving of entries.
#pragma once

#include "store/serverfolder.h"
#include <QPoint>
#include <QString>

#include "ui/controls.h"
#include "ui/frame.h"
#include "forms/frmcode/commands.h"

class QEvent;
class QPushButton;

class frmcode : public gm::Form, public gm::UnsavedWork {
  Q_OBJECT
 public:
  // Builds the controls and runs the load handler. appDir ends with a separator.
  // folder: the data folder as the main window holds it (a path makes one of its own).
  explicit frmcode(const gm::ServerFolder& folder, QWidget* parent = nullptr);

  // Event handlers, public so that tests can run them as the event would.
  void Command1_Click();  // 添加
  void Command2_Click();  // 保存
  void Command3_Click();  // 删除选中
  void ls1_MouseMove(Qt::MouseButtons buttons, QPoint pos);

  // The list when it was changed since it was loaded or saved.
  QString unsavedWork() const override;

 signals:
  // Both files were written: readers of the library may read it again.
  void saved();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Form_Load();
  void buildControls();
  void showTip(QEvent* event);
  gm::CommandLibrary lists() const;
  void setUnsaved(bool unsaved);
  bool unsaved_ = false;

  gm::ServerFolder folder_;
  QString appDir_;  // folder_.path()
  gm::ListBox* ls1_ = nullptr;
  gm::ListBox* ls2_ = nullptr;
  gm::Label* Label1_ = nullptr;
  gm::TextBox* Text1_ = nullptr;
  QPushButton* Command1_ = nullptr;
  QPushButton* Command2_ = nullptr;
  QPushButton* Command3_ = nullptr;
  // Set when a file of the library existed but could not be read: saving would replace it with
  // lists that never held its lines.
  bool loadFailed_ = false;
  // The two files as loaded, and where each entry came from, so that a save rewrites only what
  // was edited and never what changed on disk meanwhile.
  gm::CommandLibraryFiles files_;
};

// frmcode: the NPC command library window: a list of commands whose notes show as the list's
// tooltip, with adding, deleting and saving of entries.
//
// The design's names are the controls' objectNames (tests and scripts find controls by them);
// the C++ names say what each one is for.
//   design name        member / handler
//   ls1                commandList_     (the commands shown)
//   ls2                noteList_        (hidden: each command's note, row for row)
//   Label1             hintLabel_
//   Text1              entryBox_        (the new "command:note" entry)
//   Command1           addButton_       (添加)
//   Command2           saveButton_      (保存)
//   Command3           deleteButton_    (删除选中)
//   Form_Load          loadLibrary()
//   Command1_Click     onAdd()
//   Command2_Click     onSave()
//   Command3_Click     onDeleteSelected()
//   ls1_MouseMove      onPointerOverList()
#pragma once

#include "store/serverfolder.h"
#include <QPoint>
#include <QString>

#include "ui/controls.h"
#include "ui/toolwindow.h"
#include "forms/frmcode/commands.h"

class QEvent;
class QPushButton;

class frmcode : public gm::ToolWindow {
  Q_OBJECT
 public:
  // Builds the controls and runs the load handler. appDir ends with a separator.
  // folder: the data folder as the main window holds it (a path makes one of its own).
  explicit frmcode(const gm::ServerFolder& folder, QWidget* parent = nullptr);

  // Event handlers, public so that tests can run them as the event would.
  void onAdd();             // 添加
  void onSave();            // 保存
  void onDeleteSelected();  // 删除选中
  void onPointerOverList(Qt::MouseButtons buttons, QPoint pos);

  // The list when it was changed since it was loaded or saved.
  QString unsavedWork() const override;

 signals:
  // Both files were written: readers of the library may read it again.
  void saved();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void loadLibrary();
  void buildControls();
  void showTip(QEvent* event);
  gm::CommandLibrary lists() const;

  gm::ListBox* commandList_ = nullptr;
  gm::ListBox* noteList_ = nullptr;
  gm::Label* hintLabel_ = nullptr;
  gm::TextBox* entryBox_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QPushButton* deleteButton_ = nullptr;
  // Set when a file of the library existed but could not be read: saving would replace it with
  // lists that never held its lines.
  bool loadFailed_ = false;
  // The two files as loaded, and where each entry came from, so that a save rewrites only what
  // was edited and never what changed on disk meanwhile.
  gm::CommandLibraryFiles files_;
};

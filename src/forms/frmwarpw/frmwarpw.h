// frmwarpw: the warp point editor, a tool window that loads warp.txt into a list, shows the
// selected entry in an ID box and two point boxes, adds and deletes entries and saves the file
// back without losing the lines the list does not show.
//
// The design's names are the controls' objectNames (tests and scripts find controls by them);
// the C++ names say what each one is for.
//   design name                  member / handler
//   lblnote(0), lblnote(1)       noteLabels_[0] (load status), noteLabels_[1] (about Warp.txt)
//   Label1(0..2)                 captionLabels_ (over the ID, source and destination boxes)
//   ls1                          entryList_
//   bh, qs, mw                   idBox_, sourceBox_, destinationBox_
//   Command1, Command2, Command3 addButton_ (添加), deleteButton_ (删除), saveButton_ (保存)
//   Form_Load                    loadWarpFile()
//   ls1_Click                    onEntryClicked()
//   Command1_Click               onAdd()
//   Command2_Click               onDelete()
//   Command3_Click               onSave()
//   Form_MouseDown               onWindowPressed()
#pragma once

#include "store/serverfolder.h"
#include <QPushButton>
#include <QString>
#include <QVector>

#include "ui/controls.h"
#include "ui/toolwindow.h"
#include "forms/frmwarpw/warppoints.h"

class frmwarpw : public gm::ToolWindow {
  Q_OBJECT
 public:
  // Builds the controls and runs the load handler (which reads warp.txt). appDir ends with a
  // separator.
  // folder: the data folder as the main window holds it (a path makes one of its own).
  explicit frmwarpw(const gm::ServerFolder& folder, QWidget* parent = nullptr);
  ~frmwarpw() override;

  // Event handlers, public so that tests can run them as the event would.
  void loadWarpFile();
  void onEntryClicked();
  void onAdd();     // 添加
  void onDelete();  // 删除
  void onSave();    // 保存
  void onWindowPressed(Qt::MouseButton button, QPoint globalPos);

  // The list when it was changed since it was loaded or saved.
  QString unsavedWork() const override;

  // The file and the list shown from it; for tests.
  const gm::WarpPointFile& warpFile() const { return file_; }

 private:
  void buildControls();

  gm::WarpPointFile file_;
  QVector<gm::Label*> noteLabels_;
  QVector<gm::Label*> captionLabels_;
  gm::ListBox* entryList_ = nullptr;
  gm::TextBox* idBox_ = nullptr;
  gm::TextBox* sourceBox_ = nullptr;
  gm::TextBox* destinationBox_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QPushButton* deleteButton_ = nullptr;
  QPushButton* saveButton_ = nullptr;
};

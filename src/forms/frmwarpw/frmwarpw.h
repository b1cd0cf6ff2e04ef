// frmwarpw: the warp point editor, a tool window that loads warp.txt into a list, shows the
// selected entry in an ID box and two point boxes, adds and deletes entries and saves the file
// back without losing the lines the list does not show.
#pragma once

#include "store/serverfolder.h"
#include <QPushButton>
#include <QString>
#include <QVector>

#include "ui/controls.h"
#include "ui/frame.h"
#include "forms/frmwarpw/warppoints.h"

class frmwarpw : public gm::Form, public gm::UnsavedWork {
  Q_OBJECT
 public:
  // Builds the controls and runs the load handler (which reads warp.txt). appDir ends with a
  // separator.
  // folder: the data folder as the main window holds it (a path makes one of its own).
  explicit frmwarpw(const gm::ServerFolder& folder, QWidget* parent = nullptr);
  ~frmwarpw() override;

  // Event handlers, public so that tests can run them as the event would.
  void Form_Load();
  void ls1_Click();
  void Command1_Click();  // 添加
  void Command2_Click();  // 删除
  void Command3_Click();  // 保存
  void Form_MouseDown(Qt::MouseButton button, QPoint globalPos);

  // The list when it was changed since it was loaded or saved.
  QString unsavedWork() const override;

  // The file and the list shown from it; for tests.
  const gm::WarpPointFile& warpFile() const { return file_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildControls();
  void setUnsaved(bool unsaved);

  gm::ServerFolder folder_;
  QString appDir_;  // folder_.path()
  bool unsaved_ = false;
  gm::WarpPointFile file_;
  QVector<gm::Label*> lblnote_;
  QVector<gm::Label*> Label1_;
  gm::ListBox* ls1_ = nullptr;
  gm::TextBox* bh_ = nullptr;
  gm::TextBox* qs_ = nullptr;
  gm::TextBox* mw_ = nullptr;
  QPushButton* Command1_ = nullptr;
  QPushButton* Command2_ = nullptr;
  QPushButton* Command3_ = nullptr;
};

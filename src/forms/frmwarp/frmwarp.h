// frmwarp: the warp stone maker window. The operator types a stone's name, ID, colour and two
// map points; a double-click on the code box composes the stone's NPC-list line, and the two
// buttons add it to SCript/npc~.txt or to the server's npc.txt.
#pragma once

#include "store/serverfolder.h"
#include <QString>

#include "ui/controls.h"

class frmwarp : public gm::Form {
  Q_OBJECT
 public:
  // Builds the controls and runs the load handler.
  // folder: the data folder as the main window holds it (a path makes one of its own).
  explicit frmwarp(const gm::ServerFolder& folder, QWidget* parent = nullptr);

  // The image number of the chosen colour, as the record will carry it.
  const QString& stoneImage() const { return StoneImage_; }

  // Handlers, public so that tests can run them as the event would.
  void Form_MouseDown(Qt::MouseButton button, QPoint globalPos);
  void Form_DblClick();
  void Co_KeyDown(gm::ComboBox* box, int key);      // Co1_KeyDown, Co2_KeyDown
  void Typed_LostFocus(gm::ComboBox* box);          // Co1, Co2, txtname _LostFocus
  void warpcol_Validate();
  void txtWord_DblClick();
  void Command1_Click();
  void Command2_Click();

 private:
  void buildControls();
  void Form_Load();

  gm::ServerFolder folder_;
  QString appDir_;  // folder_.path()
  QString StoneImage_;

  gm::Label* Label1_ = nullptr;
  gm::Label* lblname_ = nullptr;
  gm::ComboBox* txtname_ = nullptr;
  gm::Label* lblsmn_ = nullptr;
  gm::ComboBox* Co1_ = nullptr;
  gm::Label* lblmdd_ = nullptr;
  gm::ComboBox* Co2_ = nullptr;
  gm::Label* Label2_ = nullptr;
  gm::TextBox* txtbh_ = nullptr;
  gm::Label* Label3_ = nullptr;
  gm::ComboBox* warpcol_ = nullptr;
  QPushButton* Command1_ = nullptr;
  QPushButton* Command2_ = nullptr;
  gm::Label* lblnote_ = nullptr;
  gm::CodeBox* txtWord_ = nullptr;
};

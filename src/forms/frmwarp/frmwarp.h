// frmwarp: the warp stone maker window. The operator types a stone's name, ID, colour and two
// map points; a double-click on the code box composes the stone's NPC-list line, and the two
// buttons add it to SCript/npc~.txt or to the server's npc.txt.
//
// The design's names are the controls' objectNames (tests and scripts find controls by them);
// the C++ names say what each one is for.
//   design name                      member / handler
//   Label1                           titleLabel_
//   lblname, txtname                 nameLabel_, nameBox_           (the stone's name)
//   lblsmn, Co1                      sourceLabel_, sourceBox_       (the map point it stands on)
//   lblmdd, Co2                      destinationLabel_, destinationBox_  (where it sends to)
//   Label2, txtbh                    idLabel_, idBox_
//   Label3, warpcol                  colourLabel_, colourBox_
//   Command1                         saveCopyButton_                (保存至npc~.txt(单独))
//   Command2                         appendToNpcListButton_         (保存至npc.txt末尾(荐))
//   lblnote                          hintLabel_
//   txtWord                          recordBox_                     (the composed NPC-list line)
//   Form_Load                        setUpTexts()
//   Form_MouseDown                   onWindowPressed()
//   Form_DblClick                    onWindowDoubleClicked()
//   Co1_KeyDown, Co2_KeyDown         onPointBoxKey()
//   Co1, Co2, txtname _LostFocus     onTypedBoxLeft()
//   warpcol_Validate                 onColourLeft()
//   txtWord_DblClick                 onComposeRecord()
//   Command1_Click                   onSaveCopy()
//   Command2_Click                   onAppendToNpcList()
#pragma once

#include "store/serverfolder.h"
#include <QString>

#include "ui/controls.h"
#include "ui/toolwindow.h"

class frmwarp : public gm::ToolWindow {
  Q_OBJECT
 public:
  // Builds the controls and runs the load handler.
  // folder: the data folder as the main window holds it (a path makes one of its own).
  explicit frmwarp(const gm::ServerFolder& folder, QWidget* parent = nullptr);

  // The image number of the chosen colour, as the record will carry it.
  const QString& stoneImage() const { return stoneImage_; }

  // Handlers, public so that tests can run them as the event would.
  void onWindowPressed(Qt::MouseButton button, QPoint globalPos);
  void onWindowDoubleClicked();
  void onPointBoxKey(gm::ComboBox* box, int key);  // Enter remembers the typed point
  void onTypedBoxLeft(gm::ComboBox* box);          // leaving a box remembers its text
  void onColourLeft();
  void onComposeRecord();
  void onSaveCopy();
  void onAppendToNpcList();

 private:
  void buildControls();
  void setUpTexts();

  QString stoneImage_;

  gm::Label* titleLabel_ = nullptr;
  gm::Label* nameLabel_ = nullptr;
  gm::ComboBox* nameBox_ = nullptr;
  gm::Label* sourceLabel_ = nullptr;
  gm::ComboBox* sourceBox_ = nullptr;
  gm::Label* destinationLabel_ = nullptr;
  gm::ComboBox* destinationBox_ = nullptr;
  gm::Label* idLabel_ = nullptr;
  gm::TextBox* idBox_ = nullptr;
  gm::Label* colourLabel_ = nullptr;
  gm::ComboBox* colourBox_ = nullptr;
  QPushButton* saveCopyButton_ = nullptr;
  QPushButton* appendToNpcListButton_ = nullptr;
  gm::Label* hintLabel_ = nullptr;
  gm::CodeBox* recordBox_ = nullptr;
};

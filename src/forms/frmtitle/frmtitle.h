// frmtitle: the equipment title linker. It shows the item list, the title table and the title
// configuration, finds items by name or ID and titles by name, adds titles to titlename.txt and
// equipment links to titleconfig.txt.
//
// The design's names, kept as each control's objectName, and the members and handlers here:
//   design name                 member / handler
//   lblnote_0 ... lblnote_9     noteLabels_[0..9]       captions, hint (7), load status (8)
//   txtsearch / txtsearch_Change  itemNameSearchBox_ / onItemNameSearchChange()
//   wpid / wpid_Change          itemIdBox_ / onItemIdChange()   the item to link
//   lsfind / lsfind_Click       foundItemsList_ / onFoundItemClick()
//   ls1 / ls1_Click             itemList_ / onItemListClick()   itemset.txt's items
//   lst / lst_Click             titleList_ / onTitleListClick() titlename.txt's lines
//   Text1                       newTitleIdBox_
//   Text2                       newTitleNameBox_
//   ADD / ADD_Click             addTitleButton_ / onAddTitle()  appends to titlename.txt
//   Text3                       linkTitleIdBox_         the title to link
//   Text4 / Text4_Change        titleSearchBox_ / onTitleSearchChange()
//   op1                         titleOnWearOption_      带上装备就得到称号
//   op2                         titleOnTalkOption_      同上.不过要和阿蒙说话
//   co1 / co1_Click             showLocksCheck_ / onShowLocksToggle()
//   ADDR / ADDR_Click           addLinkButton_ / onAddLink()    appends to titleconfig.txt
//   ls3                         linkList_               titleconfig.txt's lines
//   Form_Load                   load()
#pragma once

#include "store/serverfolder.h"
#include <QString>
#include <QVector>
#include <initializer_list>
#include <utility>

#include "ui/controls.h"
#include "ui/toolwindow.h"

class frmtitle : public gm::ToolWindow {
  Q_OBJECT
 public:
  // Builds the controls and runs the load handler. appDir ends with a separator.
  // folder: the data folder as the main window holds it (a path makes one of its own).
  explicit frmtitle(const gm::ServerFolder& folder, QWidget* parent = nullptr);

  // Event handlers, public so that tests can run them as the event would.
  void load();
  void onItemNameSearchChange();
  void onItemIdChange();
  void onItemListClick();
  void onFoundItemClick();
  void onTitleListClick();
  void onTitleSearchChange();
  void onShowLocksToggle();
  void onAddTitle();
  void onAddLink();

 private:
  void buildControls();
  QString tablePath(const char* name) const;
  // True when the write may go on: nothing doubtful was found, or the user answers Yes.
  bool confirmed(const QStringList& findings);
  // True when no box holds a TAB or a line break; otherwise the first such box is named to the
  // user by the caption at its lblnote element.
  bool boxesFitTable(std::initializer_list<std::pair<gm::TextBox*, int>> boxes,
                     const char* table);

  QVector<gm::Label*> noteLabels_;
  gm::TextBox* itemNameSearchBox_ = nullptr;
  gm::ListBox* foundItemsList_ = nullptr;
  gm::TextBox* itemIdBox_ = nullptr;
  gm::ListBox* itemList_ = nullptr;
  gm::ListBox* titleList_ = nullptr;
  gm::TextBox* newTitleIdBox_ = nullptr;
  gm::TextBox* newTitleNameBox_ = nullptr;
  QPushButton* addTitleButton_ = nullptr;
  gm::TextBox* linkTitleIdBox_ = nullptr;
  gm::TextBox* titleSearchBox_ = nullptr;
  QRadioButton* titleOnWearOption_ = nullptr;
  QRadioButton* titleOnTalkOption_ = nullptr;
  gm::CheckBox* showLocksCheck_ = nullptr;
  QPushButton* addLinkButton_ = nullptr;
  gm::ListBox* linkList_ = nullptr;
};

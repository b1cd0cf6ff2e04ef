// frmtitle: the equipment title linker. It shows the item list, the title table and the title
// configuration, finds items by name or ID and titles by name, adds titles to titlename.txt and
// equipment links to titleconfig.txt.
#pragma once

#include "store/serverfolder.h"
#include <QString>
#include <QVector>
#include <initializer_list>
#include <utility>

#include "ui/controls.h"

class frmtitle : public gm::Form {
  Q_OBJECT
 public:
  // Builds the controls and runs the load handler. appDir ends with a separator.
  // folder: the data folder as the main window holds it (a path makes one of its own).
  explicit frmtitle(const gm::ServerFolder& folder, QWidget* parent = nullptr);

  // Event handlers, public so that tests can run them as the event would.
  void Form_Load();
  void txtsearch_Change();
  void wpid_Change();
  void ls1_Click();
  void lsfind_Click();
  void lst_Click();
  void Text4_Change();
  void co1_Click();
  void ADD_Click();
  void ADDR_Click();

 private:
  void buildControls();
  QString tablePath(const char* name) const;
  // True when the write may go on: nothing doubtful was found, or the user answers Yes.
  bool confirmed(const QStringList& findings);
  // True when no box holds a TAB or a line break; otherwise the first such box is named to the
  // user by the caption at its lblnote element.
  bool boxesFitTable(std::initializer_list<std::pair<gm::TextBox*, int>> boxes,
                     const char* table);

  gm::ServerFolder folder_;
  QString appDir_;  // folder_.path()
  QVector<gm::Label*> lblnote_;
  gm::TextBox* txtsearch_ = nullptr;
  gm::ListBox* lsfind_ = nullptr;
  gm::TextBox* wpid_ = nullptr;
  gm::ListBox* ls1_ = nullptr;
  gm::ListBox* lst_ = nullptr;
  gm::TextBox* Text1_ = nullptr;
  gm::TextBox* Text2_ = nullptr;
  QPushButton* ADD_ = nullptr;
  gm::TextBox* Text3_ = nullptr;
  gm::TextBox* Text4_ = nullptr;
  QRadioButton* op1_ = nullptr;
  QRadioButton* op2_ = nullptr;
  gm::CheckBox* co1_ = nullptr;
  QPushButton* ADDR_ = nullptr;
  gm::ListBox* ls3_ = nullptr;
};

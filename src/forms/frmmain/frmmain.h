// frmmain: the main window and NPC script editor: the script area with its insertion buttons,
// the item and pet lookup bands, the menu bar that opens the tool windows, and the script save.
#pragma once

#include "store/serverfolder.h"
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QVector>

#include <QTextCharFormat>
#include <vector>

#include "ui/codeeditor.h"
#include "ui/controls.h"
#include "catalogs/idindex.h"
#include "forms/frmcode/frmcode.h"
#include "forms/frmebase/frmebase.h"
#include "forms/frmmain/scriptops.h"
#include "forms/frmmain/scriptsyntax.h"
#include "forms/frmtitle/frmtitle.h"
#include "forms/frmwarp/frmwarp.h"
#include "forms/frmcheck/frmcheck.h"
#include "forms/frmwarpw/frmwarpw.h"

class frmmain : public QMainWindow {
  Q_OBJECT
 public:
  // Runs the load handler: translucency, the SCript folder, the item and pet catalogs and the
  // load status line. appDir ends with a separator.
  // folder: the data folder (a path makes one, with the log of this run's writes).
  explicit frmmain(const gm::ServerFolder& folder, QWidget* parent = nullptr);
  ~frmmain() override;

  const QString& appDir() const { return appDir_; }

  // Menu handlers, public so that tests can run them as a menu choice would.
  void open_Click();      // 打开...
  void st_Click();        // 保存至...
  void find_Click();      // Ctrl+F: the find bar under the script
  void goto_Click();      // Ctrl+G: go to a line
  void giveitem_Click();
  void givepet_Click();
  void talk_Click();
  void exit_Click();
  void undo_Click();      // 撤销上次写入
  void check_Click();     // 检查服务端数据
  void warp_Click();
  void more_Click();
  void iqt_Click();
  void enemybase_Click();
  void warpw_Click();

  // The tool windows while they are open (nullptr otherwise); for tests.
  frmwarp* warpWindow() const { return warpWindow_; }
  frmwarpw* warpwWindow() const { return warpwWindow_; }
  frmcheck* checkWindow() const { return checkWindow_; }
  frmebase* ebaseWindow() const { return ebaseWindow_; }
  frmtitle* titleWindow() const { return titleWindow_; }
  frmcode* codeWindow() const { return codeWindow_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // The script area's unsaved text ("脚本区的内容"), or nothing; and that with every open tool
  // window's.
  QString unsavedWork() const;
  QStringList allUnsavedWork() const;
  void Form_Load();
  void buildControls();
  void buildMenus();
  void loadCatalogs();
  void connectLookupBands();
  void appendToScript(const QString& fragment);
  // Puts a generated block in the script area, after asking when the area holds unsaved text.
  void replaceWithBlock(const QString& block);
  // The script area as a code editor: its formats, what its numbers mean, the library's
  // commands; and the script as opened, which a new script forgets.
  void buildEditor();
  void loadCommandWords();
  void indexLists();
  void forgetOpenedScript();
  gm::IdLists idLists() const { return {&itemIndex_, &petIndex_}; }

  // Item and pet lookup bands.
  void SearchByName(gm::TextBox* search, gm::ListBox* full, gm::ListBox* results);
  void SearchById(bool nameSearchFlag, gm::TextBox* idBox, gm::ListBox* full, gm::ListBox* results);
  void PickFromList(gm::ListBox* full, gm::TextBox* idBox);
  void PickFromResults(gm::ListBox* results, gm::ListBox* full, gm::TextBox* idBox);
  void ApplyLevelFilter();

  gm::ServerFolder folder_;
  QString appDir_;  // folder_.path()
  gm::Form* surface_ = nullptr;
  gm::CodeEditor* txtcode_ = nullptr;
  gm::FindBar* findbar_ = nullptr;
  gm::TextBox* Text1_ = nullptr;
  gm::TextBox* Text2_ = nullptr;
  gm::TextBox* Text3_ = nullptr;
  gm::TextBox* txtsearch_ = nullptr;
  gm::TextBox* wpid_ = nullptr;
  gm::ListBox* lsfind_ = nullptr;
  gm::ListBox* lsitem_ = nullptr;
  gm::TextBox* cwss_ = nullptr;
  gm::TextBox* cwid_ = nullptr;
  gm::ListBox* kszc_ = nullptr;
  gm::ListBox* ls2_ = nullptr;
  gm::CheckBox* ck1_ = nullptr;
  QVector<gm::Label*> lblnote_;

  gm::IdIndex itemIndex_;  // over lsitem's and ls2's lines as they were last filled
  gm::IdIndex petIndex_;
  gm::ScriptSyntax syntax_;
  std::vector<gm::SyntaxSpan> scanned_;  // reused line after line
  QTextCharFormat formats_[5];           // by SyntaxKind
  QTextCharFormat unknownFormat_;
  QString scriptName_;                   // of the opened script; empty for a new one
  gm::ScriptForm scriptForm_;
  // The file the script area came from: the script opened or last saved, and what that file
  // held then. Saving under this name again while the file still holds that asks nothing;
  // replacing any other script asks first.
  QString ownName_;
  gm::ScriptTarget ownFile_;

  bool itemNameSearch_ = false;  // the user's last focus in the item band was the name box
  bool petNameSearch_ = false;

  QPointer<frmwarp> warpWindow_;
  QPointer<frmwarpw> warpwWindow_;
  QPointer<frmebase> ebaseWindow_;
  QPointer<frmtitle> titleWindow_;
  QPointer<frmcode> codeWindow_;
  QPointer<frmcheck> checkWindow_;
};

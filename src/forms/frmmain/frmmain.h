// frmmain: the main window and NPC script editor: the script area with its insertion buttons,
// the item and pet lookup bands, the menu bar that opens the tool windows, and the script save.
//
// The design's names stay each control's objectName (tests and scripts find controls by them);
// the C++ names say what each one is for:
//
//   design name                          member / handler
//   -----------------------------------  ------------------------------------------------------
//   Form_Load                            onLoad()
//   surface                              surface_
//   txtcode                              scriptEdit_ (the NPC script area)
//   (Ctrl+F) findkey / (Ctrl+G) gotokey  findBar_, onFind() / onGoToLine()
//   lblnote_0 .. lblnote_10               captions_[0..10] (captions_[10]: the load status line)
//   win yes no OK ewin block xy dyd dy1
//     wkg xyd bdy ckg dy yh wy wn next
//     wok and or (*_Click)               appendToScript(fragment) (fixed fragments)
//   item / item_Click                    local itemButton: the item line for itemIdBox_
//   bbl / bbl_Click                      local petLevelButton: the pet level line for petIdBox_
//   cle / cle_Click                      local clearButton: empties the script area
//   zdy zd2 zdy3 / *_Click               local custom1..3Button: append custom1..3Box_'s text
//   Text1 Text2 Text3                    custom1Box_ custom2Box_ custom3Box_
//   txtsearch / txtsearch_Change         itemNameBox_ / searchByName()
//   wpid / wpid_Change                   itemIdBox_ / searchById()
//   lsfind / lsfind_Click                itemResultsList_ / pickFromResults()
//   lsitem / lsitem_Click                itemList_ (itemset.txt) / pickFromList()
//   cwss / cwss_Change                   petNameBox_ / searchByName()
//   cwid / cwid_Change                   petIdBox_ / searchById()
//   kszc / kszc_Click                    petResultsList_ / pickFromResults()
//   ls2 / ls2_Click                      petList_ (enemy.txt) / pickFromList()
//   ck1 / ck1_Click                      levelOneOnlyCheck_ / applyLevelFilter()
//   open_Click (打开...)                  onOpenScript()
//   st_Click (保存至...)                  onSaveScript()
//   exit_Click (退出)                     onExit()
//   giveitem_Click                       onGiveItemBlock()
//   givepet_Click                        onGivePetBlock()
//   talk_Click                           onDialogueBlock()
//   warp_Click (传送石的制作)             onOpenWarpStone()    -> frmwarp
//   more_Click (更多NPC指令代码)          onOpenCommandLibrary() -> frmcode
//   iqt_Click (物品与称号)                onOpenItemsAndTitles() -> frmtitle
//   enemybase_Click (怪物基本能力制作)    onOpenEnemyBase()    -> frmebase
//   warpw_Click (Warp.txt文件的读写)      onOpenWarpFile()     -> frmwarpw
//   undo_Click (撤销上次写入)             onUndoLastWrite()
//   check_Click (检查服务端数据)          onOpenDataCheck()    -> frmcheck
//   menus css itemc enemy jbxg, separators se2 sep se3: objectNames only
#pragma once

#include "store/serverfolder.h"
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QVector>

#include <QTextCharFormat>
#include <memory>
#include <vector>

#include "ui/codeeditor.h"
#include "ui/controls.h"
#include "catalogs/catalog.h"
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
  void onOpenScript();          // 打开...
  void onSaveScript();          // 保存至...
  void onFind();                // Ctrl+F: the find bar under the script
  void onGoToLine();            // Ctrl+G: go to a line
  void onGiveItemBlock();       // the generated "give an item" script
  void onGivePetBlock();        // the generated "give a pet" script
  void onDialogueBlock();       // the generated dialogue script
  void onExit();
  void onUndoLastWrite();       // 撤销上次写入
  void onOpenDataCheck();       // 检查服务端数据
  void onOpenWarpStone();
  void onOpenCommandLibrary();
  void onOpenItemsAndTitles();
  void onOpenEnemyBase();
  void onOpenWarpFile();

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
  // The save behind 保存至...; true when the script was written.
  bool saveScript();
  void onLoad();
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
  // The design's title, " - <file>" of the script the area came from, and the unsaved mark.
  void showTitle();
  gm::IdLists idLists() const { return {&itemIndex_, &petIndex_}; }

  // Item and pet lookup bands.
  void searchByName(gm::TextBox* search, gm::ListBox* full, gm::ListBox* results);
  void searchById(bool nameSearchFlag, gm::TextBox* idBox, gm::ListBox* full, gm::ListBox* results);
  void pickFromList(gm::ListBox* full, gm::TextBox* idBox);
  void pickFromResults(gm::ListBox* results, gm::ListBox* full, gm::TextBox* idBox);
  void applyLevelFilter();

  gm::ServerFolder folder_;
  QString appDir_;  // folder_.path()
  gm::Form* surface_ = nullptr;
  gm::CodeEditor* scriptEdit_ = nullptr;
  gm::FindBar* findBar_ = nullptr;
  gm::TextBox* custom1Box_ = nullptr;
  gm::TextBox* custom2Box_ = nullptr;
  gm::TextBox* custom3Box_ = nullptr;
  gm::TextBox* itemNameBox_ = nullptr;
  gm::TextBox* itemIdBox_ = nullptr;
  gm::ListBox* itemResultsList_ = nullptr;
  gm::ListBox* itemList_ = nullptr;
  gm::TextBox* petNameBox_ = nullptr;
  gm::TextBox* petIdBox_ = nullptr;
  gm::ListBox* petResultsList_ = nullptr;
  gm::ListBox* petList_ = nullptr;
  gm::CheckBox* levelOneOnlyCheck_ = nullptr;
  QVector<gm::Label*> captions_;

  // The catalogs being read while the controls are built; gone once the lists hold them.
  std::unique_ptr<gm::CatalogsInBackground> reading_;
  gm::IdIndex itemIndex_;  // over itemList_'s and petList_'s lines as they were last filled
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

// frmebase: the monster ability maker: the 43 boxes of a monster's base abilities with their
// presets, the record composed into the code box and saved to a private copy or the server's
// enemybase.txt, and the lookup of skill numbers in the server's tech.txt.
//
// The design's names, kept as each control's objectName, and the members and handlers here:
//   design name            member / handler
//   txtcode                codeBox_                  the composed record
//   txtcode_DblClick       onComposeRecord()         composes the record from the 43 inputs
//   lblnote_9              hintLabel_
//   lblnote_10             loadStatusLabel_          the skill table's load status
//   ls1                    skillList_                tech.txt's lines
//   txt1 / txt1_Change     skillSearchBox_ / onSkillSearchChange()
//   ls2 / ls2_Click        skillResults_ / onSkillResultClick()
//   cmdsave / cmdsave_Click  appendToEnemyBaseButton_ / onAppendToEnemyBase()
//   stt / stt_Click        saveCopyButton_ / onSaveCopy()   saves to enemybase~.txt
//   mk                     presetMenu_ (popupMenu())  the right-click menu
//   mkboss_Click           onMakeBoss()
//   mkbt_Click             onMakeFreakPet()
//   hf_Click               onResetAbilities()
//   Form_Load              load()
//   Form_MouseDown         onMouseDown()             drags, or opens the menu
//   Form_DblClick          onDoubleClick()           minimizes
//   petname, petid, ... jn10  fields_ by design name (the 43 inputs)
#pragma once

#include "store/serverfolder.h"
#include <QHash>
#include <QPoint>
#include <QString>

#include "ui/controls.h"
#include "ui/toolwindow.h"
#include "forms/frmebase/enemybase.h"

class QMenu;

class frmebase : public gm::ToolWindow {
  Q_OBJECT
 public:
  // Builds the controls and runs the load handler (translucency, combo lists, the skill table,
  // the load status line). appDir ends with a separator.
  // folder: the data folder as the main window holds it (a path makes one of its own).
  explicit frmebase(const gm::ServerFolder& folder, QWidget* parent = nullptr);

  // Event handlers, public so that tests can run them as the event would.
  void onMouseDown(Qt::MouseButton button, QPoint globalPos);
  void onDoubleClick();
  void onMakeBoss();
  void onMakeFreakPet();
  void onResetAbilities();
  void onComposeRecord();
  void onSaveCopy();
  void onAppendToEnemyBase();
  void onSkillSearchChange();
  void onSkillResultClick();

  QMenu* popupMenu() const { return presetMenu_; }

 private:
  void buildControls();
  void load();
  void applyPreset(gm::Preset preset);
  gm::EnemyBaseInputs inputs() const;
  QString text(const QString& control) const;
  int position(const QString& control) const;
  void reportSave(const gm::SaveOutcome& outcome);

  QHash<QString, QWidget*> fields_;  // the 43 inputs by control name
  gm::CodeBox* codeBox_ = nullptr;
  gm::Label* hintLabel_ = nullptr;
  gm::Label* loadStatusLabel_ = nullptr;
  gm::ListBox* skillList_ = nullptr;
  gm::TextBox* skillSearchBox_ = nullptr;
  gm::ListBox* skillResults_ = nullptr;
  QPushButton* appendToEnemyBaseButton_ = nullptr;
  QPushButton* saveCopyButton_ = nullptr;
  QMenu* presetMenu_ = nullptr;
};

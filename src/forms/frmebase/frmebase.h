// frmebase: the monster ability maker: the 43 boxes of a monster's base abilities with their
// presets, the record composed into the code box and saved to a private copy or the server's
// enemybase.txt, and the lookup of skill numbers in the server's tech.txt.
#pragma once

#include "store/serverfolder.h"
#include <QHash>
#include <QPoint>
#include <QString>

#include "ui/controls.h"
#include "forms/frmebase/enemybase.h"

class QMenu;

class frmebase : public gm::Form {
  Q_OBJECT
 public:
  // Builds the controls and runs the load handler (translucency, combo lists, the skill table,
  // the load status line). appDir ends with a separator.
  // folder: the data folder as the main window holds it (a path makes one of its own).
  explicit frmebase(const gm::ServerFolder& folder, QWidget* parent = nullptr);

  // Event handlers, public so that tests can run them as the event would.
  void Form_MouseDown(Qt::MouseButton button, QPoint globalPos);
  void Form_DblClick();
  void mkboss_Click();
  void mkbt_Click();
  void hf_Click();
  void txtcode_DblClick();
  void stt_Click();
  void cmdsave_Click();
  void txt1_Change();
  void ls2_Click();

  QMenu* popupMenu() const { return mk_; }

 private:
  void buildControls();
  void Form_Load();
  void applyPreset(gm::Preset preset);
  gm::EnemyBaseInputs inputs() const;
  QString text(const QString& control) const;
  int position(const QString& control) const;
  void reportSave(const gm::SaveOutcome& outcome);

  gm::ServerFolder folder_;
  QString appDir_;  // folder_.path()
  QHash<QString, QWidget*> fields_;  // the 43 inputs by control name
  gm::CodeBox* txtcode_ = nullptr;
  gm::Label* lblnote9_ = nullptr;
  gm::Label* lblnote10_ = nullptr;
  gm::ListBox* ls1_ = nullptr;
  gm::TextBox* txt1_ = nullptr;
  gm::ListBox* ls2_ = nullptr;
  QPushButton* cmdsave_ = nullptr;
  QPushButton* stt_ = nullptr;
  QMenu* mk_ = nullptr;
};

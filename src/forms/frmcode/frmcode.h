// frmcode: a tool window of the program (being built; opens as an empty window for now).
#pragma once

#include <QString>

#include "app/controls.h"

class frmcode : public gm::Form {
  Q_OBJECT
 public:
  explicit frmcode(const QString& appDir, QWidget* parent = nullptr);

 private:
  QString appDir_;
};

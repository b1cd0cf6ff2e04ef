// frmwarp: a tool window of the program (being built; opens as an empty window for now).
#pragma once

#include <QString>

#include "app/controls.h"

class frmwarp : public gm::Form {
  Q_OBJECT
 public:
  explicit frmwarp(const QString& appDir, QWidget* parent = nullptr);

 private:
  QString appDir_;
};

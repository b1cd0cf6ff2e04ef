// frmebase: a tool window of the program (being built; opens as an empty window for now).
#pragma once

#include <QString>

#include "app/controls.h"

class frmebase : public gm::Form {
  Q_OBJECT
 public:
  explicit frmebase(const QString& appDir, QWidget* parent = nullptr);

 private:
  QString appDir_;
};

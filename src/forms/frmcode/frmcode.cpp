#include "forms/frmcode/frmcode.h"

frmcode::frmcode(const QString& appDir, QWidget* parent) : gm::Form(parent), appDir_(appDir) {
  setObjectName(QStringLiteral("frmcode"));
  setWindowFlag(Qt::Window);
}

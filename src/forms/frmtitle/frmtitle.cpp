#include "forms/frmtitle/frmtitle.h"

frmtitle::frmtitle(const QString& appDir, QWidget* parent) : gm::Form(parent), appDir_(appDir) {
  setObjectName(QStringLiteral("frmtitle"));
  setWindowFlag(Qt::Window);
}

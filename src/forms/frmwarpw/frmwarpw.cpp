#include "forms/frmwarpw/frmwarpw.h"

frmwarpw::frmwarpw(const QString& appDir, QWidget* parent) : gm::Form(parent), appDir_(appDir) {
  setObjectName(QStringLiteral("frmwarpw"));
  setWindowFlag(Qt::Window);
}

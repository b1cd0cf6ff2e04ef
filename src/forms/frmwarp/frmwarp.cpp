#include "forms/frmwarp/frmwarp.h"

frmwarp::frmwarp(const QString& appDir, QWidget* parent) : gm::Form(parent), appDir_(appDir) {
  setObjectName(QStringLiteral("frmwarp"));
  setWindowFlag(Qt::Window);
}

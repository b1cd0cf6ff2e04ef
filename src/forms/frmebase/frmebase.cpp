#include "forms/frmebase/frmebase.h"

frmebase::frmebase(const QString& appDir, QWidget* parent) : gm::Form(parent), appDir_(appDir) {
  setObjectName(QStringLiteral("frmebase"));
  setWindowFlag(Qt::Window);
}

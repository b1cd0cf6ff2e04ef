#include "store/written.h"

#include <QDir>

namespace gm {

QString WrittenPlaceText(const WrittenPlace& place) {
  const QString file = QDir::toNativeSeparators(QDir::cleanPath(place.path));
  if (place.firstLine <= 0) return QStringLiteral("已写入“%1”。").arg(file);
  if (place.lastLine <= place.firstLine) {
    return QStringLiteral("已写入“%1”第%2行。").arg(file).arg(place.firstLine);
  }
  return QStringLiteral("已写入“%1”第%2至%3行。").arg(file).arg(place.firstLine).arg(place.lastLine);
}

QString SuccessText(const QString& text, const QList<WrittenPlace>& places) {
  QString out = text;
  for (const WrittenPlace& place : places) out += u'\n' + WrittenPlaceText(place);
  return out;
}

}  // namespace gm

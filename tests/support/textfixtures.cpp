/*
 * Builds TAB-joined rows as text; Gbk separately turns text into file bytes.
 */
#include "support/textfixtures.h"

#include <QStringList>

#include "text/codec.h"

namespace gm::test {

QByteArray Gbk(const QString& text) {
  QByteArray out;
  if (!Encode(text, Encoding::Gbk, &out)) qFatal("not GBK: %s", qPrintable(text));
  return out;
}

QString ItemRow(const QString& name, const QString& id) {
  QStringList c;
  // Filler fields hold their own index, so a misread column 12 shows as "12".
  for (int i = 0; i < 30; ++i) c << QString::number(i);
  c[1] = name;
  c[11] = id;
  return c.join(u'\t');
}

QString PetRow(const QString& name, const QString& id, const QString& low, const QString& high) {
  // The long filler keeps the row from being skipped as too short.
  return QStringList{name, QString(90, u'p'), id, QStringLiteral("0"), low, high, QStringLiteral("0")}
      .join(u'\t');
}

}  // namespace gm::test

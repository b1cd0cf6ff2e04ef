#include "support/textfixtures.h"

#include "app/gbktext.h"

namespace gm::test {

QByteArray Gbk(const QString& text) {
  QByteArray out;
  if (!Encode(text, Encoding::Gbk, &out)) qFatal("not GBK: %s", qPrintable(text));
  return out;
}

}  // namespace gm::test

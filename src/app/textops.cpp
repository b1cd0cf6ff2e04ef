/*
 * Trims by moving indexes over the view, copying only the kept part.
 */
#include "app/textops.h"

namespace gm {

QString TrimSpaces(QStringView text) {
  qsizetype b = 0, e = text.size();
  while (b < e && text[b] == u' ') ++b;
  while (e > b && text[e - 1] == u' ') --e;
  // Spaces alone leave b == e, so the result is empty.
  return text.mid(b, e - b).toString();
}

QString TrimLeadingSpaces(QStringView text) {
  qsizetype b = 0;
  while (b < text.size() && text[b] == u' ') ++b;
  // Trailing spaces stay.
  return text.mid(b).toString();
}

}  // namespace gm

/*
 * Scans the text one UTF-16 unit at a time and keeps no state; TrimSpaces returns a string of its
 * own.
 */
#include "text/textops.h"

namespace gm {

QString TrimSpaces(QStringView text) {
  qsizetype b = 0, e = text.size();
  while (b < e && text[b] == u' ') ++b;
  while (e > b && text[e - 1] == u' ') --e;
  return text.mid(b, e - b).toString();
}

QStringView TrimLeadingSpaces(QStringView text) {
  qsizetype b = 0;
  while (b < text.size() && text[b] == u' ') ++b;
  return text.sliced(b);
}

// Takes one off the unit count for each high surrogate followed by its low one; a lone surrogate
// still counts as one.
qsizetype CharacterCount(QStringView text) {
  qsizetype n = text.size();
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
      --n;
      ++i;
    }
  }
  return n;
}

bool HasLineBreak(QStringView text) { return text.contains(u'\r') || text.contains(u'\n'); }

bool HasFieldBreak(QStringView text) {
  for (QChar c : text) {
    if (c == u'\t' || c == u'\r' || c == u'\n') return true;
  }
  return false;
}

}  // namespace gm

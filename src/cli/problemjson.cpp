/*
 * Builds one problem's JSON object by joining literal keys with values, sending the file, message,
 * kind name and IDs through one escaping helper.
 */
#include "cli/problemjson.h"

namespace gm {

namespace {

QString JsonString(const QString& text) {
  QString out;
  out.reserve(text.size() + 2);
  out += u'"';
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    switch (u) {
      case u'"': out += QStringLiteral("\\\""); break;
      case u'\\': out += QStringLiteral("\\\\"); break;
      case u'\n': out += QStringLiteral("\\n"); break;
      case u'\r': out += QStringLiteral("\\r"); break;
      case u'\t': out += QStringLiteral("\\t"); break;
      default:
        if (u < 0x20 || u == 0x7F) {
          out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
          out += QChar(0xFFFD);  // a raw byte of the table, no character
        } else {
          out += c;
        }
    }
  }
  out += u'"';
  return out;
}

}  // namespace

QString ProblemJson(const Problem& problem, const QString& folder) {
  // Each ID is quoted before the join, which then adds only commas; no IDs gives an empty array.
  QStringList ids;
  for (const QString& id : problem.ids) ids << JsonString(id);
  // Put together piece by piece: a name or a message holding "%1" must stay as it is.
  QString out = QStringLiteral("{\"file\":") + JsonString(folder + problem.file) +
                QStringLiteral(",\"line\":") + QString::number(problem.line) +
                QStringLiteral(",\"severity\":\"") +
                (problem.severity() == Severity::Error ? QStringLiteral("error")
                                                       : QStringLiteral("notice")) +
                QStringLiteral("\",\"kind\":\"") + KindKey(problem.kind) +
                QStringLiteral("\",\"kindName\":") + JsonString(KindName(problem.kind)) +
                QStringLiteral(",\"message\":") + JsonString(problem.detail) +
                QStringLiteral(",\"ids\":[") + ids.join(u',') + u']';
  // The key is left out at zero, so a reader must treat it as optional.
  if (problem.unlisted > 0) out += QStringLiteral(",\"unlisted\":%1").arg(problem.unlisted);
  out += u'}';
  return out;
}

}  // namespace gm

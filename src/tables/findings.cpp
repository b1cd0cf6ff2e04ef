/*
 * Turns a guard's findings into one question and a yes or no: Confirmed asks through the caller's
 * function with the text QuestionFor builds, while LinesText and CodeLines prepare line numbers
 * and box text.
 */
#include "tables/findings.h"

namespace gm {

QString LinesText(const QList<qsizetype>& lines) {
  QStringList numbers;
  for (qsizetype line : lines) numbers.append(QString::number(line));
  return QStringLiteral("第%1行").arg(numbers.join(u'、'));
}

QString QuestionFor(const QStringList& findings) {
  if (findings.isEmpty()) return QString();
  const QString ask = QStringLiteral("仍要添加吗？");
  if (findings.size() == 1) return findings.front() + ask;
  return findings.join(u'\n') + u'\n' + ask;
}

bool Confirmed(const QStringList& findings, const ConfirmWrite& confirm) {
  if (findings.isEmpty() || !confirm) return true;
  return confirm(QuestionFor(findings));
}

QStringList CodeLines(const QString& code) {
  QString text = code;
  // CR LF goes first: the lone CR step would otherwise make two line ends of each pair.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  return text.split(u'\n');
}

}  // namespace gm

#include "tables/findings.h"

#include "tables/rules.h"

namespace gm {

IdNaming NameServerId(QStringView typed, const QStringList& spellings) {
  const std::optional<qint64> value = ServerIdValue(typed);
  if (!value) return {typed.toString(), QString()};
  const QString number = QString::number(*value);
  QStringList others;
  auto note = [&](QStringView spelling) {
    if (spelling == number) return;
    const QString quoted = QStringLiteral("“%1”").arg(spelling);
    if (!others.contains(quoted)) others.append(quoted);
  };
  note(typed);
  for (const QString& spelling : spellings) note(spelling);
  if (others.isEmpty()) return {number, QString()};
  return {number, QStringLiteral("（服务端按数字读取，%1%2%3）")
                      .arg(others.join(u'、'), others.size() > 1 ? QStringLiteral("都是")
                                                                : QStringLiteral("就是"),
                           number)};
}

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

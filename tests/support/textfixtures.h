// Texts for test fixtures: Chinese literals written as UTF-8 in the source, and their GBK bytes
// as the server's tables hold them.
#pragma once

#include <QByteArray>
#include <QString>

namespace gm::test {

inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The text in code page 936; ends the test binary when the text has no GBK form.
QByteArray Gbk(const QString& text);

}  // namespace gm::test

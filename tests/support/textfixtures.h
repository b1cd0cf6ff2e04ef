// Texts for test fixtures: Chinese literals written as UTF-8 in the source, and their GBK bytes
// as the server's tables hold them.
#pragma once

#include <QByteArray>
#include <QString>

namespace gm::test {

inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The text in code page 936; ends the test binary when the text has no GBK form.
QByteArray Gbk(const QString& text);

// Rows of real shape for the catalogs: an item row (name in column 1, ID in column 11, padding
// behind) and a pet row (name, ID in column 2, levels in columns 4 and 5).
QString ItemRow(const QString& name, const QString& id);
QString PetRow(const QString& name, const QString& id, const QString& low, const QString& high);

}  // namespace gm::test

// Small text rules shared by every window: trimming removes only the ordinary space U+0020,
// never TABs or ideographic spaces.
#pragma once

#include <QString>
#include <QStringView>

namespace gm {

QString TrimSpaces(QStringView text);
QString TrimLeadingSpaces(QStringView text);

// Texts from a multi-line box carry CR LF between lines; files and blocks want them that way.
inline const char kCrLf[] = "\r\n";

}  // namespace gm

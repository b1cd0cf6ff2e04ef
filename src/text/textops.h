// Small text rules shared by every window: trimming removes only the ordinary space U+0020,
// never TABs or ideographic spaces.
#pragma once

#include <QString>
#include <QStringView>

namespace gm {

QString TrimSpaces(QStringView text);
// The text after its leading spaces (a view into text).
QStringView TrimLeadingSpaces(QStringView text);

// Characters as the user sees them: a surrogate pair counts as one. Every length rule of the
// tables ("more than 10 characters") counts this way.
qsizetype CharacterCount(QStringView text);

// A CR or an LF: text that would become more than one line of a table.
bool HasLineBreak(QStringView text);

// A TAB, a CR or an LF: a value that, put into a TAB-separated record, would shift every later
// field or split the record over two lines of its table. Pasting brings these along unseen.
bool HasFieldBreak(QStringView text);

// Texts from a multi-line box carry CR LF between lines; files and blocks want them that way.
inline const char kCrLf[] = "\r\n";

}  // namespace gm

/*
 * Composes script blocks as text with CR LF between the lines, and reads the typed count for the
 * dialogue block. Nothing here touches the editor; callers get the finished text back.
 */
#include "forms/frmmain/blocks.h"

#include <QStringList>

#include "text/textops.h"

namespace gm {

namespace {

const QString kEol = QString::fromLatin1(kCrLf);
const QString kPlaceholder = QStringLiteral("\"          \"");  // ten spaces for the window text

// The give command stands in the branch with at least one free space, the full message in the
// other. join() puts breaks only between lines, so none follows "endif".
QString GiveBlock(const QString& space, const QString& give, const QString& full, const QString& id) {
  return QStringList{QStringLiteral("block "),
                     QStringLiteral("if ") + space + QStringLiteral(" >= 1 "),
                     QStringLiteral("        ") + give + u' ' + id,
                     QStringLiteral("else "),
                     QStringLiteral("        Endwindow \"") + full + u'"',
                     QStringLiteral("endif")}
      .join(kEol);
}

}  // namespace

QString GiveItemBlock(const QString& id) {
  return GiveBlock(QStringLiteral("itemspace"), QStringLiteral("Giveitem"),
                   QStringLiteral("你的物品栏满了!"), id);
}

QString GivePetBlock(const QString& id) {
  return GiveBlock(QStringLiteral("petspace"), QStringLiteral("Givepet"),
                   QStringLiteral("你的宠物栏满了!"), id);
}

// A count of 3 gives two Window lines and the closing Endwindow; a count of 1 gives the Endwindow
// alone after "block".
QString DialogueBlock(int count) {
  if (count < 1) return QString();
  const QString window = QStringLiteral("Window ") + kPlaceholder + QStringLiteral(",next") + kEol;
  QString block = QStringLiteral("block ") + kEol;
  // The 24 covers the last line: 10 characters of "Endwindow " and 12 of placeholder.
  block.reserve(block.size() + window.size() * (count - 1) + 24);
  for (int i = 1; i < count; ++i) block += window;
  block += QStringLiteral("Endwindow ") + kPlaceholder;
  return block;
}

std::optional<int> ParseDialogueCount(QStringView answer) {
  const QString text = TrimSpaces(answer);
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  // Blank input or a lone sign holds no digits.
  if (i == text.size()) return std::nullopt;
  long long value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
    // 32768 itself must pass here so that "-32768" is accepted; the range check after the sign
    // refuses "32768".
    if (value > 32768) return std::nullopt;  // stop before a long answer can overflow
  }
  if (negative) value = -value;
  if (value < -32768 || value > 32767) return std::nullopt;
  return int(value);
}

}  // namespace gm

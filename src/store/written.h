// Where a write put what it wrote, for the message that confirms it: the file, and the lines an
// added record now has there, so that the user can find it in an editor or in the server's log.
#pragma once

#include <QList>
#include <QString>

namespace gm {

struct WrittenPlace {
  QString path;
  qsizetype firstLine = 0;  // 1 for the first line of the file; 0 when no line is named (a file
  qsizetype lastLine = 0;   // written whole)
};

// "已写入“/srv/gmsv/npc.txt”第12行。" (or 第12至14行 for a record of three lines, or no line at all),
// the path in the platform's own spelling.
QString WrittenPlaceText(const WrittenPlace& place);

// A success message: its text as the windows have always shown it, then, a line for each,
// where it was written.
QString SuccessText(const QString& text, const QList<WrittenPlace>& places);

}  // namespace gm

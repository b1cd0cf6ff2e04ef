// Text files read whole through the Env (a UTF-16 file refused by name), and text the user typed
// refused before it reaches a file when it holds raw bytes.
#pragma once

#include <QString>
#include <QStringView>

#include "base/status.h"
#include "os/env.h"
#include "text/textfile.h"

namespace gm {

// Reads a whole file in one go; a missing file is an error too (test for it first). A UTF-16
// file is an error as well: its lines cannot be split or shown as this program reads text.
Status ReadTextFile(const QString& path, TextFile* out);
// The same through the given Env.
Status ReadTextFile(Env* env, const QString& path, TextFile* out);

// The refusal of a UTF-16 file, naming it; and its sentence.
Status RefuseUtf16(const QString& path);
QString Utf16Refusal(const QString& path);

// Text the user typed holds no raw bytes: a lone surrogate in U+DC80..U+DCFF (it can arrive by a
// paste) would reach the file as the byte the text layer carries in that range. Such text is
// refused in words: the byte's value and, when dataFolder is given, the table and line where a
// word holding the same bytes was read from (a table ID copied out of a damaged table). Lines
// read from a file keep their raw bytes and are not checked.
Status RefuseRawBytes(QStringView typedText, const QString& fileName,
                      const QString& dataFolder = QString());

}  // namespace gm

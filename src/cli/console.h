// Text between the program and whoever started it: the arguments it was given and the lines it
// prints. On Windows both have a narrow form in the ANSI code page (often not GBK, and never
// every name a folder can have) and a wide one that holds everything; the wide one is used.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

namespace gm {

// The arguments, the program's name first: on Windows from the wide command line (a folder
// named 中文目录 arrives whole on any code page), elsewhere argv in the locale's encoding.
QStringList ProgramArguments(int argc, char** argv);

// Writes text to stdout or stderr. A file or pipe gets UTF-8 with the line ends as given, the
// same bytes on every platform; a Windows console gets wide characters, which it shows whatever
// its code page (CP936 in a Chinese cmd.exe would turn UTF-8 bytes into mojibake).
void PutText(std::FILE* stream, const QString& text);

// For the window program on Windows, which has no console of its own: the console of the
// program that started it (cmd.exe, PowerShell), for the standard streams that are not
// redirected. False when there is none (a double-click) or on other systems, where nothing is
// needed.
bool AttachParentConsole();

}  // namespace gm

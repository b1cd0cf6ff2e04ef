// The ready-made script blocks of the main window's first menu: give an item, give a pet, and
// the skeleton of a dialogue of several windows, with the reading of the dialogue's count.
#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace gm {

// Six lines joined by CR LF, no line break after "endif"; the ID goes in exactly as typed.
QString GiveItemBlock(const QString& id);
QString GivePetBlock(const QString& id);

// "block ", count - 1 "Window" lines leading on, and the "Endwindow" line, joined by CR LF;
// the empty text when count is 0 or less.
QString DialogueBlock(int count);

// The answer to the dialogue question as a count: a whole number from -32768 to 32767, written
// with ASCII digits and an optional sign, once spaces around it are removed. Anything else
// (letters, a fraction, a number out of range) gives nothing.
std::optional<int> ParseDialogueCount(QStringView answer);

}  // namespace gm

// Which line of a script as it was read is which line of the script as it is being saved, so
// that each line can be written back with the line end it had in its file.
#pragma once

#include <QStringList>
#include <vector>

namespace gm {

// For each line of after, the index of the line of before it stands for, or -1 for a line that
// is new. The lines that stayed as they were are the longest common subsequence of the two
// (Myers' difference, in linear space); between two such lines, the changed lines of after are
// paired in order with the changed lines of before, as many as both sides have (a line edited in
// place), and any more in after are new.
//
// The work is bounded: for two texts that differ in very many places the search gives up in the
// parts it has not settled and pairs their lines by place, as for edited lines.
std::vector<qsizetype> MatchLines(const QStringList& before, const QStringList& after);

}  // namespace gm

// A process that saves the command library of a folder over and over until it is killed: each
// save replaces every entry by those of the next generation, command k "g<n> c<k>" with the note
// "g<n> n<k>", so that a reader can tell a pair of files that belong together from a mixed one.
#include <QString>
#include <cstdio>

#include "forms/frmcode/commands.h"

namespace {

constexpr int kEntries = 3000;

// The generation a library holds: n of its first command "g<n> c0", or 0.
int GenerationOf(const gm::CommandLibrary& lists) {
  if (lists.commands.isEmpty()) return 0;
  const QString first = lists.commands.front();
  if (!first.startsWith(u'g')) return 0;
  return first.mid(1, first.indexOf(u' ') - 1).toInt();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s folder/\n", argv[0]);
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  for (;;) {
    gm::CommandLibraryFiles files;
    gm::CommandLibrary lists;
    gm::Status status = files.Load(dir, &lists);
    if (status.ok()) {
      const int generation = GenerationOf(lists) + 1;
      while (files.size() > 0) files.Removed(0);
      lists = {};
      for (int k = 0; k < kEntries; ++k) {
        lists.commands.append(QStringLiteral("g%1 c%2").arg(generation).arg(k));
        lists.notes.append(QStringLiteral("g%1 n%2").arg(generation).arg(k));
        files.Appended();
      }
      status = files.Save(lists);
    }
    if (!status.ok()) {
      std::fprintf(stderr, "%s\n", status.message().toLocal8Bit().constData());
      return 1;
    }
  }
}

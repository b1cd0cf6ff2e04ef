// One save of the program, as its own process, for tests that need real processes and real
// users: two of these racing on one folder, one killed halfway, one run under another uid.
//
//   gmwriter [--go FILE] warp   APPDIR ENTRY   load warp.txt, add ENTRY, save
//   gmwriter [--go FILE] shift  APPDIR ENTRY   load warp.txt, remove its first entry, add ENTRY,
//                                              save (every byte after the first entry moves)
//   gmwriter [--go FILE] title  PATH   LINE    add LINE to the title table at PATH
//   gmwriter [--go FILE] append PATH   TEXT    add TEXT as a record at the end of PATH
//
// Arguments are UTF-8. "ready" is printed once the file is loaded (warp, shift) or the arguments
// are read; with --go the save then waits until FILE exists, so that two writers started apart
// save at the same moment. Prints "OK" and exits 0 on success; prints the message and exits 1
// when the save is refused; exits 2 on a usage error.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <time.h>

#include "store/writer.h"
#include "base/status.h"
#include "forms/frmtitle/titles.h"
#include "forms/frmwarpw/warppoints.h"

namespace {

void Say(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Polls rather than blocks: both writers must leave the wait within a fraction of a
// millisecond of each other, or the second simply finds the first one done.
void WaitFor(const char* path) {
  struct stat st;
  const struct timespec pause = {0, 100 * 1000};
  while (::stat(path, &st) != 0) ::nanosleep(&pause, nullptr);
}

int Finish(const gm::Status& status) {
  if (status.ok()) {
    Say(QStringLiteral("OK"));
    return 0;
  }
  Say(status.message());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int at = 1;
  const char* go = nullptr;
  if (at + 1 < argc && std::strcmp(argv[at], "--go") == 0) {
    go = argv[at + 1];
    at += 2;
  }
  if (argc - at != 3) {
    std::fprintf(stderr, "usage: gmwriter [--go FILE] warp|shift|title|append WHERE TEXT\n");
    return 2;
  }
  const QString op = QString::fromUtf8(argv[at]);
  const QString where = QString::fromUtf8(argv[at + 1]);
  const QString text = QString::fromUtf8(argv[at + 2]);

  if (op == QLatin1String("warp") || op == QLatin1String("shift")) {
    gm::WarpPointFile file;
    QStringList entries;
    const gm::Status loaded = file.Load(where, &entries);
    if (!loaded.ok()) return Finish(loaded);
    if (op == QLatin1String("shift")) {
      if (entries.isEmpty()) return Finish(gm::Status::Error(QStringLiteral("no entry to remove")));
      file.removeAt(0);
    }
    file.append(text);
    Say(QStringLiteral("ready"));
    if (go) WaitFor(go);
    return Finish(file.Save());
  }
  if (op == QLatin1String("title")) {
    Say(QStringLiteral("ready"));
    if (go) WaitFor(go);
    // No data folder: these writes keep no backups, as the race and kill tests expect.
    const gm::TableSave saved = gm::AddLineToTable(gm::ServerFolder(QString()), where, text);
    if (!saved.found) return Finish(gm::Status::Error(QStringLiteral("no table at ") + where));
    return Finish(saved.status);
  }
  if (op == QLatin1String("append")) {
    Say(QStringLiteral("ready"));
    if (go) WaitFor(go);
    return Finish(gm::AppendRecord(gm::ServerFolder(QString()), where, text));
  }
  std::fprintf(stderr, "gmwriter: unknown operation %s\n", argv[at]);
  return 2;
}

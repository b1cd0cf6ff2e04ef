// Peak resident memory of loading the catalogs, each way in a process of its own so that the
// high-water mark belongs to that load alone: "reader" holds the item catalog as the flat
// lines a list box takes over; "window" opens the main window offscreen on the folder, with both lists filled, and
// shows it (shown_ms: from the start of the build to the first painted window).
//
// usage: peak_memory reader|window FOLDER   (prints key=value lines)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdio>

#include "ui/controls.h"
#include "bench_data.h"
#include "ui/dialogs.h"
#include "catalogs/catalog.h"
#include "forms/frmmain/frmmain.h"

namespace {

using gm::bench::StatusKb;


}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: peak_memory reader|window FOLDER\n");
    return 2;
  }
  const QString mode = QString::fromLocal8Bit(argv[1]);
  QString folder = QString::fromLocal8Bit(argv[2]);
  if (!folder.endsWith(u'/')) folder += u'/';
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  gm::Dialogs::SetTestMode(true);
  const long before = StatusKb("VmHWM");
  QElapsedTimer timer;
  timer.start();
  long lines = 0;
  if (mode == QLatin1String("reader")) {
    // As the window reads it: into the flat buffer its list box takes over.
    const gm::CatalogLines items = gm::ReadItemLines(folder, 20);
    lines = items.lines.size();
    const qint64 ms = timer.elapsed();
    std::printf("load_ms=%lld\n", static_cast<long long>(ms));
    std::printf("lines=%ld\npeak_kb=%ld\nrss_kb=%ld\nbaseline_kb=%ld\n", lines, StatusKb("VmHWM"),
                StatusKb("VmRSS"), before);
  } else {
    frmmain window(folder);
    const qint64 ms = timer.elapsed();
    // Built is not yet seen: shown, laid out and painted once, as the user first meets it.
    window.show();
    QCoreApplication::processEvents();
    std::printf("shown_ms=%lld\n", static_cast<long long>(timer.elapsed()));
    // The ID indexes are built on other cores after the window shows: the peak is taken once
    // they are surely done.
    QThread::msleep(2000);
    QCoreApplication::processEvents();
    auto* lsitem = window.findChild<gm::ListBox*>(QStringLiteral("lsitem"));
    auto* ls2 = window.findChild<gm::ListBox*>(QStringLiteral("ls2"));
    lines = (lsitem ? lsitem->count() : 0) + (ls2 ? ls2->count() : 0);
    std::printf("load_ms=%lld\n", static_cast<long long>(ms));
    std::printf("lines=%ld\npeak_kb=%ld\nrss_kb=%ld\nbaseline_kb=%ld\n", lines, StatusKb("VmHWM"),
                StatusKb("VmRSS"), before);
  }
  std::printf("file_kb=%lld\n", static_cast<long long>(QFileInfo(folder + "itemset.txt").size() / 1024));
  std::printf("files_kb=%lld\n", static_cast<long long>((QFileInfo(folder + "itemset.txt").size() +
                                                        QFileInfo(folder + "enemy.txt").size()) / 1024));
  return 0;
}

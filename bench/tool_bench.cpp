// The tool windows offscreen on big tables, each run in a process of its own so that the peak
// memory belongs to that run alone: "title" types into the title search of the equipment title
// window over a million titles, key by key, timing each key to the repainted window; "warp"
// opens the warp point editor on a warp.txt of a few hundred megabytes, adds an entry and saves,
// with the backup of the old bytes on as in the program.
//
// usage: tool_bench title|warp FOLDER   (prints key=value lines)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ui/controls.h"
#include "bench_data.h"
#include "ui/dialogs.h"
#include "store/serverfolder.h"
#include "forms/frmtitle/frmtitle.h"
#include "forms/frmwarpw/frmwarpw.h"

namespace {

using gm::bench::StatusKb;

double Ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

// One key as the input method delivers it (a committed string for a Chinese character).
void Key(QWidget* box, QChar c) {
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
  QApplication::sendEvent(box, &press);
  QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
  QApplication::sendEvent(box, &release);
}

int Title(const QString& folder) {
  frmtitle window(folder);
  window.show();
  QCoreApplication::processEvents();
  auto* box = window.findChild<gm::TextBox*>(QStringLiteral("Text4"));
  auto* list = window.findChild<gm::ListBox*>(QStringLiteral("lst"));
  if (!box || !list) return 1;
  // A title from the start of the list (the scan from the end goes through nearly all of it),
  // one from the end, and one that no title has (a whole scan every key).
  const QStringList queries = {QStringLiteral("称号12345"), QStringLiteral("称号999999"),
                               QStringLiteral("没有的称号")};
  std::vector<double> ms;
  for (int round = 0; round < 3; ++round) {
    for (const QString& q : queries) {
      box->setFocus();
      box->clear();
      QCoreApplication::processEvents();
      for (QChar c : q) {
        QElapsedTimer t;
        t.start();
        Key(box, c);
        QCoreApplication::processEvents();
        ms.push_back(Ms(t));
      }
    }
  }
  std::sort(ms.begin(), ms.end());
  std::printf("titles=%lld\nkeys=%zu\nmedian_ms=%.3f\nmax_ms=%.3f\n",
              static_cast<long long>(list->count()), ms.size(), ms[ms.size() / 2], ms.back());
  return 0;
}

int Warp(const QString& folder) {
  // A folder of its own, as the main window hands one over: every save into the data folder
  // first backs up the old bytes.
  const gm::ServerFolder server(folder);
  QElapsedTimer open;
  open.start();
  frmwarpw window(server);
  window.show();
  QCoreApplication::processEvents();
  const double openMs = Ms(open);
  auto* list = window.findChild<gm::ListBox*>(QStringLiteral("ls1"));
  window.findChild<gm::TextBox*>(QStringLiteral("bh"))->setText(QStringLiteral("99999999"));
  window.findChild<gm::TextBox*>(QStringLiteral("qs"))->setText(QStringLiteral("1000,1,2"));
  window.findChild<gm::TextBox*>(QStringLiteral("mw"))->setText(QStringLiteral("2000,3,4"));
  QElapsedTimer add;
  add.start();
  window.onAdd();
  QCoreApplication::processEvents();
  const double addMs = Ms(add);
  const long entries = list ? list->count() : 0;
  QElapsedTimer save;
  save.start();
  window.onSave();
  QCoreApplication::processEvents();
  const double saveMs = Ms(save);
  std::printf("entries=%ld\nopen_ms=%.1f\nadd_ms=%.1f\nsave_ms=%.1f\npeak_kb=%ld\nfile_kb=%lld\n",
              entries, openMs, addMs, saveMs, StatusKb("VmHWM"),
              static_cast<long long>(QFileInfo(folder + "warp.txt").size() / 1024));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tool_bench title|warp FOLDER\n");
    return 2;
  }
  const QString mode = QString::fromLocal8Bit(argv[1]);
  QString folder = QString::fromLocal8Bit(argv[2]);
  if (!folder.endsWith(u'/')) folder += u'/';
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  gm::Dialogs::SetTestMode(true);
  std::printf("baseline_kb=%ld\n", StatusKb("VmHWM"));
  if (mode == QLatin1String("title")) return Title(folder);
  if (mode == QLatin1String("warp")) return Warp(folder);
  std::fprintf(stderr, "unknown mode\n");
  return 2;
}

// Start-up: the data folder is chosen (the argument, the program's folder, the current folder,
// or the user's choice); the main window does the rest.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "ui/frame.h"
#include "cli/cli.h"
#include "forms/frmmain/frmmain.h"
#include "store/serverfolder.h"

int main(int argc, char** argv) {
  if (auto code = gm::RunCommandLine(argc, argv)) return *code;
  const bool platformChosen = std::getenv("QT_QPA_PLATFORM") != nullptr;
  const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if (!platformChosen && !display) {
    std::fprintf(stderr,
                 "gmscribe: no display found (DISPLAY is not set); start it on a desktop, or "
                 "without one as: xvfb-run -a gmscribe\n");
    return 2;
  }
  // The interface is Chinese whatever the machine's locale; Qt reads that before the first
  // window, so this comes before the application.
  gm::UseChineseLocale();
  gm::Application app(argc, argv);
  gm::UseChineseTexts(app);
  gm::CheckChineseFont();
  const QString appDir =
      gm::StartFolder(QCoreApplication::arguments().mid(1), QString::fromLocal8Bit(argv[0]));
  if (appDir.isEmpty()) return 1;
  int code = 0;
  try {
    // The main window reads both catalogs before the event loop, where notify() cannot help.
    // The one server folder of this run: every window is handed it, and its log of writes.
    const gm::ServerFolder folder(appDir);
    frmmain window(folder);
    window.show();
    code = app.exec();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "gmscribe: %s\n", gm::OutOfMemoryMessage().toLocal8Bit().constData());
    code = 3;
  }
  // A check window closed in the middle of a slow read leaves its thread reading: the static
  // objects it uses must not be destroyed under it. Every write is complete by now.
  if (!frmcheck::StopAllChecks(2000)) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}

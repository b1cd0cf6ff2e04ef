// Start-up: the program's folder is the server's data folder; the main window does the rest.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "app/appdir.h"
#include "app/frame.h"
#include "cli/cli.h"
#include "forms/frmmain/frmmain.h"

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
  gm::Application app(argc, argv);
  const QString appDir = gm::ResolveAppDir(gm::ProgramFolder(QString::fromLocal8Bit(argv[0])));
  try {
    // The main window reads both catalogs before the event loop, where notify() cannot help.
    frmmain window(appDir);
    window.show();
    return app.exec();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "gmscribe: %s\n", gm::OutOfMemoryMessage().toLocal8Bit().constData());
    return 3;
  }
}

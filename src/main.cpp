// Start-up: the data folder is chosen (the argument, the program's folder, the current folder,
// or the user's choice); the main window does the rest.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "ui/frame.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "forms/frmmain/frmmain.h"
#include "store/serverfolder.h"

int main(int argc, char** argv) {
  // On Windows this is a window program: --check, --help and a wrong option print into the
  // console it was started from, when there is one.
  const gm::CommandLine line = gm::ParseCommandLine(gm::ProgramArguments(argc, argv));
  if (line.kind != gm::CommandLine::Desktop) (void)gm::AttachParentConsole();
  if (auto code = gm::RunCommandLine(argc, argv)) return *code;
#if !defined(_WIN32) && !defined(__APPLE__)
  // X11 or Wayland: without either Qt would abort with a message about plugins. Windows and
  // macOS always have their desktop.
  const bool platformChosen = std::getenv("QT_QPA_PLATFORM") != nullptr;
  const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if (!platformChosen && !display) {
    std::fprintf(stderr,
                 "gmscribe: no display found (DISPLAY is not set); start it on a desktop, or "
                 "without one as: xvfb-run -a gmscribe\n");
    return 2;
  }
#endif
  // The interface is Chinese whatever the machine's locale; Qt reads that before the first
  // window, so this comes before the application.
  gm::UseChineseLocale();
  gm::Application app(argc, argv);
  gm::UseChineseTexts(app);
  gm::UseChineseFonts(app);
  gm::CheckChineseFont();
  // Qt's arguments are the wide command line on Windows: a folder named in Chinese arrives whole.
  const QStringList arguments = QCoreApplication::arguments();
  const QString appDir = gm::StartFolder(arguments.mid(1), arguments.value(0));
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
    gm::PutText(stderr, QStringLiteral("gmscribe: %1\n").arg(gm::OutOfMemoryMessage()));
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

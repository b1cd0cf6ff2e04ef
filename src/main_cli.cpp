// The command line alone, as a console program (gmscribe-cli.exe on Windows): --check, --help
// and --version, for cmd.exe, PowerShell and batch files, which wait for it and read its exit
// status. The desktop program is the other one.
#include "cli/cli.h"
#include "cli/console.h"

int main(int argc, char** argv) {
  if (auto code = gm::RunCommandLine(argc, argv)) return *code;
  gm::PutText(stderr, QStringLiteral("gmscribe-cli 只做命令行的事（--check、--help、--version）；"
                                     "桌面程序是 gmscribe.exe。\n"));
  return gm::kCheckNoFolder;
}

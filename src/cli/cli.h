// The command line: "gmscribe --check [FOLDER]", "--help" and "--version". Runs without a
// display or any window, so that operators can check a folder over SSH or from cron.
#pragma once

#include <optional>

namespace gm {

// The exit status when argv asks for the command line, after doing what it asks; nothing when
// the desktop program is to start instead. Makes a QCoreApplication only, never a widget.
std::optional<int> RunCommandLine(int argc, char** argv);

// Exit statuses of --check, as fsck-like tools give them.
inline constexpr int kCheckClean = 0;     // no error (notices may be there)
inline constexpr int kCheckErrors = 1;    // at least one error
inline constexpr int kCheckNoFolder = 2;  // the folder cannot be read or holds none of the
                                          // tables, or the usage was wrong
inline constexpr int kCheckOutOfMemory = 3;  // memory ran out: what was printed is true, but the
                                             // folder was not checked to the end

}  // namespace gm

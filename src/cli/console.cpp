#include "cli/console.h"

#include <QByteArray>

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace gm {

#ifdef _WIN32

QStringList ProgramArguments(int, char**) {
  QStringList arguments;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wide) return arguments;
  for (int i = 0; i < count; ++i) arguments << QString::fromWCharArray(wide[i]);
  ::LocalFree(wide);
  return arguments;
}

namespace {

HANDLE StreamHandle(std::FILE* stream) {
  return ::GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// WriteConsoleW and WriteFile may write less than asked (a console's buffer, a pipe's size).
template <typename Write>
bool WriteAll(const char* data, size_t size, size_t unit, Write write) {
  while (size > 0) {
    const DWORD chunk = DWORD(std::min<size_t>(size / unit, 16384));
    DWORD done = 0;
    if (!write(data, chunk, &done) || done == 0) return false;
    data += size_t(done) * unit;
    size -= size_t(done) * unit;
  }
  return true;
}

}  // namespace

void PutText(std::FILE* stream, const QString& text) {
  // What the C library holds for the stream goes first, so that the order is kept.
  std::fflush(stream);
  const HANDLE handle = StreamHandle(stream);
  if (IsConsole(handle)) {
    WriteAll(reinterpret_cast<const char*>(text.utf16()), size_t(text.size()) * 2, 2,
             [handle](const char* p, DWORD n, DWORD* done) {
               return ::WriteConsoleW(handle, p, n, done, nullptr) != 0;
             });
    return;
  }
  const QByteArray bytes = text.toUtf8();
  if (handle && handle != INVALID_HANDLE_VALUE) {
    // Straight to the handle: the C library's text mode would make every LF a CR LF, and the
    // output of --check is read by scripts that compare it with the Linux one.
    WriteAll(bytes.constData(), size_t(bytes.size()), 1,
             [handle](const char* p, DWORD n, DWORD* done) {
               return ::WriteFile(handle, p, n, done, nullptr) != 0;
             });
    return;
  }
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

bool AttachParentConsole() {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  auto redirected = [](HANDLE h) { return h && h != INVALID_HANDLE_VALUE; };
  // Both given (a pipe, a file): nothing to attach, and they must stay as they are.
  if (redirected(out) && redirected(err)) return false;
  if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  // A GUI program's standard handles are not made for it by attaching: the console's screen
  // buffer serves those the caller left to the console.
  const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return false;
  if (!redirected(out)) ::SetStdHandle(STD_OUTPUT_HANDLE, console);
  if (!redirected(err)) ::SetStdHandle(STD_ERROR_HANDLE, console);
  return true;
}

#else

QStringList ProgramArguments(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

void PutText(std::FILE* stream, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

bool AttachParentConsole() { return false; }

#endif

}  // namespace gm

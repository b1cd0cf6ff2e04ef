// Real processes for the tests that race writers, kill them or run them as another user: a
// child started with fork and exec (no event loop needed), its output read with a deadline,
// and small file helpers that bypass the code under test.
#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

#include <sys/types.h>

namespace gm::test {

// The gmwriter helper built beside the tests.
std::string WriterBinary();

class Child {
 public:
  Child() = default;
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Starts argv[0] (searched in PATH) with stdout and stderr on one pipe.
  bool Start(const std::vector<std::string>& argv);
  // Reads output until a line equal to line has arrived; false on end of output or timeout.
  bool WaitForLine(const std::string& line, int timeoutMs);
  // Waits for the end and reads the rest of the output; the exit code, or -1 when it did not
  // end in time (it is then killed) or died of a signal.
  int Wait(int timeoutMs);
  void Kill(int signal);
  // True once it has ended (it is then reaped; Wait still reads the rest of its output).
  bool Ended();
  pid_t pid() const { return pid_; }
  // Everything printed so far, as UTF-8.
  QString output() const { return QString::fromUtf8(output_.data(), qsizetype(output_.size())); }

 private:
  bool ReadSome(int timeoutMs);
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string output_;
  size_t scanned_ = 0;
  bool reaped_ = false;
  int status_ = 0;
};

// Plain POSIX reads and writes for fixtures and checks.
QByteArray Slurp(const std::string& path);
void Spit(const std::string& path, const QByteArray& bytes);
// The names in a folder, sorted, without "." and "..".
std::vector<std::string> Entries(const std::string& dir);
// The bytes of the backups the writer kept of a table of the data folder dir (SCript/备份/<table>),
// oldest first.
std::vector<QByteArray> BackupsOf(const std::string& dir, const std::string& table);
// A new folder under the system's temporary folder, removed by RemoveTree.
std::string MakeTempDir(const char* tag);
void RemoveTree(const std::string& path);

}  // namespace gm::test

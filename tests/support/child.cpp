/*
 * Runs a helper program as a real child process and gives tests direct file access. Start joins
 * the child's stdout and stderr into one pipe; WaitForLine and Wait both pull from it through
 * ReadSome into one shared buffer, so output read by either is kept. The end of the pipe and the
 * end of the process are tracked apart, by fd_ and reaped_.
 */
#include "support/child.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gm::test {

std::string WriterBinary() {
#ifdef GMSCRIBE_WRITER
  return GMSCRIBE_WRITER;
#else
  return "gmwriter";
#endif
}

// A collected process id may be reused by the system, so only an unreaped child is killed; waitpid
// then keeps it from staying a zombie.
Child::~Child() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (fd_ >= 0) ::close(fd_);
}

bool Child::Start(const std::vector<std::string>& argv) {
  int fds[2];
  // Close-on-exec keeps the pipe out of other programs started meanwhile, whose copy of the write
  // end would delay end of output. The dup2 copies at 1 and 2 lack the flag and survive exec.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  fd_ = fds[0];
  return true;
}

// False means either timeout or end of output; only the latter sets fd_ to -1, which is how Wait
// tells them apart.
bool Child::ReadSome(int timeoutMs) {
  if (fd_ < 0) return false;
  struct pollfd p = {fd_, POLLIN, 0};
  const int ready = ::poll(&p, 1, timeoutMs);
  if (ready <= 0) return false;
  char buffer[4096];
  const ssize_t n = ::read(fd_, buffer, sizeof buffer);
  if (n <= 0) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  output_.append(buffer, size_t(n));
  return true;
}

bool Child::WaitForLine(const std::string& line, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Lines already buffered are checked before the clock, and passed lines are consumed: with
    // "ready\nlocked\n", waiting for "locked" moves scanned_ to 13, so a later wait for "ready"
    // needs a new one. An unfinished last line stays for the next read.
    for (size_t end; (end = output_.find('\n', scanned_)) != std::string::npos;) {
      const bool hit = output_.compare(scanned_, end - scanned_, line) == 0;
      scanned_ = end + 1;
      if (hit) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !ReadSome(int(left.count()))) return false;
  }
}

int Child::Wait(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Draining before waitpid keeps a child from blocking on a full pipe.
  while (fd_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      Kill(SIGKILL);
      break;
    }
    ReadSome(int(left.count()));
  }
  // Ended may have collected the child already; status_ then holds its result.
  if (!reaped_) {
    if (::waitpid(pid_, &status_, 0) != pid_) return -1;
    reaped_ = true;
  }
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

bool Child::Ended() {
  if (!reaped_ && pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return reaped_;
}

void Child::Kill(int signal) {
  if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

QByteArray Slurp(const std::string& path) {
  QByteArray out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buffer[1 << 16];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  ::close(fd);
  return out;
}

void Spit(const std::string& path, const QByteArray& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    // A fixture that can't be written in full stops the test program at once.
    if (n <= 0) std::abort();
    done += n;
  }
  ::close(fd);
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      names.emplace_back(e->d_name);
    }
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<QByteArray> BackupsOf(const std::string& dir, const std::string& table) {
  std::string folder = dir;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  folder += "SCript/\xE5\xA4\x87\xE4\xBB\xBD/" + table + "/";  // SCript/备份/<table>/
  std::vector<QByteArray> backups;
  for (const std::string& name : Entries(folder)) backups.push_back(Slurp(folder + name));
  return backups;
}

std::string MakeTempDir(const char* tag) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/gmscribe-" + tag + "-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern becomes the real path.
  if (!::mkdtemp(pattern.data())) std::abort();
  return pattern;
}

// FTW_DEPTH visits contents before their folder, since remove needs it empty; FTW_PHYS removes
// links themselves, not what they point to.
void RemoveTree(const std::string& path) {
  ::nftw(
      path.c_str(),
      [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

}  // namespace gm::test

// The Windows seam against what Windows itself can do to a file: a second copy's lock, a table
// another program holds open without sharing, names Windows reserves, devices and pipes, links
// planted below SCript, hard links, attributes, and a table changed by someone else between the
// comparison and the replace. Compiled for Windows only; run under Wine by the Windows test run.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <QFileInfo>
#include <QProcess>

#include <atomic>
#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "os/env.h"
#include "os/windows_internal.h"

#include <winioctl.h>
#include "support/faultenv.h"
#include "support/heldfolder.h"

namespace gm {
namespace {

using test::HeldFolder;

std::wstring W(const QString& path) { return win::Wide(path); }

// The table opened by "another program" with the given sharing, closed after ms (or with the
// object when ms is negative).
class Holder {
 public:
  Holder(const QString& path, DWORD share, DWORD access = GENERIC_READ | GENERIC_WRITE)
      : h_(::CreateFileW(W(path).c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~Holder() {
    if (closer_.joinable()) closer_.join();
    close();
  }
  bool holding() const { return h_.load() != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_.load(); }
  void closeAfter(int ms) {
    closer_ = std::thread([this, ms] {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      close();
    });
  }

 private:
  void close() {
    const HANDLE h = h_.exchange(INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
  std::atomic<HANDLE> h_;
  std::thread closer_;
};

class WindowsSeam : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.valid()); }
  QString folder() const { return dir.path().chopped(1); }
  Env& env = *Env::Platform();
  TempDir dir;
};

// ---- the folder lock ----

// The lock lives in SCript, hidden, and a copy that holds it through a handle of its own keeps
// this one waiting until it lets go; one that never lets go gets a refusal after ten seconds.
TEST_F(WindowsSeam, ASecondCopysLockIsWaitedForThenRefused) {
  {
    HeldFolder other(folder());
    ASSERT_TRUE(other.held());
    const DWORD attributes = ::GetFileAttributesW(W(win::LockFilePath(folder())).c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(win::LockFilePath(folder()).endsWith("/SCript/.gmscribe-lock"));
    other.releaseAfter(600);
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<Env::Lock> lock;
    ASSERT_TRUE(env.LockFolder(folder(), &lock).ok());
    EXPECT_NE(lock, nullptr);
    EXPECT_GE(clock.elapsed(), 500);
  }
  HeldFolder never(folder());
  ASSERT_TRUE(never.held());
  QElapsedTimer clock;
  clock.start();
  std::unique_ptr<Env::Lock> lock;
  const Status s = env.LockFolder(folder(), &lock);
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(lock, nullptr);
  EXPECT_GE(clock.elapsed(), 9000);
  EXPECT_TRUE(s.message().contains(QStringLiteral("另一个程序正在写入文件夹"))) << s.message().toStdString();
}

// Two locks of this program, one after the other on other threads: the second waits for the
// first (the lock is the handle's, not the process's). SCript's own folder has a lock of its
// own, which a save holding its data folder's lock can still take.
TEST_F(WindowsSeam, LocksOfOneFolderAreTakenOneAtATime) {
  for (const QString& which : {folder(), folder() + "/SCript"}) {
    SCOPED_TRACE(which.toStdString());
    ASSERT_TRUE(QDir().mkpath(which));
    std::unique_ptr<Env::Lock> first;
    ASSERT_TRUE(env.LockFolder(which, &first).ok());
    ASSERT_NE(first, nullptr);
    std::atomic<bool> secondTaken{false};
    std::thread second([&] {
      std::unique_ptr<Env::Lock> lock;
      secondTaken = env.LockFolder(which, &lock).ok() && lock != nullptr;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_FALSE(secondTaken) << "the second lock was taken while the first was held";
    first.reset();
    second.join();
    EXPECT_TRUE(secondTaken);
  }
  EXPECT_FALSE(QFile::exists(folder() + "/SCript/SCript"));
  std::unique_ptr<Env::Lock> data, own;
  ASSERT_TRUE(env.LockFolder(folder(), &data).ok());
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(env.LockFolder(folder() + "/SCript", &own).ok());
  EXPECT_LT(clock.elapsed(), 1000);
}

// ---- a table another program holds open ----

// Opened without any sharing (as some servers and editors hold their files): reading and
// replacing are tried for a moment, then refused with the file's name, the table untouched and
// nothing left beside it.
TEST_F(WindowsSeam, ATableHeldWithoutSharingIsWaitedForThenRefusedByName) {
  const QByteArray old = "1\t1000\t1\t1\t2000\t2\t2\r\n";
  ASSERT_TRUE(dir.writeFile("warp.txt", old));
  {
    Holder server(dir.filePath("warp.txt"), 0);
    ASSERT_TRUE(server.holding());
    QElapsedTimer clock;
    clock.start();
    QByteArray read;
    const Status r = env.ReadAll(dir.filePath("warp.txt"), &read);
    EXPECT_FALSE(r.ok());
    EXPECT_GE(clock.elapsed(), win::kShareRetryMs - 100);
    EXPECT_TRUE(r.message().contains(QStringLiteral("“warp.txt”"))) << r.message().toStdString();
    EXPECT_TRUE(r.message().contains(QStringLiteral("正被其他程序占用"))) << r.message().toStdString();
    EXPECT_EQ(r.code(), Status::Code::Busy);

    clock.restart();
    const Status w = env.WriteAtomic(dir.filePath("warp.txt"), "new\r\n");
    EXPECT_FALSE(w.ok());
    EXPECT_GE(clock.elapsed(), win::kShareRetryMs - 100);
    EXPECT_TRUE(w.message().contains(QStringLiteral("“warp.txt”"))) << w.message().toStdString();
    EXPECT_TRUE(w.message().contains(QStringLiteral("占用"))) << w.message().toStdString();

    const Status a = env.Append(dir.filePath("warp.txt"), "2\r\n");
    EXPECT_FALSE(a.ok());
    EXPECT_TRUE(a.message().contains(QStringLiteral("“warp.txt”"))) << a.message().toStdString();
  }
  EXPECT_EQ(dir.readFile("warp.txt"), old);
  EXPECT_EQ(dir.entries(), QStringList{"warp.txt"});
}

// A holder that lets go within the wait: the save goes through, late but whole.
TEST_F(WindowsSeam, AHolderThatLetsGoInTimeDoesNotStopTheSave) {
  ASSERT_TRUE(dir.writeFile("warp.txt", "old\r\n"));
  {
    Holder server(dir.filePath("warp.txt"), 0);
    ASSERT_TRUE(server.holding());
    server.closeAfter(500);
    QElapsedTimer clock;
    clock.start();
    const Status w = env.WriteAtomic(dir.filePath("warp.txt"), "new\r\n");
    EXPECT_TRUE(w.ok()) << w.message().toStdString();
    EXPECT_GE(clock.elapsed(), 400);
  }
  EXPECT_EQ(dir.readFile("warp.txt"), "new\r\n");
  {
    Holder server(dir.filePath("warp.txt"), 0);
    ASSERT_TRUE(server.holding());
    server.closeAfter(500);
    ASSERT_TRUE(env.Append(dir.filePath("warp.txt"), "more\r\n").ok());
  }
  EXPECT_EQ(dir.readFile("warp.txt"), "new\r\nmore\r\n");
  EXPECT_EQ(dir.entries(), QStringList{"warp.txt"});
}

// Held with read sharing only (no delete sharing: a reader that keeps its file open), the file
// can be read at once but not replaced until the reader lets go.
TEST_F(WindowsSeam, AReaderWithoutDeleteSharingHoldsOffOnlyTheReplace) {
  ASSERT_TRUE(dir.writeFile("warp.txt", "old\r\n"));
  Holder reader(dir.filePath("warp.txt"), FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ);
  ASSERT_TRUE(reader.holding());
  QByteArray read;
  ASSERT_TRUE(env.ReadAll(dir.filePath("warp.txt"), &read).ok());
  EXPECT_EQ(read, "old\r\n");
  reader.closeAfter(500);
  const Status w = env.WriteAtomic(dir.filePath("warp.txt"), "new\r\n");
  EXPECT_TRUE(w.ok()) << w.message().toStdString();
  EXPECT_EQ(dir.readFile("warp.txt"), "new\r\n");
}

// ---- what is not a regular file ----

// Names Windows reserves for devices, with or without an extension and in any letter case, and
// names it cannot keep (a ':' would write into a hidden stream of another file): refused by name
// for every way of reading and writing, nothing made.
TEST_F(WindowsSeam, ReservedNamesAreRefusedByName) {
  const char* names[] = {"NUL",       "con.txt",   "Aux",       "COM1",     "lpt9.log", "PRN.txt.bak",
                         "warp.txt.", "warp.txt ", "warp:1.txt", "a?b.txt", "a*.txt",   "a|b.txt",
                         "a\"b.txt", "a<b.txt",   "a\tb.txt"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const QString path = dir.filePath(name);
    QByteArray out;
    const Status r = env.ReadAll(path, &out);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.message().contains(QString::fromUtf8(name))) << r.message().toStdString();
    EXPECT_FALSE(env.WriteAtomic(path, "x").ok());
    EXPECT_FALSE(env.Append(path, "x").ok());
    EXPECT_FALSE(env.MakeDir(path).ok());
    const Status own = env.OwnCreate({folder(), name}, "x", 0644);
    EXPECT_FALSE(own.ok());
    EXPECT_EQ(own.code(), Status::Code::Invalid);
  }
  // In a folder of the path too.
  EXPECT_FALSE(env.WriteAtomic(dir.filePath("aux/warp.txt"), "x").ok());
  EXPECT_FALSE(env.OwnMakeFolders(folder(), "COM3/x").ok());
  EXPECT_TRUE(dir.entries().isEmpty()) << dir.entries().join(' ').toStdString();
  // Names that merely begin like one are ordinary names.
  for (const char* name : {"CONFIG.txt", "nul1.txt", "COM10", "console.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(env.WriteAtomic(dir.filePath(name), "x").ok());
  }
}

// A folder, a device and a pipe are refused before a byte is read, and a pipe with no writer
// does not hold the program.
TEST_F(WindowsSeam, FoldersDevicesAndPipesAreNotRead) {
  ASSERT_TRUE(QDir(dir.path()).mkdir("warp.txt"));
  QByteArray out;
  Status s = env.ReadAll(dir.filePath("warp.txt"), &out);
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(s.message().contains(QStringLiteral("文件夹"))) << s.message().toStdString();
  s = env.WriteAtomic(dir.filePath("warp.txt"), "x");
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(QFileInfo(dir.filePath("warp.txt")).isDir());

  const QString pipeName = QStringLiteral("//./pipe/gmscribe-seam-%1").arg(::GetCurrentProcessId());
  win::Handle pipe(::CreateNamedPipeW(QDir::toNativeSeparators(pipeName).toStdWString().c_str(),
                                      PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr));
  ASSERT_TRUE(pipe.valid());
  QElapsedTimer clock;
  clock.start();
  s = env.ReadAll(pipeName, &out);
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(s.message().contains(QStringLiteral("管道"))) << s.message().toStdString();
  std::unique_ptr<Env::Source> source;
  EXPECT_FALSE(env.OpenSource(pipeName, &source).ok());
  EXPECT_LT(clock.elapsed(), 1000);
}

// ---- links below SCript ----

// Whether this system lets the test make a symbolic link (Windows asks for a privilege or the
// developer mode; Wine may not make one at all).
// (Wine's CreateSymbolicLinkW answers yes and makes nothing: the link must be seen to be one.)
bool MakeLink(const QString& link, const QString& target, bool folder) {
  if (!::CreateSymbolicLinkW(W(link).c_str(), QDir::toNativeSeparators(target).toStdWString().c_str(),
                             (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                                 SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    return false;
  }
  const DWORD attributes = ::GetFileAttributesW(W(link).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A junction: a mount point reparse point set on an empty folder.
bool MakeJunction(const QString& junction, const QString& target) {
  if (!QDir().mkdir(junction)) return false;
  win::Handle h(::CreateFileW(W(junction).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.valid()) return false;
  const std::wstring substitute = L"\\??\\" + QDir::toNativeSeparators(target).toStdWString();
  const std::wstring print = QDir::toNativeSeparators(target).toStdWString();
  std::vector<char> buffer(8 + 8 + (substitute.size() + print.size() + 2) * sizeof(wchar_t));
  auto* data = reinterpret_cast<unsigned char*>(buffer.data());
  const auto put16 = [&](size_t at, size_t v) {
    data[at] = static_cast<unsigned char>(v & 0xff);
    data[at + 1] = static_cast<unsigned char>((v >> 8) & 0xff);
  };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(data, &tag, 4);
  put16(4, buffer.size() - 8);
  put16(6, 0);
  put16(8, 0);                                            // substitute offset
  put16(10, substitute.size() * sizeof(wchar_t));        // substitute length
  put16(12, (substitute.size() + 1) * sizeof(wchar_t));  // print offset
  put16(14, print.size() * sizeof(wchar_t));             // print length
  std::memcpy(data + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
  std::memcpy(data + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
              (print.size() + 1) * sizeof(wchar_t));
  DWORD returned = 0;
  if (::DeviceIoControl(h.get(), FSCTL_SET_REPARSE_POINT, buffer.data(), DWORD(buffer.size()), nullptr, 0,
                        &returned, nullptr)) {
    return true;
  }
  h.reset();
  QDir().rmdir(junction);
  return false;
}

// A folder link or junction planted in SCript (by anyone who can write there) takes no backup
// elsewhere, and a file link is neither read, written through, appended to nor removed.
TEST_F(WindowsSeam, LinksPlantedBelowScriptAreRefused) {
  TempDir elsewhere;
  ASSERT_TRUE(elsewhere.writeFile("warp.txt", "theirs\r\n"));
  const QString script = folder() + "/SCript";
  ASSERT_TRUE(QDir().mkpath(script));
  int made = 0;
  struct Folder {
    const char* name;
    bool (*make)(const QString&, const QString&);
  } folders[] = {
      {"linked", [](const QString& l, const QString& t) { return MakeLink(l, t, true); }},
      {"junction", MakeJunction},
  };
  for (const Folder& f : folders) {
    SCOPED_TRACE(f.name);
    if (!f.make(script + "/" + f.name, elsewhere.path().chopped(1))) {
      std::cerr << "this system made no " << f.name << " folder\n";
      continue;
    }
    ++made;
    const Status s = env.OwnMakeFolders(script, QString::fromUtf8(f.name) + "/warp.txt");
    EXPECT_FALSE(s.ok());
    EXPECT_TRUE(s.message().contains(QStringLiteral("符号链接"))) << s.message().toStdString();
    EXPECT_FALSE(env.OwnCreate({script, QString::fromUtf8(f.name) + "/new.txt"}, "x", 0644).ok());
    EXPECT_FALSE(env.OwnReplace({script, QString::fromUtf8(f.name) + "/warp.txt"}, {"mine"}).ok());
    QStringList names;
    EXPECT_FALSE(env.OwnList(script, QString::fromUtf8(f.name), &names).ok());
  }
  if (MakeLink(script + "/x.txt", elsewhere.filePath("warp.txt"), false)) {
    ++made;
    QByteArray out;
    const Status r = env.OwnRead({script, "x.txt"}, &out);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.message().contains(QStringLiteral("符号链接"))) << r.message().toStdString();
    EXPECT_FALSE(env.OwnAppend({script, "x.txt"}, "mine").ok());
    EXPECT_FALSE(env.OwnReplace({script, "x.txt"}, {"mine"}).ok());
    EXPECT_FALSE(env.OwnRemove({script, "x.txt"}).ok());
    EXPECT_EQ(env.OwnCreate({script, "x.txt"}, "mine", 0644).code(), Status::Code::Exists);
    QStringList names;
    ASSERT_TRUE(env.OwnList(script, QString(), &names).ok());
    EXPECT_FALSE(names.contains("x.txt"));
    EXPECT_TRUE(::GetFileAttributesW(W(script + "/x.txt").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
  } else {
    std::cerr << "this system made no file link\n";
  }
  EXPECT_EQ(elsewhere.entries(), QStringList{"warp.txt"});
  EXPECT_EQ(elsewhere.readFile("warp.txt"), "theirs\r\n");
  if (made == 0) GTEST_SKIP() << "no link of any kind could be made here";
}

// A table's own link (the user's choice) is followed: the file it names gets the new bytes and
// the link stays a link.
TEST_F(WindowsSeam, ATablesLinkIsFollowedAndKept) {
  TempDir shared;
  ASSERT_TRUE(shared.writeFile("warp.txt", "old\r\n"));
  if (!MakeLink(dir.filePath("warp.txt"), shared.filePath("warp.txt"), false)) {
    GTEST_SKIP() << "this system made no file link";
  }
  ASSERT_TRUE(env.WriteAtomic(dir.filePath("warp.txt"), "new\r\n").ok());
  EXPECT_EQ(shared.readFile("warp.txt"), "new\r\n");
  EXPECT_TRUE(::GetFileAttributesW(W(dir.filePath("warp.txt")).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(shared.entries(), QStringList{"warp.txt"});
}

// ---- what the replace keeps ----

// A table with a second hard link is written in place: the other name sees the new bytes, no
// copy is left; a read-only one is refused as its owner meant; a hidden one stays hidden.
TEST_F(WindowsSeam, TheReplaceKeepsLinksAttributesAndReadOnlyFiles) {
  ASSERT_TRUE(dir.writeFile("warp.txt", "old\r\n"));
  ASSERT_TRUE(::CreateHardLinkW(W(dir.filePath("linked.txt")).c_str(), W(dir.filePath("warp.txt")).c_str(), nullptr));
  ASSERT_TRUE(env.WriteAtomic(dir.filePath("warp.txt"), "new\r\n").ok());
  EXPECT_EQ(dir.readFile("linked.txt"), "new\r\n");
  EXPECT_EQ(dir.entries(), (QStringList{"linked.txt", "warp.txt"}));
  EXPECT_FALSE(env.WriteAtomicGroup({{dir.filePath("warp.txt"), "a"}, {dir.filePath("other.txt"), "b"}}).ok());
  EXPECT_EQ(dir.readFile("warp.txt"), "new\r\n");

  ASSERT_TRUE(dir.writeFile("titlename.txt", "1\tab\r\n"));
  ASSERT_TRUE(::SetFileAttributesW(W(dir.filePath("titlename.txt")).c_str(), FILE_ATTRIBUTE_READONLY));
  Status s = env.WriteAtomic(dir.filePath("titlename.txt"), "x");
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(s.code(), Status::Code::Permission);
  EXPECT_TRUE(s.message().contains(QStringLiteral("只读"))) << s.message().toStdString();
  EXPECT_FALSE(env.Append(dir.filePath("titlename.txt"), "x").ok());
  EXPECT_EQ(dir.readFile("titlename.txt"), "1\tab\r\n");
  ::SetFileAttributesW(W(dir.filePath("titlename.txt")).c_str(), FILE_ATTRIBUTE_NORMAL);

  ASSERT_TRUE(dir.writeFile("npc.txt", "a\r\n"));
  ASSERT_TRUE(::SetFileAttributesW(W(dir.filePath("npc.txt")).c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(env.WriteAtomic(dir.filePath("npc.txt"), "b\r\n").ok());
  EXPECT_EQ(dir.readFile("npc.txt"), "b\r\n");
  EXPECT_TRUE(::GetFileAttributesW(W(dir.filePath("npc.txt")).c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(dir.entries(), (QStringList{"linked.txt", "npc.txt", "titlename.txt", "warp.txt"}));
}

// ---- the change check ----

// Written into after it was opened (size and last-write time), and another file renamed over
// it (its file ID): refused either way, the other program's bytes kept.
TEST_F(WindowsSeam, AChangedSourceIsNotWrittenOver) {
  const QByteArray old = "1\t1000\t1\t1\t2000\t2\t2\r\n";
  ASSERT_TRUE(dir.writeFile("warp.txt", old));
  std::unique_ptr<Env::Source> source;
  ASSERT_TRUE(env.OpenSource(dir.filePath("warp.txt"), &source).ok());
  {
    QFile outside(dir.filePath("warp.txt"));
    ASSERT_TRUE(outside.open(QIODevice::ReadWrite));
    outside.write("7");  // the same size, other bytes
  }
  Status s = env.WriteAtomicPieces(dir.filePath("warp.txt"), {old, "x\r\n"}, source.get());
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(s.message().contains(QStringLiteral("被其他程序改动"))) << s.message().toStdString();
  EXPECT_EQ(dir.readFile("warp.txt"), "7" + old.mid(1));
  // Unchanged: written, and read through the source at any offset before.
  ASSERT_TRUE(env.OpenSource(dir.filePath("warp.txt"), &source).ok());
  char buffer[4];
  qsizetype got = 0;
  ASSERT_TRUE(env.ReadSourceAt(source.get(), 1, buffer, 4, &got).ok());
  EXPECT_EQ(QByteArray(buffer, int(got)), old.mid(1, 4));
  ASSERT_TRUE(env.WriteAtomicPieces(dir.filePath("warp.txt"), {"a", "b\r\n"}, source.get()).ok());
  EXPECT_EQ(dir.readFile("warp.txt"), "ab\r\n");
  // The replaced file is removed, but its name stays until the source holding it is closed.
  source.reset();
  EXPECT_EQ(dir.entries(), QStringList{"warp.txt"}) << dir.entries().join(' ').toStdString();
}

// A program without the lock that appends the moment this one's temporary file appears, while
// the new bytes are still being written: the table is looked at again right before the
// replace, so the record is not replaced away with the save reported as done.
TEST_F(WindowsSeam, ARecordAppendedWhileTheNewFileIsWrittenIsNotReplacedAway) {
  const QString path = dir.filePath("warp.txt");
  const QByteArray old = "0\t\t\t\t\t\t\r\n1\t1000\t1\t1\t2000\t2\t2\r\n";
  const QByteArray record = "2\t1000\t10\t10\t2000\t20\t20\r\n";
  QByteArray body;
  for (int i = 3; body.size() < (qsizetype(24) << 20); ++i) body += QByteArray::number(i) + "\t1000\t1\t1\t2000\t2\t2\r\n";
  bool shown = false;
  for (int attempt = 0; attempt < 4 && !shown; ++attempt) {
    SCOPED_TRACE(attempt);
    ASSERT_TRUE(dir.writeFile("warp.txt", old));
    std::unique_ptr<Env::Source> source;
    ASSERT_TRUE(env.OpenSource(path, &source).ok());
    const std::vector<QByteArrayView> pieces = {old, body, body, QByteArrayView(body).first(qsizetype(attempt) << 22)};
    qint64 newSize = 0;
    for (const QByteArrayView piece : pieces) newSize += piece.size();
    std::atomic<bool> stop{false};
    std::atomic<bool> appendedMidWrite{false};
    std::thread other([&] {
      while (!stop) {
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden)) {
          if (!name.startsWith(".warp.txt.gmscribe-")) continue;
          QFile table(path);
          if (table.open(QIODevice::Append) && table.write(record) == record.size()) {
            table.close();
            // The temporary file still short of the new size: before the writer can have looked
            // at the table again.
            const qint64 written = QFileInfo(dir.filePath(name)).size();
            appendedMidWrite = QFile::exists(dir.filePath(name)) && written < newSize;
          }
          return;
        }
      }
    });
    const Status s = env.WriteAtomicPieces(path, pieces, source.get());
    stop = true;
    other.join();
    if (!appendedMidWrite) continue;
    shown = true;
    EXPECT_FALSE(s.ok()) << "the table was replaced over a record appended during the save";
    EXPECT_TRUE(s.message().contains(QStringLiteral("被其他程序改动"))) << s.message().toStdString();
    EXPECT_EQ(dir.readFile("warp.txt"), old + record);
    EXPECT_EQ(dir.entries(), QStringList{"warp.txt"});
  }
  EXPECT_TRUE(shown) << "the record never went in while the new file was written";
}

// ---- the program's own files ----

// Created, appended to, replaced, listed and removed; a second hard link to a table is not
// appended through; a name already taken is Exists and stays as it was.
TEST_F(WindowsSeam, OwnFilesGoTheirWholeWay) {
  const QString script = folder() + "/SCript";
  ASSERT_TRUE(QDir().mkpath(script));
  QStringList made;
  ASSERT_TRUE(env.OwnMakeFolders(script, QStringLiteral("备份/warp.txt"), &made).ok());
  EXPECT_EQ(made, (QStringList{"备份", "备份/warp.txt"}));
  const Env::OwnFile backup{script, QStringLiteral("备份/warp.txt/1.txt")};
  ASSERT_TRUE(env.OwnCreate(backup, "one\r\n", 0600).ok());
  EXPECT_EQ(env.OwnCreate(backup, "two\r\n", 0600).code(), Status::Code::Exists);
  ASSERT_TRUE(env.OwnAppend(backup, "more\r\n").ok());
  QByteArray out;
  ASSERT_TRUE(env.OwnRead(backup, &out).ok());
  EXPECT_EQ(out, "one\r\nmore\r\n");
  ASSERT_TRUE(env.OwnReplace(backup, {"re", "placed\r\n"}).ok());
  ASSERT_TRUE(env.OwnRead(backup, &out).ok());
  EXPECT_EQ(out, "replaced\r\n");
  QStringList names;
  ASSERT_TRUE(env.OwnList(script, QStringLiteral("备份/warp.txt"), &names).ok());
  EXPECT_EQ(names, QStringList{"1.txt"});
  EXPECT_EQ(env.OwnRead({script, "missing.txt"}, &out).code(), Status::Code::NotFound);

  ASSERT_TRUE(dir.writeFile("npc.txt", "table\r\n"));
  ASSERT_TRUE(::CreateHardLinkW(W(script + "/npc~.txt").c_str(), W(dir.filePath("npc.txt")).c_str(), nullptr));
  const Status s = env.OwnAppend({script, "npc~.txt"}, "copy\r\n");
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(s.message().contains(QStringLiteral("硬链接"))) << s.message().toStdString();
  EXPECT_EQ(dir.readFile("npc.txt"), "table\r\n");

  // Names beyond ASCII are the names Qt and the user see, in scripts and backups alike.
  for (const QString& name : {QStringLiteral("中文 名字.txt"), QStringLiteral("村长对话.txt"),
                              QStringLiteral("😀.txt"), QStringLiteral("x,X.txt")}) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_TRUE(env.OwnReplace({script, name}, {"s\r\n"}).ok());
    EXPECT_TRUE(QFile::exists(script + "/" + name)) << dir.entries("SCript").join(' ').toStdString();
    ASSERT_TRUE(env.OwnRemove({script, name}).ok());
  }
  ASSERT_TRUE(env.OwnRemove(backup).ok());
  ASSERT_TRUE(env.OwnRemove(backup).ok());  // already gone: no error
  ASSERT_TRUE(env.OwnRemoveFolder(script, QStringLiteral("备份/warp.txt")).ok());
  EXPECT_FALSE(QFileInfo::exists(script + "/备份/warp.txt"));
  EXPECT_EQ(dir.entries("SCript"), (QStringList{"npc~.txt", "备份"}));
}


// The old file a killed replace left under its backup name goes at the next look at the folder
// when its table is there; one whose table is missing may be the only copy and stays.
TEST_F(WindowsSeam, OldFilesAKilledReplaceLeftAreClearedBesideTheirTables) {
  ASSERT_TRUE(dir.writeFile("warp.txt", "new\r\n"));
  ASSERT_TRUE(dir.writeFile(".warp.txt.gmscribe-77-1-replaced", "old\r\n"));
  ASSERT_TRUE(dir.writeFile(".npc.txt.gmscribe-77-2-replaced", "the only npc.txt\r\n"));
  ASSERT_TRUE(dir.writeFile(".warp.txt.gmscribe-77-3-old", "a copy of an in-place write\r\n"));
  ASSERT_TRUE(env.CompleteGroupWrites(folder()).ok());
  EXPECT_EQ(dir.entries(),
            (QStringList{".npc.txt.gmscribe-77-2-replaced", ".warp.txt.gmscribe-77-3-old", "warp.txt"}));
}

// ---- a group write against a holder ----

// The second file of a group held open past the wait (an editor has the notes open): the save
// says it is not complete, the note keeps the rest, and once the holder lets go the next look
// at the folder puts every new file in place.
TEST_F(WindowsSeam, AGroupStoppedByAHolderIsFinishedOnceItLetsGo) {
  ASSERT_TRUE(dir.writeFile("NPC常用代码.txt", "old commands\r\n"));
  ASSERT_TRUE(dir.writeFile("NPC常用代码~.txt", "old notes\r\n"));
  {
    Holder editor(dir.filePath("NPC常用代码~.txt"), 0);
    ASSERT_TRUE(editor.holding());
    const Status s = env.WriteAtomicGroup(
        {{dir.filePath("NPC常用代码.txt"), "new commands\r\n"}, {dir.filePath("NPC常用代码~.txt"), "new notes\r\n"}});
    EXPECT_FALSE(s.ok());
    EXPECT_TRUE(s.message().contains(QStringLiteral("NPC常用代码~.txt"))) << s.message().toStdString();
    EXPECT_TRUE(s.message().contains(QStringLiteral("只换上了一部分"))) << s.message().toStdString();
    EXPECT_TRUE(dir.exists(".gmscribe-group"));
  }
  ASSERT_TRUE(env.CompleteGroupWrites(folder()).ok());
  EXPECT_EQ(dir.readFile("NPC常用代码.txt"), "new commands\r\n");
  EXPECT_EQ(dir.readFile("NPC常用代码~.txt"), "new notes\r\n");
  EXPECT_EQ(dir.entries(), (QStringList{"NPC常用代码.txt", "NPC常用代码~.txt"}));
}

// ---- another process ----

// The lock held here keeps a save of another process waiting (it writes nothing meanwhile), and
// that save goes through once the lock is let go.
TEST_F(WindowsSeam, AnotherProcessWaitsForTheLock) {
  ASSERT_TRUE(dir.writeFile("npc.txt", "#npc\r\n"));
  std::unique_ptr<Env::Lock> lock;
  ASSERT_TRUE(env.LockFolder(folder(), &lock).ok());
  QProcess writer;
  writer.start(QStringLiteral(GMSCRIBE_WRITER), {"append", dir.filePath("npc.txt"), "Warp,1"});
  ASSERT_TRUE(writer.waitForStarted(20000)) << writer.errorString().toStdString();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(writer.state(), QProcess::Running);
  EXPECT_EQ(dir.readFile("npc.txt"), "#npc\r\n");
  lock.reset();
  ASSERT_TRUE(writer.waitForFinished(20000));
  EXPECT_EQ(writer.exitCode(), 0) << writer.readAll().toStdString();
  EXPECT_TRUE(dir.readFile("npc.txt").startsWith("#npc\r\n"));
  EXPECT_TRUE(dir.readFile("npc.txt").contains("Warp,1\r\n"));
}
}  // namespace
}  // namespace gm

#endif  // _WIN32

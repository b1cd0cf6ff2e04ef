// New content given in pieces: the style and the digest of pieces are those of the whole, the
// real file system writes them (large ones past its cache) and refuses when the file they were
// compared with changed under it, and the rewrite of a loaded file never mixes in bytes it did
// not compare.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "os/env.h"
#include "store/writer.h"
#include "store/writelog.h"
#include "support/faultenv.h"

namespace gm {
namespace {

// The bytes cut at the given offsets.
std::vector<QByteArrayView> Cut(const QByteArray& bytes, std::vector<qsizetype> at) {
  std::vector<QByteArrayView> pieces;
  qsizetype from = 0;
  at.push_back(bytes.size());
  for (qsizetype to : at) {
    pieces.push_back(QByteArrayView(bytes).sliced(from, to - from));
    from = to;
  }
  return pieces;
}

// Every way of cutting a text at its line starts (and, for short ones, at every byte where a
// character ends) gives the style of the whole.
TEST(PiecesTest, StyleOfPiecesIsTheStyleOfTheWhole) {
  const QByteArray texts[] = {
      "",
      "a",
      "1\t1000\r\n2\t1000\r\n",
      "#c\r1\t1\n",
      "x\r",
      "x\r\ny\n",
      "\xEF\xBB\xBF" "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\n",   // UTF-8 with a mark
      "\xEF\xBB\xBF" "\xD6\xD0\r\n",                         // a mark before GBK
      "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE8\xA1\xA8\r\n",  // convincing UTF-8
      "\xD6\xD0\xCE\xC4\r\n\xB1\xED\r\n",                      // GBK
      QByteArray("a\0b\0c\0d\0\r\0\n\0", 12),                  // UTF-16
  };
  for (const QByteArray& text : texts) {
    SCOPED_TRACE(text.toHex().toStdString());
    const TextStyle whole = DetectStyle(text);
    // Every cut at a line start, one at a time and all together.
    std::vector<qsizetype> starts;
    for (const LineSpan& line : SplitLines(text)) {
      if (line.begin > 0) starts.push_back(line.begin);
    }
    EXPECT_EQ(DetectStyle(Cut(text, starts)), whole);
    for (qsizetype at : starts) EXPECT_EQ(DetectStyle(Cut(text, {at})), whole);
    // Cuts between a CR and its LF, and in the byte order mark.
    for (qsizetype at = 1; at < std::min<qsizetype>(text.size(), 4); ++at) {
      if (text.at(at) == '\n' || (at < 3 && text.startsWith("\xEF\xBB\xBF"))) {
        EXPECT_EQ(DetectStyle(Cut(text, {at})), whole) << at;
      }
    }
    // Empty pieces anywhere change nothing.
    EXPECT_EQ(DetectStyle(Cut(text, {0, 0, text.size()})), whole);
  }
}

TEST(PiecesTest, DigestOfPiecesIsTheDigestOfTheWhole) {
  QByteArray big;
  for (int i = 0; big.size() < (qsizetype(3) << 20) + 77; ++i) big += QByteArray::number(i) + '\t';
  const QByteArray whole = ContentHash(big);
  // Cuts inside and across the megabytes the digest is made of.
  const std::vector<std::vector<qsizetype>> cuts = {
      {}, {1}, {(1 << 20) - 1}, {1 << 20}, {(1 << 20) + 1, (2 << 20) + 5}, {5, 6, 7, big.size()}};
  for (const auto& at : cuts) EXPECT_EQ(ContentHash(Cut(big, at)), whole);
  // And it tells contents apart: a byte changed, a byte more, the same bytes cut short.
  QByteArray changed = big;
  changed[qsizetype(2) << 20] = 'x';
  EXPECT_NE(ContentHash(changed), whole);
  EXPECT_NE(ContentHash(big + 'x'), whole);
  EXPECT_NE(ContentHash(big.left(big.size() - 1)), whole);
  EXPECT_EQ(ContentHash(QByteArray()), ContentHash(std::vector<QByteArrayView>{}));
}

class SourceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.valid()); }
  Env& env = *Env::Platform();  // the real one
  TempDir dir;
};

// Pieces one after another make the new file, small ones and ones of many megabytes (written
// past the system's cache where the file system allows, the last partial block as usual), onto
// this file system and onto a memory disk.
TEST_F(SourceTest, PiecesMakeTheFile) {
  const QByteArray old = "keep1\r\ndrop\r\nkeep2\r\n";
  ASSERT_TRUE(dir.writeFile("warp.txt", old));
  ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("warp.txt")).constData(), 0640), 0);
  std::unique_ptr<Env::Source> source;
  ASSERT_TRUE(env.OpenSource(dir.filePath("warp.txt"), &source).ok());
  ASSERT_TRUE(env.WriteAtomicPieces(dir.filePath("warp.txt"),
                                    {QByteArrayView(old).first(7), QByteArrayView(old).sliced(13),
                                     "new\r\n"},
                                    source.get())
                  .ok());
  EXPECT_EQ(dir.readFile("warp.txt"), QByteArray("keep1\r\nkeep2\r\nnew\r\n"));
  EXPECT_EQ(QFileInfo(dir.filePath("warp.txt")).permissions(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                QFileDevice::WriteUser | QFileDevice::ReadGroup);
  EXPECT_EQ(dir.entries(), QStringList{"warp.txt"});

  QByteArray big;
  for (int i = 0; big.size() < (qsizetype(21) << 20) + 4097; ++i) {
    big += QByteArray::number(i) + "\t1000\t1\t1\t2000\t2\t2\r\n";
  }
  // Cuts that fall inside blocks and inside the writer's buffer.
  const std::vector<QByteArrayView> pieces = {
      QByteArrayView(big).first(5), QByteArrayView(big).sliced(5, (qsizetype(8) << 20) - 3),
      QByteArrayView(big).sliced((qsizetype(8) << 20) + 2)};
  QStringList targets = {dir.filePath("big.txt")};
  struct stat here, shm;
  if (::stat(QFile::encodeName(dir.path()).constData(), &here) == 0 &&
      ::stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev &&
      ::access("/dev/shm", W_OK) == 0) {  // a chroot's /dev may lack its tmpfs
    targets.append(QStringLiteral("/dev/shm/gmscribe-pieces-%1.txt").arg(::getpid()));
  }
  // A file system that takes no direct writes at all (ramfs; mounted only when this runs as root).
  const QString ramfs = dir.filePath("ramfs");
  const bool mounted = ::geteuid() == 0 && QDir().mkdir(ramfs) &&
                       ::mount("ramfs", QFile::encodeName(ramfs).constData(), "ramfs", 0, nullptr) == 0;
  if (mounted) targets.append(ramfs + "/big.txt");
  struct Unmount {
    bool on;
    QString at;
    ~Unmount() {
      if (on) ::umount(QFile::encodeName(at).constData());
    }
  } unmount{mounted, ramfs};
  for (const QString& target : targets) {
    SCOPED_TRACE(target.toStdString());
    ASSERT_TRUE(env.WriteAtomicPieces(target, pieces, nullptr).ok());
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll() == big);
    // And once more over it, one piece, through WriteAtomic.
    ASSERT_TRUE(env.WriteAtomic(target, big.left(big.size() - 1)).ok());
    QFile again(target);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_TRUE(again.readAll() == big.left(big.size() - 1));
    if (target.startsWith(QStringLiteral("/dev/shm/"))) QFile::remove(target);
  }
}

// Someone writing into the file between the comparison and the write: nothing is written.
TEST_F(SourceTest, AFileChangedSinceItWasComparedIsNotWrittenOver) {
  const QByteArray old = "1\t1000\t1\t1\t2000\t2\t2\r\n";
  ASSERT_TRUE(dir.writeFile("warp.txt", old));
  std::unique_ptr<Env::Source> source;
  ASSERT_TRUE(env.OpenSource(dir.filePath("warp.txt"), &source).ok());
  {
    QFile outside(dir.filePath("warp.txt"));
    ASSERT_TRUE(outside.open(QIODevice::Append));
    outside.write("2\t1000\t1\t1\t2000\t2\t2\r\n");
  }
  const QByteArray changed = dir.readFile("warp.txt");
  const Status s = env.WriteAtomicPieces(dir.filePath("warp.txt"), {old, "x\r\n"}, source.get());
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.message().indexOf(QStringLiteral("被其他程序改动")), -1) << s.message().toStdString();
  EXPECT_EQ(dir.readFile("warp.txt"), changed);
  EXPECT_EQ(dir.entries(), QStringList{"warp.txt"});
}

// A second program that takes no lock, appending a record to the table the moment this one's
// temporary file appears (told by inotify), while the new bytes are still being written into it.
class AppenderOnTemporaryFile {
 public:
  AppenderOnTemporaryFile(const QString& dir, const QString& table, QByteArray record,
                          qint64 newSize)
      : dir_(QFile::encodeName(dir)), table_(QFile::encodeName(table)),
        prefix_("." + QFile::encodeName(table).mid(QFile::encodeName(table).lastIndexOf('/') + 1) +
                ".gmscribe-"),
        record_(std::move(record)), newSize_(newSize) {
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ >= 0 && ::inotify_add_watch(inotify_, dir_.constData(), IN_CREATE) < 0) {
      ::close(inotify_);
      inotify_ = -1;
    }
    if (inotify_ >= 0) thread_ = std::thread([this] { Run(); });
  }
  ~AppenderOnTemporaryFile() {
    Finish();
    if (inotify_ >= 0) ::close(inotify_);
  }
  bool watching() const { return inotify_ >= 0; }
  // Ends the watch; what it did can be read afterwards.
  void Finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool sawTemporaryFile() const { return sawTemporary_; }
  // The record went in while the temporary file was still short of the new file's size: before
  // the writer can have looked at the table again, and long before its rename.
  bool appendedMidWrite() const { return appended_ && tempSizeAfter_ >= 0 && tempSizeAfter_ < newSize_; }

 private:
  void Run() {
    alignas(struct inotify_event) char events[4096];
    while (!stop_) {
      pollfd p{inotify_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::read(inotify_, events, sizeof events);
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const struct inotify_event*>(events + at);
        at += ssize_t(sizeof(struct inotify_event) + e->len);
        if (e->len == 0 || std::strncmp(e->name, prefix_.constData(), size_t(prefix_.size())) != 0) {
          continue;
        }
        sawTemporary_ = true;
        const QByteArray temp = dir_ + "/" + e->name;
        const int tempFd = ::open(temp.constData(), O_RDONLY | O_CLOEXEC);
        const int tableFd = ::open(table_.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (tableFd >= 0) {
          appended_ = ::write(tableFd, record_.constData(), size_t(record_.size())) == record_.size();
          ::close(tableFd);
        }
        struct stat st;
        if (tempFd >= 0 && ::fstat(tempFd, &st) == 0) tempSizeAfter_ = st.st_size;
        if (tempFd >= 0) ::close(tempFd);
        return;
      }
    }
  }

  const QByteArray dir_, table_, prefix_, record_;
  const qint64 newSize_;
  int inotify_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  bool sawTemporary_ = false;
  bool appended_ = false;
  qint64 tempSizeAfter_ = -1;
};

// The table is looked at again after the new file is written, right before the rename: a program
// without the lock that appends while the new bytes are written (a large table takes a while)
// would otherwise lose its record to the rename, with the save reported as done.
TEST_F(SourceTest, ARecordAppendedWhileTheNewFileIsWrittenIsNotRenamedAway) {
  const QString path = dir.filePath("warp.txt");
  const QByteArray old = "0\t\t\t\t\t\t\r\n1\t1000\t1\t1\t2000\t2\t2\r\n";
  const QByteArray record = "2\t1000\t10\t10\t2000\t20\t20\r\n";
  // Large enough that its writing lasts far longer than the other program takes to react; each
  // try that could not show the record going in midway is made again with more.
  QByteArray body;
  for (int i = 3; body.size() < (qsizetype(24) << 20); ++i) {
    body += QByteArray::number(i) + "\t1000\t1\t1\t2000\t2\t2\r\n";
  }
  bool shown = false;
  for (int attempt = 0; attempt < 4 && !shown; ++attempt) {
    SCOPED_TRACE(attempt);
    ASSERT_TRUE(dir.writeFile("warp.txt", old));
    std::unique_ptr<Env::Source> source;
    ASSERT_TRUE(env.OpenSource(path, &source).ok());
    const std::vector<QByteArrayView> pieces = {old, body, body.first(qsizetype(attempt) << 22)};
    qint64 newSize = 0;
    for (const QByteArrayView piece : pieces) newSize += piece.size();
    AppenderOnTemporaryFile other(dir.path(), path, record, newSize);
    if (!other.watching()) GTEST_SKIP() << "inotify is not available here";
    const Status s = env.WriteAtomicPieces(path, pieces, source.get());
    other.Finish();
    if (!other.sawTemporaryFile()) GTEST_SKIP() << "inotify told nothing of the temporary file here";
    if (!other.appendedMidWrite()) continue;  // too late to tell: once more, with more to write
    shown = true;
    EXPECT_FALSE(s.ok()) << "the table was replaced over a record appended during the save";
    EXPECT_NE(s.message().indexOf(QStringLiteral("被其他程序改动")), -1) << s.message().toStdString();
    EXPECT_EQ(dir.readFile("warp.txt"), old + record);
    EXPECT_EQ(dir.entries(), QStringList{"warp.txt"});
  }
  EXPECT_TRUE(shown) << "the record never went in while the new file was written";
}

// A file with a second hard link is written in place (the pieces put together first): the
// other link sees the new bytes too.
TEST_F(SourceTest, AFileWithTwoLinksIsWrittenInPlace) {
  QByteArray old;
  for (int i = 0; i < 20000; ++i) old += QByteArray::number(i) + "\t1000\t1\t1\t2000\t2\t2\r\n";
  ASSERT_TRUE(dir.writeFile("warp.txt", old));
  ASSERT_EQ(::link(QFile::encodeName(dir.filePath("warp.txt")).constData(),
                   QFile::encodeName(dir.filePath("linked.txt")).constData()),
            0);
  std::unique_ptr<Env::Source> source;
  ASSERT_TRUE(env.OpenSource(dir.filePath("warp.txt"), &source).ok());
  const qsizetype half = old.indexOf("10000\t");
  ASSERT_TRUE(env.WriteAtomicPieces(dir.filePath("warp.txt"),
                                    {QByteArrayView(old).sliced(half), "x\r\n"}, source.get())
                  .ok());
  EXPECT_EQ(dir.readFile("warp.txt"), old.mid(half) + "x\r\n");
  EXPECT_EQ(dir.readFile("linked.txt"), old.mid(half) + "x\r\n");
}

// The rewrite of a loaded file, against a second program that does not take the lock.
TEST_F(SourceTest, RewriteOfALoadedFileAgainstAProgramWithoutTheLock) {
  const QByteArray loaded = "1\t1000\t1\t1\t2000\t2\t2\r\n2\t1000\t1\t1\t2000\t2\t2\r\n";
  const Status changed = Status::Error(QStringLiteral("changed"));
  const QString path = dir.filePath("warp.txt");
  const auto rewrite = [&](const std::function<void()>& meanwhile) {
    return RewriteLoadedFile(dir.path(), path, loaded, changed,
                             [&](std::vector<QByteArrayView>* pieces, Encoding* encoding) {
                               meanwhile();
                               pieces->push_back(QByteArrayView(loaded).first(22));
                               pieces->push_back("3\t1000\t1\t1\t2000\t2\t2\r\n");
                               *encoding = Encoding::Gbk;
                               return Status::Ok();
                             });
  };
  const QByteArray composed = loaded.left(22) + "3\t1000\t1\t1\t2000\t2\t2\r\n";
  const QByteArray other = "9\t1000\t1\t1\t2000\t2\t2\r\n8\t1000\t1\t1\t2000\t2\t2\r\n";

  // Not the loaded bytes any more (same size, other bytes): refused before anything is made.
  ASSERT_TRUE(dir.writeFile("warp.txt", other));
  EXPECT_EQ(rewrite([] {}).message(), changed.message());
  EXPECT_EQ(dir.readFile("warp.txt"), other);
  // Longer by a byte, or shorter: refused as well.
  ASSERT_TRUE(dir.writeFile("warp.txt", loaded + "x"));
  EXPECT_EQ(rewrite([] {}).message(), changed.message());
  ASSERT_TRUE(dir.writeFile("warp.txt", loaded.left(loaded.size() - 1)));
  EXPECT_EQ(rewrite([] {}).message(), changed.message());
  EXPECT_EQ(dir.entries(), QStringList{"warp.txt"}) << "a refused rewrite left a backup";

  // Another file renamed over it after the comparison (a program that takes no lock, saving as
  // editors do): the file at the path is not the one compared, so it is not written over, and
  // the new file's bytes are never mixed in either.
  ASSERT_TRUE(dir.writeFile("warp.txt", loaded));
  const Status renamedOver = rewrite([&] {
    ASSERT_TRUE(dir.writeFile("other.txt", other));
    ASSERT_EQ(::rename(QFile::encodeName(dir.filePath("other.txt")).constData(),
                       QFile::encodeName(path).constData()),
              0);
  });
  EXPECT_FALSE(renamedOver.ok());
  EXPECT_NE(renamedOver.message().indexOf(QStringLiteral("被其他程序改动")), -1)
      << renamedOver.message().toStdString();
  EXPECT_EQ(dir.readFile("warp.txt"), other);
  // Without the other program the same rewrite writes exactly what was composed.
  ASSERT_TRUE(dir.writeFile("warp.txt", loaded));
  ASSERT_TRUE(rewrite([] {}).ok());
  EXPECT_EQ(dir.readFile("warp.txt"), composed);

  // Written into in place after the comparison: refused, the outside change kept.
  ASSERT_TRUE(dir.writeFile("warp.txt", loaded));
  const Status refused = rewrite([&] {
    QFile outside(path);
    ASSERT_TRUE(outside.open(QIODevice::ReadWrite));
    outside.write("7");
  });
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(dir.readFile("warp.txt"), "7" + loaded.mid(1));
  // No temporary file beside it. The rewrite that was written kept the loaded bytes; so did the
  // two refused ones, whose backups stay because the file no longer holds what they kept.
  EXPECT_EQ(dir.entries(), (QStringList{"SCript", "warp.txt"}));
  EXPECT_EQ(dir.backupsOf("warp.txt"), (QList<QByteArray>{loaded, loaded, loaded}));
}

// Served through ReadAll and WriteAtomic, a test double's faults reach these calls too.
TEST_F(SourceTest, FaultsOfATestDoubleReachSources) {
  ASSERT_TRUE(dir.writeFile("warp.txt", "abc\r\n"));
  FaultEnv faults;
  std::unique_ptr<Env::Source> source;
  faults.Fail(FaultEnv::Op::Read, "warp.txt");
  EXPECT_FALSE(faults.OpenSource(dir.filePath("warp.txt"), &source).ok());
  faults.Clear();
  ASSERT_TRUE(faults.OpenSource(dir.filePath("warp.txt"), &source).ok());
  char buffer[8];
  qsizetype got = 0;
  ASSERT_TRUE(faults.ReadSourceAt(source.get(), 1, buffer, 8, &got).ok());
  EXPECT_EQ(QByteArray(buffer, got), QByteArray("bc\r\n"));
  faults.Fail(FaultEnv::Op::Rename, "warp.txt");
  EXPECT_FALSE(faults.WriteAtomicPieces(dir.filePath("warp.txt"), {"x"}, source.get()).ok());
  EXPECT_EQ(dir.readFile("warp.txt"), QByteArray("abc\r\n"));
  EXPECT_EQ(faults.calls(FaultEnv::Op::WriteBeforeTemp), 1);
}

}  // namespace
}  // namespace gm

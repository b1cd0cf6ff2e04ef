// A save killed at a random moment (SIGKILL: no handler runs) must leave warp.txt holding
// exactly its old bytes or exactly its new ones. Written through a temporary file and a rename,
// nothing else is possible; written in place (the table belongs to another user), the file may
// be half old, half new, but then the copy of the old bytes beside it must hold every one of them.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <chrono>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/child.h"

namespace gm::test {
namespace {

constexpr int kKills = 40;
constexpr const char kLeftoverPrefix[] = ".warp.txt.gmscribe-";

// A few MB, so that the write takes long enough to be cut.
QByteArray BigWarpTable(int lines = 100000) {
  QByteArray out = "0\t\t\t\t\t\t\r\n";
  for (int i = 1; i <= lines; ++i) {
    out += QByteArray::number(i) + '\t' + QByteArray::number(100 + i % 900) + '\t' +
           QByteArray::number(i % 640) + '\t' + QByteArray::number(i % 480) + '\t' +
           QByteArray::number(200 + i % 700) + '\t' + QByteArray::number(i % 320) + '\t' +
           QByteArray::number(i % 240) + "\r\n";
  }
  return out;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

struct Tally {
  int old = 0, fresh = 0, mixed = 0, leftovers = 0;
};

class KillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeTempDir("kill");
    ::chmod(root_.c_str(), 0755);
    writer_ = root_ + "/gmwriter";
    Spit(writer_, Slurp(WriterBinary()));
    ::chmod(writer_.c_str(), 0755);
    dir_ = root_ + "/data/";
    ::mkdir(dir_.c_str(), 0755);
    path_ = dir_ + "warp.txt";
    old_ = BigWarpTable();
    Spit(path_, old_);
  }
  void TearDown() override { RemoveTree(root_); }

  std::vector<std::string> Save() const {
    std::vector<std::string> argv = prefix_;
    argv.insert(argv.end(), {writer_, "shift", dir_, "99999\t101\t1\t2\t201\t3\t4"});
    return argv;
  }

  // One save to the end: the new bytes, and how long the save took after loading.
  void Calibrate(QByteArray* fresh, std::chrono::microseconds* took) {
    Child child;
    ASSERT_TRUE(child.Start(Save()));
    ASSERT_TRUE(child.WaitForLine("ready", 20000)) << child.output().toStdString();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(child.Wait(20000), 0) << child.output().toStdString();
    *took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    *fresh = Slurp(path_);
    ASSERT_NE(*fresh, old_);
    ASSERT_EQ(Entries(dir_), (std::vector<std::string>{"SCript", "warp.txt"}));
    ASSERT_EQ(BackupsOf(dir_, "warp.txt"), std::vector<QByteArray>{old_});
  }

  // The entries beside warp.txt other than SCript (which holds the saves' backups).
  std::vector<std::string> Beside() const {
    std::vector<std::string> names;
    for (const std::string& name : Entries(dir_)) {
      if (name != "warp.txt" && name != "SCript") names.push_back(name);
    }
    return names;
  }

  // Kills saves at random moments; check(trial, leftovers) looks at what each one left.
  Tally KillSaves(const QByteArray& fresh, std::chrono::microseconds took, int kills = kKills) {
    Tally tally;
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delay(0, long(took.count() * 12 / 10));
    for (int kill = 0; kill < kills; ++kill) {
      SCOPED_TRACE("kill " + std::to_string(kill) + ", seed " + std::to_string(seed));
      Spit(path_, old_);  // the same file (inode, owner, mode), back to its old bytes
      struct stat reset;
      ::stat(path_.c_str(), &reset);
      // A temporary file appears (renamed save), or warp.txt itself is written (in place).
      auto writeBegun = [&] {
        struct stat st;
        if (::stat(path_.c_str(), &st) == 0 &&
            (st.st_mtim.tv_sec != reset.st_mtim.tv_sec ||
             st.st_mtim.tv_nsec != reset.st_mtim.tv_nsec || st.st_ino != reset.st_ino)) {
          return true;
        }
        return !allowMixed_ && !Beside().empty();
      };
      Child child;
      EXPECT_TRUE(child.Start(Save()));
      EXPECT_TRUE(child.WaitForLine("ready", 20000)) << child.output().toStdString();
      if (kill % 2 == 0) {
        // Anywhere in the save: re-reading, comparing, copying, writing, syncing, renaming.
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
      } else {
        // Just after the write has begun, where a cut is most likely to leave half a file.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!writeBegun() && !child.Ended() && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random) % 2000));
      }
      child.Kill(SIGKILL);
      child.Wait(20000);

      const QByteArray now = Slurp(path_);
      std::vector<std::string> leftovers;
      for (const std::string& name : Beside()) {
        EXPECT_EQ(name.rfind(kLeftoverPrefix, 0), 0u) << "unexpected file " << name;
        leftovers.push_back(name);
      }
      tally.leftovers += int(leftovers.size());
      if (now == old_) {
        ++tally.old;
      } else if (now == fresh) {
        ++tally.fresh;
      } else {
        ++tally.mixed;
        int holdingOld = 0;
        for (const std::string& name : leftovers) {
          if (EndsWith(name, "-old") && Slurp(dir_ + name) == old_) ++holdingOld;
        }
        EXPECT_TRUE(allowMixed_) << "warp.txt is neither the old nor the new bytes ("
                                 << now.size() << " bytes)";
        EXPECT_EQ(holdingOld, 1) << "warp.txt is mixed and no copy beside it holds its old bytes";
      }
      struct stat st;
      EXPECT_EQ(::stat(path_.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, owner_);
      EXPECT_EQ(st.st_mode & 07777, mode_);
      for (const std::string& name : leftovers) {
        // A copy left behind holds the table's bytes: it must not be open to more users.
        struct stat copy;
        if (::stat((dir_ + name).c_str(), &copy) != 0) continue;
        EXPECT_EQ(copy.st_mode & 0777 & ~mode_, 0u)
            << name << " is mode " << std::oct << (copy.st_mode & 0777) << ", warp.txt "
            << mode_ << std::dec;
        ::unlink((dir_ + name).c_str());
      }
    }
    return tally;
  }

  std::string root_, writer_, dir_, path_;
  QByteArray old_;
  std::vector<std::string> prefix_;  // runs the helper as another user
  bool allowMixed_ = false;
  uid_t owner_ = ::geteuid();
  mode_t mode_ = 0644;
};

TEST_F(KillTest, RenamedSaveLeavesOldOrNewBytes) {
  ASSERT_GT(old_.size(), 2 << 20);
  QByteArray fresh;
  std::chrono::microseconds took{};
  ASSERT_NO_FATAL_FAILURE(Calibrate(&fresh, &took));
  const Tally t = KillSaves(fresh, took);
  std::cout << "renamed save: " << kKills << " kills within " << took.count() / 1000
            << " ms of saving: " << t.old << " old, " << t.fresh << " new, " << t.mixed
            << " other; " << t.leftovers << " temporary files left\n";
}

// Tables of 8 MB and more are written past the system's cache, through a buffer of their own.
TEST_F(KillTest, RenamedSaveOfALargeTableLeavesOldOrNewBytes) {
  old_ = BigWarpTable(330000);
  ASSERT_GT(old_.size(), 9 << 20);
  Spit(path_, old_);
  QByteArray fresh;
  std::chrono::microseconds took{};
  ASSERT_NO_FATAL_FAILURE(Calibrate(&fresh, &took));
  const Tally t = KillSaves(fresh, took, 20);
  std::cout << "renamed save of " << (old_.size() >> 20) << " MB: 20 kills within "
            << took.count() / 1000 << " ms of saving: " << t.old << " old, " << t.fresh
            << " new, " << t.mixed << " other; " << t.leftovers << " temporary files left\n";
}

TEST_F(KillTest, InPlaceSaveKeepsACopyOfTheOldBytes) {
  if (::geteuid() != 0) GTEST_SKIP() << "SKIP: not running as root, so no other user can save";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "SKIP: setpriv is not installed";
  // The server's table, saved by the operator (in the server's group): only in place.
  owner_ = 2001;
  mode_ = 0660;
  ASSERT_EQ(::chown(path_.c_str(), 2001, 2000), 0);
  ASSERT_EQ(::chmod(path_.c_str(), 0660), 0);
  ASSERT_EQ(::chown(dir_.c_str(), 2001, 2000), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 0770), 0);
  prefix_ = {"setpriv", "--reuid=1001", "--regid=1001", "--groups=2000", "--"};
  allowMixed_ = true;
  QByteArray fresh;
  std::chrono::microseconds took{};
  ASSERT_NO_FATAL_FAILURE(Calibrate(&fresh, &took));
  const Tally t = KillSaves(fresh, took);
  std::cout << "in-place save: " << kKills << " kills within " << took.count() / 1000
            << " ms of saving: " << t.old << " old, " << t.fresh << " new, " << t.mixed
            << " mixed (each with a whole copy of the old bytes); " << t.leftovers
            << " copies left\n";
}

}  // namespace
}  // namespace gm::test

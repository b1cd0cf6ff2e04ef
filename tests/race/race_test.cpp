// Two instances saving into one folder at the same moment, as two real processes: the folder
// lock must make them take turns, so that no update is lost while both report success.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/textfixtures.h"

namespace gm::test {
namespace {

// Builds tables of realistic size, starts two writer processes on one of them, holds both at a go
// file until each has reported ready, then compares exit codes and final bytes with the results
// that taking turns allows. Race() does this for one folder per trial and hands back outcomes in
// the order of the texts; the symbolic link test lays out its own folders but follows the same
// steps. Warp point saves may end with one side refused, while title and record additions must
// both succeed. Which process goes first is left open, so both orders are accepted.
constexpr int kTrials = 30;
// Looked for anywhere in the output of a refused save, which shows that it was refused because the
// table had changed and not for some other error.
const QString kChanged = U("已被其他程序改动");

// A real-size warp.txt: "0" and six TABs, then about 5,000 entries of seven numbers, CR LF.
QByteArray WarpTable() {
  QByteArray out = "0\t\t\t\t\t\t\r\n";
  for (int i = 1; i <= 5000; ++i) {
    // The remainders keep each column in a fixed range while the rows vary: row 1000 becomes 1000,
    // 200, 360, 40, 500, 40, 40.
    out += QByteArray::number(i) + '\t' + QByteArray::number(100 + i % 900) + '\t' +
           QByteArray::number(i % 640) + '\t' + QByteArray::number(i % 480) + '\t' +
           QByteArray::number(200 + i % 700) + '\t' + QByteArray::number(i % 320) + '\t' +
           QByteArray::number(i % 240) + "\r\n";
  }
  return out;
}

// titlename.txt: about 600 lines "ID<TAB>name" in GBK, LF.
QByteArray TitleTable() {
  QByteArray out = Gbk(U("#称号表(示例)\n#编号\t称号\n"));
  for (int i = 1; i <= 600; ++i) {
    out += QByteArray::number(i) + '\t' + Gbk(U("勇者之证·第")) + QByteArray::number(i) +
           Gbk(U("阶")) + '\n';
  }
  return out;
}

// npc.txt: GBK, CR LF, the last line without a line end (each record still gets its own line).
QByteArray NpcTable() {
  QByteArray out = Gbk(U("#NPC列表\r\n"));
  for (int i = 1; i <= 400; ++i) {
    out += "Talker\t" + Gbk(U("村民")) + QByteArray::number(i) + "\t0\t301\t" +
           QByteArray::number(i) + "\t1\t1\r\n";
  }
  // Ends without CR LF on purpose: an addition has to close this line first, or its record would
  // run on from the last field.
  out += "Talker\t" + Gbk(U("守门人")) + "\t0\t302\t9\t9\t1";
  return out;
}

// What one writer left: the tests read exit 0 as saved and 1 as refused; -1 stands until a result
// is stored.
struct Outcome {
  int exit = -1;
  QString output;
};

class RaceTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = MakeTempDir("race"); }
  void TearDown() override { RemoveTree(root_); }

  // Runs the two operations of one trial on a fresh folder holding name = bytes; both load
  // first, then save at the same moment.
  std::vector<Outcome> Race(int trial, const std::string& name, const QByteArray& bytes,
                            const std::string& op, const std::vector<std::string>& texts,
                            std::string* dir) {
    *dir = root_ + "/t" + std::to_string(trial) + "/";
    ::mkdir(dir->c_str(), 0755);
    Spit(*dir + name, bytes);
    // The go file lies beside the trial folder, not in it, so that listing the folder afterwards
    // shows only what the saves left.
    const std::string go = root_ + "/go" + std::to_string(trial);
    // The warp operation is given the folder, the others the path of the table itself.
    const std::string where = op == "warp" ? *dir : *dir + name;
    std::vector<std::unique_ptr<Child>> children;
    for (const std::string& text : texts) {
      children.push_back(std::make_unique<Child>());
      // EXPECT and not ASSERT, here and below: a fatal assertion returns without a value, which
      // does not compile in a function that returns one.
      EXPECT_TRUE(children.back()->Start({WriterBinary(), "--go", go, op, where, text}));
    }
    // Both must hold the old bytes before either may save. Without this wait a slow starter could
    // load the other's finished table, and there would be no conflict to test.
    for (auto& child : children) {
      EXPECT_TRUE(child->WaitForLine("ready", 10000)) << child->output().toStdString();
    }
    Spit(go, "");
    std::vector<Outcome> outcomes;
    // Both are already released, so waiting for them in turn does not put the saves in order; it
    // only keeps outcomes[i] matched to texts[i].
    for (auto& child : children) {
      const int exit = child->Wait(15000);
      outcomes.push_back({exit, child->output()});
    }
    return outcomes;
  }

  std::string root_;
};

TEST_F(RaceTest, TwoWarpPointSavesNeverLoseAnEntry) {
  const QByteArray old = WarpTable();
  ASSERT_GT(old.size(), 140000);
  const std::vector<std::string> entries = {"90001\t101\t1\t2\t201\t3\t4",
                                            "90002\t102\t5\t6\t202\t7\t8"};
  int bothSaved = 0, oneRefused = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    std::string dir;
    const std::vector<Outcome> out = Race(trial, "warp.txt", old, "warp", entries, &dir);
    const QByteArray now = Slurp(dir + "warp.txt");
    const QByteArray withA = old + QByteArray::fromStdString(entries[0]) + "\r\n";
    const QByteArray withB = old + QByteArray::fromStdString(entries[1]) + "\r\n";
    SCOPED_TRACE("trial " + std::to_string(trial) + ": " + out[0].output.toStdString() + " / " +
                 out[1].output.toStdString());
    ASSERT_TRUE(out[0].exit == 0 || out[0].exit == 1);
    ASSERT_TRUE(out[1].exit == 0 || out[1].exit == 1);
    if (out[0].exit == 0 && out[1].exit == 0) {
      // Only possible if the second one saw the first's entry: both must be there.
      ++bothSaved;
      EXPECT_TRUE(now == withA + QByteArray::fromStdString(entries[1]) + "\r\n" ||
                  now == withB + QByteArray::fromStdString(entries[0]) + "\r\n");
      continue;
    }
    ASSERT_NE(out[0].exit, out[1].exit) << "both refused";
    const int refused = out[0].exit == 1 ? 0 : 1;
    ++oneRefused;
    EXPECT_TRUE(out[refused].output.contains(kChanged));
    EXPECT_EQ(now, refused == 0 ? withB : withA);
    // The one save that was written kept the old bytes; the refused one kept nothing.
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"SCript", "warp.txt"}));
    EXPECT_EQ(BackupsOf(dir, "warp.txt"), std::vector<QByteArray>{old});
  }
  std::cout << "warp.txt races: " << kTrials << " trials, " << bothSaved << " both saved, "
            << oneRefused << " one refused as changed, 0 lost\n";
}

// Unlike a warp point save, an addition may not be refused because the other process changed the
// table: both must exit 0 and both lines must be there.
TEST_F(RaceTest, TwoTitleAdditionsBothStay) {
  const QByteArray old = TitleTable();
  const std::vector<std::string> lines = {"70001\t新称号·甲", "70002\t新称号·乙"};
  const QByteArray a = Gbk(U(lines[0].c_str())) + '\n';
  const QByteArray b = Gbk(U(lines[1].c_str())) + '\n';
  for (int trial = 0; trial < kTrials; ++trial) {
    std::string dir;
    const std::vector<Outcome> out = Race(trial, "titlename.txt", old, "title", lines, &dir);
    SCOPED_TRACE("trial " + std::to_string(trial) + ": " + out[0].output.toStdString() + " / " +
                 out[1].output.toStdString());
    EXPECT_EQ(out[0].exit, 0);
    EXPECT_EQ(out[1].exit, 0);
    const QByteArray now = Slurp(dir + "titlename.txt");
    EXPECT_TRUE(now == old + a + b || now == old + b + a);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"titlename.txt"});
  }
}

TEST_F(RaceTest, TwoAppendedRecordsBothStayWhole) {
  const QByteArray old = NpcTable();
  const std::vector<std::string> records = {"Talker\t传送师\t0\t303\t10\t10\t1",
                                            "Talker\t商人\t0\t304\t11\t11\t1"};
  // The leading CR LF closes the unfinished last line. It is expected before the second record
  // too, although the first already ended in CR LF, so an empty line stands between the two.
  const QByteArray a = "\r\n" + Gbk(U(records[0].c_str())) + "\r\n";
  const QByteArray b = "\r\n" + Gbk(U(records[1].c_str())) + "\r\n";
  for (int trial = 0; trial < kTrials; ++trial) {
    std::string dir;
    const std::vector<Outcome> out = Race(trial, "npc.txt", old, "append", records, &dir);
    SCOPED_TRACE("trial " + std::to_string(trial) + ": " + out[0].output.toStdString() + " / " +
                 out[1].output.toStdString());
    EXPECT_EQ(out[0].exit, 0);
    EXPECT_EQ(out[1].exit, 0);
    const QByteArray now = Slurp(dir + "npc.txt");
    EXPECT_TRUE(now == old + a + b || now == old + b + a);
  }
}

// Two server folders sharing one title table through symbolic links: the folder lock must be
// the one of the folder that holds the file, or the two saves do not take turns.
TEST_F(RaceTest, TitleAdditionsThroughLinksToOneTableBothStay) {
  const QByteArray old = TitleTable();
  const std::vector<std::string> lines = {"70001\t新称号·甲", "70002\t新称号·乙"};
  const QByteArray a = Gbk(U(lines[0].c_str())) + '\n';
  const QByteArray b = Gbk(U(lines[1].c_str())) + '\n';
  int lost = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    const std::string base = root_ + "/l" + std::to_string(trial);
    ::mkdir(base.c_str(), 0755);
    ::mkdir((base + "/shared").c_str(), 0755);
    Spit(base + "/shared/titlename.txt", old);
    const std::string go = base + "/go";
    std::vector<std::unique_ptr<Child>> children;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string dir = base + "/server" + std::to_string(i);
      ::mkdir(dir.c_str(), 0755);
      // A relative target is resolved from the link's own folder, so server0 and server1 both
      // reach the one file in shared.
      ASSERT_EQ(::symlink("../shared/titlename.txt", (dir + "/titlename.txt").c_str()), 0);
      children.push_back(std::make_unique<Child>());
      EXPECT_TRUE(children.back()->Start(
          {WriterBinary(), "--go", go, "title", dir + "/titlename.txt", lines[i]}));
    }
    for (auto& child : children) EXPECT_TRUE(child->WaitForLine("ready", 10000));
    Spit(go, "");
    for (auto& child : children) EXPECT_EQ(child->Wait(15000), 0) << child->output().toStdString();
    const QByteArray now = Slurp(base + "/shared/titlename.txt");
    // Counted instead of failing at once, so that the final message tells how many of the trials
    // lost a line.
    if (now != old + a + b && now != old + b + a) ++lost;
    for (size_t i = 0; i < lines.size(); ++i) {
      char target[256] = {};
      // readlink fails with -1 on a regular file, so a positive length proves that the save wrote
      // through the link and did not rename a new file over it.
      EXPECT_GT(::readlink((base + "/server" + std::to_string(i) + "/titlename.txt").c_str(),
                           target, sizeof target - 1),
                0)
          << "the link was replaced by a file";
    }
  }
  EXPECT_EQ(lost, 0) << lost << " of " << kTrials << " trials lost a line";
}

}  // namespace
}  // namespace gm::test

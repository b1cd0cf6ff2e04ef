// Saves by real users on tables that belong to the game server's user and group: a save must
// leave the table readable by whoever could read it before (owner, group, mode and hard links
// kept), refuse a read-only table, and refuse rather than narrow access when it cannot keep them.
// Runs the gmwriter helper under setpriv, so it needs root; skipped otherwise.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/child.h"
#include "support/textfixtures.h"

namespace gm::test {
namespace {

constexpr uid_t kServer = 2001;   // the game server's user
constexpr gid_t kShared = 2000;   // its group, which the operator is in
constexpr uid_t kOperator = 1001;

enum class As { Root, Operator };

struct OwnerCase {
  const char* name;
  As as;
  uid_t dirUid;
  gid_t dirGid;
  mode_t dirMode;
  uid_t fileUid;
  gid_t fileGid;
  mode_t fileMode;
  bool hardLink;
  bool rewriteSaved;  // warp point save and title addition
  bool appendSaved;   // a record added at the end, in place
};

const OwnerCase kCases[] = {
    {"operator on the server's 0660 tables", As::Operator, kServer, kShared, 0770, kServer,
     kShared, 0660, false, true, true},
    {"root on the server's 0640 tables", As::Root, kServer, kShared, 0770, kServer, kShared, 0640,
     false, true, true},
    {"operator on own table of the shared group", As::Operator, kServer, kShared, 0770, kOperator,
     kShared, 0640, false, true, true},
    {"operator on a hard-linked table", As::Operator, kServer, kShared, 0770, kOperator, kShared,
     0660, true, true, true},
    {"root on a hard-linked table", As::Root, kServer, kShared, 0770, kServer, kShared, 0640, true,
     true, true},
    {"operator on a read-only table", As::Operator, kServer, kShared, 0770, kOperator, kShared,
     0440, false, false, false},
    {"root on a read-only table", As::Root, kServer, kShared, 0770, kServer, kShared, 0440, false,
     false, false},
    // No copy of the old bytes can be put beside the table, so it cannot be rewritten in place;
    // an addition at the end needs no copy.
    {"operator, folder not writable, table group-writable", As::Operator, kServer, kShared, 0750,
     kServer, kShared, 0660, false, false, true},
};

void PrintTo(const OwnerCase& c, std::ostream* os) { *os << c.name; }

struct Op {
  const char* op;
  const char* table;
  QByteArray old;
  std::string text;
  QByteArray added;  // what a successful save adds at the end
};

std::vector<Op> Ops() {
  QByteArray warp = "0\t\t\t\t\t\t\r\n";
  for (int i = 1; i <= 200; ++i) warp += QByteArray::number(i) + "\t100\t1\t2\t200\t3\t4\r\n";
  QByteArray titles = Gbk(U("#称号表\n"));
  for (int i = 1; i <= 50; ++i) titles += QByteArray::number(i) + '\t' + Gbk(U("称号")) + '\n';
  const QByteArray npc = Gbk(U("#NPC\r\nTalker\t村民\t0\t301\t1\t1\t1\r\n"));
  const std::string entry = "9001\t101\t1\t2\t201\t3\t4";
  const std::string title = "7001\t新称号";
  const std::string record = "Talker\t传送师\t0\t303\t10\t10\t1";
  return {
      {"warp", "warp.txt", warp, entry, QByteArray::fromStdString(entry) + "\r\n"},
      {"title", "titlename.txt", titles, title, Gbk(U(title.c_str())) + '\n'},
      {"append", "npc.txt", npc, record, "\r\n" + Gbk(U(record.c_str())) + "\r\n"},
  };
}

class OwnersTest : public ::testing::TestWithParam<OwnerCase> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "SKIP: not running as root, so no other user can be switched to";
    }
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "SKIP: setpriv is not installed";
    root_ = MakeTempDir("owners");
    ::chmod(root_.c_str(), 0755);
    // A copy the operator can reach: the build tree may be in a folder only root can enter.
    writer_ = root_ + "/gmwriter";
    Spit(writer_, Slurp(WriterBinary()));
    ::chmod(writer_.c_str(), 0755);
    ::mkdir((root_ + "/links").c_str(), 0755);
  }
  void TearDown() override {
    if (!root_.empty()) RemoveTree(root_);
  }

  std::vector<std::string> Command(As as, const std::vector<std::string>& args) const {
    std::vector<std::string> argv;
    if (as == As::Operator) {
      argv = {"setpriv", "--reuid=" + std::to_string(kOperator),
              "--regid=" + std::to_string(kOperator), "--groups=" + std::to_string(kShared), "--"};
    }
    argv.push_back(writer_);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  std::string root_;
  std::string writer_;
};

TEST_P(OwnersTest, SaveKeepsWhoCanReadTheTable) {
  const OwnerCase& c = GetParam();
  int n = 0;
  for (const Op& op : Ops()) {
    SCOPED_TRACE(op.op);
    const std::string dir = root_ + "/data" + std::to_string(n++) + "/";
    const std::string path = dir + op.table;
    const std::string link = root_ + "/links/" + op.table + std::to_string(n);
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    Spit(path, op.old);
    ASSERT_EQ(::chown(path.c_str(), c.fileUid, c.fileGid), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.fileMode), 0);
    if (c.hardLink) ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
    ASSERT_EQ(::chown(dir.c_str(), c.dirUid, c.dirGid), 0);
    ASSERT_EQ(::chmod(dir.c_str(), c.dirMode), 0);
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    Child child;
    ASSERT_TRUE(child.Start(Command(c.as, {op.op, op.op == std::string("warp") ? dir : path,
                                           op.text})));
    const int exit = child.Wait(15000);
    const QString said = child.output().trimmed();
    const bool expectSaved = op.op == std::string("append") ? c.appendSaved : c.rewriteSaved;
    const QByteArray now = Slurp(path);
    if (expectSaved) {
      EXPECT_EQ(exit, 0) << said.toStdString();
      EXPECT_TRUE(now == op.old + op.added) << now.size() << " bytes, not the old "
                                            << op.old.size() << " and the addition";
    } else {
      EXPECT_EQ(exit, 1) << said.toStdString();
      EXPECT_TRUE(said.contains(QString::fromLatin1(op.table))) << said.toStdString();
      EXPECT_TRUE(now == op.old) << "changed: " << now.size() << " bytes, was " << op.old.size();
    }
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    if (c.hardLink) EXPECT_EQ(Slurp(link), now);
    // A written rewrite of a table keeps its old bytes in SCript/备份 (the title and append
    // helpers write with no data folder, so keep none); nothing else is left beside it.
    const bool backedUp = expectSaved && op.op == std::string("warp");
    std::vector<std::string> expected{op.table};
    if (backedUp) expected = {"SCript", op.table};
    EXPECT_EQ(Entries(dir), expected) << "stray files left";
    EXPECT_EQ(BackupsOf(dir, op.table), backedUp ? std::vector<QByteArray>{op.old}
                                                 : std::vector<QByteArray>{});
  }
}

INSTANTIATE_TEST_SUITE_P(RealUsers, OwnersTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OwnerCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace gm::test

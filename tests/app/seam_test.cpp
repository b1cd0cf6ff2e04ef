// What every platform's seam must do alike: a group write interrupted after its note is finished
// from the note whichever system wrote it (a folder copied between systems, a note that went
// through CR LF lines), a note names nothing outside its folder, a file renamed over the compared
// one is not written over, and the system's error codes reach the user as Chinese reasons.
#include <gtest/gtest.h>

#include <QFile>

#include <filesystem>
#include <memory>

#include "os/env.h"
#include "os/errors.h"
#include "os/groupwrite.h"
#include "support/faultenv.h"

namespace gm {
namespace {

class GroupJournal : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.valid()); }
  // The state a group write leaves when it is killed right after its note: the new bytes of
  // each file beside it, the note complete, the renames before `done` made.
  static void Interrupted(const TempDir& dir, const QByteArray& lineEnd, int done) {
    ASSERT_TRUE(dir.writeFile("NPC常用代码.txt", done > 0 ? "new commands\r\n" : "old commands\r\n"));
    ASSERT_TRUE(dir.writeFile("NPC常用代码~.txt", "old notes\r\n"));
    if (done < 1) ASSERT_TRUE(dir.writeFile(".NPC常用代码.txt.gmscribe-new", "new commands\r\n"));
    ASSERT_TRUE(dir.writeFile(".NPC常用代码~.txt.gmscribe-new", "new notes\r\n"));
    ASSERT_TRUE(dir.writeFile(".gmscribe-group",
                              QByteArray(".NPC常用代码.txt.gmscribe-new\tNPC常用代码.txt") + lineEnd +
                                  ".NPC常用代码~.txt.gmscribe-new\tNPC常用代码~.txt" + lineEnd + "end" +
                                  lineEnd));
  }
  Env& env = *Env::Platform();
  TempDir dir;
};

TEST_F(GroupJournal, AnInterruptedGroupIsFinishedFromItsNoteWhateverItsLineEnds) {
  for (const QByteArray lineEnd : {QByteArray("\n"), QByteArray("\r\n")}) {
    for (int done : {0, 1}) {
      SCOPED_TRACE(lineEnd.toHex().toStdString() + " renamed before the crash: " + std::to_string(done));
      TempDir dir;
      Interrupted(dir, lineEnd, done);
      ASSERT_TRUE(env.CompleteGroupWrites(dir.path().chopped(1)).ok());
      EXPECT_EQ(dir.readFile("NPC常用代码.txt"), "new commands\r\n");
      EXPECT_EQ(dir.readFile("NPC常用代码~.txt"), "new notes\r\n");
      EXPECT_EQ(dir.entries(), (QStringList{"NPC常用代码.txt", "NPC常用代码~.txt"}));
    }
  }
}

// Without a complete note nothing was replaced: the leftovers go, the old files stay.
TEST_F(GroupJournal, TemporariesWithoutANoteAreClearedAway) {
  ASSERT_TRUE(dir.writeFile("NPC常用代码.txt", "old\r\n"));
  ASSERT_TRUE(dir.writeFile(".NPC常用代码.txt.gmscribe-new", "new\r\n"));
  ASSERT_TRUE(dir.writeFile(".gmscribe-group.gmscribe-new", "half a no"));
  ASSERT_TRUE(env.CompleteGroupWrites(dir.path().chopped(1)).ok());
  EXPECT_EQ(dir.readFile("NPC常用代码.txt"), "old\r\n");
  EXPECT_EQ(dir.entries(), QStringList{"NPC常用代码.txt"});
}

// A note names files of its own folder only: a line that reaches out of it renames nothing.
TEST_F(GroupJournal, ANoteNamesNothingOutsideItsFolder) {
  TempDir outside;
  ASSERT_TRUE(outside.writeFile("warp.txt", "theirs\r\n"));
  ASSERT_TRUE(dir.writeFile("x.gmscribe-new", "mine\r\n"));
  ASSERT_TRUE(dir.writeFile("sub/y.gmscribe-new", "mine\r\n"));
  const QByteArray up = "../" + QFile::encodeName(QFileInfo(outside.path()).fileName()) + "/warp.txt";
  ASSERT_TRUE(dir.writeFile(".gmscribe-group", "x.gmscribe-new\t" + up + "\n" + "x.gmscribe-new\t..\\" +
                                                   up.mid(3) + "\n" + "sub/y.gmscribe-new\tz.txt\n" +
                                                   "sub\\y.gmscribe-new\tz.txt\n" +
                                                   "x.gmscribe-new\t..\nend\n"));
  ASSERT_TRUE(env.CompleteGroupWrites(dir.path().chopped(1)).ok());
  EXPECT_EQ(outside.readFile("warp.txt"), "theirs\r\n");
  EXPECT_EQ(dir.readFile("x.gmscribe-new"), "mine\r\n");
  EXPECT_FALSE(dir.exists("z.txt"));
}

// A group write goes through its note and leaves nothing of it behind; a file that cannot go
// along (a folder in its place) stops the whole group before anything is replaced.
TEST_F(GroupJournal, AGroupIsWrittenWholeOrNotAtAll) {
  ASSERT_TRUE(dir.writeFile("a.txt", "old a\r\n"));
  ASSERT_TRUE(dir.writeFile("b.txt", "old b\r\n"));
  ASSERT_TRUE(env.WriteAtomicGroup({{dir.filePath("a.txt"), "new a\r\n"}, {dir.filePath("b.txt"), "new b\r\n"}}).ok());
  EXPECT_EQ(dir.readFile("a.txt"), "new a\r\n");
  EXPECT_EQ(dir.readFile("b.txt"), "new b\r\n");
  EXPECT_EQ(dir.entries(), (QStringList{"a.txt", "b.txt"}));

  ASSERT_TRUE(QDir(dir.path()).mkdir("c.txt"));
  const Status s = env.WriteAtomicGroup({{dir.filePath("a.txt"), "newer a\r\n"}, {dir.filePath("c.txt"), "c\r\n"}});
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(s.message().contains("c.txt")) << s.message().toStdString();
  EXPECT_EQ(dir.readFile("a.txt"), "new a\r\n");
  EXPECT_EQ(dir.entries(), (QStringList{"a.txt", "b.txt", "c.txt"}));
}

TEST(GroupNote, ComposedNotesReadBackAndStrayLinesAreLeftOut) {
  const std::vector<group::Rename> renames = {{".a.txt.gmscribe-new", "a.txt"}, {".表.txt.gmscribe-new", "表.txt"}};
  const std::vector<group::Rename> back = group::ParseNote(group::ComposeNote(renames));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].from, renames[1].from);
  EXPECT_EQ(back[1].to, renames[1].to);
  struct Case {
    const char* note;
    size_t renames;
  } cases[] = {
      {"a\tb\r\nend\r\n", 1}, {"a\tb\tc\n", 0}, {"\tb\n", 0}, {"a\t\n", 0}, {"a\t.\n", 0},
      {"a\tx/y\n", 0},        {"a\tx\\y\n", 0}, {"end\n", 0}, {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    const std::vector<group::Rename> parsed = group::ParseNote(c.note);
    ASSERT_EQ(parsed.size(), c.renames);
    if (c.renames == 1) EXPECT_EQ(parsed[0].to, "b");  // no CR at the end of the name
  }
}

// Another program saving the way editors do (a new file renamed over the old) between the
// comparison and the write: the file at the path is no longer the one compared, and the write
// is refused although the compared file itself is untouched.
TEST(SourceIdentity, AFileRenamedOverTheComparedOneIsNotWrittenOver) {
  TempDir dir;
  const QByteArray old = "1\t1000\t1\t1\t2000\t2\t2\r\n";
  ASSERT_TRUE(dir.writeFile("warp.txt", old));
  Env& env = *Env::Platform();
  std::unique_ptr<Env::Source> source;
  ASSERT_TRUE(env.OpenSource(dir.filePath("warp.txt"), &source).ok());
  const QByteArray theirs = "1\t1000\t1\t1\t2000\t2\t3\r\n";  // the same size
  ASSERT_TRUE(dir.writeFile("saved-by-editor.tmp", theirs));
  std::error_code error;
  std::filesystem::rename(std::filesystem::path(dir.filePath("saved-by-editor.tmp").toStdU16String()),
                          std::filesystem::path(dir.filePath("warp.txt").toStdU16String()), error);
#ifdef _WIN32
  // Windows lets nobody rename over a file held open, as the source is: no editor's save can
  // come between.
  if (error) GTEST_SKIP() << "a file held open cannot be renamed over here: " << error.message();
#endif
  ASSERT_FALSE(error) << error.message();
  const Status s = env.WriteAtomicPieces(dir.filePath("warp.txt"), {old, "x\r\n"}, source.get());
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(s.message().contains(QStringLiteral("被其他程序改动"))) << s.message().toStdString();
  source.reset();
  EXPECT_EQ(dir.readFile("warp.txt"), theirs);
  EXPECT_EQ(dir.entries(), QStringList{"warp.txt"});
}

// Windows' error codes as the user is told them, whichever system the build is for.
TEST(WindowsErrors, CommonCodesHaveChineseReasonsAndTheirKind) {
  struct Case {
    unsigned long error;
    Status::Code code;
    const char* says;
  } cases[] = {
      {5, Status::Code::Permission, "没有权限"},   {32, Status::Code::Busy, "占用"},
      {33, Status::Code::Busy, "锁定"},            {112, Status::Code::NoSpace, "磁盘空间不足"},
      {39, Status::Code::NoSpace, "磁盘空间不足"}, {2, Status::Code::NotFound, "不存在"},
      {3, Status::Code::NotFound, "不存在"},       {80, Status::Code::Exists, "同名"},
      {19, Status::Code::Permission, "写保护"},    {1175, Status::Code::Busy, "替换"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(CodeOfWindowsError(c.error), c.code);
    EXPECT_TRUE(WindowsReasonText(c.error).contains(QString::fromUtf8(c.says)))
        << WindowsReasonText(c.error).toStdString();
  }
  // One it has no words for still says which it was.
  EXPECT_TRUE(WindowsReasonText(987654).contains("987654")) << WindowsReasonText(987654).toStdString();
  EXPECT_EQ(CodeOfWindowsError(987654), Status::Code::Failed);
}

}  // namespace
}  // namespace gm

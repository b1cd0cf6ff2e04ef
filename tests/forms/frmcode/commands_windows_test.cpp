// The command library's two files against a saver killed at random moments on Windows (as the
// POSIX run does with signals): every opening finds the commands and the notes of one and the
// same save, and nothing of an interrupted save is left beside them. Compiled for Windows only.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>

#include <random>

#include "forms/frmcode/commands.h"
#include "support/faultenv.h"

namespace gm {
namespace {

const QString kCommands = QStringLiteral("NPC常用代码.txt");
const QString kNotes = QStringLiteral("NPC常用代码~.txt");

TEST(CommandLibraryKilled, EveryOpeningFindsBothFilesOfOneSaveOnWindows) {
  TempDir dir;
  ASSERT_TRUE(dir.valid());
  ASSERT_TRUE(dir.writeFile(kCommands, "g0 c0\r\ng0 c1\r\n"));
  ASSERT_TRUE(dir.writeFile(kNotes, "g0 n0\r\ng0 n1\r\n"));
  const auto generationNow = [&dir] {
    CommandLibrary library;
    if (!LoadCommandLibrary(dir.path(), &library).ok() || library.commands.isEmpty()) return -1;
    const QString first = library.commands.front();
    return first.mid(1, first.indexOf(u' ') - 1).toInt();
  };
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delayMs(0, 120);
  int highest = 0;
  for (int trial = 0; trial < 100; ++trial) {
    SCOPED_TRACE(trial);
    const int before = generationNow();
    QProcess saver;
    saver.start(QStringLiteral(GMSCRIBE_LIBRARY_SAVER), {dir.path()});
    ASSERT_TRUE(saver.waitForStarted(20000)) << saver.errorString().toStdString();
    for (int wait = 0; wait < 10000 && generationNow() == before; ++wait) QThread::msleep(1);
    QThread::msleep(static_cast<unsigned long>(delayMs(random)));
    saver.kill();  // TerminateProcess: no handler of the saver runs
    ASSERT_TRUE(saver.waitForFinished(20000));
    ASSERT_EQ(saver.exitStatus(), QProcess::CrashExit) << "the saver stopped by itself: "
                                                       << saver.readAllStandardError().toStdString();

    CommandLibrary library;
    const Status status = LoadCommandLibrary(dir.path(), &library);
    ASSERT_TRUE(status.ok()) << status.message().toStdString();
    ASSERT_FALSE(library.commands.isEmpty());
    const QString first = library.commands.front();
    const QString generation = first.left(first.indexOf(u' '));
    ASSERT_EQ(library.notes.size(), library.commands.size());
    for (qsizetype k = 0; k < library.commands.size(); ++k) {
      ASSERT_EQ(library.commands.at(k), QStringLiteral("%1 c%2").arg(generation).arg(k));
      ASSERT_EQ(library.notes.at(k), QStringLiteral("%1 n%2").arg(generation).arg(k))
          << "the notes of another save";
    }
    EXPECT_EQ(dir.entries().filter(QStringLiteral(".gmscribe")), QStringList())
        << dir.entries().join(' ').toStdString();
    highest = std::max(highest, generation.mid(1).toInt());
  }
  EXPECT_GT(highest, 30) << "the saver saved too seldom for its kills to fall in a save";
}

}  // namespace
}  // namespace gm

#endif  // _WIN32

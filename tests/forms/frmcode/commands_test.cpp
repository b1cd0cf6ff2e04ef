// The command library's pure rules: the built-in texts, splitting a typed entry, and the two
// files that must keep matching line for line whatever happens to either of them.
#include "forms/frmcode/commands.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <random>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "os/env.h"
#include "store/textio.h"
#include "support/faultenv.h"
#include "support/textfixtures.h"

using gm::test::U;

namespace gm {
namespace {

// What a library saved from the built-in list holds, dumped from the design's table in code
// page 936, CR LF after every line.
const char kCommandFileHex[] =
    "6c6576656c200d0a6a6f62200d0a6c70200d0a6670200d0a7365746c6576656c200d0a6b696c6c6974656d200d0a6b69"
    "6c6c706574200d0a656e646576656e74200d0a676f6c64200d0a6e6f776576656e74200d0a696d61676574797065200d"
    "0a736b696c6c6c76200d0a7065746c6576656c200d0a636865636b7469746c65200d0a7761727020302c0d0a67697665"
    "706574200d0a616464676f6c64200d0a676976656974656d200d0a6974656d200d0a73797374656d6d65737361676520"
    "0d0a436865636b5265616c54696d65200d0a5365744c6f67696e506f696e740d0a66616d650d0a";
// Line n here is the note of line n in kCommandFileHex. The pairing is by position alone, so a row
// added to or moved in the built-in list has to change both dumps at the same place.
const char kNoteFileHex[] =
    "6c6576656c203e3d203d3d20213d203c3d203e203c20b5c8bcb6cafd2020d3c3d3dac5d0b6cfb5c8bcb60d0a6a6f6220"
    "3e3d203d3d20213d203c3d203e203c20d6b0d2b5b1e0bac520d3c3d3dac5d0b6cfd6b0d2b50d0a6c70203e3d203d3d20"
    "213d203c3d203e203c206c70d6b520d3c3d3efc5d0b6cf6c70b5c4d6b528c9fac3fc290d0a6670203e3d203d3d20213d"
    "203c3d203e203c206670d6b520d3c3d3efc5d0b6cf6c70b5c4d6b528c4a7c1a6c3fc290d0a7365746c6576656c20b5c8"
    "bcb6cafd20d3c3d3dab8c4b1e4cde6bcd2b5c8bcb628cedecaf4d0d4b5e3b5c4bbf1b5c3290d0a6b696c6c6974656d20"
    "ceefc6b7b1e0bac520d3c3d3dacad5d7dfceefc6b70d0a6b696c6c70657420b3e8ceefb1e0bac520d3c3d3dacad5d7df"
    "b3e8ceef0d0a656e646576656e7420cac2bcfeb1e0bac5203d3d30203d3d3120d3c3d3dad6b8c3f7cac2bcfecac7b7f1"
    "bde1caf80d0a676f6c64203e3d203d3d20213d203c3d203e203c20676f6c64d6b520d3c3d3efc5d0b6cfbdf0c7aeb5c4"
    "d6b50d0a6e6f776576656e7420cac2bcfeb1e0bac5203d3d30203d3d3120d3c3d3dad6b8c3f7d5fdd4dabdf8d0d0b5c4"
    "cac2bcfecac7b7f1bde1caf80d0a3f3f3f0d0a736b696c6c6c7620bcbcc4dcb1e0bac5203e3d203d3d20213d203c3d20"
    "3e203c20b5c8bcb6d6b520d3c3d3dac5d0b6cfbcbcc4dcb5c8bcb6cafd0d0a7065746c6576656c20b3e8ceefb1e0bac5"
    "203e3d203d3d20213d203c3d203e203c20b5c8bcb620d3c3d3efc5d0b6cfccd8b6a8b3e8ceefb5c4b5c8bcb60d0a6368"
    "65636b7469746c6520bbf1b5c3b3c6bac5a3bf0d0a7761727020302c20b4abcbcdd6c120c8e7207761727020302c3130"
    "30302c3233302c3131300d0a6769766570657420b3e8ceefb1e0bac520d3c3d3dab8f8b3e8ceef0d0a616464676f6c64"
    "20307e3130303030303020b8f8c7ae0d0a676976656974656d20ceefc6b7b1e0bac520d3c3d3dab8f8ceefc6b70d0a69"
    "74656d20ceefc6b7b1e0bac5203e3d203d3d20213d203c3d203e203c2020cafdc1bf20d3c3d3dac5d0b6cfcac7b7f1b3"
    "d6d3d0ccd8b6a8ceefc6b70d0a73797374656d6d65737361676520cffbcfa220d6c6b6a8d2bbb8f6cfb5cdb3b5c4cffb"
    "cfa228bbc6c9abb5c4290d0abcecb2e9d5e6cab5cab1bce40d0ac9e8d6c3b5c7c2bdb5e3a3acbedfcce5bfc9d2d4d4da"
    "474d5356c4dad0deb8c40d0a66616d65203e3d203d3d20213d203c3d203e203c20d6b520c5d0b6cfc9f9cdfbb5c4d6b5"
    "a1b00d0a";

// QByteArray::fromHex takes two digits per byte, so a dump may be split over string literals at
// any even number of digits.
QByteArray Hex(const char* hex) { return QByteArray::fromHex(QByteArray(hex)); }

// Both columns come from the same walk over the table, so index i of the commands and index i of
// the notes belong to one row.
QStringList BuiltInColumn(bool notes) {
  QStringList column;
  for (const BuiltInCommand& row : BuiltInCommands()) {
    // Without a length, fromUtf16 reads up to the terminating zero, so a text in the table ends at
    // its first zero unit.
    column.append(QString::fromUtf16(notes ? row.note : row.command));
  }
  return column;
}

// For failure messages only: an empty entry shows as two bars with nothing between them, so a
// shifted or padded list can be recognised.
std::string Show(const QStringList& list) { return list.join(QStringLiteral("|")).toStdString(); }

const QString kCommands = U(kCommandFileName);
const QString kNotes = U(kNoteFileName);

TEST(CommandBuiltIns, AreTheDesignTextsByteForByte) {
  // Fatal on purpose: a change in the number of rows is reported as such instead of as two long
  // hex differences. The padding test further down relies on the same 23.
  ASSERT_EQ(BuiltInCommands().size(), 23u);
  QString commands;
  QString notes;
  for (const BuiltInCommand& row : BuiltInCommands()) {
    // The line end follows the last row too, as in a saved file. Joining with CR LF instead would
    // leave the result two bytes short of the dump.
    commands += QString::fromUtf16(row.command) + QStringLiteral("\r\n");
    notes += QString::fromUtf16(row.note) + QStringLiteral("\r\n");
  }
  QByteArray gbk;
  ASSERT_TRUE(Encode(commands, Encoding::Gbk, &gbk));
  // Both sides are turned into hex digits so that a mismatch prints as readable text and a blank
  // or line end at fault can be located.
  EXPECT_EQ(gbk.toHex(), Hex(kCommandFileHex).toHex());
  ASSERT_TRUE(Encode(notes, Encoding::Gbk, &gbk));
  EXPECT_EQ(gbk.toHex(), Hex(kNoteFileHex).toHex());
}

TEST(CommandBuiltIns, KeepTheirOddSpacesAndQuote) {
  const QStringList commands = BuiltInColumn(false);
  const QStringList notes = BuiltInColumn(true);
  // The trailing blank is part of the command. Entries 21 and 22 have none, so trimming the list
  // would fail here and padding it uniformly would fail there.
  EXPECT_EQ(commands.at(0), QStringLiteral("level "));
  EXPECT_EQ(commands.at(14), QStringLiteral("warp 0,"));
  EXPECT_EQ(commands.at(21), QStringLiteral("SetLoginPoint"));
  EXPECT_EQ(commands.at(22), QStringLiteral("fame"));
  EXPECT_TRUE(notes.at(0).contains(U("等级数  用于"))) << notes.at(0).toStdString();
  EXPECT_TRUE(notes.at(18).contains(U("<  数量"))) << notes.at(18).toStdString();
  EXPECT_EQ(notes.at(10), QStringLiteral("???"));
  // The last note ends in an opening quotation mark without a closing one; this keeps a tidied-up
  // table from passing.
  EXPECT_EQ(notes.at(22).back(), QChar(0x201C));
}

// The texts are UTF-8 literals that go through U before use. The name serves twice, in failure
// messages and as the name of the generated test.
struct SplitCase {
  const char* name;
  const char* text;
  const char* command;
  const char* note;
};

class CommandSplit : public ::testing::TestWithParam<SplitCase> {};

// Only the first ASCII colon separates: "a:b:c" gives command "a" and note "b:c", with the second
// colon kept. Without one, the whole text is the command and the note is a default text, while
// "cmd:" has a colon and so gets an empty note, not the default. The full-width colon is ordinary
// text.
TEST_P(CommandSplit, AtTheFirstAsciiColon) {
  const SplitCase& c = GetParam();
  const CommandEntry entry = SplitCommandEntry(U(c.text));
  EXPECT_EQ(entry.command, U(c.command)) << c.name;
  EXPECT_EQ(entry.note, U(c.note)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    CommandCases, CommandSplit,
    ::testing::Values(SplitCase{"none", "warp 0,", "warp 0,", "暂时没有注释"},
                      SplitCase{"two", "a:b:c", "a", "b:c"},
                      SplitCase{"leading", ":note", "", "note"},
                      SplitCase{"trailing", "cmd:", "cmd", ""},
                      SplitCase{"fullwidth", "cmd：注释", "cmd：注释", "暂时没有注释"},
                      SplitCase{"fullwidth then ascii", "a：b:c", "a：b", "c"},
                      SplitCase{"only colon", ":", "", ""},
                      SplitCase{"spaces kept", " give : 给 ", " give ", " 给 "}),
    [](const auto& info) {
      // GoogleTest wants parameter names of letters, digits and underscores that are unique within
      // the suite, so "fullwidth then ascii" becomes "fullwidth_then_ascii".
      std::string name = info.param.name;
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

// Opens the library in dir as the window does and makes its lists commands and notes, by
// deleting every entry and adding the new ones; then saves.
Status SaveAs(const TempDir& dir, const QStringList& commands, const QStringList& notes) {
  CommandLibraryFiles files;
  CommandLibrary lists;
  const Status loaded = files.Load(dir.path(), &lists);
  // A folder that can't be read ends here, before a record is touched, and the caller sees the
  // loading error as the result of the save.
  if (!loaded.ok()) return loaded;
  while (files.size() > 0) files.Removed(0);
  // One record per command; the notes are not counted. A test that passes two notes for one
  // command therefore reaches Save with lists that don't fit the records, which is one of the
  // refusals below.
  for (qsizetype i = 0; i < commands.size(); ++i) files.Appended();
  return files.Save({commands, notes});
}

// GoogleTest builds a new fixture object for every test, so the files written by one test are not
// there for the next.
class CommandLibraryOnDisk : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.valid()); }
  // Without a pointer, a failed load fails the test on the spot. A test that expects a failure
  // passes one and has to check the status itself.
  CommandLibrary Load(Status* status = nullptr) {
    CommandLibrary library;
    const Status s = LoadCommandLibrary(dir.path(), &library);
    if (status) *status = s;
    else EXPECT_TRUE(s.ok()) << s.message().toStdString();
    return library;
  }
  // Goes through SaveAs, so entries are saved as newly added ones even when their texts are
  // unchanged. Tests about keeping the record of existing lines use CommandLibraryFiles directly.
  Status Save(const QStringList& commands, const QStringList& notes) {
    return SaveAs(dir, commands, notes);
  }
  TempDir dir;
};

TEST_F(CommandLibraryOnDisk, NeitherFileGivesTheBuiltIns) {
  const CommandLibrary library = Load();
  EXPECT_EQ(library.commands, BuiltInColumn(false));
  EXPECT_EQ(library.notes, BuiltInColumn(true));
}

TEST_F(CommandLibraryOnDisk, EachMissingFileIsReplacedOnItsOwn) {
  ASSERT_TRUE(dir.writeFile(kCommands, "a\r\nb\r\n"));
  CommandLibrary library = Load();
  EXPECT_EQ(library.commands, (QStringList{"a", "b"}));
  // The built-in notes are cut to the number of commands read: two commands in the file, so the
  // first two of the 23 notes, paired by position although the commands are not built-in ones.
  EXPECT_EQ(library.notes, BuiltInColumn(true).mid(0, 2));

  TempDir other;
  ASSERT_TRUE(other.writeFile(kNotes, "n1\r\n"));
  ASSERT_TRUE(LoadCommandLibrary(other.path(), &library).ok());
  EXPECT_EQ(library.commands, BuiltInColumn(false));
  // The other way round, 23 built-in commands meet one note line, so 22 empty notes are filled in.
  // The entries made here are null strings, which compare equal to empty ones.
  QStringList expected(23);
  expected[0] = "n1";
  EXPECT_EQ(library.notes, expected) << Show(library.notes);
}

TEST_F(CommandLibraryOnDisk, LinesAreTakenAsTheyStand) {
  // Empty lines, spaces, a lone LF and a lone CR, no terminator on the last line.
  ASSERT_TRUE(dir.writeFile(kCommands, "level \r\n\r\n  x  \nlast\rend"));
  // Five line ends make five notes: the last one closes its line and doesn't open a sixth. The
  // commands have four line ends and an unterminated tail, which also makes five, with CR LF
  // counted once.
  ASSERT_TRUE(dir.writeFile(kNotes, QByteArray("\xB8\xF8\xC7\xAE\r\n\r\n\r\n\r\n\r\n")));
  const CommandLibrary library = Load();
  EXPECT_EQ(library.commands, (QStringList{"level ", "", "  x  ", "last", "end"}));
  EXPECT_EQ(library.notes, (QStringList{U("给钱"), "", "", "", ""}));
}

// The commands decide the length. Four commands with two notes get two empty notes; one command
// with three notes shows the first, and the other two are not in the list.
TEST_F(CommandLibraryOnDisk, UnequalLengthsArePairedByPosition) {
  ASSERT_TRUE(dir.writeFile(kCommands, "a\r\nb\r\nc\r\nd\r\n"));
  ASSERT_TRUE(dir.writeFile(kNotes, "na\r\nnb\r\n"));
  EXPECT_EQ(Load().notes, (QStringList{"na", "nb", "", ""}));

  ASSERT_TRUE(dir.writeFile(kCommands, "a\r\n"));
  ASSERT_TRUE(dir.writeFile(kNotes, "na\r\nnb\r\nnc\r\n"));
  EXPECT_EQ(Load().notes, (QStringList{"na"}));
}

// What a save killed right after its note of the renames leaves: both new files written beside
// the old ones, the note complete, one rename done or none. Opening must finish the save first,
// or the new commands would be shown with the old notes.
TEST_F(CommandLibraryOnDisk, AnInterruptedSaveIsCompletedBeforeReading) {
  // The two moments differ in the commands only: before the first rename the old file stands with
  // its new one beside it, after it the new text is in place and the temporary file is gone. The
  // notes are still to be renamed in both.
  for (bool commandsRenamed : {false, true}) {
    // Hides the fixture's folder of the same name, so that the second round doesn't start from the
    // files the first one repaired.
    TempDir dir;
    const QByteArray oldCommands("old a\r\nold b\r\n");
    const QByteArray newCommands("new a\r\nnew b\r\nnew c\r\n");
    const QByteArray newNotes("note a\r\nnote b\r\nnote c\r\n");
    ASSERT_TRUE(dir.writeFile(kCommands, commandsRenamed ? newCommands : oldCommands));
    ASSERT_TRUE(dir.writeFile(kNotes, "old note a\r\nold note b\r\n"));
    const QString commandTmp = "." + kCommands + ".gmscribe-new";
    const QString noteTmp = "." + kNotes + ".gmscribe-new";
    if (!commandsRenamed) ASSERT_TRUE(dir.writeFile(commandTmp, newCommands));
    ASSERT_TRUE(dir.writeFile(noteTmp, newNotes));
    // The note has one line per rename, temporary name, tab, final name, and then "end". That last
    // line is what marks it as complete, and it is what allows the renames to be carried out after
    // the crash.
    ASSERT_TRUE(dir.writeFile(".gmscribe-group", (commandTmp + "\t" + kCommands + "\n" + noteTmp +
                                                  "\t" + kNotes + "\nend\n")
                                                     .toUtf8()));
    CommandLibrary library;
    ASSERT_TRUE(LoadCommandLibrary(dir.path(), &library).ok());
    EXPECT_EQ(library.commands, (QStringList{"new a", "new b", "new c"})) << commandsRenamed;
    EXPECT_EQ(library.notes, (QStringList{"note a", "note b", "note c"})) << commandsRenamed;
    // Beyond the right texts, the recovery has to use up the note and the temporary files, or a
    // later opening would find them again.
    EXPECT_EQ(dir.entries(), (QStringList{kCommands, kNotes})) << Show(dir.entries());
    EXPECT_EQ(dir.readFile(kNotes), newNotes);
  }
}

// Temporary files of a save that died before its note was complete replaced nothing: the old
// pair is read, and the leftovers are cleared away.
TEST_F(CommandLibraryOnDisk, ASaveKilledBeforeItsNoteLeavesTheOldPair) {
  ASSERT_TRUE(dir.writeFile(kCommands, "old\r\n"));
  ASSERT_TRUE(dir.writeFile(kNotes, "old note\r\n"));
  // No .gmscribe-group is written here, which is the whole difference from the test above. The new
  // notes break off in the middle of a word, so taking these files over would pair a command with
  // a torn note.
  ASSERT_TRUE(dir.writeFile("." + kCommands + ".gmscribe-new", "new\r\n"));
  ASSERT_TRUE(dir.writeFile("." + kNotes + ".gmscribe-new", "new no"));
  const CommandLibrary library = Load();
  EXPECT_EQ(library.commands, (QStringList{"old"}));
  EXPECT_EQ(library.notes, (QStringList{"old note"}));
  EXPECT_EQ(dir.entries(), (QStringList{kCommands, kNotes})) << Show(dir.entries());
}

// It is the presence of a file that counts, not its content: a user who deleted every command must
// not get the built-in ones back. Zero bytes are also zero entries, not one empty entry.
TEST_F(CommandLibraryOnDisk, AnEmptyFileIsAnEmptyLibraryNotTheBuiltIns) {
  ASSERT_TRUE(dir.writeFile(kCommands, ""));
  ASSERT_TRUE(dir.writeFile(kNotes, ""));
  const CommandLibrary library = Load();
  EXPECT_TRUE(library.commands.isEmpty());
  EXPECT_TRUE(library.notes.isEmpty());
}

TEST_F(CommandLibraryOnDisk, AnUnreadableFileIsAnErrorNotTheBuiltIns) {
  ASSERT_TRUE(dir.writeFile(kCommands, "mine\r\n"));
  FaultEnv env;
  env.Fail(FaultEnv::Op::Read, kCommands);
  // Installed after the file was written, so the fault meets only the load. Being declared after
  // env, it is destroyed first, while env still exists.
  ScopedEnv scoped(&env);
  Status status;
  const CommandLibrary library = Load(&status);
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(status.message().contains(kCommands)) << status.message().toStdString();
  // Neither list may be filled in on an error. Built-in commands shown here could be saved over
  // the user's own file later.
  EXPECT_TRUE(library.commands.isEmpty()) << Show(library.commands);
  EXPECT_TRUE(library.notes.isEmpty());
}

TEST_F(CommandLibraryOnDisk, NewFilesAreCodePage936WithCrLf) {
  // The empty entry in the middle has to keep its line in both files; dropping it would move
  // "fame" and its note up to the second position.
  ASSERT_TRUE(Save({"addgold ", "", "fame"}, {U("给钱“"), "", "x"}).ok());
  EXPECT_EQ(dir.readFile(kCommands), QByteArray("addgold \r\n\r\nfame\r\n"));
  EXPECT_EQ(dir.readFile(kNotes).toHex(), QByteArray("\xB8\xF8\xC7\xAE\xA1\xB0\r\n\r\nx\r\n").toHex());
}

TEST_F(CommandLibraryOnDisk, TheBuiltInsSaveAsTheDesignedBytes) {
  ASSERT_TRUE(Save(BuiltInColumn(false), BuiltInColumn(true)).ok());
  EXPECT_EQ(dir.readFile(kCommands).toHex(), Hex(kCommandFileHex).toHex());
  EXPECT_EQ(dir.readFile(kNotes).toHex(), Hex(kNoteFileHex).toHex());
  // A first save into an empty folder leaves exactly the two files, with no temporary file or
  // other folder beside them.
  EXPECT_EQ(dir.entries(), (QStringList{kCommands, kNotes}));
  const CommandLibrary library = Load();
  EXPECT_EQ(library.commands, BuiltInColumn(false));
  EXPECT_EQ(library.notes, BuiltInColumn(true));
}

TEST_F(CommandLibraryOnDisk, OneNoteLinePerCommand) {
  ASSERT_TRUE(dir.writeFile(kCommands, "a\r\nb\r\nc\r\n"));
  ASSERT_TRUE(dir.writeFile(kNotes, "na\r\n"));
  CommandLibraryFiles files;
  CommandLibrary lists;
  ASSERT_TRUE(files.Load(dir.path(), &lists).ok());
  // The lists are saved as loaded, yet the note file grows from one line to three. The empty notes
  // filled in while loading are written out, so that line n of both files means the same entry.
  ASSERT_TRUE(files.Save(lists).ok());
  EXPECT_EQ(dir.readFile(kNotes), QByteArray("na\r\n\r\n\r\n"));

  // With every command deleted, only the note lines that belonged to none are left.
  ASSERT_TRUE(dir.writeFile(kCommands, "a\r\n"));
  ASSERT_TRUE(dir.writeFile(kNotes, "na\r\norphan\r\n"));
  // The same object is loaded again, so the three records of the first half have to give way to
  // the one for "a". The line "orphan" has no command and is not in the lists; only the files
  // object knows of it.
  ASSERT_TRUE(files.Load(dir.path(), &lists).ok());
  files.Removed(0);
  ASSERT_TRUE(files.Save({}).ok());
  // The command file is kept with no bytes in it. Were it removed, the next opening would bring
  // back the built-in commands.
  EXPECT_EQ(dir.readFile(kCommands), QByteArray());
  EXPECT_EQ(dir.readFile(kNotes), QByteArray("orphan\r\n"));
}

// Encoding and line ends belong to the file, not to its lines: they survive although Save deletes
// every old entry and adds new ones. One save thus writes LF and code page 936 to one file, CR and
// UTF-8 with its mark to the other.
TEST_F(CommandLibraryOnDisk, ExistingFilesKeepTheirOwnStyle) {
  ASSERT_TRUE(dir.writeFile(kCommands, "old\nlines\n"));
  // UTF-8 with a byte order mark and lone CRs.
  ASSERT_TRUE(dir.writeFile(kNotes, QByteArray("\xEF\xBB\xBF") + U("旧\r").toUtf8()));
  ASSERT_TRUE(Save({"a", U("给")}, {U("注释"), "n"}).ok());
  EXPECT_EQ(dir.readFile(kCommands).toHex(), QByteArray("a\n\xB8\xF8\n").toHex());
  EXPECT_EQ(dir.readFile(kNotes), QByteArray("\xEF\xBB\xBF") + U("注释\rn\r").toUtf8());
}

TEST_F(CommandLibraryOnDisk, UndecodableBytesComeBackUnchanged) {
  const QByteArray odd("x\xFF\x81y\r\n");
  ASSERT_TRUE(dir.writeFile(kCommands, odd));
  ASSERT_TRUE(dir.writeFile(kNotes, "n\r\n"));
  const CommandLibrary library = Load();
  // Save adds the entries anew, so the bytes that don't decode have to make the whole trip through
  // the QString and back; no record of the old line can supply them.
  ASSERT_TRUE(Save(library.commands, library.notes).ok());
  EXPECT_EQ(dir.readFile(kCommands).toHex(), odd.toHex());
}

// Each refusal writes nothing at all: files that existed stay as they were, none is created.
struct Refusal {
  const char* name;
  QStringList commands;
  QStringList notes;
  const char* inMessage;
};

class CommandLibraryRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(CommandLibraryRefusal, WritesNothing) {
  const Refusal& r = GetParam();
  // Without files the load supplies the built-in lists, and the refusal must not create anything;
  // with files, both must stay as they are to the byte.
  for (bool existing : {false, true}) {
    TempDir dir;
    if (existing) {
      ASSERT_TRUE(dir.writeFile(kCommands, "keep\r\n"));
      ASSERT_TRUE(dir.writeFile(kNotes, "\xB1\xA3\r\n"));
    }
    // Comparing the names as well catches a temporary file or a backup folder left by a save that
    // was refused too late.
    const QStringList before = dir.entries();
    const Status status = SaveAs(dir, r.commands, r.notes);
    ASSERT_FALSE(status.ok()) << r.name;
    EXPECT_TRUE(status.message().contains(U(r.inMessage))) << status.message().toStdString();
    EXPECT_EQ(dir.entries(), before) << r.name;
    if (existing) {
      EXPECT_EQ(dir.readFile(kCommands), QByteArray("keep\r\n")) << r.name;
      EXPECT_EQ(dir.readFile(kNotes), QByteArray("\xB1\xA3\r\n")) << r.name;
    }
  }
}

// A line break inside an entry would become an extra line in the file and shift every pair after
// it, so it is refused, not written. The messages count from 1: "b\nc" at index 1 is reported as
// the second command.
INSTANTIATE_TEST_SUITE_P(
    CommandCases, CommandLibraryRefusal,
    ::testing::Values(
        Refusal{"emoji_in_command", {"a", U("give 😀")}, {"", ""}, "NPC常用代码.txt"},
        // The note file is written second: its refusal must still come before the first write.
        Refusal{"hangul_in_note", {"a", "b"}, {"", U("한")}, "NPC常用代码~.txt"},
        Refusal{"line_break_in_command", {"a", "b\nc"}, {"", ""}, "第2条命令"},
        Refusal{"line_break_in_note", {"a"}, {"x\r\ny"}, "第1条注释"},
        // Lists out of step with the record of where their entries came from.
        Refusal{"more_notes_than_commands", {"a"}, {"n", "m"}, "列表与文件记录不一致"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLibraryOnDisk, AnExistingFileThatCannotBeReadIsNotReplaced) {
  ASSERT_TRUE(dir.writeFile(kCommands, "keep\r\n"));
  ASSERT_TRUE(dir.writeFile(kNotes, "notes\r\n"));
  CommandLibraryFiles files;
  CommandLibrary lists;
  ASSERT_TRUE(files.Load(dir.path(), &lists).ok());
  // The fault starts after a successful load, so it hits the reading that Save itself does of the
  // existing files.
  FaultEnv env;
  env.Fail(FaultEnv::Op::Read, kNotes);
  ScopedEnv scoped(&env);
  const Status status = files.Save(lists);
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(status.message().contains(kNotes)) << status.message().toStdString();
  // The unreadable file is the second of the two. Not one write may have begun by then, or the
  // commands could be replaced while the notes are not.
  EXPECT_EQ(env.calls(FaultEnv::Op::WriteBeforeTemp), 0);
  EXPECT_EQ(dir.readFile(kCommands), QByteArray("keep\r\n"));
}

TEST_F(CommandLibraryOnDisk, AFailedFirstWriteWritesNeither) {
  FaultEnv env;
  // A rename comes after the new text has been written to its temporary file, so this failure
  // leaves something to clear away; the folder must still end up empty.
  env.Fail(FaultEnv::Op::Rename, kCommands);
  ScopedEnv scoped(&env);
  const Status status = Save({"a"}, {"b"});
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(status.message().startsWith(U("无法写入文件“NPC常用代码.txt”"))) << status.message().toStdString();
  EXPECT_TRUE(dir.entries().isEmpty()) << Show(dir.entries());
}

TEST_F(CommandLibraryOnDisk, AFailedSecondWriteLeavesBothFilesAsTheyWere) {
  ASSERT_TRUE(dir.writeFile(kCommands, "old\r\n"));
  ASSERT_TRUE(dir.writeFile(kNotes, "old note\r\n"));
  FaultEnv env;
  // The fault hits the second file, at a point where work on the first has begun. The old commands
  // must still be in place afterwards, since new commands beside old notes would be paired by
  // position and look valid.
  env.Fail(FaultEnv::Op::WriteAfterTemp, kNotes);
  ScopedEnv scoped(&env);
  const Status status = Save({"new"}, {"new note"});
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(status.message().startsWith(U("无法写入文件“NPC常用代码~.txt”"))) << status.message().toStdString();
  EXPECT_EQ(dir.readFile(kCommands), QByteArray("old\r\n"));
  EXPECT_EQ(dir.readFile(kNotes), QByteArray("old note\r\n"));
  EXPECT_EQ(dir.entries(), (QStringList{kCommands, kNotes}));
}

TEST_F(CommandLibraryOnDisk, AFailedSecondWriteOfANewLibraryCreatesNeither) {
  FaultEnv env;
  // Nothing existed before, so there is no old pair to fall back on. A command file left alone
  // would be shown with built-in notes at the next opening.
  env.Fail(FaultEnv::Op::WriteBeforeTemp, kNotes);
  ScopedEnv scoped(&env);
  const Status status = Save({"new"}, {"new note"});
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(dir.entries().isEmpty()) << Show(dir.entries());
}

// Another process saves the library again and again and is killed at random moments, as a
// crash or a power cut would stop it. Whenever it stopped, the next opening must find both files
// of one save: the commands of one generation with the notes of the same one.
TEST(CommandLibraryKilled, EveryOpeningFindsBothFilesOfOneSave) {
  TempDir dir;
  ASSERT_TRUE(dir.valid());
  QStringList commands;
  QStringList notes;
  // Every entry carries the number of its save and its own position, "g0 c1" beside "g0 n1", so a
  // mixed pair of files can be told from the texts alone.
  for (int k = 0; k < 3; ++k) {
    commands.append(QStringLiteral("g0 c%1").arg(k));
    notes.append(QStringLiteral("g0 n%1").arg(k));
  }
  ASSERT_TRUE(SaveAs(dir, commands, notes).ok());

  // Seeded anew in every run, so the kills fall at other moments each time and a failure need not
  // come back on the next run.
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delayUs(0, 60000);
  // Reads the number between the "g" and the first blank: in "g12 c0" the blank is at index 3, so
  // two characters from index 1 give 12. A failed load or an empty list gives -1, which the
  // waiting loop below takes for a change as well.
  auto generationNow = [&dir] {
    CommandLibrary library;
    if (!LoadCommandLibrary(dir.path(), &library).ok() || library.commands.isEmpty()) return -1;
    const QString first = library.commands.front();
    return first.mid(1, first.indexOf(u' ') - 1).toInt();
  };
  // The argument vector points into this array, so it has to live as long as the loop that starts
  // the processes.
  const QByteArray folder = QFile::encodeName(dir.path());
  int highest = 0;
  int kills = 0;
  for (int trial = 0; trial < 40; ++trial) {
    char* const argv[] = {const_cast<char*>(GMSCRIBE_LIBRARY_SAVER),
                          const_cast<char*>(folder.constData()), nullptr};
    pid_t pid = 0;
    // Taken before the process starts; afterwards a quick first save could already be in it, and
    // the loop would wait for the one after.
    const int before = generationNow();
    // posix_spawn returns the error number itself instead of -1 with errno, so 0 is the only
    // success.
    ASSERT_EQ(::posix_spawn(&pid, GMSCRIBE_LIBRARY_SAVER, nullptr, nullptr, argv, environ), 0);
    // The kill falls somewhere in the saves that follow the first, however slowly the saver
    // starts (a sanitized build takes a while).
    for (int wait = 0; wait < 5000 && generationNow() == before; ++wait) ::usleep(1000);
    ::usleep(useconds_t(delayUs(random)));
    ::kill(pid, SIGKILL);
    int wstatus = 0;
    // The signal only asks for the end. Waiting for the process makes sure that it no longer
    // writes when the folder is opened below, and leaves no zombie behind.
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
    // A saver that had already exited was not interrupted, so its trial would say nothing about
    // kills.
    ASSERT_TRUE(WIFSIGNALED(wstatus)) << "the saver stopped by itself, exit code "
                                      << WEXITSTATUS(wstatus);
    ++kills;

    CommandLibrary library;
    // The opening under test: it may have to finish the save that was cut short, or drop it,
    // before it reads.
    const Status status = LoadCommandLibrary(dir.path(), &library);
    ASSERT_TRUE(status.ok()) << status.message().toStdString();
    ASSERT_FALSE(library.commands.isEmpty());
    const QString first = library.commands.front();
    // The first command sets the generation, "g12" for example, and all other commands and notes
    // are held against it. Which save survived is left open; only a mixture fails.
    const QString generation = first.left(first.indexOf(u' '));
    for (qsizetype k = 0; k < library.commands.size(); ++k) {
      ASSERT_EQ(library.commands.at(k), QStringLiteral("%1 c%2").arg(generation).arg(k))
          << "trial " << trial;
      ASSERT_EQ(library.notes.at(k), QStringLiteral("%1 n%2").arg(generation).arg(k))
          << "trial " << trial << ": the notes of another save";
    }
    TextFile noteFile;
    ASSERT_TRUE(ReadTextFile(dir.filePath(kNotes), &noteFile).ok());
    // The file is counted directly because loading fills up or cuts the notes to the number of
    // commands and would hide a note file of another length.
    ASSERT_EQ(qsizetype(noteFile.lineCount()), library.commands.size()) << "trial " << trial;
    // No temporary file or group note left beside them (SCript holds the saves' backups).
    QStringList beside = dir.entries();
    // Does nothing when the folder isn't there, so a trial without any backup passes as well.
    beside.removeOne(QStringLiteral("SCript"));
    EXPECT_EQ(beside, (QStringList{kCommands, kNotes})) << Show(dir.entries());
    highest = std::max(highest, generation.mid(1).toInt());
  }
  EXPECT_EQ(kills, 40);
  // Saves did happen between the kills; otherwise nothing was tested.
  EXPECT_GT(highest, 10);
}

}  // namespace
}  // namespace gm

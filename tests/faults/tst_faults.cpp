// Bad luck at every writer and reader of the program: read-only files and folders, a SCript
// folder that vanished or was replaced by a file, a full disk, text the file's encoding cannot
// hold, and tables that are folders, unreadable, empty, one huge line or binary noise.
// Every failure must be named to the user, leave the disk as it was and leave the window working.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QPushButton>
#include <QRandomGenerator>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "store/folderrules.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "text/codec.h"
#include "os/paths.h"
#include "forms/frmcode/frmcode.h"
#include "forms/frmebase/frmebase.h"
#include "forms/frmmain/frmmain.h"
#include "forms/frmtitle/frmtitle.h"
#include "forms/frmwarp/frmwarp.h"
#include "forms/frmwarp/warpstone.h"
#include "forms/frmwarpw/frmwarpw.h"
#include "support/faultenv.h"
#include "support/windowtest.h"
#include "support/textfixtures.h"

using namespace gm;
using gm::test::U;
using gm::test::Gbk;

namespace {

QByteArray Sample(const QString& name) {
  // Another user runs this binary where the source tree may be closed to it (a clone in /root):
  // it is then given a readable copy of the samples.
  const QString folder = qEnvironmentVariable("GMSCRIBE_EXAMPLES_DIR", QStringLiteral(GMSCRIBE_EXAMPLES_DIR));
  QFile file(folder + u'/' + name);
  if (!file.open(QIODevice::ReadOnly)) qFatal("no sample %s", qPrintable(name));
  return file.readAll();
}

const QString kEmoji = U("\xF0\x9F\x98\x80");  // U+1F600, which code page 936 cannot hold
const char kCommandFile[] = "NPC常用代码.txt";
const char kNoteFile[] = "NPC常用代码~.txt";

// Permission bits stop neither root nor a test that wants to run everywhere, so by default the
// file-system seam plays the part of the refusing kernel. GMSCRIBE_REAL_PERMISSIONS=1 run by an
// ordinary user (tests/e2e/e2e_unprivileged.sh does that as "nobody") uses chmod instead.
bool RealPermissions() { return qgetenv("GMSCRIBE_REAL_PERMISSIONS") == "1" && ::geteuid() != 0; }

bool SetMode(const QString& path, mode_t mode) {
  return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// ---- what the disk holds ----

// Every entry below a folder: a folder as "<folder>", a file as its bytes (a digest for big
// ones), so that two snapshots compare equal exactly when nothing was created, removed or
// changed, stray temporary files included.
using Snapshot = std::map<QString, QByteArray>;

// after without the backups the writer kept of table (SCript/备份/<table>/…) and the folders
// made for them that before did not have; backups gets their bytes, oldest first.
Snapshot WithoutBackupsOf(const Snapshot& before, Snapshot after, const QString& table,
                          QList<QByteArray>* backups) {
  const QString script = QString::fromLatin1(kScriptFolder);
  const QString folder = script + QStringLiteral("/备份/") + table;
  for (auto it = after.begin(); it != after.end();) {
    if (it->first.startsWith(folder + u'/') && !before.count(it->first)) {
      backups->append(it->second);
      it = after.erase(it);
    } else {
      ++it;
    }
  }
  for (const QString& made : {folder, script + QStringLiteral("/备份"), script}) {
    if (!before.count(made) && after.count(made) && after.at(made) == "<folder>") {
      const bool empty = std::none_of(after.begin(), after.end(), [&](const auto& entry) {
        return entry.first.startsWith(made + u'/');
      });
      if (empty) after.erase(made);
    }
  }
  return after;
}

Snapshot Take(const QString& root) {
  Snapshot shot;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  const QDir base(root);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info = it.fileInfo();
    const QString rel = base.relativeFilePath(path);
    if (info.isDir()) {
      shot[rel] = "<folder>";
      continue;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      shot[rel] = "<unreadable>";
      continue;
    }
    QByteArray bytes = file.readAll();
    if (bytes.size() > 65536) {
      bytes =
          "<sha256 " + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + ">";
    }
    shot[rel] = bytes;
  }
  return shot;
}

QString Differences(const Snapshot& before, const Snapshot& after) {
  QStringList out;
  for (const auto& [name, bytes] : before) {
    const auto it = after.find(name);
    if (it == after.end()) {
      out << QStringLiteral("removed ") + name;
    } else if (it->second != bytes) {
      out << QStringLiteral("changed ") + name + QStringLiteral(": ") +
                 QString::fromLatin1(it->second.left(120).toPercentEncoding(" \t#"));
    }
  }
  for (const auto& [name, bytes] : after) {
    if (!before.count(name)) out << QStringLiteral("created ") + name;
  }
  return out.join(QStringLiteral("; "));
}

// A table of old lines that makes an append leave the first page of the file: a head and one
// comment line filling it to 16 bytes short of 4 KiB. On a full tmpfs the first few bytes of a
// record still fit, so a half-written record would show.
QByteArray OldTable(const char* head) {
  QByteArray bytes = Gbk(U(head));
  const qsizetype size = 4096 - 16;
  bytes += '#';
  bytes += QByteArray(size - bytes.size() - 2, 'p');
  bytes += "\r\n";
  return bytes;
}

// ---- the windows, driven as a user would ----

// One window of the program with one of its writers: write() enters a text and presses the
// button that saves it, and returns the messages shown meanwhile.
class Session {
 public:
  virtual ~Session() = default;
  virtual QList<Dialogs::Shown> write(const QString& text) = 0;
  // A refusal can leave the refused text in a list of the window; the user takes it out.
  virtual void dropRefused() {}
  QString savedText;
  Icon savedIcon = Icon::Exclamation;
};

// The message boxes shown since the last call; the questions answered on the way are left out.
QList<Dialogs::Shown> Messages() {
  QList<Dialogs::Shown> messages;
  for (const Dialogs::Shown& s : Dialogs::TakeShown()) {
    if (s.kind == Dialogs::Shown::MessageBox) messages.append(s);
  }
  return messages;
}

template <typename T>
T* Child(QWidget* w, const char* name) {
  return test::Control<T>(*w, QString::fromUtf8(name));
}

void Press(QWidget* w, const char* button) { Child<QPushButton>(w, button)->click(); }

class ScriptSession : public Session {
 public:
  explicit ScriptSession(const QString& appDir) : w_(appDir) {
    savedText = U("保存成功，现在您可以进行其他操作了！");
  }
  QList<Dialogs::Shown> write(const QString& text) override {
    Child<CodeBox>(&w_, "txtcode")->setText(text);
    Dialogs::SetNextAnswer(QStringLiteral("fault"));
    Dialogs::SetNextConfirm(true);  // fault.txt is there already: the user replaces it
    w_.onSaveScript();
    return Messages();
  }

 private:
  frmmain w_;
};

class StoneSession : public Session {
 public:
  StoneSession(const QString& appDir, bool npcList) : w_(appDir), npcList_(npcList) {
    savedText = U(npcList ? kNpcListAddedMessage : kCopySavedMessage);
  }
  QList<Dialogs::Shown> write(const QString& text) override {
    Child<CodeBox>(&w_, "txtWord")->setText(text);
    Press(&w_, npcList_ ? "Command2" : "Command1");
    return Messages();
  }

 private:
  frmwarp w_;
  bool npcList_;
};

class EnemyBaseSession : public Session {
 public:
  EnemyBaseSession(const QString& appDir, bool table) : w_(appDir), table_(table) {
    savedText = U("保存成功，现在您可以进行其他操作了！");
  }
  QList<Dialogs::Shown> write(const QString& text) override {
    Child<CodeBox>(&w_, "txtcode")->setText(text);
    // The fault records are one field long, without an ID: the table's append asks first.
    if (table_) Dialogs::SetNextConfirm(true);
    Press(&w_, table_ ? "cmdsave" : "stt");
    const QList<Dialogs::Shown> shown = Messages();
    Dialogs::SetTestMode(true);  // an answer a refusal before the question left unused
    return shown;
  }

 private:
  frmebase w_;
  bool table_;
};

class TitleSession : public Session {
 public:
  TitleSession(const QString& appDir, bool config) : w_(appDir), config_(config) {
    savedText = U(config ? "保存成功，现在您可以关闭装备与称号关连进行其他操作了！"
                         : "添加并保存成功，现在您可以关闭装备与称号关连进行其他操作了！");
  }
  QList<Dialogs::Shown> write(const QString& text) override {
    if (config_) {
      Child<TextBox>(&w_, "wpid")->setText(QStringLiteral("5"));
      Child<TextBox>(&w_, "Text3")->setText(text);
      Press(&w_, "ADDR");
    } else {
      Child<TextBox>(&w_, "Text1")->setText(QStringLiteral("99"));
      Child<TextBox>(&w_, "Text2")->setText(text);
      Press(&w_, "ADD");
    }
    return Messages();
  }

 private:
  frmtitle w_;
  bool config_;
};

class WarpSession : public Session {
 public:
  explicit WarpSession(const QString& appDir) : w_(appDir) {
    savedText = U("保存成功！");
    savedIcon = Icon::Information;
  }
  // The text is the new entry's ID. An entry refused on adding never reaches the list, and the
  // user who was told so has nothing new to save.
  QList<Dialogs::Shown> write(const QString& text) override {
    Child<TextBox>(&w_, "bh")->setText(text);
    Child<TextBox>(&w_, "qs")->setText(QStringLiteral("100,1,2"));
    Child<TextBox>(&w_, "mw")->setText(QStringLiteral("200,3,4"));
    Press(&w_, "Command1");
    QList<Dialogs::Shown> shown = Messages();
    if (!shown.isEmpty()) return shown;
    Press(&w_, "Command3");
    return Messages();
  }

 private:
  frmwarpw w_;
};

class LibrarySession : public Session {
 public:
  // inNote: the text becomes the note of a new command, otherwise the command itself.
  LibrarySession(const QString& appDir, bool inNote) : w_(appDir), inNote_(inNote) {
    savedText = U("保存成功！下次开启本创体时会自动加载！");
  }
  QList<Dialogs::Shown> write(const QString& text) override {
    const QString entry =
        inNote_ ? QStringLiteral("cmd%1 :").arg(++count_) + text : text + U(":注释");
    Child<TextBox>(&w_, "Text1")->setText(entry);
    Press(&w_, "Command1");
    Press(&w_, "Command2");
    return Messages();
  }
  void dropRefused() override {
    ListBox* list = Child<ListBox>(&w_, "ls1");
    list->setSelectedIndex(list->count() - 1);
    Press(&w_, "Command3");
  }

 private:
  frmcode w_;
  bool inNote_;
  int count_ = 0;
};

// ---- writers ----

enum class Fault {
  ReadOnlyTarget,     // the file to write is read-only
  ReadOnlyFolder,     // its folder is read-only; the file is there
  ReadOnlyFolderNew,  // its folder is read-only; the file is not there yet
  ScriptGoneNoMkdir,  // SCript was removed and AppDir is read-only, so it cannot come back
  ScriptGone,         // SCript was removed while the window was open
  ScriptIsFile,       // a plain file named SCript stands where the folder was
  DiskFull,           // the seam fails the write with "No space left on device"
  DiskFullNew,        // the same, for a file the write would create
  DiskFullTmpfs,      // a real, full 64 KiB tmpfs
  Unencodable,        // the text holds an emoji; the file is GBK
};

const char* FaultName(Fault f) {
  switch (f) {
    case Fault::ReadOnlyTarget:
      return "read-only file";
    case Fault::ReadOnlyFolder:
      return "read-only folder";
    case Fault::ReadOnlyFolderNew:
      return "read-only folder, new file";
    case Fault::ScriptGoneNoMkdir:
      return "SCript removed, cannot be made";
    case Fault::ScriptGone:
      return "SCript removed";
    case Fault::ScriptIsFile:
      return "SCript is a file";
    case Fault::DiskFull:
      return "disk full";
    case Fault::DiskFullNew:
      return "disk full, new file";
    case Fault::DiskFullTmpfs:
      return "full tmpfs";
    case Fault::Unencodable:
      return "emoji in GBK";
  }
  return "?";
}

using Files = std::vector<std::pair<QString, QByteArray>>;

struct WriterSpec {
  const char* label;
  QString target;  // relative to AppDir
  QString folder;  // the target's folder relative to AppDir ("" for AppDir itself)
  Files files;     // the target's old bytes, and its companion's
  std::function<std::unique_ptr<Session>(const QString& appDir)> open;
  bool append = false;   // written by appending (otherwise replaced through a temporary file)
  bool creates = false;  // may create the target when it is missing
  bool keepsOld = true;  // a successful write leaves the old bytes at the start (the library
                         // rewrites its lists, which begin with the lines it read)
  // The two library files are written by one save: a fault on their common folder is one case.
  bool sharesFolderWrite = false;
  // The window's list keeps an entry whose save failed, and the next save writes it too.
  bool listKeepsEntry = false;
};

const std::vector<WriterSpec>& Writers() {
  static const std::vector<WriterSpec> writers = [] {
    const QString script = QString::fromLatin1(kScriptFolder);
    const QString command = U(kCommandFile);
    const QString note = U(kNoteFile);
    const Files library = {{command, Gbk(U("level \r\njob \r\n"))},
                           {note, Gbk(U("等级\r\n职业\r\n"))}};
    auto one = [](const QString& name, const char* head) { return Files{{name, OldTable(head)}}; };
    std::vector<WriterSpec> w;
    w.push_back({.label = "script save",
                 .target = script + "/fault.txt",
                 .folder = script,
                 .files = one(script + "/fault.txt", "旧的脚本\r\nblock item 1 \r\n"),
                 .open = [](const QString& d) { return std::make_unique<ScriptSession>(d); },
                 .creates = true,
                 .keepsOld = false});
    w.push_back({.label = "npc~.txt",
                 .target = script + "/npc~.txt",
                 .folder = script,
                 .files = one(script + "/npc~.txt", "Warp\t旧的传送石\t0\t501\r\n"),
                 .open = [](const QString& d) { return std::make_unique<StoneSession>(d, false); },
                 .append = true,
                 .creates = true});
    w.push_back({.label = "npc.txt",
                 .target = "npc.txt",
                 .files = one("npc.txt", "# 服务器的NPC\r\nWarp\t法兰城\t0\t500\r\n"),
                 .open = [](const QString& d) { return std::make_unique<StoneSession>(d, true); },
                 .append = true});
    w.push_back(
        {.label = "enemybase~.txt",
         .target = script + "/enemybase~.txt",
         .folder = script,
         .files = one(script + "/enemybase~.txt", "旧怪物\t1\t2\t3\r\n"),
         .open = [](const QString& d) { return std::make_unique<EnemyBaseSession>(d, false); },
         .append = true,
         .creates = true});
    w.push_back(
        {.label = "enemybase.txt",
         .target = "enemybase.txt",
         .files = one("enemybase.txt", "# 怪物\r\n哥布林\t1\t2\t3\r\n"),
         .open = [](const QString& d) { return std::make_unique<EnemyBaseSession>(d, true); },
         .append = true});
    w.push_back(
        {.label = "titlename.txt",
         .target = "titlename.txt",
         .files = one("titlename.txt", "1\t勇者\r\n2\t贤者\r\n"),
         .open = [](const QString& d) { return std::make_unique<TitleSession>(d, false); }});
    w.push_back({.label = "titleconfig.txt",
                 .target = "titleconfig.txt",
                 .files = one("titleconfig.txt", "EQUIPEVENT=0,EQUIPITEM=1,TITLE=1\r\n"),
                 .open = [](const QString& d) { return std::make_unique<TitleSession>(d, true); }});
    w.push_back({.label = "warp.txt",
                 .target = "warp.txt",
                 .files = one("warp.txt", "1\t100\t10\t10\t200\t20\t20\r\n"),
                 .open = [](const QString& d) { return std::make_unique<WarpSession>(d); },
                 .creates = true,
                 .listKeepsEntry = true});
    w.push_back(
        {.label = "NPC常用代码.txt",
         .target = command,
         .files = library,
         .open = [](const QString& d) { return std::make_unique<LibrarySession>(d, false); },
         .creates = true,
         .listKeepsEntry = true});
    w.push_back({.label = "NPC常用代码~.txt",
                 .target = note,
                 .files = library,
                 .open = [](const QString& d) { return std::make_unique<LibrarySession>(d, true); },
                 .creates = true,
                 .sharesFolderWrite = true,
                 .listKeepsEntry = true});
    return w;
  }();
  return writers;
}

bool InScript(const WriterSpec& w) { return w.folder == QLatin1String(kScriptFolder); }

// Whether the pair makes a case of its own.
bool Applies(const WriterSpec& w, Fault f) {
  switch (f) {
    case Fault::ReadOnlyTarget:
    case Fault::DiskFull:
    case Fault::Unencodable:
      return true;
    case Fault::ReadOnlyFolder:
      return !w.sharesFolderWrite;
    case Fault::ReadOnlyFolderNew:
      return w.creates && !w.sharesFolderWrite;
    case Fault::DiskFullNew:
      return w.creates;
    case Fault::DiskFullTmpfs:
      return !w.sharesFolderWrite;  // the command file, written first, meets the full disk
    case Fault::ScriptGoneNoMkdir:
    case Fault::ScriptGone:
    case Fault::ScriptIsFile:
      return InScript(w);
  }
  return false;
}

// Faults under which the write is right to succeed: the windows make SCript again, and adding
// to the end of a file that is there needs no write permission on its folder.
bool ExpectSuccess(const WriterSpec& w, Fault f) {
  return f == Fault::ScriptGone || (f == Fault::ReadOnlyFolder && w.append);
}

// ---- a real full disk ----

// A tmpfs mounted over a folder, unmounted (lazily, should a file still be open) on destruction.
class TmpfsMount {
 public:
  bool mount(const QString& folder, QString* reason) {
    const QByteArray path = QFile::encodeName(folder);
    if (::mount("gmscribe-faults", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                "size=64k,mode=0755") != 0) {
      *reason = QString::fromLocal8Bit(std::strerror(errno));
      return false;
    }
    path_ = path;
    return true;
  }
  ~TmpfsMount() {
    if (!path_.isEmpty()) ::umount2(path_.constData(), MNT_DETACH);
  }

 private:
  QByteArray path_;
};

// Writes a file until the file system has no room left; false when it never filled up.
bool FillDisk(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const QByteArray chunk(512, 'z');
  bool full = false;
  for (int i = 0; i < 100000 && !full; ++i) {
    const ssize_t n = ::write(fd, chunk.constData(), size_t(chunk.size()));
    if (n < 0) full = errno == ENOSPC;
    if (n < 0 && !full) break;
  }
  ::close(fd);
  return full;
}

// Undoes a fault when it goes out of scope, whatever the test's outcome, so that a failing
// case neither leaves a read-only folder that cannot be cleaned up nor a fault for the next.
struct Undo {
  std::function<void()> action;
  void now() {
    if (action) action();
    action = nullptr;
  }
  ~Undo() { now(); }
};

// ---- readers ----

enum class ReadCase { Folder, Unreadable, Empty, HugeLine, Binary };

const char* ReadCaseName(ReadCase c) {
  switch (c) {
    case ReadCase::Folder:
      return "a folder";
    case ReadCase::Unreadable:
      return "unreadable";
    case ReadCase::Empty:
      return "zero bytes";
    case ReadCase::HugeLine:
      return "one 50 MB line";
    case ReadCase::Binary:
      return "binary";
  }
  return "?";
}

enum class Reader { Items, Pets, Skills, WarpPoints, TitleNames, TitleConfig, Commands };

struct ReaderSpec {
  Reader reader;
  const char* file;
  const char* list;         // the list that file fills
  const char* statusLabel;  // the load status line, or nullptr
  const char* loadedText;   // its text when every file was read
  const char* failedText;   // and when this one could not be
  QStringList samples;      // the window's other files, from the sample folder
};

const std::vector<ReaderSpec>& Readers() {
  static const std::vector<ReaderSpec> readers = {
      {Reader::Items,
       "itemset.txt",
       "lsitem",
       "lblnote_10",
       "*加载文件成功!",
       "*加载文件失败!请检查文件是否完整!",
       {"enemy.txt"}},
      {Reader::Pets,
       "enemy.txt",
       "ls2",
       "lblnote_10",
       "*加载文件成功!",
       "*加载文件失败!请检查文件是否完整!",
       {"itemset.txt"}},
      {Reader::Skills,
       "tech.txt",
       "ls1",
       "lblnote_10",
       "*加载文件成功!",
       "*加载文件失败!不过不影响制作.",
       {}},
      {Reader::WarpPoints,
       "warp.txt",
       "ls1",
       "lblnote_0",
       "Warp.txt文件加载成功!",
       "*读取Warp.txt文件失败!",
       {}},
      {Reader::TitleNames,
       "titlename.txt",
       "lst",
       "lblnote_8",
       "*加载文件成功!",
       "*加载文件失败!请检查文件是否完整!",
       {"itemset.txt", "titleconfig.txt"}},
      {Reader::TitleConfig,
       "titleconfig.txt",
       "ls3",
       "lblnote_8",
       "*加载文件成功!",
       "*加载文件失败!请检查文件是否完整!",
       {"itemset.txt", "titlename.txt"}},
      {Reader::Commands, kCommandFile, "ls1", nullptr, nullptr, nullptr, {}},
  };
  return readers;
}

std::unique_ptr<QWidget> OpenReader(Reader reader, const QString& appDir) {
  switch (reader) {
    case Reader::Items:
    case Reader::Pets:
      return std::make_unique<frmmain>(appDir);
    case Reader::Skills:
      return std::make_unique<frmebase>(appDir);
    case Reader::WarpPoints:
      return std::make_unique<frmwarpw>(appDir);
    case Reader::TitleNames:
    case Reader::TitleConfig:
      return std::make_unique<frmtitle>(appDir);
    case Reader::Commands:
      return std::make_unique<frmcode>(appDir);
  }
  return nullptr;
}

// Made once: a line of 50 MB of GBK text without a TAB or a line end, and 64 KiB of noise in
// which NUL bytes are common.
const QByteArray& HugeLine() {
  static const QByteArray bytes = [] {
    const QByteArray unit = Gbk(U("传送石"));
    QByteArray b;
    b.reserve(50 * 1024 * 1024 + unit.size());
    while (b.size() < 50 * 1024 * 1024) b += unit;
    return b;
  }();
  return bytes;
}

constexpr quint32 kNoiseSeed = 20240917;

const QByteArray& Noise() {
  static const QByteArray bytes = [] {
    QRandomGenerator random(kNoiseSeed);
    QByteArray b(64 * 1024, Qt::Uninitialized);
    for (char& c : b) {
      const quint32 r = random.generate();
      c = (r & 0x700) == 0 ? '\0' : char(r & 0xFF);
    }
    return b;
  }();
  return bytes;
}

}  // namespace

class FaultsTest : public QObject {
  Q_OBJECT

  void runWriter(int writerIndex, Fault fault);

 private slots:
  void initTestCase() {
    Dialogs::SetTestMode(true);
    if (RealPermissions()) {
      qInfo("read-only files and folders: real permission bits (chmod), running as uid %u",
            unsigned(::geteuid()));
    } else {
      qInfo("read-only files and folders: simulated with FaultEnv (%s)",
            ::geteuid() == 0 ? "root is not stopped by permission bits"
                             : "set GMSCRIBE_REAL_PERMISSIONS=1 for real permission bits");
    }
    // A mount of our own must not outlive a crash of this test: keep it in a private namespace
    // when the process may have one.
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0) {
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    }
  }
  void init() { Dialogs::TakeShown(); }

  // The cases the kernel refuses by permission: run once more as an ordinary user.
  void writerPermissionFaults_data();
  void writerPermissionFaults();
  void writerFaults_data();
  void writerFaults();

  void readerFaults_data();
  void readerFaults();
};

namespace {

void AddWriterRows(std::initializer_list<Fault> faults) {
  QTest::addColumn<int>("writer");
  QTest::addColumn<int>("fault");
  const auto& writers = Writers();
  for (int i = 0; i < int(writers.size()); ++i) {
    for (Fault f : faults) {
      if (!Applies(writers[size_t(i)], f)) continue;
      QTest::addRow("%s / %s", writers[size_t(i)].label, FaultName(f)) << i << int(f);
    }
  }
}

}  // namespace

void FaultsTest::writerPermissionFaults_data() {
  AddWriterRows({Fault::ReadOnlyTarget, Fault::ReadOnlyFolder, Fault::ReadOnlyFolderNew,
                 Fault::ScriptGoneNoMkdir});
}
void FaultsTest::writerPermissionFaults() {
  QFETCH(int, writer);
  QFETCH(int, fault);
  runWriter(writer, Fault(fault));
}

void FaultsTest::writerFaults_data() {
  AddWriterRows({Fault::ScriptGone, Fault::ScriptIsFile, Fault::DiskFull, Fault::DiskFullNew,
                 Fault::DiskFullTmpfs, Fault::Unencodable});
}
void FaultsTest::writerFaults() {
  QFETCH(int, writer);
  QFETCH(int, fault);
  runWriter(writer, Fault(fault));
}

void FaultsTest::runWriter(int writerIndex, Fault fault) {
  const WriterSpec& w = Writers()[size_t(writerIndex)];
  const bool real = RealPermissions();
  TempDir dir;
  QVERIFY(dir.valid());
  const QString appDir = dir.path();
  const QString root = appDir.chopped(1);

  TmpfsMount tmpfs;
  if (fault == Fault::DiskFullTmpfs) {
    QString reason;
    if (!tmpfs.mount(root, &reason)) {
      QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs on %1: %2").arg(root, reason)));
    }
  }

  // The server folder as the window finds it when it opens.
  for (const auto& [name, bytes] : w.files) QVERIFY(dir.writeFile(name, bytes));
  QVERIFY(QDir().mkpath(appDir + QLatin1String(kScriptFolder)));
  if (fault == Fault::ReadOnlyFolderNew || fault == Fault::DiskFullNew) {
    for (const auto& [name, bytes] : w.files) QVERIFY(QFile::remove(dir.filePath(name)));
  }

  FaultEnv env;
  ScopedEnv scoped(&env);
  std::unique_ptr<Session> session = w.open(appDir);
  {
    const QList<Dialogs::Shown> atLoad = Dialogs::TakeShown();
    QVERIFY2(atLoad.isEmpty(), qPrintable(atLoad.value(0).text));
  }

  // The fault strikes while the window is open.
  const QString targetName = DisplayName(w.target);
  const QString folderPath = w.folder.isEmpty() ? root : appDir + w.folder;
  const QString scriptPath = appDir + QLatin1String(kScriptFolder);
  const QString permissionDenied = QStringLiteral("Permission denied");
  QString named = targetName;  // what the message must name
  Undo undo;
  switch (fault) {
    case Fault::ReadOnlyTarget:
      if (real) {
        QVERIFY(SetMode(dir.filePath(w.target), 0444));
        undo.action = [&] { SetMode(dir.filePath(w.target), 0644); };
      } else {
        // Refused whichever way the window writes: appending, or replacing it (QSaveFile
        // will not replace a file it could not write to).
        env.Fail(FaultEnv::Op::Append, targetName, permissionDenied);
        env.Fail(FaultEnv::Op::WriteBeforeTemp, targetName, permissionDenied);
      }
      break;
    case Fault::ReadOnlyFolder:
    case Fault::ReadOnlyFolderNew:
      if (real) {
        QVERIFY(SetMode(folderPath, 0555));
        undo.action = [&] { SetMode(folderPath, 0755); };
      } else {
        // What a read-only folder refuses: a new entry in it, be it a temporary file, a new
        // file or a folder. Adding to a file already there is not among them. A read-only data
        // folder still has its SCript, a folder of its own, to take the backups.
        if (w.folder.isEmpty()) {
          env.Fail(FaultEnv::Op::WriteBeforeTemp, targetName, permissionDenied);
          env.Fail(FaultEnv::Op::MakeDir, QString::fromLatin1(kScriptFolder), permissionDenied);
        } else {
          env.Fail(FaultEnv::Op::WriteBeforeTemp, QString(), permissionDenied);
          env.Fail(FaultEnv::Op::MakeDir, QString(), permissionDenied);
        }
        if (fault == Fault::ReadOnlyFolderNew)
          env.Fail(FaultEnv::Op::Append, targetName, permissionDenied);
      }
      break;
    case Fault::ScriptGoneNoMkdir:
      QVERIFY(QDir(scriptPath).removeRecursively());
      named = QString::fromLatin1(kScriptFolder);
      if (real) {
        QVERIFY(SetMode(root, 0555));
        undo.action = [&] { SetMode(root, 0755); };
      } else {
        env.Fail(FaultEnv::Op::MakeDir, QString::fromLatin1(kScriptFolder), permissionDenied);
      }
      break;
    case Fault::ScriptGone:
      QVERIFY(QDir(scriptPath).removeRecursively());
      break;
    case Fault::ScriptIsFile:
      QVERIFY(QDir(scriptPath).removeRecursively());
      QVERIFY(dir.writeFile(QString::fromLatin1(kScriptFolder), Gbk(U("用户自己的文件\r\n"))));
      undo.action = [&] { QFile::remove(scriptPath); };
      break;
    case Fault::DiskFull:
    case Fault::DiskFullNew:
      env.Fail(FaultEnv::Op::Append, targetName, QStringLiteral("No space left on device"));
      env.Fail(FaultEnv::Op::WriteAfterTemp, targetName, QStringLiteral("No space left on device"));
      break;
    case Fault::DiskFullTmpfs:
      QVERIFY2(FillDisk(appDir + "zz-filler"), "the tmpfs did not fill up");
      undo.action = [&] { QFile::remove(appDir + "zz-filler"); };
      break;
    case Fault::Unencodable:
      break;
  }

  const Snapshot before = Take(root);
  const bool targetExisted = QFileInfo::exists(dir.filePath(w.target));
  const QByteArray oldTarget = dir.readFile(w.target);
  // Longer than the room left in the last page of an old table.
  const QString firstTag = fault == Fault::Unencodable ? U("坏的") : U("第一条");
  const QString text = firstTag + (fault == Fault::Unencodable ? kEmoji : QString()) +
                       U("记录，长得足以越过旧表格最后一页剩下的空间");
  const QList<Dialogs::Shown> shown = session->write(text);

  if (ExpectSuccess(w, fault)) {
    QCOMPARE(shown.size(), 1);
    QCOMPARE(gm::test::MessageHead(shown[0].text), session->savedText);
    QCOMPARE(shown[0].icon, session->savedIcon);
    const QByteArray now = dir.readFile(w.target);
    QVERIFY2(now.contains(Gbk(text)), now.left(200).constData());
    if (targetExisted) QVERIFY(now.startsWith(oldTarget));
    // Nothing else was touched; a table that was there is backed up first.
    Snapshot expected = before;
    QList<QByteArray> backups;
    Snapshot after = WithoutBackupsOf(before, Take(root), targetName, &backups);
    if (w.folder.isEmpty() && targetExisted) {
      QCOMPARE(backups, QList<QByteArray>{oldTarget});
    }
    for (Snapshot* s : {&expected, &after}) {
      s->erase(w.target);
      s->erase(QString::fromLatin1(kScriptFolder));
    }
    QVERIFY2(after == expected, qPrintable(Differences(expected, after)));
  } else {
    const Snapshot after = Take(root);
    QVERIFY2(after == before, qPrintable(Differences(before, after)));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Icon::Critical);
    QVERIFY2(gm::test::MessageHead(shown[0].text) != session->savedText, qPrintable(shown[0].text));
    QVERIFY2(shown[0].text.contains(U("“") + named + U("”")), qPrintable(shown[0].text));
    if (fault == Fault::Unencodable)
      QVERIFY2(shown[0].text.contains(kEmoji), qPrintable(shown[0].text));
    // The seam's reasons are its own texts; a real full disk and real permission bits give the
    // system's reason, which the user reads in Chinese.
    if (fault == Fault::DiskFull || fault == Fault::DiskFullNew) {
      QVERIFY2(shown[0].text.contains(QStringLiteral("No space left on device")),
               qPrintable(shown[0].text));
    }
    if (fault == Fault::DiskFullTmpfs) {
      QVERIFY2(shown[0].text.endsWith(U("：磁盘空间不足")), qPrintable(shown[0].text));
    }
    if (real && (fault == Fault::ReadOnlyTarget || fault == Fault::ReadOnlyFolder ||
                 fault == Fault::ReadOnlyFolderNew || fault == Fault::ScriptGoneNoMkdir)) {
      QVERIFY2(shown[0].text.endsWith(U("：没有权限")), qPrintable(shown[0].text));
    }
  }

  // The trouble is over; the same window saves as if nothing had happened.
  undo.now();
  env.Clear();
  if (fault == Fault::Unencodable) session->dropRefused();
  const QString second = U("第二条记录，同样长得足以越过一页剩下的空间");
  const QList<Dialogs::Shown> again = session->write(second);
  QCOMPARE(again.size(), 1);
  QVERIFY2(gm::test::MessageHead(again[0].text) == session->savedText, qPrintable(again[0].text));
  QCOMPARE(again[0].icon, session->savedIcon);
  const QByteArray now = dir.readFile(w.target);
  QVERIFY2(now.contains(Gbk(second)), now.left(200).constData());
  if (targetExisted && w.keepsOld) QVERIFY(now.startsWith(oldTarget));
  if (w.target.endsWith(QLatin1String("fault.txt"))) QCOMPARE(now, Gbk(second) + "\r\n");
  if (ExpectSuccess(w, fault)) return;
  if (w.listKeepsEntry && fault != Fault::Unencodable) {
    // The entry the failed save could not write was not lost from the list.
    QVERIFY2(now.contains(Gbk(text)), now.right(300).toPercentEncoding(" \t#").constData());
  } else {
    // Not even the start of the refused record made it: a partial append taken back only in
    // part would show here, before the second record.
    QVERIFY2(!now.contains(Gbk(firstTag)), now.right(300).toPercentEncoding(" \t#").constData());
  }
}

void FaultsTest::readerFaults_data() {
  QTest::addColumn<int>("reader");
  QTest::addColumn<int>("readCase");
  const auto& readers = Readers();
  for (int i = 0; i < int(readers.size()); ++i) {
    for (ReadCase c : {ReadCase::Folder, ReadCase::Unreadable, ReadCase::Empty, ReadCase::HugeLine,
                       ReadCase::Binary}) {
      QTest::addRow("%s / %s", readers[size_t(i)].file, ReadCaseName(c)) << i << int(c);
    }
  }
}

void FaultsTest::readerFaults() {
  QFETCH(int, reader);
  QFETCH(int, readCase);
  const ReaderSpec& r = Readers()[size_t(reader)];
  const ReadCase c = ReadCase(readCase);
  const QString file = U(r.file);
  TempDir dir;
  QVERIFY(dir.valid());
  for (const QString& sample : r.samples) QVERIFY(dir.writeFile(sample, Sample(sample)));
  QVERIFY(QDir().mkpath(dir.filePath(QString::fromLatin1(kScriptFolder))));

  FaultEnv env;
  ScopedEnv scoped(&env);
  Undo undo;
  switch (c) {
    case ReadCase::Folder:
      QVERIFY(QDir().mkpath(dir.filePath(file)));
      QVERIFY(dir.writeFile(file + "/inside.txt", "kept"));
      break;
    case ReadCase::Unreadable:
      QVERIFY(dir.writeFile(file, Gbk(U("一行内容足够长的表格行\r\n"))));
      break;  // and made unreadable once the snapshot is taken
    case ReadCase::Empty:
      QVERIFY(dir.writeFile(file, QByteArray()));
      break;
    case ReadCase::HugeLine:
      QVERIFY(dir.writeFile(file, HugeLine()));
      break;
    case ReadCase::Binary:
      QVERIFY(dir.writeFile(file, Noise()));
      break;
  }
  const bool fails = c == ReadCase::Folder || c == ReadCase::Unreadable;
  // Taken while everything can be read, so that it also holds the unreadable file's bytes.
  const Snapshot before = Take(dir.path().chopped(1));
  if (c == ReadCase::Unreadable) {
    if (RealPermissions()) {
      QVERIFY(SetMode(dir.filePath(file), 0));
      undo.action = [&] { SetMode(dir.filePath(file), 0644); };
    } else {
      env.Fail(FaultEnv::Op::Read, file, QStringLiteral("Permission denied"));
    }
  }

  QElapsedTimer clock;
  clock.start();
  std::unique_ptr<QWidget> w = OpenReader(r.reader, dir.path());
  const qint64 openMs = clock.elapsed();
  const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
  if (fails) {
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Icon::Critical);
    QVERIFY2(shown[0].text.startsWith(U("无法读取文件“") + file + U("”：")),
             qPrintable(shown[0].text));
    QCOMPARE(Child<ListBox>(w.get(), r.list)->count(), 0);
  } else {
    QVERIFY2(shown.isEmpty(), qPrintable(shown.value(0).text));
  }
  if (r.statusLabel) {
    const QString status = Child<Label>(w.get(), r.statusLabel)->text();
    if (fails) {
      QCOMPARE(status, U(r.failedText));
    } else if (r.reader == Reader::WarpPoints && Child<ListBox>(w.get(), r.list)->count() == 0) {
      QCOMPARE(status, U("*资料正在加载,请稍候..."));  // a file without entries says nothing
    } else {
      QCOMPARE(status, U(r.loadedText));
    }
  }
  if (c == ReadCase::HugeLine) QVERIFY2(openMs < 10000, qPrintable(QString::number(openMs)));

  // Opening a window only reads.
  QCOMPARE(env.calls(FaultEnv::Op::WriteBeforeTemp), 0);
  QCOMPARE(env.calls(FaultEnv::Op::Append), 0);
  QCOMPARE(env.calls(FaultEnv::Op::MakeDir), 0);
  undo.now();
  env.Clear();
  QVERIFY2(Take(dir.path().chopped(1)) == before, "opening the window changed the folder");

  // A file the window could not read is never replaced by what it did not read, even once it
  // could be; one it did read goes back byte for byte when nothing was changed.
  if (r.reader == Reader::WarpPoints) {
    Press(w.get(), "Command3");
    const QList<Dialogs::Shown> saved = Dialogs::TakeShown();
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved[0].icon, fails ? Icon::Critical : Icon::Information);
  } else if (r.reader == Reader::Commands && fails) {
    Child<TextBox>(w.get(), "Text1")->setText(QStringLiteral("x"));
    Press(w.get(), "Command1");
    Press(w.get(), "Command2");
    const QList<Dialogs::Shown> saved = Dialogs::TakeShown();
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved[0].icon, Icon::Critical);
  }
  if (r.reader == Reader::WarpPoints || r.reader == Reader::Commands) {
    // A save of what was read keeps a backup of the bytes it replaced with the same bytes;
    // a refused one keeps none.
    QList<QByteArray> backups;
    const Snapshot after = WithoutBackupsOf(before, Take(dir.path().chopped(1)), file, &backups);
    QVERIFY2(after == before, "a save changed what it could not read or did not change");
    if (fails || r.reader != Reader::WarpPoints) {
      QCOMPARE(backups.size(), 0);
    } else {
      QCOMPARE(backups, QList<QByteArray>{before.at(file)});
    }
  }
}

QTEST_MAIN(FaultsTest)
#include "tst_faults.moc"

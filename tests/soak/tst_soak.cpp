// The monkey soak: every window open on a copy of the sample server folder and a long seeded
// walk of random user actions (typing, clicks, menus, presets, saves with scripted answers).
// Each save is checked against the file it wrote; at the end no table has lost a byte.
//
// GMSCRIBE_SOAK_SEED=<n> repeats a run, GMSCRIBE_SOAK_ACTIONS=<n> sets its length (20000),
// GMSCRIBE_SOAK_TRACE=1 prints every action.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QtTest>
#include <array>
#include <cstdio>
#include <deque>
#include <optional>
#include <random>

#include "store/folderrules.h"
#include "ui/chtool.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/frame.h"
#include "store/textio.h"
#include "store/writelog.h"
#include "text/textops.h"
#include "forms/frmcode/commands.h"
#include "forms/frmmain/frmmain.h"
#include "forms/frmmain/scriptops.h"
#include "forms/frmwarpw/warppoints.h"
#include "support/faultenv.h"
#include "support/textfixtures.h"

using namespace gm;
using gm::test::U;

namespace {

// ---- what the windows may say ----

// Success texts and the icon each comes with.
const QMap<QString, Icon>& SuccessTexts() {
  // Matched by the whole text. If a window changes its wording, checkMessages reports an unknown
  // non-critical message, and checkSave counts that save as refused and then objects to the bytes
  // it wrote.
  static const QMap<QString, Icon> texts = {
      {U("保存成功，现在您可以进行其他操作了！"), Icon::Exclamation},  // script, monster record
      {U("保存成功，现在您可以关闭传送石制作进行其他操作了！"), Icon::Exclamation},
      {U("添加成功，现在您可以关闭传送石制作进行其他操作了！"), Icon::Exclamation},
      {U("保存成功！"), Icon::Information},
      {U("添加并保存成功，现在您可以关闭装备与称号关连进行其他操作了！"), Icon::Exclamation},
      {U("保存成功，现在您可以关闭装备与称号关连进行其他操作了！"), Icon::Exclamation},
      {U("保存成功！下次开启本创体时会自动加载！"), Icon::Exclamation},
  };
  return texts;
}

// Refusals with a fixed text; any other critical message must come from a failed file operation
// or a refused record and is tallied as such.
const QStringList& KnownRefusals() {
  // Being listed here changes only the tally. A critical message with another text does not fail
  // the run; checkMessages counts it in otherCriticals_, which is printed at the end.
  static const QStringList texts = {
      U("系统检测到您的NPC代码区里面没内容！"),
      U("文件名不能含有“/”或“\\”，也不能是“.”或“..”！"),
      U("对话的次数须是-32768到32767之间的整数！"),
      U("所在地图的写法应为“地图 X Y”（用空格隔开）！"),
      U("目的地图的写法应为“地图 X Y”（用空格隔开）！"),
      U("请确定npc.txt在目录下！"),
      U("系统检测到您的代码区为空!不予保存!"),
      U("系统检测到您的目录下不存在enemybase.txt文件!"),
      U("系统检测到您的称号ID或称号名称未填写!"),
      U("系统检测到您的关连物品ID或称号ID未填写!"),
  };
  return texts;
}
// checkMessages looks for this text before it demands the critical icon of everything that is not
// a success; without that order this refusal would be reported as an unknown message.
const char kLibraryEmptyAdd[] = "代码窗内无内容，不允许添加!";  // the one refusal with an exclamation
// Compared with endsWith, because the message begins with a part that varies. The tally uses the
// suffix alone, so the variants are counted together.
const char kFieldBreakSuffix[] = "一栏里有制表符或换行，写进enemybase.txt会打乱字段，请先删掉再双击代码框。";

const QStringList& KnownPrompts() {
  static const QStringList prompts = {U("请输入要保存的文件名:(不用输入后缀)"), U("请输入物品编号."),
                                      U("请输入宠物编号."), U("请输入对话的次数.")};
  return prompts;
}

// ---- random input ----

class Rng {
 public:
  // One seed gives one sequence. The standard fixes the output of mt19937_64 but not the
  // algorithms of the distribution classes, so the helpers below use plain remainders to keep a
  // seed repeatable between standard libraries.
  explicit Rng(quint64 seed) : gen_(seed) {}
  // Gives 0 to n - 1. For n of 1 or less it gives 0 without drawing, so a choice among one thing
  // does not advance the sequence.
  int below(int n) { return n <= 1 ? 0 : int(gen_() % quint64(n)); }
  bool chance(int percent) { return below(100) < percent; }
  bool oneIn(int n) { return below(n) == 0; }
  // The list must not be empty: below(0) gives 0, and at(0) would then be out of range. The result
  // refers into the list, so the list must outlive its use.
  template <typename T>
  const T& pick(const QList<T>& list) { return list.at(below(int(list.size()))); }

 private:
  std::mt19937_64 gen_;
};

// Each character here is a single UTF-16 unit, so taking one at a random index never cuts a
// surrogate pair in half.
const QString kCommonCjk = U(
    "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过"
    "子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体"
    "制机当使点从业本去把性好应开它合还因由其些然前外天铜剑铁盾甲布衣哥布林王史莱姆猎人勇者称号村"
    "长传送石猫龙飞");

// Texts that mean something to some box: IDs, map points both ways, item and skill prefixes.
QString StructuredText(Rng& r) {
  // Draws 0 to 7; 7 has no case of its own and falls to the default, which gives two numbers where
  // case 2 gives three, for example "1200 45" against "1002 45 210".
  switch (r.below(8)) {
    case 0: return QString::number(r.below(100000));
    case 1: return QString::number(r.below(30));
    case 2: return QStringLiteral("%1 %2 %3").arg(1000 + r.below(5)).arg(r.below(300)).arg(r.below(300));
    case 3: return QStringLiteral("%1,%2,%3").arg(1000 + r.below(5)).arg(r.below(300)).arg(r.below(300));
    case 4: {
      static const QStringList prefixes = {U("铜"), U("铜剑"), U("铁"), U("小"), U("哥布林"), U("布衣"),
                                           U("攻击"), U("火"), U("勇"), U("王"), U("小鸡"), "1", "12",
                                           "120", "3", "7300", "26", "10001"};
      return r.pick(prefixes);
    }
    case 5: {
      QString s;
      for (int i = 0, n = 1 + r.below(3); i < n; ++i) s += kCommonCjk.at(r.below(int(kCommonCjk.size())));
      return s;
    }
    case 6: return U("命令") + QString::number(r.below(10)) + ':' + U("注释");
    default: return QStringLiteral("%1 %2").arg(r.below(3000)).arg(r.below(300));
  }
}

// Gives characters that QTest::keyClicks can type. Two calls in five try a structured text and
// keep it only if it is printable ASCII: "1002,40,7" passes, a text with Chinese characters does
// not and is replaced by a random run. maxLength bounds that run, not the structured text.
QString AsciiText(Rng& r, int maxLength) {
  if (r.chance(40)) {
    QString s = StructuredText(r);
    bool ascii = true;
    for (QChar c : s) ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (ascii) return s;
  }
  QString s;
  // 0x20 plus 0 to 0x5E, so from the space to the tilde; 0x7F, a control character, is left out.
  for (int i = 0, n = 1 + r.below(maxLength); i < n; ++i) s += QChar(0x20 + r.below(0x5F));
  return s;
}

// Any text a user could paste or an input method could commit, a few characters long.
QString AnyText(Rng& r, int maxLength) {
  // A structured text is returned as it is, whatever maxLength says.
  if (r.chance(30)) return StructuredText(r);
  static const QStringList special = {
      "\t", "\r", "\n", "\r\n", U("　"), U("\u00a0"), U("€"), QString(QChar(0xE000)), U("あ"), U("１"),
      "\"", "#", ",", "|", ":", " ", "  ", U("："), U("\ufeff"), U("\u200b"), U("？"), U("·")};
  static const QStringList unencodable = {U("😀"), U("𠀀"), U("한"), U("ก"), U("\u0301"), U("🀄")};
  QString s;
  // Counts pieces, some of which are two UTF-16 units long, so the length is tested too. With
  // maxLength 10 the loop stops once 12 units are held; from 11 a two-unit piece can still be
  // added, so 13 is the longest result.
  for (int i = 0, n = 1 + r.below(maxLength); i < n && s.size() < maxLength + 2; ++i) {
    // Shares in a thousand: 300 ASCII, 350 common Chinese, 200 special, 100 from the unencodable
    // list, 47 control characters and 3 lone surrogates. The last are kept rare because one such
    // character can be enough to make a whole save fail.
    const int p = r.below(1000);
    if (p < 300) {
      s += QChar(0x20 + r.below(0x5F));
    } else if (p < 650) {
      s += kCommonCjk.at(r.below(int(kCommonCjk.size())));
    } else if (p < 850) {
      s += r.pick(special);
    } else if (p < 950) {
      s += r.pick(unencodable);
    } else if (p < 997) {
      static const char16_t controls[] = {0x01, 0x07, 0x1B, 0x7F, 0x00, 0x0B, 0x0C, 0x85};
      s += QChar(controls[r.below(8)]);
    } else {
      // A lone surrogate, high or low; the low ones include the range the text layer uses to
      // carry undecodable bytes.
      static const char16_t lone[] = {0xD800, 0xDBFF, 0xDC80, 0xDCB0, 0xDCFF, 0xDFFF};
      // Three of the six, 0xDC80, 0xDCB0 and 0xDCFF, fall in the range HasEscape looks for. If a
      // save let one through as a raw byte, NewUndecodableLine would find it in the file.
      s += QChar(lone[r.below(6)]);
    }
  }
  return s;
}

// The script area as a save writes it: the lines the document holds (a no-break space stays one).
QString ScriptAreaText(QWidget* main) {
  // Lines are joined by CR LF with none after the last; checkSave adds the final one when it works
  // out the expected file. The window must have a child named txtcode, as the result of findChild
  // is used at once.
  return main->findChild<CodeBox*>(QStringLiteral("txtcode"))->lines().join(QStringLiteral("\r\n"));
}

QString ScriptName(Rng& r) {
  // Built once, on the first call. Besides plain names it holds blanks, path separators, parent
  // and absolute paths, and a name of 301 characters, more than the 255 bytes that common file
  // systems take for one name.
  static const QStringList pool = [] {
    QStringList p = {"a", "test", U("脚本"), U("村长对话"), "npc", "x.txt", "../x", "a/b", "..", ".",
                     "a\\b", " x ", "   ", "", U("中文 名字"), U("😀"), "a\tb", "a\nb", "-", "~",
                     "npc~", "enemybase~", "../../etc/x", "/abs", QString(301, u'x'), U("给宠")};
    // The NUL is joined on as a QChar because a plain C string literal would end at it. The other
    // two are lone surrogates, one high and one low.
    p << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << QString(QChar(0xD800)) + "x"
      << QString(QChar(0xDC85));
    return p;
  }();
  if (r.chance(8)) return AnyText(r, 5);
  return r.pick(pool);
}

QString TalkAnswer(Rng& r) {
  // The values sit around the limits of the 16-bit range: -32768 is the lowest number inside it
  // and 32768 the first one above it. The rest are forms a number parser may or may not take, such
  // as a sign, spaces around the digits, a fraction or a full-width digit.
  static const QStringList pool = {"", "  ", "0", "1", "2", "3", "5", "10", "-1", "-32768", "32768",
                                   "40000", "abc", "1.5", " 4 ", "+3", U("３"), "99999999999999",
                                   "12a", "\t2", "-0"};
  if (r.chance(30)) return QString::number(1 + r.below(30));
  return r.pick(pool);
}

QString IdAnswer(Rng& r) {
  // 15 in 100 answers are blank, half of them empty and half three spaces. Of the other 85, 60%
  // are structured, so about 51 in 100 overall, and about 34 are free text.
  if (r.chance(15)) return r.chance(50) ? QString() : QStringLiteral("   ");
  return r.chance(60) ? StructuredText(r) : AnyText(r, 6);
}

// ---- the windows and their controls ----

enum WindowIndex { kMain, kWarp, kWarpw, kEbase, kTitle, kCode, kWindowCount };
// Indexed by WindowIndex, so the order must stay the same as there. Loops over the tool windows
// run from kWarp to kWindowCount and count on kMain being first.
const char* const kWindowNames[] = {"frmmain", "frmwarp", "frmwarpw", "frmebase", "frmtitle", "frmcode"};

// A snapshot of one window's visible controls, taken by rebuild. The lists hold plain pointers
// that are good only while the window lives, which is why monkey calls refresh before each action.
// A control shown or hidden later in the same window is not noticed until the window is replaced.
struct Controls {
  // Turns null by itself when the window is deleted; the surface and the lists below do not, and
  // refresh uses that difference.
  QPointer<QWidget> window;
  Form* surface = nullptr;
  QList<TextBox*> texts;
  QList<ComboBox*> combos;
  QList<CodeBox*> codes;
  QList<ListBox*> lists;
  QList<QPushButton*> buttons;
  QList<QCheckBox*> checks;
  QList<QRadioButton*> options;
  QList<Label*> labels;
  QList<QWidget*> focusable;
};

// The files a save may change, with how to check what it wrote.
enum class Target { Script, NpcCopy, NpcList, EnemyCopy, EnemyTable, TitleNames, TitleConfig, WarpList, Library };

// What a save is expected to do, written down before its button or menu is triggered. The action
// leaves it in pending_, and monkey hands it to checkSave together with the messages that were
// shown.
struct PendingSave {
  Target target;
  int window = kMain;
  QString what;           // for messages
  // Copied before the click, so the check does not depend on what the window does to the box
  // afterwards. It stays empty for the targets that checkSave verifies against a list box.
  QString code;           // the code box's text when the save was asked for
  // Empty when the answer was blank; checkSave then takes the save as cancelled, provided there
  // was script text to save.
  QString scriptName;     // Script: the trimmed answer
  bool confirm = true;    // the answer to a question asked before a doubtful write
};

// The action kinds and how often each is drawn (per mille).
enum Kind {
  // These values index kKindNames, kKindWeights and performed_, so a new kind needs an entry at
  // the same place in both tables and a case in act. kKindCount must stay last.
  kTypeAscii, kTypeText, kKey, kClickButton, kClickList, kDblClickCode, kClickSurface, kClickLabel,
  kMenu, kPreset, kCheck, kOption, kCombo, kSave, kFocus, kTooltip, kCloseReopen, kKindCount
};
const char* const kKindNames[] = {"type-ascii", "type-text", "key", "click-button", "click-list",
                                  "dblclick-code", "click-surface", "click-label", "menu", "preset",
                                  "check", "option", "combo", "save", "focus", "tooltip",
                                  "close-reopen"};
// The weights add up to 991. monkey draws below their actual sum, so they need not reach 1000;
// kSave with 80 is drawn in about 8.1% of the actions.
const int kKindWeights[] = {170, 140, 120, 120, 80, 50, 30, 20, 50, 20, 15, 15, 40, 80, 30, 8, 3};

// True if the text holds a unit from 0xDC80 to 0xDCFF, 128 values in all, which is how Decode
// marks a byte it could not turn into a character.
bool HasEscape(QStringView text) {
  for (QChar c : text) {
    if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF) return true;
  }
  return false;
}

// Line breaks as one kind, for comparing texts whose line ends a file has converted.
QString Unified(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  return text;
}

// The first line of after that holds bytes which do not decode and is not a line of before
// byte for byte: such bytes can only have come from the text being saved. -1 when none.
int NewUndecodableLine(const std::optional<QByteArray>& before, const QByteArray& after, Encoding encoding) {
  // The old lines go into a set of raw bytes, so a damaged line that was already there is accepted
  // wherever it now stands. With no file before, every undecodable line counts as new. The index
  // is zero-based; callers add 1 for their messages.
  QSet<QByteArray> old;
  if (before) {
    const TextFile file = ParseText(*before);
    for (size_t i = 0; i < file.lineCount(); ++i) old.insert(file.lineBytes(i).toByteArray());
  }
  const TextFile file = ParseText(after);
  for (size_t i = 0; i < file.lineCount(); ++i) {
    const QByteArrayView bytes = file.lineBytes(i);
    if (HasEscape(Decode(bytes, encoding)) && !old.contains(bytes.toByteArray())) return int(i);
  }
  return -1;
}

// The offscreen platform says so for every raise and opacity change; nothing to learn there.
QtMessageHandler g_previousHandler = nullptr;
void QuietPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support"))) return;
  // Everything else goes on to the handler that was installed before, so other warnings still
  // reach the test log.
  if (g_previousHandler) g_previousHandler(type, context, message);
}

}  // namespace

// Qt Test runs the slots in the order declared: set-up, the walk, clean-up. In the walk, act
// performs one action and may leave a PendingSave, the recorded messages are then checked, and
// checkSave compares the folder with known_ to see that the save wrote what was asked and nothing
// else. Findings are collected by fail and judged at the end, so one does not stop the walk.
class SoakTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void monkey();
  void cleanupTestCase();

 private:
  // Set-up and the window registry.
  QWidget* windowAt(int index) const;
  void refresh();
  void rebuild(int index, QWidget* window);
  int pickWindow(bool toolOnly = false);
  // Gives null for an empty list, without a draw; the actions turn that into a "no button" or "no
  // label" entry in the trace.
  template <typename T>
  T* pickFrom(const QList<T*>& list) { return list.isEmpty() ? nullptr : list.at(rng_->below(int(list.size()))); }
  // Gives null when the window has nothing to edit, and then leaves *readOnly as it was.
  QWidget* pickEditable(int window, bool* readOnly);

  // Actions; each returns what it did, for the trace.
  QString act(Kind kind);
  QString typeAscii();
  QString typeText();
  QString pressKey();
  QString clickButton(int window, QPushButton* button);
  QString clickList();
  QString dblClickCode(int window);
  QString clickSurface();
  QString clickLabel();
  QString chooseMenu();
  QString preset();
  QString clickCheckable(bool check);
  QString chooseCombo();
  QString save();
  QString changeFocus();
  QString tooltip();
  QString closeReopen();
  void openWindow(int index);

  // Checks.
  std::optional<PendingSave> saveTriggerOf(int window, const QString& control);
  void checkMessages(const QList<Dialogs::Shown>& shown);
  void checkSave(const PendingSave& save, const QList<Dialogs::Shown>& shown);
  QMap<QString, QByteArray> scanTree() const;
  void checkNoStrayWrites();
  void absorb(const QMap<QString, QByteArray>& now, const QString& allowed);
  TextStyle styleOf(const QString& rel) const;
  void keepSizesDown();
  void closePopups();
  void finalChecks();
  void fail(const QString& message);

  TempDir dir_;
  // The code counts on this ending in a slash: checkSave cuts appDir_.size() characters off a full
  // script path to get a key such as SCript/a.txt, and finalChecks joins a file name straight on
  // to it.
  QString appDir_;
  quint64 seed_ = 0;
  int actionCount_ = 20000;
  bool trace_ = false;
  // The one source of chance for every action. Adding, dropping or moving a single draw changes
  // all that follows, so a seed noted earlier then no longer repeats the same walk.
  std::unique_ptr<Rng> rng_;
  // Owns the main window; the other windows are reached through it, so windowAt finds none of them
  // once this is gone.
  std::unique_ptr<frmmain> main_;
  std::array<Controls, kWindowCount> ctl_;

  // Never changed after set-up. finalChecks compares the end state with it, which finds slow
  // losses that the step from one save to the next might miss.
  QMap<QString, QByteArray> original_;  // relative path -> bytes before the soak
  // Kept from the first sight of a file and not detected again at each save, so that a save which
  // shifts a file to another encoding is found and not taken as the new normal.
  QMap<QString, TextStyle> styles_;     // the style each file was first seen (or created) with
  // Moves forward only in absorb, once it has judged the differences. During checkSave it
  // therefore still holds the bytes from before the save.
  QMap<QString, QByteArray> known_;     // what the folder holds as far as the checks know
  QMap<QString, int> writes_;           // relative path -> times written
  // Set by an action that triggers a save and cleared before the next one; when empty, the action
  // was not supposed to write anything.
  std::optional<PendingSave> pending_;

  // Stays -1 while the first windows are opened, so a finding from that time is reported as #-1.
  int action_ = -1;
  std::array<int, kKindCount> performed_{};
  QMap<QString, int> messageTally_;
  QMap<QString, int> otherCriticals_;
  int drags_ = 0;
  int successfulSaves_ = 0;
  int refusedSaves_ = 0;
  // The last 25 actions at most, printed with the first finding as the path that led to it.
  std::deque<QString> recent_;
  QStringList failures_;
};

// ---- set-up ----

void SoakTest::initTestCase() {
  QVERIFY(dir_.valid());
  appDir_ = dir_.path();
  const QDir examples(QStringLiteral(GMSCRIBE_EXAMPLES_DIR));
  // The walk works on these copies, so the sample files themselves are never written. Only files
  // directly in the examples folder are taken, not its subfolders.
  for (const QString& name : examples.entryList(QDir::Files)) {
    QFile f(examples.filePath(name));
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(name));
    QVERIFY(dir_.writeFile(name, f.readAll()));
  }

  bool ok = false;
  // An unset or non-numeric value leaves ok false and the clock supplies the seed. It is printed
  // at once, so a run that crashes can still be repeated.
  const quint64 envSeed = qEnvironmentVariable("GMSCRIBE_SOAK_SEED").toULongLong(&ok);
  seed_ = ok ? envSeed : quint64(QDateTime::currentMSecsSinceEpoch());
  const int envCount = qEnvironmentVariableIntValue("GMSCRIBE_SOAK_ACTIONS", &ok);
  // A negative count is ignored and the default kept. Zero is accepted: the windows are opened and
  // the final checks run with no actions between them.
  if (ok && envCount >= 0) actionCount_ = envCount;
  trace_ = qEnvironmentVariableIntValue("GMSCRIBE_SOAK_TRACE") != 0;
  qInfo("soak seed %llu, %d actions (repeat with GMSCRIBE_SOAK_SEED=%llu)", seed_, actionCount_, seed_);
  rng_ = std::make_unique<Rng>(seed_);

  // Must come before the first window is made, because opening windows may already create files
  // and those do not belong to the original state.
  original_ = scanTree();
  for (auto it = original_.cbegin(); it != original_.cend(); ++it) styles_.insert(it.key(), DetectStyle(it.value()));
  // The later checks need these five tables to exist and be GBK. Failing here points at the sample
  // folder instead of giving many confusing findings during the walk.
  for (const char* table : {"npc.txt", "enemybase.txt", "titlename.txt", "titleconfig.txt", "warp.txt"}) {
    QVERIFY2(original_.contains(QLatin1String(table)), table);
    QVERIFY2(styles_.value(QLatin1String(table)).encoding == Encoding::Gbk, table);
  }

  // From here message boxes and questions are recorded and answered by script; a real modal dialog
  // would wait for a user who is not there.
  Dialogs::SetTestMode(true);
  CHTool::SetDragHookForTesting([this](QWidget*) { ++drags_; });
  g_previousHandler = qInstallMessageHandler(QuietPlatformNotes);
}

void SoakTest::cleanupTestCase() {
  closePopups();
  // The tool windows go first because windowAt needs main_ to find them; it gives null for one
  // already closed, and deleting null does nothing. The deferred deletions are then delivered
  // while the drag hook, which uses this object, and the test mode are still in place.
  for (int i = kWarp; i < kWindowCount; ++i) delete windowAt(i);
  main_.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  CHTool::SetDragHookForTesting({});
  Dialogs::SetTestMode(false);
  qInstallMessageHandler(g_previousHandler);
}

QWidget* SoakTest::windowAt(int index) const {
  if (!main_) return nullptr;
  switch (index) {
    case kMain: return main_.get();
    case kWarp: return main_->warpWindow();
    case kWarpw: return main_->warpwWindow();
    case kEbase: return main_->ebaseWindow();
    case kTitle: return main_->titleWindow();
    case kCode: return main_->codeWindow();
  }
  return nullptr;
}

void SoakTest::refresh() {
  for (int i = 0; i < kWindowCount; ++i) {
    QWidget* now = windowAt(i);
    // The second half is for a window that was closed: its QPointer has already turned null and
    // equals now, so the first test sees no change. The surface that is still set shows that the
    // lists hold pointers to deleted controls, and rebuild empties them.
    if (now != ctl_[i].window.data() || (!now && ctl_[i].surface)) rebuild(i, now);
  }
}

void SoakTest::rebuild(int index, QWidget* window) {
  Controls c;
  c.window = window;
  if (window) {
    // The main window holds its Form as a child named surface, while each of the other windows is
    // a Form itself.
    c.surface = index == kMain ? window->findChild<Form*>(QStringLiteral("surface")) : qobject_cast<Form*>(window);
    // Asks whether the control would be visible if the window were, so the snapshot does not
    // depend on the window being on screen at this moment. Controls a user could not reach are
    // left out.
    auto visible = [window](QWidget* w) { return w->isVisibleTo(window); };
    for (auto* w : window->findChildren<TextBox*>()) if (visible(w)) c.texts << w;
    for (auto* w : window->findChildren<ComboBox*>()) if (visible(w)) c.combos << w;
    for (auto* w : window->findChildren<CodeBox*>()) if (visible(w)) c.codes << w;
    for (auto* w : window->findChildren<ListBox*>()) if (visible(w)) c.lists << w;
    for (auto* w : window->findChildren<QPushButton*>()) if (visible(w)) c.buttons << w;
    for (auto* w : window->findChildren<QCheckBox*>()) if (visible(w)) c.checks << w;
    for (auto* w : window->findChildren<QRadioButton*>()) if (visible(w)) c.options << w;
    for (auto* w : window->findChildren<Label*>()) if (visible(w)) c.labels << w;
    for (auto* w : window->findChildren<QWidget*>()) {
      // Menus are popups of their own and not fields inside the window, so they are no place to
      // send the focus.
      if (visible(w) && w->focusPolicy() != Qt::NoFocus && !qobject_cast<QMenu*>(w)) c.focusable << w;
    }
  }
  // Replaces the whole entry, so with no window the lists are emptied as well and no old pointer
  // stays behind.
  ctl_[index] = c;
}

// Gives -1 when no window qualifies. With all six open the main window is taken in 25% of the
// calls outright and in a sixth of the other 75%, so 37.5% in all. With toolOnly it is never
// taken.
int SoakTest::pickWindow(bool toolOnly) {
  QList<int> open;
  for (int i = toolOnly ? kWarp : kMain; i < kWindowCount; ++i) {
    if (ctl_[i].window) open << i;
  }
  if (open.isEmpty()) return -1;
  // The main window is where most of the work happens.
  if (!toolOnly && rng_->chance(25)) return kMain;
  return rng_->pick(open);
}

QWidget* SoakTest::pickEditable(int window, bool* readOnly) {
  const Controls& c = ctl_[window];
  const int n = int(c.texts.size() + c.combos.size() + c.codes.size());
  if (n == 0) return nullptr;
  // One draw runs over the three lists laid end to end, so each control is equally likely. With 5
  // text boxes, 2 combo boxes and 1 code box, 6 becomes 6 - 5 = 1, the second combo box, and 7
  // becomes 2 and then 0, the code box.
  int i = rng_->below(n);
  QWidget* w = nullptr;
  if (i < c.texts.size()) {
    w = c.texts.at(i);
    *readOnly = c.texts.at(i)->isReadOnly();
  } else if ((i -= int(c.texts.size())) < c.combos.size()) {
    w = c.combos.at(i);
    *readOnly = false;
  } else {
    // The condition above has already taken the text boxes off i, even though it turned out false,
    // so only the combo boxes are left to subtract.
    i -= int(c.combos.size());
    w = c.codes.at(i);
    *readOnly = c.codes.at(i)->isReadOnly();
  }
  return w;
}

// ---- the walk ----

void SoakTest::monkey() {
  QElapsedTimer timer;
  timer.start();

  main_ = std::make_unique<frmmain>(appDir_);
  main_->show();
  // Widgets get keyboard focus only in the active window, and on the offscreen platform nobody
  // clicks one to activate it.
  QApplication::setActiveWindow(main_.get());
  for (int i = kWarp; i < kWindowCount; ++i) openWindow(i);
  refresh();
  // Opening the windows on the untouched samples must not show an unknown message; the list is
  // emptied here so that the first action is judged by its own messages alone.
  checkMessages(Dialogs::TakeShown());
  for (int i = 0; i < kWindowCount; ++i) QVERIFY2(ctl_[i].window, kWindowNames[i]);
  // Scanned again after the windows have opened, so that a file made by opening them is not held
  // against the first action. Files new since set-up get the default style.
  known_ = scanTree();
  for (auto it = known_.cbegin(); it != known_.cend(); ++it) {
    if (!styles_.contains(it.key())) styles_.insert(it.key(), TextStyle{});
  }
  QVERIFY2(failures_.isEmpty(), qPrintable(failures_.join('\n')));

  int totalWeight = 0;
  for (int w : kKindWeights) totalWeight += w;
  for (action_ = 0; action_ < actionCount_; ++action_) {
    // The last action may have closed or opened a window, so the control lists are brought up to
    // date before anything is picked from them.
    refresh();
    // The loop below walks down the weights. A draw of 200 is not below 170, so 30 is left for the
    // second kind; 30 is below 140 and the action is kTypeText. A draw below the sum always ends
    // on a real kind.
    int draw = rng_->below(totalWeight);
    int kind = 0;
    while (draw >= kKindWeights[kind]) draw -= kKindWeights[kind++];
    // Without this the save of an earlier action would be checked once more against the messages
    // of this one.
    pending_.reset();
    const QString done = act(Kind(kind));
    ++performed_[kind];
    recent_.push_back(QStringLiteral("#%1 %2").arg(action_).arg(done));
    if (recent_.size() > 25) recent_.pop_front();
    // Straight to stderr: Qt Test stops logging after 2000 messages.
    if (trace_) std::fprintf(stderr, "%s\n", qPrintable(recent_.back()));

    // Takes the messages out of the record, so the next action starts with none. The same list
    // serves checkMessages for the wording and checkSave for the count.
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    Dialogs::SetTestMode(true);  // drops answers the action did not take
    checkMessages(shown);
    if (pending_) {
      checkSave(*pending_, shown);
    } else if (action_ % 100 == 99) {
      // Reads the whole folder, so it is done only now and then. An action that saves needs no
      // extra scan, since checkSave ends by absorbing the complete tree.
      checkNoStrayWrites();
    }
    // A popup left open would take the mouse and key events meant for the next action.
    closePopups();
    keepSizesDown();
    // The simulated events are delivered directly, so queued work such as repaints and timers
    // would otherwise pile up through the walk.
    if (action_ % 50 == 49) QCoreApplication::processEvents();
    // After this many findings the rest are mostly consequences of the first ones, and going on
    // would only take time.
    if (failures_.size() > 40) break;
  }
  refresh();
  // Catches writes made since the last scan, before finalChecks closes and reopens the windows.
  checkNoStrayWrites();
  finalChecks();

  const qint64 ms = timer.elapsed();
  QStringList kinds;
  for (int k = 0; k < kKindCount; ++k) kinds << QStringLiteral("%1 %2").arg(kKindNames[k]).arg(performed_[k]);
  qInfo("soak seed %llu: %d actions in %.1f s", seed_, action_, ms / 1000.0);
  qInfo("actions per kind: %s", qPrintable(kinds.join(", ")));
  qInfo("saves: %d succeeded, %d refused or failed; window drags started: %d", successfulSaves_,
        refusedSaves_, drags_);
  QStringList written;
  for (auto it = writes_.cbegin(); it != writes_.cend(); ++it) {
    written << QStringLiteral("%1 x%2 (%3 bytes)").arg(it.key()).arg(it.value()).arg(known_.value(it.key()).size());
  }
  qInfo("files written (%lld): %s", qlonglong(written.size()), qPrintable(written.join(", ")));
  QStringList tally;
  for (auto it = messageTally_.cbegin(); it != messageTally_.cend(); ++it) {
    tally << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
  }
  qInfo("messages: %s", qPrintable(tally.join(" | ")));
  QStringList others;
  for (auto it = otherCriticals_.cbegin(); it != otherCriticals_.cend() && others.size() < 12; ++it) {
    others << QStringLiteral("%1 x%2").arg(it.key().left(90)).arg(it.value());
  }
  qInfo("other critical messages (%lld distinct, first 12): %s", qlonglong(otherCriticals_.size()),
        qPrintable(others.join(" | ")));

  // Stands last because QVERIFY2 leaves the function when it fails; the figures above are printed
  // either way. The message carries the seed and the first ten findings.
  QVERIFY2(failures_.isEmpty(), qPrintable(QStringLiteral("seed %1: %2 findings:\n").arg(seed_).arg(failures_.size()) +
                                           failures_.mid(0, 10).join('\n')));
}

QString SoakTest::act(Kind kind) {
  switch (kind) {
    case kTypeAscii: return typeAscii();
    case kTypeText: return typeText();
    case kKey: return pressKey();
    case kClickButton: {
      const int w = pickWindow();
      return w < 0 ? QStringLiteral("no window") : clickButton(w, pickFrom(ctl_[w].buttons));
    }
    case kClickList: return clickList();
    case kDblClickCode: {
      const int w = pickWindow();
      return w < 0 ? QStringLiteral("no window") : dblClickCode(w);
    }
    case kClickSurface: return clickSurface();
    case kClickLabel: return clickLabel();
    case kMenu: return chooseMenu();
    case kPreset: return preset();
    case kCheck: return clickCheckable(true);
    case kOption: return clickCheckable(false);
    case kCombo: return chooseCombo();
    case kSave: return save();
    case kFocus: return changeFocus();
    case kTooltip: return tooltip();
    case kCloseReopen: return closeReopen();
    // Never drawn; listed so that the switch names every value and the compiler can warn when a
    // new kind has no case.
    case kKindCount: break;
  }
  return QString();
}

QString SoakTest::typeAscii() {
  const int w = pickWindow();
  if (w < 0) return QStringLiteral("no window");
  bool readOnly = false;
  QWidget* target = pickEditable(w, &readOnly);
  if (!target) return QStringLiteral("nothing to type into");
  const QString text = AsciiText(*rng_, 8);
  // Read-only boxes get the keys as well; a box that changed its text because of them would no
  // longer be read-only.
  QTest::keyClicks(target, text);
  return QStringLiteral("keys \"%1\" into %2.%3").arg(text, kWindowNames[w], target->objectName());
}

QString SoakTest::typeText() {
  const int w = pickWindow();
  if (w < 0) return QStringLiteral("no window");
  bool readOnly = false;
  QWidget* target = pickEditable(w, &readOnly);
  if (!target) return QStringLiteral("nothing to type into");
  const QString text = AnyText(*rng_, 10);
  const QString where = QStringLiteral("%1.%2").arg(kWindowNames[w], target->objectName());
  // Percent-encoding keeps control characters and line breaks out of the trace, so each action
  // stays on one readable line.
  const QString shown = QString::fromLatin1(text.toUtf8().toPercentEncoding());
  if (readOnly) {
    // What a user can do to a read-only box: nothing but keys, which it ignores.
    QTest::keyClicks(target, QStringLiteral("1"));
    return QStringLiteral("key into read-only %1").arg(where);
  }
  // Half of the texts are committed by an input method, four in ten are inserted at the cursor,
  // and one in ten replaces the whole content.
  const int how = rng_->below(10);
  if (how < 5) {
    // An input method committing the text, as Chinese is typed.
    QInputMethodEvent e;
    e.setCommitString(text);
    QWidget* receiver = target;
    // A combo box does not edit text itself; its line edit does, so the commit has to be sent
    // there.
    if (auto* combo = qobject_cast<ComboBox*>(target)) receiver = combo->lineEdit();
    QApplication::sendEvent(receiver, &e);
    return QStringLiteral("commit %1 into %2").arg(shown, where);
  }
  if (how < 9) {
    // insert and insertPlainText put the text where the cursor is and replace a selection, as a
    // paste does, but leave the clipboard alone.
    if (auto* box = qobject_cast<TextBox*>(target)) box->insert(text);
    else if (auto* combo = qobject_cast<ComboBox*>(target)) combo->lineEdit()->insert(text);
    else if (auto* code = qobject_cast<CodeBox*>(target)) code->insertPlainText(text);
    return QStringLiteral("insert %1 into %2").arg(shown, where);
  }
  if (auto* box = qobject_cast<TextBox*>(target)) box->setText(text);
  else if (auto* combo = qobject_cast<ComboBox*>(target)) combo->setText(text);
  else if (auto* code = qobject_cast<CodeBox*>(target)) code->setText(text);
  return QStringLiteral("set %1 as %2").arg(where, shown);
}

QString SoakTest::pressKey() {
  const int w = pickWindow();
  if (w < 0) return QStringLiteral("no window");
  bool readOnly = false;
  QWidget* target = pickEditable(w, &readOnly);
  if (!target) return QStringLiteral("no key target");
  struct KeyChoice {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* name;
  };
  // Never Ctrl+X and the other menu shortcuts: exit is not part of the walk.
  static const KeyChoice keys[] = {
      {Qt::Key_Return, {}, "Return"},       {Qt::Key_Enter, {}, "Enter"},
      {Qt::Key_Backspace, {}, "Backspace"}, {Qt::Key_Backspace, {}, "Backspace"},
      {Qt::Key_Delete, {}, "Delete"},       {Qt::Key_Tab, {}, "Tab"},
      {Qt::Key_Backtab, Qt::ShiftModifier, "Shift+Tab"},
      {Qt::Key_Left, {}, "Left"},           {Qt::Key_Right, {}, "Right"},
      {Qt::Key_Home, {}, "Home"},           {Qt::Key_End, {}, "End"},
      {Qt::Key_Up, {}, "Up"},               {Qt::Key_Down, {}, "Down"},
      {Qt::Key_PageDown, {}, "PageDown"},   {Qt::Key_Escape, {}, "Escape"},
      {Qt::Key_Space, {}, "Space"},         {Qt::Key_A, Qt::ControlModifier, "Ctrl+A"},
      {Qt::Key_Z, Qt::ControlModifier, "Ctrl+Z"}, {Qt::Key_C, Qt::ControlModifier, "Ctrl+C"},
      {Qt::Key_V, Qt::ControlModifier, "Ctrl+V"}, {Qt::Key_F4, {}, "F4"},
  };
  // Backspace is listed twice and so is drawn twice as often as any other key.
  const KeyChoice& k = keys[rng_->below(int(std::size(keys)))];
  QString extra;
  // Ctrl+V is the only entry with this key. The clipboard is filled just before, so the pasted
  // text comes from the seed and not from whatever was copied earlier on the machine.
  if (k.key == Qt::Key_V) {
    const QString clip = AnyText(*rng_, 8);
    QGuiApplication::clipboard()->setText(clip);
    extra = QStringLiteral(" (clipboard %1)").arg(QString::fromLatin1(clip.toUtf8().toPercentEncoding()));
  }
  QTest::keyClick(target, k.key, k.mods);
  return QStringLiteral("%1 on %2.%3%4").arg(k.name, kWindowNames[w], target->objectName(), extra);
}

QString SoakTest::clickButton(int window, QPushButton* button) {
  if (!button) return QStringLiteral("no button");
  // Read before the click. Nothing touches the button afterwards, so a click that closes its
  // window does no harm here.
  const QString name = button->objectName();
  // Has to come before the click as well, because it copies the code box's text as it stands at
  // the moment of saving. A button that writes no file leaves pending_ empty.
  pending_ = saveTriggerOf(window, name);
  if (pending_) {
    pending_->confirm = rng_->chance(70);
    Dialogs::SetNextConfirm(pending_->confirm);
  }
  QTest::mouseClick(button, Qt::LeftButton);
  return QStringLiteral("click %1.%2").arg(kWindowNames[window], name);
}

QString SoakTest::clickList() {
  const int w = pickWindow();
  if (w < 0) return QStringLiteral("no window");
  ListBox* list = pickFrom(ctl_[w].lists);
  if (!list) return QStringLiteral("no list");
  const QString where = QStringLiteral("%1.%2").arg(kWindowNames[w], list->objectName());
  if (list->count() == 0 || rng_->oneIn(10)) {
    // Below the last row, or on an empty list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(3, list->viewport()->height() - 3));
    return QStringLiteral("click the bare part of %1").arg(where);
  }
  const int row = rng_->below(list->count());
  const QModelIndex index = list->model()->index(row, 0);
  list->scrollTo(index);
  const QRect rect = list->visualRect(index);
  // A click outside the viewport would not reach the row, so the action gives up and says so in
  // the trace.
  if (!list->viewport()->rect().contains(rect.center())) return QStringLiteral("row %1 of %2 not in view").arg(row).arg(where);
  // Seven in ten are single clicks, two are double-clicks and one is a click with the right
  // button.
  const int how = rng_->below(10);
  if (how < 7) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    return QStringLiteral("click row %1 of %2").arg(row).arg(where);
  }
  if (how < 9) {
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    return QStringLiteral("double-click row %1 of %2").arg(row).arg(where);
  }
  QTest::mouseClick(list->viewport(), Qt::RightButton, {}, rect.center());
  return QStringLiteral("right-click row %1 of %2").arg(row).arg(where);
}

QString SoakTest::dblClickCode(int window) {
  CodeBox* code = pickFrom(ctl_[window].codes);
  if (!code) return QStringLiteral("no code box in %1").arg(kWindowNames[window]);
  // save uses this as its preparation for the two windows whose record is composed by a
  // double-click in the code box. The point is near the top left corner, so it lies inside even a
  // small box.
  QTest::mouseDClick(code->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  return QStringLiteral("double-click %1.%2").arg(kWindowNames[window], code->objectName());
}

QString SoakTest::clickSurface() {
  const int w = pickWindow();
  if (w < 0) return QStringLiteral("no window");
  Form* surface = ctl_[w].surface;
  if (!surface) return QStringLiteral("no surface");
  const QSize s = surface->size();
  const QPoint candidates[] = {{2, 2}, {s.width() - 3, 2}, {2, s.height() - 3}, {s.width() - 3, s.height() - 3},
                               {s.width() / 2, 2}, {2, s.height() / 2}};
  QPoint at(-1, -1);
  // Up to six random tries, which may repeat a point, so a bare point can be missed; the action
  // then only says that it found none. childAt must give null, or the click would go through a
  // control and not reach the surface.
  for (int tries = 0; tries < 6 && at.x() < 0; ++tries) {
    const QPoint p = candidates[rng_->below(6)];
    if (surface->rect().contains(p) && !surface->childAt(p)) at = p;
  }
  if (at.x() < 0) return QStringLiteral("no bare point on %1").arg(kWindowNames[w]);
  // The left button is listed twice, so it makes up half of the clicks.
  static const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
  const Qt::MouseButton button = buttons[rng_->below(4)];
  const bool twice = rng_->oneIn(4);
  if (twice) QTest::mouseDClick(surface, button, {}, at);
  else QTest::mouseClick(surface, button, {}, at);
  QString done = QStringLiteral("%1 button %2 on the surface of %3")
                     .arg(twice ? "double-click" : "click").arg(int(button)).arg(kWindowNames[w]);
  // The right button opens the monster window's popup menu: choose from it now and then.
  if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget()); popup && rng_->chance(50)) {
    const QList<QAction*> actions = popup->actions();
    if (!actions.isEmpty()) {
      QAction* a = actions.at(rng_->below(int(actions.size())));
      // Closed before its action runs, so that whatever the action opens does not have to share
      // the screen with an active popup.
      popup->close();
      a->trigger();
      done += QStringLiteral(", then popup ") + a->objectName();
    }
  }
  return done;
}

QString SoakTest::clickLabel() {
  const int w = pickWindow();
  if (w < 0) return QStringLiteral("no window");
  Label* label = pickFrom(ctl_[w].labels);
  if (!label) return QStringLiteral("no label");
  const bool twice = rng_->oneIn(3);
  const Qt::MouseButton button = rng_->oneIn(4) ? Qt::RightButton : Qt::LeftButton;
  if (twice) QTest::mouseDClick(label, button);
  else QTest::mouseClick(label, button);
  return QStringLiteral("%1 %2.%3").arg(twice ? "double-click" : "click", kWindowNames[w], label->objectName());
}

QString SoakTest::chooseMenu() {
  static const char* const names[] = {"giveitem", "givepet", "talk", "warp", "more", "st", "iqt", "enemybase", "warpw"};
  const QString name = QLatin1String(names[rng_->below(int(std::size(names)))]);
  QAction* action = main_->findChild<QAction*>(name);
  if (!action) {
    // The nine names must all exist in the main window; a missing one is a finding, as the walk
    // would otherwise quietly stop testing that entry.
    fail(QStringLiteral("the main menu has no %1").arg(name));
    return QString();
  }
  QString answer;
  if (name == QLatin1String("giveitem") || name == QLatin1String("givepet")) answer = IdAnswer(*rng_);
  else if (name == QLatin1String("talk")) answer = TalkAnswer(*rng_);
  else if (name == QLatin1String("st")) answer = ScriptName(*rng_);
  if (name == QLatin1String("st")) {
    // The same expectation as save builds for a script. It is made before the trigger, while the
    // script area still holds the text that will be saved.
    pending_ = PendingSave{Target::Script, kMain, QStringLiteral("script"),
                           ScriptAreaText(main_.get()), TrimSpaces(answer)};
    // Saving over another script asks first.
    pending_->confirm = rng_->chance(70);
    Dialogs::SetNextConfirm(pending_->confirm);
  } else if (name != QLatin1String("warp") && name != QLatin1String("more") &&
             name != QLatin1String("iqt") && name != QLatin1String("enemybase") &&
             name != QLatin1String("warpw")) {
    // A generated block asks before it replaces unsaved text.
    Dialogs::SetNextConfirm(rng_->chance(50));
  }
  // Set for every entry, also those that ask nothing; an answer that was not taken is dropped when
  // monkey turns the test mode on again.
  Dialogs::SetNextAnswer(answer);
  action->trigger();
  // Some entries open a window, so its controls are registered before the checks run.
  refresh();
  return QStringLiteral("menu %1 answering %2").arg(name, QString::fromLatin1(answer.toUtf8().toPercentEncoding()));
}

QString SoakTest::preset() {
  auto* ebase = qobject_cast<frmebase*>(ctl_[kEbase].window.data());
  if (!ebase) return QStringLiteral("no monster window");
  const QList<QAction*> actions = ebase->popupMenu()->actions();
  QAction* a = actions.at(rng_->below(int(actions.size())));
  a->trigger();
  return QStringLiteral("preset %1").arg(a->objectName());
}

QString SoakTest::clickCheckable(bool check) {
  QList<QPair<int, QAbstractButton*>> all;
  for (int i = 0; i < kWindowCount; ++i) {
    if (check) for (auto* c : ctl_[i].checks) all.append({i, c});
    else for (auto* o : ctl_[i].options) all.append({i, o});
  }
  if (all.isEmpty()) return QStringLiteral("no %1").arg(check ? "check box" : "option button");
  const auto& [w, b] = all.at(rng_->below(int(all.size())));
  // Near the left edge, over the box or circle. Qt accepts a click only on the indicator and its
  // text, and the middle of a wide control can lie beyond both.
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2));
  return QStringLiteral("click %1.%2 (now %3)").arg(kWindowNames[w], b->objectName()).arg(b->isChecked());
}

QString SoakTest::chooseCombo() {
  QList<QPair<int, ComboBox*>> all;
  for (int i = 0; i < kWindowCount; ++i) for (auto* c : ctl_[i].combos) all.append({i, c});
  if (all.isEmpty()) return QStringLiteral("no combo box");
  const auto& [w, combo] = all.at(rng_->below(int(all.size())));
  const QString where = QStringLiteral("%1.%2").arg(kWindowNames[w], combo->objectName());
  if (rng_->chance(60)) {
    const bool down = rng_->chance(60);
    QTest::keyClick(combo, down ? Qt::Key_Down : Qt::Key_Up);
    return QStringLiteral("%1 on %2").arg(down ? "Down" : "Up", where);
  }
  // Gives -1 to count - 1: with three items -1, 0, 1 or 2. The -1 stands for no item, so an empty
  // combo box can be given a position too.
  const int item = rng_->below(combo->count() + 1) - 1;
  combo->setPosition(item);
  return QStringLiteral("choose item %1 of %2").arg(item).arg(where);
}

QString SoakTest::save() {
  QList<QPair<int, QString>> triggers;
  static const QList<QPair<int, const char*>> all = {
      {kWarp, "Command1"}, {kWarp, "Command2"}, {kEbase, "stt"},   {kEbase, "cmdsave"}, {kTitle, "ADD"},
      {kTitle, "ADDR"},    {kWarpw, "Command3"}, {kCode, "Command2"}, {kMain, "st"}};
  // Only windows that are open count. closeReopen picks tool windows only, so the main window's
  // entry stays available and the list is not empty when the draw is made.
  for (const auto& [w, name] : all) {
    if (ctl_[w].window) triggers.append({w, QLatin1String(name)});
  }
  const auto [w, name] = triggers.at(rng_->below(int(triggers.size())));
  QString prepared;
  // Most saves follow the work that makes them succeed: the record composed, the entry added.
  if (rng_->chance(60)) {
    if (w == kWarp || w == kEbase) {
      prepared = dblClickCode(w) + "; ";
    } else if (w == kWarpw) {
      prepared = clickButton(w, ctl_[w].window->findChild<QPushButton*>(QStringLiteral("Command1"))) + "; ";
    } else if (w == kCode && rng_->chance(50)) {
      prepared = clickButton(w, ctl_[w].window->findChild<QPushButton*>(QStringLiteral("Command1"))) + "; ";
    } else if (w == kTitle && name == QLatin1String("ADDR") && rng_->chance(50)) {
      ListBox* titles = ctl_[w].window->findChild<ListBox*>(QStringLiteral("lst"));
      if (titles->count() > 0) {
        // Chosen directly in the list and not by a click, so it works for rows out of view too.
        titles->setSelectedIndex(rng_->below(titles->count()));
        prepared = QStringLiteral("pick a title; ");
      }
    }
    // The preparation's own messages belong to it, not to the save.
    const QList<Dialogs::Shown> before = Dialogs::TakeShown();
    checkMessages(before);
    // Clears whatever the preparing click may have left, so that only the trigger below decides
    // which save is checked.
    pending_.reset();
  }
  if (name == QLatin1String("st")) {
    const QString answer = ScriptName(*rng_);
    // st is a menu action and not a button, so clickButton cannot trigger it and the expectation
    // is built here. Both answers, to the question about overwriting and to the one for the name,
    // have to be waiting before the trigger.
    pending_ = PendingSave{Target::Script, kMain, QStringLiteral("script"),
                           ScriptAreaText(main_.get()), TrimSpaces(answer)};
    pending_->confirm = rng_->chance(70);
    Dialogs::SetNextConfirm(pending_->confirm);
    Dialogs::SetNextAnswer(answer);
    main_->findChild<QAction*>(QStringLiteral("st"))->trigger();
    return prepared + QStringLiteral("save script as %1").arg(QString::fromLatin1(answer.toUtf8().toPercentEncoding()));
  }
  return prepared + clickButton(w, ctl_[w].window->findChild<QPushButton*>(name));
}

QString SoakTest::changeFocus() {
  const int w = pickWindow();
  if (w < 0) return QStringLiteral("no window");
  QWidget* target = pickFrom(ctl_[w].focusable);
  if (!target) return QStringLiteral("nothing to focus");
  // Comes first, because setFocus on a widget in an inactive window only notes the wish and brings
  // no focus event until the window is activated.
  QApplication::setActiveWindow(ctl_[w].window);
  target->setFocus(Qt::MouseFocusReason);
  return QStringLiteral("focus %1.%2").arg(kWindowNames[w], target->objectName());
}

QString SoakTest::tooltip() {
  auto* code = qobject_cast<frmcode*>(ctl_[kCode].window.data());
  if (!code) return QStringLiteral("no command library");
  ListBox* list = code->findChild<ListBox*>(QStringLiteral("ls1"));
  // The starting point is 3 pixels above the lower edge, which in a short list is bare space; it
  // is kept when the list is empty and in a fifth of the other cases.
  QPoint at(3, list->viewport()->height() - 3);
  if (list->count() > 0 && rng_->chance(80)) {
    const QModelIndex index = list->model()->index(rng_->below(list->count()), 0);
    list->scrollTo(index);
    at = list->visualRect(index).center();
  }
  QMouseEvent move(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  // Sent straight to the viewport, because hovering means a move with no button held and the event
  // system would otherwise depend on the real pointer.
  QApplication::sendEvent(list->viewport(), &move);
  if (rng_->chance(30)) {
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &help);
  }
  return QStringLiteral("hover the command list at %1,%2").arg(at.x()).arg(at.y());
}

QString SoakTest::closeReopen() {
  const int w = pickWindow(true);
  if (w < 0) {
    // Draws from kWarp to kCode, as the main window is not one to reopen.
    openWindow(kWarp + rng_->below(kWindowCount - kWarp));
    return QStringLiteral("reopen a window");
  }
  // A window holding unsaved work asks first; the monkey answers either way.
  const auto* work = dynamic_cast<const UnsavedWork*>(ctl_[w].window.data());
  // Asked before close, since the window and its answer may be gone afterwards.
  const bool asks = work && !work->unsavedWork().isEmpty();
  const bool yes = rng_->chance(70);
  Dialogs::SetNextConfirm(yes);
  ctl_[w].window->close();
  // A window that deletes itself with deleteLater goes only when this event is delivered. Without
  // the call it could still be there for windowAt below and be reported as not closed.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  bool asked = false;
  // Takes the messages away from monkey, so those shown on closing are judged here, and only by
  // whether a confirmation was among them.
  for (const Dialogs::Shown& s : Dialogs::TakeShown()) asked = asked || s.kind == Dialogs::Shown::Confirmation;
  refresh();
  // Wrong both ways: a question with nothing to lose, and work thrown away without one.
  if (asked != asks) fail(QStringLiteral("%1 asked %2 before closing").arg(kWindowNames[w], asked ? "needlessly" : "nothing"));
  if (asks && !yes) {
    if (!windowAt(w)) fail(QStringLiteral("%1 closed though the user said No").arg(kWindowNames[w]));
    return QStringLiteral("close %1, answer No").arg(kWindowNames[w]);
  }
  if (windowAt(w)) fail(QStringLiteral("%1 still open after closing it").arg(kWindowNames[w]));
  if (rng_->chance(60)) {
    openWindow(w);
    return QStringLiteral("close and reopen %1").arg(kWindowNames[w]);
  }
  return QStringLiteral("close %1").arg(kWindowNames[w]);
}

void SoakTest::openWindow(int index) {
  switch (index) {
    // Goes through the main window's own slots, as its menu does, so that the window is created
    // and loaded the way a user would get it.
    case kWarp: main_->onOpenWarpStone(); break;
    case kWarpw: main_->onOpenWarpFile(); break;
    case kEbase: main_->onOpenEnemyBase(); break;
    case kTitle: main_->onOpenItemsAndTitles(); break;
    case kCode: main_->onOpenCommandLibrary(); break;
  }
  refresh();
}

void SoakTest::closePopups() {
  // Popups can be nested, so the loop closes them one after the other. The limit of five keeps one
  // that refuses to close from holding up the walk forever.
  for (int guard = 0; guard < 5; ++guard) {
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup) return;
    popup->close();
  }
}

// Long texts only slow the walk down; what they would find, shorter ones find too.
void SoakTest::keepSizesDown() {
  for (const Controls& c : ctl_) {
    for (CodeBox* code : c.codes) {
      // Clears the box completely instead of cutting it. This runs after the checks, so it cannot
      // disturb a save that is still being compared.
      if (code->document()->characterCount() > 6000) code->setText(QString());
    }
    for (TextBox* box : c.texts) {
      if (box->text().size() > 120) box->setText(QString());
    }
    for (ComboBox* combo : c.combos) {
      if (combo->text().size() > 120) combo->setText(QString());
    }
  }
}

// ---- checks ----

void SoakTest::fail(const QString& message) {
  // The trail is printed for the first finding only, as later ones often follow from it. A finding
  // made inside an action shows a trail that ends with the action before, because monkey adds the
  // current one after act returns.
  if (failures_.isEmpty()) {
    qWarning("first finding at action #%d (seed %llu): %s", action_, seed_, qPrintable(message));
    for (const QString& line : recent_) qWarning("  %s", qPrintable(line));
  }
  failures_ << QStringLiteral("#%1 %2").arg(action_).arg(message);
}

std::optional<PendingSave> SoakTest::saveTriggerOf(int window, const QString& control) {
  // Gives an empty text when the window has no such box. The window itself must be open, which
  // holds because its button is about to be clicked.
  auto code = [&](const char* name) {
    auto* box = ctl_[window].window->findChild<CodeBox*>(QLatin1String(name));
    return box ? box->text() : QString();
  };
  if (window == kWarp && control == QLatin1String("Command1")) return PendingSave{Target::NpcCopy, window, "npc~.txt", code("txtWord"), {}};
  if (window == kWarp && control == QLatin1String("Command2")) return PendingSave{Target::NpcList, window, "npc.txt", code("txtWord"), {}};
  if (window == kEbase && control == QLatin1String("stt")) return PendingSave{Target::EnemyCopy, window, "enemybase~.txt", code("txtcode"), {}};
  if (window == kEbase && control == QLatin1String("cmdsave")) return PendingSave{Target::EnemyTable, window, "enemybase.txt", code("txtcode"), {}};
  if (window == kTitle && control == QLatin1String("ADD")) return PendingSave{Target::TitleNames, window, "titlename.txt", {}, {}};
  if (window == kTitle && control == QLatin1String("ADDR")) return PendingSave{Target::TitleConfig, window, "titleconfig.txt", {}, {}};
  if (window == kWarpw && control == QLatin1String("Command3")) return PendingSave{Target::WarpList, window, "warp.txt", {}, {}};
  if (window == kCode && control == QLatin1String("Command2")) return PendingSave{Target::Library, window, "library", {}, {}};
  // Other buttons write no table, so whatever they change is left for checkNoStrayWrites to find.
  return std::nullopt;
}

void SoakTest::checkMessages(const QList<Dialogs::Shown>& shown) {
  // Follows the order in which messages appeared: a success after a critical message is a finding,
  // as something had already failed; the other order is let through.
  bool critical = false;
  for (const Dialogs::Shown& s : shown) {
    // Questions are exempt from the title rule but are held to the known prompts below.
    if (s.title != QString::fromUtf8(kAppTitle) && s.kind != Dialogs::Shown::Question) {
      fail(QStringLiteral("message with title %1").arg(s.title));
    }
    if (s.kind == Dialogs::Shown::Confirmation) continue;  // checked with the save it guards
    if (s.kind == Dialogs::Shown::Question) {
      if (!KnownPrompts().contains(s.text)) fail(QStringLiteral("unknown question: %1").arg(s.text));
      continue;
    }
    const auto success = SuccessTexts().constFind(s.text);
    if (success != SuccessTexts().cend()) {
      if (s.icon != success.value()) fail(QStringLiteral("success message with the wrong icon: %1").arg(s.text));
      if (critical) fail(QStringLiteral("success reported after a critical message in the same action: %1").arg(s.text));
      ++messageTally_[s.text];
      continue;
    }
    if (s.text == QString::fromUtf8(kLibraryEmptyAdd)) {
      if (s.icon != Icon::Exclamation) fail(QStringLiteral("refusal with the wrong icon: %1").arg(s.text));
      ++messageTally_[s.text];
      continue;
    }
    if (s.icon != Icon::Critical) {
      fail(QStringLiteral("unknown non-critical message: %1").arg(s.text));
      continue;
    }
    critical = true;
    if (KnownRefusals().contains(s.text)) {
      ++messageTally_[s.text];
    } else if (s.text.endsWith(QString::fromUtf8(kFieldBreakSuffix))) {
      ++messageTally_[QStringLiteral("…") + QString::fromUtf8(kFieldBreakSuffix)];
    } else {
      ++messageTally_[QStringLiteral("(other critical)")];
      ++otherCriticals_[s.text];
    }
  }
}

QMap<QString, QByteArray> SoakTest::scanTree() const {
  QMap<QString, QByteArray> files;
  // Hidden and system files are included, so a temporary or lock file left behind shows up as a
  // stray write.
  QDirIterator it(appDir_, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  const QDir root(appDir_);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile f(path);
    // A file that cannot be opened still gets an entry, so it counts as changed and not as gone.
    files.insert(root.relativeFilePath(path), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
  }
  return files;
}

// The default style for a file not seen before is also the one checkSave expects a new script to
// be written in.
TextStyle SoakTest::styleOf(const QString& rel) const { return styles_.value(rel, TextStyle{}); }

// Takes the folder as it is now into known_; any difference other than in allowed (a relative
// path, or empty for none) is a write nobody asked for.
void SoakTest::absorb(const QMap<QString, QByteArray>& now, const QString& allowed) {
  // A save into a table first keeps the table's bytes in SCript/备份/<table>/, a save over a
  // script the script's in SCript/备份/脚本/<name>/; the oldest of those go again.
  const QString backups = QStringLiteral("SCript/备份/");
  // "library" is no file but stands for the pair that one save of the command library writes. An
  // empty allowed matches nothing, since a relative path is never empty.
  const auto allows = [&allowed](const QString& file) {
    return file == allowed || (allowed == QLatin1String("library") &&
                               (file == QString::fromUtf8(kCommandFileName) ||
                                file == QString::fromUtf8(kNoteFileName)));
  };
  for (auto it = known_.cbegin(); it != known_.cend(); ++it) {
    if (!now.contains(it.key()) && !it.key().startsWith(backups)) {
      fail(QStringLiteral("%1 disappeared").arg(it.key()));
    }
  }
  for (auto it = now.cbegin(); it != now.cend(); ++it) {
    const auto before = known_.constFind(it.key());
    if (before != known_.cend() && before.value() == it.value()) continue;
    if (it.key().startsWith(backups)) {
      // The folder under the backups names the table: SCript/备份/warp.txt/x gives warp.txt. For a
      // script the next folder down is taken, so SCript/备份/脚本/a.txt/x gives SCript/a.txt, the key
      // known_ uses.
      QString table = it.key().mid(backups.size()).section(u'/', 0, 0);
      // A script replaced by a save is kept in SCript/备份/脚本/<name>/.
      if (table == QString::fromUtf8(kScriptBackupFolder)) {
        table = QStringLiteral("SCript/") + it.key().mid(backups.size()).section(u'/', 1, 1);
      }
      // A backup must be a new file, belong to the file this save may write, and hold exactly the
      // bytes known from before the save. After a refused save nothing is allowed, so even a
      // correct copy is a finding.
      if (before != known_.cend() || !allows(table) || known_.value(table) != it.value()) {
        fail(QStringLiteral("%1 is no backup of %2 as it was before the save").arg(it.key(), table));
      }
      continue;
    }
    if (!allows(it.key())) {
      fail(QStringLiteral("%1 changed without a save that writes it").arg(it.key()));
    }
    ++writes_[it.key()];
    if (!styles_.contains(it.key())) styles_.insert(it.key(), TextStyle{});
  }
  // Has to come last, as the loops above compare with the old state. Differences already reported
  // are taken over too, so each is reported once and not again at every later scan.
  known_ = now;
}

void SoakTest::checkNoStrayWrites() { absorb(scanTree(), QString()); }

void SoakTest::checkSave(const PendingSave& save, const QList<Dialogs::Shown>& shown) {
  int messages = 0;
  int questions = 0;
  bool succeeded = false;
  for (const Dialogs::Shown& s : shown) {
    if (s.kind == Dialogs::Shown::Confirmation) ++questions;
    if (s.kind != Dialogs::Shown::MessageBox) continue;
    ++messages;
    if (SuccessTexts().contains(s.text)) succeeded = true;
  }
  if (questions > 1) fail(QStringLiteral("%1: %2 questions for one save").arg(save.what).arg(questions));
  // The user was asked and said No; then neither a message nor a change to the file is expected. A
  // scripted No that was never asked for has no effect.
  const bool declined = questions == 1 && !save.confirm;
  // A cancelled or declined save is counted with the refused ones.
  succeeded ? ++successfulSaves_ : ++refusedSaves_;

  QString rel;
  switch (save.target) {
    case Target::Script: rel = ScriptPath(appDir_, save.scriptName).mid(appDir_.size()); break;
    case Target::NpcCopy: rel = QStringLiteral("SCript/npc~.txt"); break;
    case Target::NpcList: rel = QStringLiteral("npc.txt"); break;
    case Target::EnemyCopy: rel = QStringLiteral("SCript/enemybase~.txt"); break;
    case Target::EnemyTable: rel = QStringLiteral("enemybase.txt"); break;
    case Target::TitleNames: rel = QStringLiteral("titlename.txt"); break;
    case Target::TitleConfig: rel = QStringLiteral("titleconfig.txt"); break;
    case Target::WarpList: rel = QStringLiteral("warp.txt"); break;
    case Target::Library: rel = QStringLiteral("library"); break;
  }
  // The name as the file system keeps it (a lone surrogate, say, becomes U+FFFD). Windows
  // keeps names in UTF-16 as they are; its encodeName is the ANSI code page, no file system's.
#ifndef _WIN32
  rel = QFile::decodeName(QFile::encodeName(rel));
#endif

  // Every save answers with exactly one message, except a script save whose name was cancelled.
  const bool cancelled = save.target == Target::Script && !TrimSpaces(save.code).isEmpty() &&
                         save.scriptName.isEmpty();
  // A blank script area is refused with a message before a name matters, so such a save still owes
  // one message even when the name was empty.
  if (messages != (cancelled || declined ? 0 : 1)) fail(QStringLiteral("%1: %2 messages for one save").arg(save.what).arg(messages));

  const QMap<QString, QByteArray> now = scanTree();
  // A missing file and an empty one are kept apart, so a refused save that leaves an empty file
  // behind is noticed.
  const std::optional<QByteArray> before = known_.contains(rel) ? std::optional(known_.value(rel)) : std::nullopt;
  const std::optional<QByteArray> after = now.contains(rel) ? std::optional(now.value(rel)) : std::nullopt;
  const TextStyle style = styleOf(rel);

  // Used by the saves that only add at the end: the old bytes must come first unchanged, then the
  // text in the file's own style. If the text cannot be encoded, the program should not have
  // reported success.
  auto expectAppended = [&](const QString& text) {
    QByteArray encoded;
    if (!EncodeText(text, style, &encoded).ok()) {
      fail(QStringLiteral("%1 reported saved, but its text cannot be encoded").arg(save.what));
      return;
    }
    const QByteArray expected = before.value_or(QByteArray()) + encoded;
    if (after != expected) {
      fail(QStringLiteral("%1: wrong bytes after a save (%2 bytes, expected %3); tail %4 vs %5")
               .arg(rel).arg(after ? after->size() : -1).arg(expected.size())
               .arg(QString::fromLatin1(after.value_or(QByteArray()).right(40).toHex()),
                    QString::fromLatin1(expected.right(40).toHex())));
    }
  };

  if (!succeeded) {
    if (save.target == Target::Library) {
      for (const char* name : {kCommandFileName, kNoteFileName}) {
        const QString file = QString::fromUtf8(name);
        // Both the bytes and the presence are compared, because value() gives the same empty array
        // for a missing file and an empty one.
        if (known_.value(file) != now.value(file) || known_.contains(file) != now.contains(file)) {
          fail(QStringLiteral("%1 changed by a library save that failed").arg(file));
        }
      }
    } else if (before != after) {
      fail(QStringLiteral("%1 changed by a save that was refused or failed").arg(rel));
    }
    absorb(now, QString());
    return;
  }

  // What the save added decodes: undecodable bytes may only be those the file already had.
  if (save.target == Target::Library) {
    for (const char* name : {kCommandFileName, kNoteFileName}) {
      const QString file = QString::fromUtf8(name);
      const std::optional<QByteArray> old = known_.contains(file) ? std::optional(known_.value(file)) : std::nullopt;
      // Each of the two files is judged by its own style; style above was looked up for the name
      // "library", which is no file.
      const int line = NewUndecodableLine(old, now.value(file), styleOf(file).encoding);
      if (line >= 0) fail(QStringLiteral("%1: saved line %2 holds bytes that do not decode").arg(file).arg(line + 1));
    }
  } else if (after) {
    const int line = NewUndecodableLine(before, *after, style.encoding);
    if (line >= 0) {
      fail(QStringLiteral("%1: saved line %2 holds bytes that do not decode: %3").arg(rel).arg(line + 1)
               .arg(QString::fromLatin1(ParseText(*after).lineBytes(size_t(line)).toByteArray().toHex(' '))));
    }
  }

  QWidget* window = ctl_[save.window].window;
  const QString crlf = QStringLiteral("\r\n");
  switch (save.target) {
    case Target::Script: {
      QByteArray expected;
      // A script is replaced as a whole, so the old bytes play no part and the default style
      // applies even if the file had another before. The style is then recorded anew for the final
      // checks.
      if (!EncodeText(save.code + crlf, TextStyle{}, &expected).ok()) {
        fail(QStringLiteral("script %1 reported saved, but it cannot be encoded").arg(save.scriptName));
      } else if (after != expected) {
        fail(QStringLiteral("script %1: wrong bytes (%2 vs %3 expected)").arg(rel)
                 .arg(after ? after->size() : -1).arg(expected.size()));
      }
      styles_.insert(rel, TextStyle{});
      break;
    }
    case Target::NpcCopy:
    case Target::EnemyCopy:
      // The first save creates the copy without a leading break; later ones start with one. Saving
      // "A" twice gives "A", CR LF, then CR LF, "A", CR LF, with a blank line between.
      expectAppended(before ? crlf + save.code + crlf : save.code + crlf);
      break;
    case Target::NpcList:
    case Target::EnemyTable:
      // These tables get the leading break every time, whether or not the last line was already
      // ended.
      expectAppended(crlf + save.code + crlf);
      break;
    case Target::TitleNames:
    case Target::TitleConfig: {
      auto* list = window ? window->findChild<ListBox*>(save.target == Target::TitleNames ? "lst" : "ls3") : nullptr;
      if (!list || list->count() == 0 || !before) {
        fail(QStringLiteral("%1 saved without a list entry").arg(rel));
        break;
      }
      const TextFile old = ParseText(*before);
      // The new entry is read from the end of the list, where the window puts what it has just
      // added. A break goes before it only if the old last line had no line end, or the two would
      // run together on one line.
      QString text = list->item(list->count() - 1) + crlf;
      if (!old.lines.empty() && !old.endsWithLineEnd()) text.prepend(crlf);
      expectAppended(text);
      break;
    }
    case Target::WarpList: {
      auto* list = window ? window->findChild<ListBox*>("ls1") : nullptr;
      const TextFile file = ParseText(after.value_or(QByteArray()));
      // Both sides are compared as entries read by the program's own parser, so the whole list has
      // to match, in its order.
      if (!list || ReadWarpPointList(file.decodedLines()) != list->items()) {
        fail(QStringLiteral("warp.txt: the saved entries differ from the list"));
      }
      // Every line that is not an entry stays, in order and byte for byte.
      if (before) {
        const TextFile old = ParseText(*before);
        // j only moves forward, so the kept lines must appear in their old order. If A, B had
        // become B, A, A would be found at index 1, j would move to 2, and B would be reported
        // lost.
        size_t j = 0;
        for (size_t i = 0; i < old.lineCount(); ++i) {
          if (IsWarpPointEntry(old.line(i))) continue;
          while (j < file.lineCount() && file.lineBytes(j) != old.lineBytes(i)) ++j;
          if (j == file.lineCount()) {
            fail(QStringLiteral("warp.txt lost line %1 (%2)").arg(i + 1).arg(old.line(i)));
            break;
          }
          ++j;
        }
      }
      break;
    }
    case Target::Library: {
      auto* commands = window ? window->findChild<ListBox*>("ls1") : nullptr;
      auto* notes = window ? window->findChild<ListBox*>("ls2") : nullptr;
      const QStringList savedCommands = ParseText(now.value(QString::fromUtf8(kCommandFileName))).decodedLines();
      const QStringList savedNotes = ParseText(now.value(QString::fromUtf8(kNoteFileName))).decodedLines();
      if (!commands || savedCommands != commands->items()) fail(QStringLiteral("the command file differs from the list"));
      if (!notes || savedNotes != notes->items()) fail(QStringLiteral("the note file differs from the notes"));
      break;
    }
  }
  // Only now, with the contents checked, may rel differ; any other changed file is reported as a
  // stray write.
  absorb(now, rel);
}

void SoakTest::finalChecks() {
  const QMap<QString, QByteArray> now = scanTree();
  // Tables that are only ever added to still start with what they held.
  for (const char* table : {"npc.txt", "enemybase.txt", "titlename.txt", "titleconfig.txt"}) {
    const QString name = QLatin1String(table);
    QByteArray old = original_.value(name);
    const TextFile parsed = ParseText(old);
    // A title save first ends an unfinished last line, so once the table has grown, that line end
    // must follow the old bytes as well. The other two tables need no such step, because their
    // saves begin with a break of their own.
    if (qstrcmp(table, "titlename.txt") == 0 || qstrcmp(table, "titleconfig.txt") == 0) {
      if (!parsed.lines.empty() && !parsed.endsWithLineEnd() && now.value(name).size() > old.size()) {
        old += LineEndBytes(parsed.style.lineEnd);
      }
    }
    if (!now.value(name).startsWith(old)) fail(QStringLiteral("%1 no longer starts with its old bytes").arg(name));
  }
  // warp.txt keeps every line that is not an entry.
  {
    // The same forward walk as after each warp.txt save, but from the first bytes of the run to
    // the last.
    const TextFile old = ParseText(original_.value(QStringLiteral("warp.txt")));
    const TextFile file = ParseText(now.value(QStringLiteral("warp.txt")));
    size_t j = 0;
    for (size_t i = 0; i < old.lineCount(); ++i) {
      if (IsWarpPointEntry(old.line(i))) continue;
      while (j < file.lineCount() && file.lineBytes(j) != old.lineBytes(i)) ++j;
      if (j == file.lineCount()) {
        fail(QStringLiteral("warp.txt lost its line %1").arg(i + 1));
        break;
      }
      ++j;
    }
  }
  // Every file decodes and encodes back to itself; escapes only where the original had them.
  for (auto it = now.cbegin(); it != now.cend(); ++it) {
    const TextFile file = ParseText(it.value());
    const TextStyle style = styleOf(it.key());
    // Decoding starts at the body, as the bytes before bodyStart are not part of the text.
    const QByteArray body = it.value().mid(file.bodyStart);
    // The files the program reads again before it writes them must still read as written.
    static const QStringList reread = {"npc.txt", "enemybase.txt", "titlename.txt", "titleconfig.txt",
                                       "warp.txt", "SCript/npc~.txt", "SCript/enemybase~.txt",
                                       QString::fromUtf8(kCommandFileName), QString::fromUtf8(kNoteFileName)};
    // Detection looks at the content, so added text could tip it towards another encoding, and the
    // next load would then show wrong characters. Scripts are not in the list, since a save
    // replaces them whole.
    if (reread.contains(it.key()) && file.style.encoding != style.encoding) {
      fail(QStringLiteral("%1 now reads as another encoding than it was written in").arg(it.key()));
    }
    QByteArray back;
    // Uses the style recorded first, not the one detected now. Undecodable bytes must survive the
    // round trip too, through the escapes.
    if (!Encode(Decode(body, style.encoding), style.encoding, &back) || back != body) {
      fail(QStringLiteral("%1 does not encode back to its bytes").arg(it.key()));
    }
    QSet<QByteArray> originalLines;
    if (original_.contains(it.key())) {
      const TextFile old = ParseText(original_.value(it.key()));
      for (size_t i = 0; i < old.lineCount(); ++i) originalLines.insert(old.lineBytes(i).toByteArray());
    }
    for (size_t i = 0; i < file.lineCount(); ++i) {
      const QByteArrayView bytes = file.lineBytes(i);
      if (!HasEscape(Decode(bytes, style.encoding))) continue;
      if (!originalLines.contains(bytes.toByteArray())) {
        fail(QStringLiteral("%1 line %2 holds bytes that do not decode: %3")
                 .arg(it.key()).arg(i + 1).arg(QString::fromLatin1(bytes.toByteArray().toHex(' '))));
        // One finding is enough for a file; the lines after it are not looked at.
        break;
      }
    }
  }
  // The program still reads everything it wrote: each window loads afresh without a message.
  for (int i = kWarp; i < kWindowCount; ++i) {
    if (QWidget* w = windowAt(i)) w->close();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Drops what closing the windows may have shown, so that the next list holds only messages from
  // loading.
  Dialogs::TakeShown();
  for (int i = kWarp; i < kWindowCount; ++i) openWindow(i);
  for (const Dialogs::Shown& s : Dialogs::TakeShown()) {
    fail(QStringLiteral("reopening after the soak shows: %1").arg(s.text));
  }
  // The window must be open; a missing label gives an empty text, which then fails the comparison
  // below.
  auto status = [this](int window, const char* label) {
    auto* l = windowAt(window)->findChild<Label*>(QLatin1String(label));
    return l ? l->text() : QString();
  };
  // A warp.txt whose entries were all deleted loads without a word: the status line keeps its
  // first text, as it does for any file without an entry.
  TextFile warp;
  // Reads the table independently of the window, so the expected status text comes from the file
  // itself and not from what the window claims.
  const bool noEntries = ReadTextFile(appDir_ + QLatin1String(kWarpFileName), &warp).ok() &&
                         ReadWarpPointList(warp.decodedLines()).isEmpty();
  const QString loadedWarp = noEntries ? U("*资料正在加载,请稍候...") : U("Warp.txt文件加载成功!");
  if (status(kWarpw, "lblnote_0") != loadedWarp) fail(QStringLiteral("warp.txt no longer loads"));
  if (status(kEbase, "lblnote_10") != U("*加载文件成功!")) fail(QStringLiteral("tech.txt no longer loads"));
  if (status(kTitle, "lblnote_8") != U("*加载文件成功!")) fail(QStringLiteral("the title tables no longer load"));
}

// Supplies main with a QApplication, which the widgets need. The moc include below must stay, as a
// class with Q_OBJECT in a source file gets its meta-object code from there.
QTEST_MAIN(SoakTest)
#include "tst_soak.moc"

// The check window: its summary and list after the check on its thread, the filters by file and
// by severity, sorting by line, the offending line of the selected problem, a new check and the
// report; one instance from the main window's menu.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "ui/controls.h"
#include "ui/dialogs.h"
#include "forms/frmcheck/frmcheck.h"
#include "forms/frmmain/frmmain.h"
#include "support/faultenv.h"
#include "support/textfixtures.h"
#include "support/windowtest.h"

using namespace gm;
using namespace gm::test;

namespace {

// Two tables with faults on known lines: titlename.txt a duplicate (error) and a spaced ID
// (notice), titleconfig.txt a link to no title (error); the six other tables are missing.
void WriteFolder(const TempDir& dir) {
  QVERIFY(dir.writeFile("titlename.txt", Gbk(U("1\t勇者\r\n2\t贤者\r\n1\t又一个勇者\r\n 4 \t空格\r\n"))));
  QVERIFY(dir.writeFile("titleconfig.txt", Gbk(U("TITLE=1\r\nTITLE=9,EQUIPITEM=5\r\n"))));
}

bool WaitForCheck(frmcheck& w) {
  QElapsedTimer timer;
  timer.start();
  while (w.checking() && timer.elapsed() < 20000) QTest::qWait(5);
  return !w.checking();
}

// A table whose read hangs (a file on a network folder that stopped answering) until released,
// or until a few seconds are over, so that a window that waits for it fails instead of hanging
// the run. Counts the pieces handed on after the release.
class HangingEnv : public EnvWrapper {
 public:
  Status ReadPieces(const QString& path, qsizetype pieceSize,
                    const std::function<bool(QByteArrayView piece)>& consume) override {
    if (DisplayName(path) != "titlename.txt") return EnvWrapper::ReadPieces(path, pieceSize, consume);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      entered_ = true;
      released_.wait_for(lock, std::chrono::seconds(5), [&] { return release_; });
    }
    return EnvWrapper::ReadPieces(path, pieceSize, [&](QByteArrayView piece) {
      ++pieces;
      return consume(piece);
    });
  }
  bool entered() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return entered_;
  }
  void release() {
    const std::lock_guard<std::mutex> lock(mutex_);
    release_ = true;
    released_.notify_all();
  }
  std::atomic<int> pieces{0};

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool entered_ = false;
  bool release_ = false;
};

// Running out of memory in the middle of a table, as an allocation deep in a reader would.
class ThrowingEnv : public EnvWrapper {
 public:
  Status ReadPieces(const QString& path, qsizetype pieceSize,
                    const std::function<bool(QByteArrayView piece)>& consume) override {
    if (DisplayName(path) == "titlename.txt") throw std::bad_alloc();
    return EnvWrapper::ReadPieces(path, pieceSize, consume);
  }
};

QStringList Column(const QTableView* view, int column) {
  QStringList out;
  for (int r = 0; r < view->model()->rowCount(); ++r) {
    out << view->model()->index(r, column).data().toString();
  }
  return out;
}

}  // namespace

class FrmcheckTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    Dialogs::SetTestMode(true);
    Dialogs::TakeShown();
  }

  // The threads of windows closed in the middle of a check end before the test program does.
  void cleanupTestCase() { QVERIFY(frmcheck::StopAllChecks(10000)); }

  void summaryListAndFilters() {
    TempDir dir;
    WriteFolder(dir);
    frmcheck w(dir.path());
    QVERIFY(WaitForCheck(w));
    auto* view = Control<QTableView>(w, "tblcheck");
    QCOMPARE(Control<Label>(w, "lblsum")->text(),
             U("错误 2 个（重复ID 1，称号不存在 1）；提示 7 个（ID带空格 1，缺少表格 6）"));
    QCOMPARE(view->model()->rowCount(), 9);
    QCOMPARE(view->model()->headerData(3, Qt::Horizontal).toString(), U("说明"));

    auto* severity = Control<QComboBox>(w, "cboseverity");
    severity->setCurrentIndex(1);  // 错误
    QCOMPARE(Column(view, 0), (QStringList{"titlename.txt", "titleconfig.txt"}));
    QCOMPARE(Column(view, 1), (QStringList{"3", "2"}));
    QCOMPARE(Column(view, 2), (QStringList{U("错误：重复ID"), U("错误：称号不存在")}));

    // Files with problems to choose from, and both filters at once.
    auto* file = Control<QComboBox>(w, "cbofile");
    QCOMPARE(file->count(), 9);  // 全部文件 and the eight tables
    file->setCurrentIndex(file->findText("titlename.txt"));
    QCOMPARE(Column(view, 1), QStringList{"3"});
    severity->setCurrentIndex(2);  // 提示
    QCOMPARE(Column(view, 1), QStringList{"4"});
    severity->setCurrentIndex(0);
    QCOMPARE(Column(view, 1), (QStringList{"3", "4"}));

    // Sorting by line is by number, not by text.
    QVERIFY(dir.writeFile("titlename.txt",
                          Gbk(U("1\ta\r\n2\tb\r\n3\tc\r\n4\td\r\n5\te\r\n6\tf\r\n7\tg\r\n8\th\r\n"
                                "9\ti\r\n1\tj\r\n2\tk\r\n"))));
    Control<QPushButton>(w, "cmdcheck")->click();
    QVERIFY(WaitForCheck(w));
    QCOMPARE(file->currentText(), QString("titlename.txt"));  // the filter stays
    view->sortByColumn(1, Qt::DescendingOrder);
    QCOMPARE(Column(view, 1), (QStringList{"11", "10"}));
    view->sortByColumn(1, Qt::AscendingOrder);
    QCOMPARE(Column(view, 1), (QStringList{"10", "11"}));
  }

  void selectedProblemShowsItsLine() {
    TempDir dir;
    WriteFolder(dir);
    frmcheck w(dir.path());
    QVERIFY(WaitForCheck(w));
    auto* view = Control<QTableView>(w, "tblcheck");
    Control<QComboBox>(w, "cboseverity")->setCurrentIndex(1);
    view->setCurrentIndex(view->model()->index(1, 0));
    QCOMPARE(Control<QLineEdit>(w, "txtline")->text(), QString("TITLE=9,EQUIPITEM=5"));
    view->setCurrentIndex(view->model()->index(0, 3));
    QCOMPARE(Control<QLineEdit>(w, "txtline")->text(), U("1\t又一个勇者"));
  }

  // The new kinds in the window: a UTF-8 line of a GBK table is listed as such, shown as what it
  // says (not as the GBK garbage the server reads), kept by the error filter and in the report;
  // a whole-file finding has no line to show.
  void newKindsInTheWindow() {
    TempDir dir;
    QVERIFY(dir.writeFile("titlename.txt", Gbk(U("1\t勇者\r\n2\t贤者\r\n")) + U("3\t虎人\r\n").toUtf8()));
    QVERIFY(dir.writeFile("enemy.txt", QString::fromLatin1(Gbk(U("#宠物表\n#虎人\n"))).toUtf8()));
    frmcheck w(dir.path());
    QVERIFY(WaitForCheck(w));
    auto* view = Control<QTableView>(w, "tblcheck");
    Control<QComboBox>(w, "cboseverity")->setCurrentIndex(1);  // 错误
    QCOMPARE(Column(view, 2), (QStringList{U("错误：编码被转换过"), U("错误：UTF-8行")}));
    QCOMPARE(Column(view, 0), (QStringList{"enemy.txt", "titlename.txt"}));
    view->setCurrentIndex(view->model()->index(1, 0));
    QCOMPARE(Control<QLineEdit>(w, "txtline")->text(), U("3\t虎人"));
    view->setCurrentIndex(view->model()->index(0, 0));
    QCOMPARE(Control<QLineEdit>(w, "txtline")->text(), QString());
    Control<QPushButton>(w, "cmdexport")->click();
    const QString report = Decode(dir.readFile(U("SCript/数据检查报告.txt")), Encoding::Gbk);
    QVERIFY2(report.contains(U("titlename.txt:3: 错误: 这一行是UTF-8：它写的是“3 虎人”")), qPrintable(report));
    QVERIFY2(report.contains(U("enemy.txt: 错误: 整个文件像是被转换过编码的GBK文字")), qPrintable(report));

    // The kinds found, to filter by one; the report of that part says so.
    auto* kind = Control<QComboBox>(w, "cbokind");
    QStringList kinds;
    for (int i = 0; i < kind->count(); ++i) kinds << kind->itemText(i);
    QCOMPARE(kinds, (QStringList{U("全部问题"), U("编码被转换过"), U("UTF-8行"), U("缺少表格")}));
    Control<QComboBox>(w, "cboseverity")->setCurrentIndex(0);
    kind->setCurrentIndex(2);
    QCOMPARE(Column(view, 1), QStringList{"3"});
    Control<QPushButton>(w, "cmdexport")->click();
    const QStringList lines =
        Decode(dir.readFile(U("SCript/数据检查报告.txt")), Encoding::Gbk).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.value(0), U("筛选：问题 UTF-8行"));
    QCOMPARE(lines.value(1), U("本报告列出 1 个问题，共 8 个问题"));
    // A new check keeps the kind while the folder still has it.
    Control<QPushButton>(w, "cmdcheck")->click();
    QVERIFY(WaitForCheck(w));
    QCOMPARE(kind->currentText(), U("UTF-8行"));
    QCOMPARE(Column(view, 1), QStringList{"3"});
  }

  // A line of GBK that went through a Western code page is listed on its line and shown as the
  // editor that saved it shows it, not as the GBK garbage the server reads.
  void reencodedLineInTheWindow() {
    TempDir dir;
    const QByteArray line = Gbk(U("3\t铜剑神器"));
    QVERIFY(dir.writeFile("titlename.txt",
                          Gbk(U("1\t勇者\r\n2\t贤者\r\n")) + QString::fromLatin1(line).toUtf8() + "\r\n"));
    frmcheck w(dir.path());
    QVERIFY(WaitForCheck(w));
    auto* view = Control<QTableView>(w, "tblcheck");
    Control<QComboBox>(w, "cboseverity")->setCurrentIndex(1);  // 错误
    QCOMPARE(Column(view, 2), QStringList{U("错误：编码被转换过")});
    QCOMPARE(Column(view, 1), QStringList{"3"});
    view->setCurrentIndex(view->model()->index(0, 0));
    QCOMPARE(Control<QLineEdit>(w, "txtline")->text(), QString::fromLatin1(line));
  }

  // The report holds what the filters show, in the check's order, and its first lines say how
  // it is cut down; with no filter it holds every problem and no such lines.
  void exportWritesWhatTheFiltersShow_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("severity");  // the 类别 box: 0 全部, 1 错误, 2 提示
    QTest::addColumn<QStringList>("heading");
    QTest::addColumn<int>("listed");
    QTest::addColumn<QString>("told");
    QTest::newRow("no filter") << QString() << 0 << QStringList() << 9
                               << U("已将 9 个问题写入报告SCript/数据检查报告.txt。");
    QTest::newRow("errors") << QString() << 1
                            << QStringList{U("筛选：类别 错误"), U("本报告列出 2 个问题，共 9 个问题")}
                            << 2 << U("已将筛选出的 2 个问题（共 9 个）写入报告SCript/数据检查报告.txt。");
    QTest::newRow("one file")
        << "titlename.txt" << 0
        << QStringList{U("筛选：文件 titlename.txt"), U("本报告列出 2 个问题，共 9 个问题")} << 2
        << U("已将筛选出的 2 个问题（共 9 个）写入报告SCript/数据检查报告.txt。");
    QTest::newRow("file and notices")
        << "titlename.txt" << 2
        << QStringList{U("筛选：文件 titlename.txt，类别 提示"), U("本报告列出 1 个问题，共 9 个问题")}
        << 1 << U("已将筛选出的 1 个问题（共 9 个）写入报告SCript/数据检查报告.txt。");
    QTest::newRow("nothing left")
        << "titleconfig.txt" << 2
        << QStringList{U("筛选：文件 titleconfig.txt，类别 提示"), U("本报告列出 0 个问题，共 9 个问题")}
        << 0 << U("已将筛选出的 0 个问题（共 9 个）写入报告SCript/数据检查报告.txt。");
  }
  // Thousands of scripts are one choice of the file filter, their problems shown like a
  // table's; a script's line is shown from the script.
  void scriptsAreOneChoiceOfTheFileFilter() {
    TempDir dir;
    WriteFolder(dir);
    QVERIFY(dir.writeFile("itemset.txt", Gbk(QStringList(20, "0").join('\t').replace(0, 1, "1") + "\r\n")));
    QVERIFY(dir.writeFile("npc/a.txt", Gbk(U("# 说明\r\nWindow \"你好\"\r\nGiveItem 777,1\r\n"))));
    QVERIFY(dir.writeFile("npc/sub/b.txt", Gbk(U("block Item 778 >= 1\r\n"))));
    frmcheck w(dir.path());
    QVERIFY(WaitForCheck(w));
    auto* view = Control<QTableView>(w, "tblcheck");
    auto* file = Control<QComboBox>(w, "cbofile");
    const int scripts = file->findText(U("npc/（全部2个脚本）"));
    QVERIFY(scripts > 0);
    QCOMPARE(file->findText("npc/a.txt"), scripts + 1);
    QCOMPARE(file->findText("npc/sub/b.txt"), scripts + 2);
    file->setCurrentIndex(scripts);
    QCOMPARE(Column(view, 0), (QStringList{"npc/a.txt", "npc/sub/b.txt"}));
    QCOMPARE(Column(view, 1), (QStringList{"3", "1"}));
    QCOMPARE(Column(view, 2), (QStringList{U("错误：改正脚本里的物品编号"), U("错误：改正脚本里的物品编号")}));
    file->setCurrentIndex(scripts + 2);
    QCOMPARE(Column(view, 0), QStringList{"npc/sub/b.txt"});

    file->setCurrentIndex(scripts);
    view->setCurrentIndex(view->model()->index(0, 0));
    QCOMPARE(Control<QLineEdit>(w, "txtline")->text(), QStringLiteral("GiveItem 777,1"));

    // The report of the scripts says that it holds them all, and only them.
    Control<QPushButton>(w, "cmdexport")->click();
    QCOMPARE(Dialogs::TakeShown().size(), 1);
    const QStringList report =
        Decode(dir.readFile(U("SCript/数据检查报告.txt")), Encoding::Gbk).split("\r\n");
    QVERIFY(report.size() > 4);
    QCOMPARE(report[0], U("筛选：文件 npc/ 下的全部脚本"));
    QCOMPARE(report[1], U("本报告列出 2 个问题，共 %1 个问题").arg(w.problems().problems().size()));
    QVERIFY(report[2].startsWith(U("npc/a.txt:3: 错误: GiveItem 777")));
    QVERIFY(report[3].startsWith(U("npc/sub/b.txt:1: 错误: Item 778")));

    // A new check keeps the choice of the scripts.
    Control<QPushButton>(w, "cmdcheck")->click();
    QVERIFY(WaitForCheck(w));
    QCOMPARE(file->currentIndex(), scripts);
    QCOMPARE(view->model()->rowCount(), 2);
  }

  void exportWritesWhatTheFiltersShow() {
    QFETCH(QString, file);
    QFETCH(int, severity);
    QFETCH(QStringList, heading);
    QFETCH(int, listed);
    QFETCH(QString, told);
    TempDir dir;
    WriteFolder(dir);
    frmcheck w(dir.path());
    QVERIFY(WaitForCheck(w));
    auto* fileBox = Control<QComboBox>(w, "cbofile");
    if (!file.isEmpty()) fileBox->setCurrentIndex(fileBox->findText(file));
    Control<QComboBox>(w, "cboseverity")->setCurrentIndex(severity);
    auto* view = Control<QTableView>(w, "tblcheck");
    QCOMPARE(view->model()->rowCount(), listed);
    // Sorted otherwise in the window, the report keeps the check's order.
    view->sortByColumn(1, Qt::DescendingOrder);

    Control<QPushButton>(w, "cmdexport")->click();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Icon::Exclamation);
    QCOMPARE(shown[0].text, told);

    const QByteArray report = dir.readFile(U("SCript/数据检查报告.txt"));
    QVERIFY(report.endsWith("\r\n"));
    QVERIFY(!report.contains("\n\n"));
    QStringList lines = Decode(report, Encoding::Gbk).split(QStringLiteral("\r\n"));
    lines.removeLast();  // after the last line end
    QCOMPARE(lines.size(), heading.size() + listed + 1);
    QCOMPARE(lines.mid(0, heading.size()), heading);
    const QStringList body = lines.mid(heading.size(), listed);
    const char* const kSeverities[] = {"", "错误", "提示"};
    for (const QString& line : body) {
      if (!file.isEmpty()) QVERIFY2(line.startsWith(file + u':'), qPrintable(line));
      if (severity > 0) {
        QVERIFY2(line.contains(U(": %1: ").arg(U(kSeverities[severity]))), qPrintable(line));
      }
    }
    QStringList sorted = body;
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
      const auto lineOf = [](const QString& l) { return l.section(u':', 1, 1).toInt(); };
      return a.section(u':', 0, 0) == b.section(u':', 0, 0) && lineOf(a) && lineOf(b) &&
             lineOf(a) < lineOf(b);
    });
    QCOMPARE(body, sorted);
    if (listed == 9) {
      QVERIFY(report.contains(Gbk(U("titlename.txt:3: 错误: ID“1”重复，第一次出现在第1行；"
                                    "服务端只认其中一行，请改掉其中一个ID或删去多余的一行\r\n"))));
      QCOMPARE(lines.last(), Control<Label>(w, "lblsum")->text());
    } else if (listed == 0) {
      // Not "没有发现问题": the folder has problems, only not of this part.
      QCOMPARE(lines.last(), U("没有符合筛选条件的问题。"));
    } else {
      QCOMPARE(lines.last(), SummaryText(InScope(w.problems().problems(), w.shown().scope())));
    }
  }

  // Filters that leave none of the problems say so over the table, and only then.
  void emptyFilterResultSaysSo() {
    TempDir dir;
    WriteFolder(dir);
    frmcheck w(dir.path());
    w.show();
    QVERIFY(WaitForCheck(w));
    auto* note = w.findChild<QLabel*>("lblempty");
    QVERIFY(note);
    QVERIFY(!note->isVisible());
    auto* file = Control<QComboBox>(w, "cbofile");
    auto* severity = Control<QComboBox>(w, "cboseverity");
    file->setCurrentIndex(file->findText("titleconfig.txt"));
    QVERIFY(!note->isVisible());
    severity->setCurrentIndex(2);  // titleconfig.txt has an error only
    QCOMPARE(Control<QTableView>(w, "tblcheck")->model()->rowCount(), 0);
    QVERIFY(note->isVisible());
    QCOMPARE(note->text(), U("没有符合筛选条件的问题"));
    severity->setCurrentIndex(1);
    QVERIFY(!note->isVisible());
    severity->setCurrentIndex(2);
    QVERIFY(note->isVisible());
    // Checked again with the filters kept: still nothing, still said.
    Control<QPushButton>(w, "cmdcheck")->click();
    QVERIFY(WaitForCheck(w));
    QVERIFY(note->isVisible());
    // Fixed, the file leaves the list: the filter goes back to every file.
    QVERIFY(dir.writeFile("titleconfig.txt", Gbk(U("TITLE=1\r\n"))));
    Control<QPushButton>(w, "cmdcheck")->click();
    QVERIFY(WaitForCheck(w));
    QCOMPARE(file->currentIndex(), 0);
    QVERIFY(!note->isVisible());
  }

  // No problems at all is the summary's to say; the table shows no note then.
  void noNoteWithoutProblems() {
    TempDir dir;
    frmcheck w(dir.path() + "nothing/");
    w.show();
    QVERIFY(WaitForCheck(w));
    Control<QComboBox>(w, "cboseverity")->setCurrentIndex(1);
    QVERIFY(!w.findChild<QLabel*>("lblempty")->isVisible());
  }

  // Rows as tall as the main window's list rows in the same font, and following the font.
  void rowsAsCompactAsTheLists() {
    TempDir dir;
    WriteFolder(dir);
    frmcheck w(dir.path());
    w.show();
    QVERIFY(WaitForCheck(w));
    auto* view = Control<QTableView>(w, "tblcheck");
    ListBox list(QStringLiteral("lst"), nullptr);
    list.setFont(view->font());
    list.addItem(U("titlename.txt 错误：重复ID"));
    QCOMPARE(view->rowHeight(0), list.sizeHintForRow(0));
    QFont larger = view->font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    view->setFont(larger);
    list.setFont(larger);
    QCOMPARE(view->rowHeight(0), list.sizeHintForRow(0));
    QVERIFY(view->rowHeight(0) < 2 * QFontMetrics(larger).height());
  }

  void exportFailureIsReported() {
    TempDir dir;
    WriteFolder(dir);
    QVERIFY(dir.writeFile("SCript", "a file where the folder should be"));
    frmcheck w(dir.path());
    QVERIFY(WaitForCheck(w));
    Control<QPushButton>(w, "cmdexport")->click();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Icon::Critical);
  }

  void unreadableFolder() {
    TempDir dir;
    frmcheck w(dir.path() + "nothing/");
    QVERIFY(WaitForCheck(w));
    QVERIFY(Control<Label>(w, "lblsum")->text().contains(U("无法读取文件夹")));
    QCOMPARE(Control<QTableView>(w, "tblcheck")->model()->rowCount(), 0);
    QVERIFY(!Control<QPushButton>(w, "cmdexport")->isEnabled());
  }

  void closedWhileChecking() {
    // The window goes before its thread is done: the thread is told to stop, not waited for.
    TempDir dir;
    WriteFolder(dir);
    for (int i = 0; i < 20; ++i) {
      auto* w = new frmcheck(dir.path());
      delete w;
    }
  }

  void closingNeverWaitsForTheCheck() {
    // Three pieces of a table: the check is to stop after the first once the window is gone.
    TempDir dir;
    QByteArray titles;
    for (int i = 1; titles.size() < 3 * (1 << 20); ++i) titles += QByteArray::number(i) + "\tT\r\n";
    QVERIFY(dir.writeFile("titlename.txt", titles));
    HangingEnv env;
    const ScopedEnv scoped(&env);
    auto* w = new frmcheck(dir.path());
    QTRY_VERIFY_WITH_TIMEOUT(env.entered(), 5000);
    QElapsedTimer timer;
    timer.start();
    delete w;
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    env.release();
    // The thread ends on its own, at the first piece after the release.
    QVERIFY(frmcheck::StopAllChecks(10000));
    QCOMPARE(env.pieces.load(), 1);
  }

  void outOfMemoryInTheCheckIsShown() {
    TempDir dir;
    WriteFolder(dir);
    ThrowingEnv env;
    const ScopedEnv scoped(&env);
    frmcheck w(dir.path());
    QVERIFY(WaitForCheck(w));
    QVERIFY(frmcheck::StopAllChecks(5000));
    const QString summary = Control<Label>(w, "lblsum")->text();
    QVERIFY2(summary.startsWith(U("内存不足，检查没有做完")), qPrintable(summary));
    auto* view = Control<QTableView>(w, "tblcheck");
    const QStringList details = Column(view, 3);
    QVERIFY2(details.contains(U("内存不足，这个表格没有检查完（其他表格照常检查）")),
             qPrintable(details.join('\n')));
    // The tables after it were checked: npc.txt, the last, is missing.
    QCOMPARE(Column(view, 0).last(), QString("npc.txt"));
  }

  void folderWithoutTables() {
    TempDir dir;
    QVERIFY(dir.writeFile("readme.txt", "x"));
    frmcheck w(dir.path());
    QVERIFY(WaitForCheck(w));
    const QString summary = Control<Label>(w, "lblsum")->text();
    QVERIFY2(summary.contains(U("没有任何一个服务端的表格")), qPrintable(summary));
    QVERIFY2(summary.contains(QDir::toNativeSeparators(dir.path())), qPrintable(summary));
    QCOMPARE(Control<QTableView>(w, "tblcheck")->model()->rowCount(), 0);
    QVERIFY(!Control<QPushButton>(w, "cmdexport")->isEnabled());
  }

  void unlistedProblemsAreOneRow() {
    TempDir dir;
    QByteArray titles = "1\tA\r\n";
    for (qsizetype i = 0; i < kListedPerKind + 4; ++i) titles += "1\tB\r\n";
    QVERIFY(dir.writeFile("titlename.txt", titles));
    frmcheck w(dir.path());
    QVERIFY(WaitForCheck(w));
    QCOMPARE(Control<Label>(w, "lblsum")->text(),
             U("错误 %1 个（重复ID %1）；提示 7 个（缺少表格 7）").arg(kListedPerKind + 4));
    auto* file = Control<QComboBox>(w, "cbofile");
    file->setCurrentIndex(file->findText("titlename.txt"));
    auto* view = Control<QTableView>(w, "tblcheck");
    QCOMPARE(view->model()->rowCount(), int(kListedPerKind + 1));
    const QString last = view->model()->index(int(kListedPerKind), 3).data().toString();
    QVERIFY2(last.startsWith(U("……另有4个同类问题（重复ID）未列出")), qPrintable(last));
  }

  void exportIntoTheLowercaseScriptFolder() {
    TempDir dir;
    WriteFolder(dir);
    QVERIFY(QDir(dir.path()).mkdir("script"));
    frmcheck w(dir.path());
    QVERIFY(WaitForCheck(w));
    Control<QPushButton>(w, "cmdexport")->click();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Icon::Exclamation);
    QVERIFY2(shown[0].text.contains(U("script/数据检查报告.txt")), qPrintable(shown[0].text));
    QCOMPARE(dir.readFile(U("script/数据检查报告.txt")).count("\r\n"), 10);
    QVERIFY(!dir.entries().contains("SCript"));
  }

  void oneInstanceFromTheMenu() {
    TempDir dir;
    WriteFolder(dir);
    frmmain main(dir.path());
    QAction* item = main.findChild<QAction*>("check");
    QVERIFY(item);
    item->trigger();
    frmcheck* first = main.checkWindow();
    QVERIFY(first);
    QVERIFY(WaitForCheck(*first));
    item->trigger();
    QCOMPARE(main.checkWindow(), first);
    first->close();
  }
};

QTEST_MAIN(FrmcheckTest)
#include "tst_frmcheck.moc"

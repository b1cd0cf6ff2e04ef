// The check window: its summary and list after the check on its thread, the filters by file and
// by severity, sorting by line, the offending line of the selected problem, a new check and the
// report; one instance from the main window's menu.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "app/controls.h"
#include "app/dialogs.h"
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

  void exportWritesTheReport() {
    TempDir dir;
    WriteFolder(dir);
    frmcheck w(dir.path());
    QVERIFY(WaitForCheck(w));
    // The report holds every problem, whatever the filters show.
    Control<QComboBox>(w, "cboseverity")->setCurrentIndex(1);
    Control<QPushButton>(w, "cmdexport")->click();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, Icon::Exclamation);
    QVERIFY2(shown[0].text.contains(U("SCript/数据检查报告.txt")), qPrintable(shown[0].text));
    const QByteArray report = dir.readFile(U("SCript/数据检查报告.txt"));
    QCOMPARE(report.count("\r\n"), 10);  // nine problems and the summary
    QVERIFY(report.contains(Gbk(U("titlename.txt:3: 错误: ID“1”重复，第一次出现在第1行\r\n"))));
    QVERIFY(!report.contains("\n\n"));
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
    // The window goes before its thread is done: the thread is stopped and waited for.
    TempDir dir;
    WriteFolder(dir);
    for (int i = 0; i < 20; ++i) {
      auto* w = new frmcheck(dir.path());
      delete w;
    }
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

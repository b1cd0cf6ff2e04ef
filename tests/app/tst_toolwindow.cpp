// The tool windows' common part: the caption and its unsaved mark, the question before a close
// throws work away, and the load status line.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "ui/dialogs.h"
#include "ui/toolwindow.h"

using namespace gm;

namespace {

// Checks the behaviour that tool windows share, using a minimal subclass with this caption, and
// the separate helper that fills a load status label. Dialogs run in test mode: a test queues the
// answer to the next question, triggers the close, and then takes the list of what was shown. That
// list and the queued answer are shared by all tests, so the list is emptied before each one and
// an answer is queued only when a question is expected.
const QString kTitle = QStringLiteral("Quenlix-测试窗口-Oramund制作");

// The using line makes setUnsaved callable from the tests, and appDir() gives them the folder path
// that the base class keeps.
class Window : public ToolWindow {
 public:
  explicit Window(const QString& folder)
      : ToolWindow(ServerFolder(folder), QStringLiteral("frmtest"), kTitle, nullptr) {}
  using ToolWindow::setUnsaved;
  // The name returned here opens the question asked on close. It is empty as long as nothing is
  // unsaved.
  QString unsavedWork() const override { return unsaved() ? QStringLiteral("测试窗口里的列表") : QString(); }
  const QString& appDir() const { return appDir_; }
};

}  // namespace

class ToolWindowTest : public QObject {
  Q_OBJECT
 private slots:
  // Test mode has to be on before the first window closes, or a question could wait for a user who
  // is not there.
  void initTestCase() { Dialogs::SetTestMode(true); }
  void init() { Dialogs::TakeShown(); }

  void isATopLevelWindowUnderItsNameAndCaption() {
    QTemporaryDir dir;
    Window w(dir.path() + "/");
    QCOMPARE(w.objectName(), QString("frmtest"));
    QVERIFY(w.isWindow());
    QCOMPARE(w.windowTitle(), kTitle);
    QCOMPARE(w.appDir(), ServerFolder(dir.path() + "/").path());
    w.setUnsaved(true);
    QCOMPARE(w.windowTitle(), kTitle + " *");
    w.setUnsaved(true);  // marked once, however often it is said
    QCOMPARE(w.windowTitle(), kTitle + " *");
    w.setUnsaved(false);
    QCOMPARE(w.windowTitle(), kTitle);
  }

  // The four columns are the unsaved flag, the queued answer, the number of questions expected and
  // whether the window closes. In the first row the answer is never queued, because no question
  // comes.
  void closeAsksOnlyAboutUnsavedWork_data() {
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("closed");
    QTest::newRow("nothing unsaved") << false << false << 0 << true;
    QTest::newRow("unsaved, No keeps it") << true << false << 1 << false;
    QTest::newRow("unsaved, Yes closes") << true << true << 1 << true;
  }
  void closeAsksOnlyAboutUnsavedWork() {
    QFETCH(bool, unsaved);
    QFETCH(bool, yes);
    QFETCH(int, questions);
    QFETCH(bool, closed);
    QTemporaryDir dir;
    Window w(dir.path() + "/");
    w.show();
    w.setUnsaved(unsaved);
    if (questions) Dialogs::SetNextConfirm(yes);  // an answer left over would go to the next row
    // close() returns false when the window refuses, which is how the No row shows up.
    QCOMPARE(w.close(), closed);
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), questions);
    if (questions) {
      QCOMPARE(shown[0].kind, Dialogs::Shown::Confirmation);
      QVERIFY2(shown[0].text.startsWith("测试窗口里的列表还没有保存"), qPrintable(shown[0].text));
    }
    // A refused close must leave the window on screen, not merely return false.
    QCOMPARE(w.isVisible(), !closed);
    // A No leaves the work and its mark as they were.
    QCOMPARE(w.windowTitle(), unsaved ? kTitle + " *" : kTitle);
  }

  void loadStatusSaysLoadedOrTheFailureAndNamesWhatIsMissing() {
    QTemporaryDir dir;
    // The trailing slash matters, as file names are appended to this path directly.
    const QString appDir = dir.path() + "/";
    QFile present(appDir + "itemset.txt");
    QVERIFY(present.open(QIODevice::WriteOnly));
    present.close();
    Label label("lblnote", QString::fromUtf8(kLoadingStatus), nullptr);
    const QString failure = QStringLiteral("*加载文件失败!请检查文件是否完整!");

    // On success the failure text passed in is not shown, and the tooltip gives just the data
    // folder in native separators.
    ShowLoadStatus(&label, true, failure, appDir, {"itemset.txt"});
    QCOMPARE(label.text(), QString::fromUtf8(kLoadedStatus));
    QCOMPARE(label.toolTip(), "数据文件夹：" + QDir::toNativeSeparators(appDir));

    // The flag alone decides the status text; the file list serves the tooltip. Here itemset.txt
    // exists and enemy.txt does not, so the tooltip gets a second line naming enemy.txt.
    ShowLoadStatus(&label, false, failure, appDir, {"itemset.txt", "enemy.txt"});
    QCOMPARE(label.text(), failure);
    const QStringList tip = label.toolTip().split('\n');
    QCOMPARE(tip.size(), 2);
    QVERIFY2(tip[1].contains("enemy.txt"), qPrintable(tip[1]));
  }
};

QTEST_MAIN(ToolWindowTest)
#include "tst_toolwindow.moc"

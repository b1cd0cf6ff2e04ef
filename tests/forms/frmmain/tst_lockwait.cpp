// A save while another program holds the folder's lock: the windows say what they wait for
// (a busy note naming the folder) instead of freezing without a word, and the save goes on once
// the lock is released. The main window installs the note for every window of the program.
#include <QDir>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <thread>

#include "ui/controls.h"
#include "ui/dialogs.h"
#include "os/env.h"
#include "store/writer.h"
#include "forms/frmebase/frmebase.h"
#include "forms/frmmain/frmmain.h"
#include "forms/frmtitle/frmtitle.h"
#include "forms/frmwarp/frmwarp.h"
#include "support/heldfolder.h"
#include "support/textfixtures.h"
#include "support/windowtest.h"

using namespace gm;
using gm::test::Control;
using gm::test::Gbk;
using gm::test::HeldFolder;
using gm::test::Messages;
using gm::test::U;

namespace {

// Long enough for the note (shown after 200 ms) and short enough for a test.
constexpr int kHoldMs = 700;

QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return f.readAll();
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString Note(const QString& folder) {
  return U("另一个程序正在写入“%1”里的文件，正在等它结束……").arg(QDir(folder).dirName());
}

}  // namespace

class LockWaitTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { Dialogs::SetTestMode(true); }

  // First: nothing but the main window has installed the note yet.
  void mainWindowSaveWaitsWithANote() {
    QTemporaryDir dir;
    const QString appDir = dir.path() + "/";
    frmmain w(appDir);
    Dialogs::TakeShown();
    Control<CodeBox>(w, "txtcode")->setText("block");
    HeldFolder other(appDir + "SCript");
    QVERIFY(other.held());
    other.releaseAfter(kHoldMs);
    Dialogs::SetNextAnswer("wait");
    w.onSaveScript();
    QCOMPARE(Dialogs::TakeBusyNotes(), QStringList({Note(appDir + "SCript")}));
    QCOMPARE(ReadBytes(appDir + "SCript/wait.txt"), QByteArray("block\r\n"));
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 2);  // the name asked, then the success
    QCOMPARE(gm::test::MessageHead(shown[1].text), U("保存成功，现在您可以进行其他操作了！"));
  }

  // The tool windows append to the server's tables in the data folder.
  void toolWindowSavesWaitWithANote_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("warp stone") << "frmwarp";
    QTest::newRow("monster ability") << "frmebase";
    QTest::newRow("title") << "frmtitle";
  }
  void toolWindowSavesWaitWithANote() {
    QFETCH(QString, window);
    Dialogs::ShowLockWaits();
    QTemporaryDir dir;
    const QString appDir = dir.path() + "/";
    std::unique_ptr<QWidget> w;
    QString table, saved;
    QByteArray before, after;
    if (window == "frmwarp") {
      table = "npc.txt";
      before = "#npc\r\n";
      QVERIFY(WriteBytes(appDir + table, before));
      auto* warp = new frmwarp(appDir);
      w.reset(warp);
      Control<CodeBox>(*warp, "txtWord")->setText("Warp\tx\t0\t9");
      after = before + "\r\nWarp\tx\t0\t9\r\n";
      saved = U("添加成功，现在您可以关闭传送石制作进行其他操作了！");
    } else if (window == "frmebase") {
      table = "enemybase.txt";
      before = "#m\n";
      QVERIFY(WriteBytes(appDir + table, before));
      auto* ebase = new frmebase(appDir);
      w.reset(ebase);
      Control<CodeBox>(*ebase, "txtcode")->setText(U("龙\t9"));
      after = before + "\n" + Gbk(U("龙\t9")) + "\n";
      saved = U("保存成功，现在您可以进行其他操作了！");
    } else {
      table = "titlename.txt";
      before = "1\tx\n";
      QVERIFY(WriteBytes(appDir + table, before));
      auto* title = new frmtitle(appDir);
      w.reset(title);
      Control<TextBox>(*title, "Text1")->setText("2");
      Control<TextBox>(*title, "Text2")->setText("y");
      after = before + "2\ty\n";
      saved = U("添加并保存成功，现在您可以关闭装备与称号关连进行其他操作了！");
    }
    Dialogs::TakeShown();
    HeldFolder other(dir.path());
    QVERIFY(other.held());
    other.releaseAfter(kHoldMs);
    const char* button = window == "frmwarp" ? "Command2" : window == "frmebase" ? "cmdsave" : "ADD";
    Control<QPushButton>(*w, button)->click();
    QCOMPARE(Dialogs::TakeBusyNotes(), QStringList({Note(dir.path())}));
    QCOMPARE(ReadBytes(appDir + table), after);
    const QList<Dialogs::Shown> shown = Messages(Dialogs::TakeShown());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(gm::test::MessageHead(shown[0].text), saved);
  }

  // Outside test mode: the real note, on screen while the wait lasts and gone with the wait's
  // end, the wait cursor with it. (The note is painted by letting events run, which also runs
  // the timer that looks at it.)
  void theRealNoteIsShownAndTakenAway() {
    Dialogs::ShowLockWaits();
    Dialogs::SetTestMode(false);
    QTemporaryDir dir;
    HeldFolder other(dir.path());
    QVERIFY(other.held());
    other.releaseAfter(kHoldMs);
    QStringList seen;
    QTimer::singleShot(0, [&] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* note = qobject_cast<QProgressDialog*>(top);
        if (note && note->isVisible()) seen.append(note->labelText());
      }
    });
    const Status status = AppendRecord(dir.path(), dir.path() + "/npc~.txt", QStringLiteral("x"));
    Dialogs::SetTestMode(true);
    QVERIFY2(status.ok(), qPrintable(status.message()));
    QCOMPARE(seen, QStringList({Note(dir.path())}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* top : QApplication::topLevelWidgets()) QVERIFY(!qobject_cast<QProgressDialog*>(top));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }

  // A worker's wait holds up no window: it shows nothing (and touches no window from its thread).
  void aWorkersWaitShowsNoNote() {
    Dialogs::ShowLockWaits();
    QTemporaryDir dir;
    HeldFolder other(dir.path());
    QVERIFY(other.held());
    other.releaseAfter(kHoldMs);
    Status status = Status::Error(QStringLiteral("not run"));
    std::thread worker([&] {
      status = AppendRecord(dir.path(), dir.path() + "/npc~.txt", QStringLiteral("x"));
    });
    worker.join();
    QVERIFY2(status.ok(), qPrintable(status.message()));
    QCOMPARE(ReadBytes(dir.path() + "/npc~.txt"), QByteArray("x\r\n"));
    QCOMPARE(Dialogs::TakeBusyNotes(), QStringList());
  }
};

QTEST_MAIN(LockWaitTest)
#include "tst_lockwait.moc"

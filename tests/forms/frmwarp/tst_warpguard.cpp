// The question before a warp stone is appended to npc.txt: asked when the code box's stone has
// an ID that a line of npc.txt already has in that field, a warp stone's or any other NPC's, as
// the server reads IDs; Yes appends as always, No leaves npc.txt byte for byte as it was.
#include <QPushButton>
#include <QtTest>

#include "ui/controls.h"
#include "ui/dialogs.h"
#include "forms/frmwarp/frmwarp.h"
#include "forms/frmwarp/warpstone.h"
#include "support/faultenv.h"
#include "support/textfixtures.h"
#include "support/windowtest.h"

using namespace gm;
using gm::test::Control;
using gm::test::Gbk;
using gm::test::U;

namespace {

QString Stone(const QString& id) {
  return U("Warp\t传送石\t0\t") + id +
         "\t0\t1\t1\t0\t1000\t230\t110\t230\t110\t230\t110\t230\t110\t1\t0\t0\t103011\t0\t1\t0\t"
         "0|2000|45|67|15||0|0|||||";
}

// Line 2 and line 5 are warp stones 501; line 3 is an Event NPC 777, no warp stone; line 4 is a
// commented-out stone 600. LF and CR LF mixed, as hand-edited lists are.
QByteArray NpcList() {
  return Gbk(U("#传送石\r\n") + Stone("501") + "\nEvent\tx\t0\t777\t0\r\n#" + Stone("600") + "\r\n" +
             Stone("501") + "\r\n");
}

}  // namespace

class WarpGuardTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { Dialogs::SetTestMode(true); }

  void stoneIdInUseIsAskedAbout_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("question");  // empty: none is asked
    QTest::addColumn<bool>("yes");
    const QString twice = U("npc.txt第2、5行已有编号为501的传送石。仍要添加吗？");
    QTest::newRow("in use, Yes") << Stone("501") << twice << true;
    QTest::newRow("in use, No") << Stone("501") << twice << false;
    QTest::newRow("second of two lines, No")
        << Stone("502") + "\r\n" + Stone("501") << twice << false;
    QTest::newRow("another NPC's ID, No")
        << Stone("777") << U("npc.txt第3行已有编号为777的NPC（Event）。仍要添加吗？") << false;
    QTest::newRow("in use as the server reads it, Yes")
        << Stone("0501")
        << U("npc.txt第2、5行已有编号为501的传送石（服务端按数字读取，“0501”就是501）。仍要添加吗？")
        << true;
    QTest::newRow("commented-out stone's ID") << Stone("600") << QString() << false;
    QTest::newRow("new ID") << Stone("502") << QString() << false;
  }
  void stoneIdInUseIsAskedAbout() {
    QFETCH(QString, code);
    QFETCH(QString, question);
    QFETCH(bool, yes);
    TempDir dir;
    QVERIFY(dir.writeFile("npc.txt", NpcList()));
    frmwarp w(dir.path());
    Control<CodeBox>(w, "txtWord")->setText(code);
    Dialogs::SetNextConfirm(yes);
    w.onAppendToNpcList();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    const bool asked = !question.isEmpty();
    const bool written = !asked || yes;
    QCOMPARE(shown.size(), int(asked) + int(written));
    if (asked) {
      QCOMPARE(shown[0].kind, Dialogs::Shown::Confirmation);
      QCOMPARE(shown[0].text, question);
      QCOMPARE(shown[0].title, U(kAppTitle));
    }
    if (written) {
      QCOMPARE(shown.last().kind, Dialogs::Shown::MessageBox);
      QCOMPARE(gm::test::MessageHead(shown.last().text), U(kNpcListAddedMessage));
    }
    const QByteArray added = "\r\n" + Gbk(QString(code).replace("\r\n", "\n").replace("\n", "\r\n")) + "\r\n";
    QCOMPARE(dir.readFile("npc.txt"), written ? NpcList() + added : NpcList());
  }

  // The design's own refusals come first: no question for an empty code box or a missing list.
  void refusalsComeBeforeTheQuestion() {
    TempDir dir;
    frmwarp w(dir.path());
    Control<CodeBox>(w, "txtWord")->setText(Stone("501"));
    w.onAppendToNpcList();
    QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, U(kNoNpcListMessage));
    QVERIFY(dir.writeFile("npc.txt", NpcList()));
    Control<CodeBox>(w, "txtWord")->setText("   ");
    w.onAppendToNpcList();
    shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, U(kEmptyCodeMessage));
    QCOMPARE(dir.readFile("npc.txt"), NpcList());
  }

  // The private copy is the user's own: never asked about.
  void privateCopyIsNotChecked() {
    TempDir dir;
    QVERIFY(dir.writeFile("npc.txt", NpcList()));
    QVERIFY(dir.writeFile("SCript/npc~.txt", Gbk(Stone("501"))));
    frmwarp w(dir.path());
    Control<CodeBox>(w, "txtWord")->setText(Stone("501"));
    Control<QPushButton>(w, "Command1")->click();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, Dialogs::Shown::MessageBox);
  }
};

QTEST_MAIN(WarpGuardTest)
#include "tst_warpguard.moc"

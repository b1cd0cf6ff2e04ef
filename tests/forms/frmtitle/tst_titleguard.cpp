// The questions before the equipment title window writes: a title ID already in titlename.txt
// (添加并保存), and for a link (添加关连) an item that is 0 or not in itemset.txt, a title not in
// titlename.txt, or the very same link already in titleconfig.txt. Yes writes as always, No
// leaves both tables byte for byte as they were.
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QtTest>

#include "ui/controls.h"
#include "ui/dialogs.h"
#include "forms/frmtitle/frmtitle.h"
#include "support/faultenv.h"
#include "support/textfixtures.h"
#include "support/windowtest.h"

using namespace gm;
using gm::test::Control;
using gm::test::Gbk;
using gm::test::U;

namespace {

const char kTitleSaved[] = "添加并保存成功，现在您可以关闭装备与称号关连进行其他操作了！";
const char kLinkSaved[] = "保存成功，现在您可以关闭装备与称号关连进行其他操作了！";

// Item rows: 1234 is listed; 999 stands in a row of ten characters, which the list skips.
QByteArray Items() {
  return Gbk(U("#物品\n0\t铜甲\t\t\t\t\t\t\t\t\t\t1234\t0\n0\t短\t\t\t\t\t\t999\n"));
}
QByteArray Names() { return Gbk(U("#称号\n1\t勇者\n12\t王\n")); }
QByteArray Config() { return QByteArray("#c\nEQUIPEVENT=0,EQUIPITEM=1234,TITLE=12\nFAME>=1,TITLE=1\n"); }

// Each data row gets its own folder, so a write in one row can't reach the next. qFatal stops the
// run, because a failed check in a constructor would only leave the constructor.
struct Fixture {
  TempDir dir;
  Fixture() {
    if (!dir.writeFile("itemset.txt", Items()) || !dir.writeFile("titlename.txt", Names()) ||
        !dir.writeFile("titleconfig.txt", Config())) {
      qFatal("cannot write fixture");
    }
  }
};

// The dialogs shown: the question (when one was expected), then the success message when the
// write went on.
void ExpectShown(const QString& question, bool written, const char* saved) {
  const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
  const bool asked = !question.isEmpty();
  // A question answered Yes makes 2 dialogs, one answered No makes 1, and a write without a
  // question makes 1. A mismatch returns here, before shown[0] could be read from an empty list.
  QCOMPARE(shown.size(), int(asked) + int(written));
  if (asked) {
    QCOMPARE(shown[0].kind, Dialogs::Shown::Confirmation);
    QCOMPARE(shown[0].text, question);
  }
  // Only the head is compared, as the success text goes on after it.
  if (written) QCOMPARE(gm::test::MessageHead(shown.last().text), U(saved));
}

}  // namespace

// Qt Test runs each slot once per row of the _data slot with the matching name. Both table-driven
// tests set the answer, press the button, then compare dialogs and files.
class TitleGuardTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { Dialogs::SetTestMode(true); }

  void titleIdInUseIsAskedAbout_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("yes");
    const QString taken = U("titlename.txt第3行已有称号ID为12的称号。仍要添加吗？");
    QTest::newRow("taken, Yes") << " 12 " << taken << true;
    QTest::newRow("taken, No") << "12" << taken << false;
    // No question is expected, so the row counts as written although yes is false. The false means
    // that an unexpected question would be answered No.
    QTest::newRow("new") << "13" << QString() << false;
    // The server reads IDs as numbers, as atoi does: up to the first character that is no digit.
    QTest::newRow("taken as the server reads it, No")
        << "012" << U("titlename.txt第3行已有称号ID为12的称号（服务端按数字读取，“012”就是12）。仍要添加吗？")
        << false;
    QTest::newRow("read as a taken one, Yes")
        << "1 2" << U("titlename.txt第2行已有称号ID为1的称号（服务端按数字读取，“1 2”就是1）。仍要添加吗？")
        << true;
    QTest::newRow("no number, new") << "a1" << QString() << false;
  }
  void titleIdInUseIsAskedAbout() {
    QFETCH(QString, id);
    QFETCH(QString, question);
    QFETCH(bool, yes);
    Fixture fx;
    frmtitle w(fx.dir.path());
    // Drops whatever was recorded while the window loaded, so that the counts cover the click
    // alone.
    Dialogs::TakeShown();
    Control<TextBox>(w, "Text1")->setText(id);
    Control<TextBox>(w, "Text2")->setText(U("新"));
    // The answer has to be set before the click, since the question comes up while the click is
    // handled.
    Dialogs::SetNextConfirm(yes);
    Control<QPushButton>(w, "ADD")->click();
    const bool written = question.isEmpty() || yes;
    ExpectShown(question, written, kTitleSaved);
    // Only outer spaces go: " 12 " is stored as "12", a second row with that ID.
    const QByteArray added = Gbk(id.trimmed() + U("\t新\n"));
    QCOMPARE(fx.dir.readFile("titlename.txt"), written ? Names() + added : Names());
    QCOMPARE(Control<ListBox>(w, "lst")->count(), written ? 3 : 2);
  }

  void doubtfulLinkIsAskedAbout_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("onEquip");
    QTest::addColumn<bool>("titleGone");  // titlename.txt loses the title after the window loaded
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("yes");
    QTest::newRow("all well") << "1234" << "1" << true << false << QString() << false;
    QTest::newRow("same items, other form") << "1234" << "12" << false << false << QString() << false;
    QTest::newRow("same link, No")
        << "1234" << "12" << true << false
        << U("titleconfig.txt第2行已有同样的关连：EQUIPEVENT=0,EQUIPITEM=1234,TITLE=12。仍要添加吗？")
        << false;
    // 01234 counts as 1234 both in the item list and in the link comparison, so only the duplicate
    // is asked about, quoting the ID as typed.
    QTest::newRow("same link as the server reads it, No")
        << "01234" << "12" << true << false
        << U("titleconfig.txt第2行已有同样的关连：EQUIPEVENT=0,EQUIPITEM=01234,TITLE=12。仍要添加吗？")
        << false;
    QTest::newRow("item 0, No") << "0" << "1" << true << false
                                << U("物品ID为0，不是任何物品。仍要添加吗？") << false;
    QTest::newRow("item 00, No") << "00" << "1" << true << false
                                 << U("物品ID为0，不是任何物品。仍要添加吗？") << false;
    QTest::newRow("item not listed, Yes") << "999" << "1" << true << false
                                          << U("itemset.txt中没有物品ID为999的物品。仍要添加吗？")
                                          << true;
    // 123 begins the listed 1234, so this row fails if the lookup accepts a partial match.
    QTest::newRow("item prefix only, No") << "123" << "1" << false << false
                                          << U("itemset.txt中没有物品ID为123的物品。仍要添加吗？")
                                          << false;
    // Both doubts share a single dialog, item first, so one Yes covers them and ExpectShown still
    // counts one question.
    QTest::newRow("title gone and item unknown, Yes")
        << "999" << "12" << false << true
        << U("itemset.txt中没有物品ID为999的物品。\ntitlename.txt中没有称号ID为12的称号。\n仍要添加吗？")
        << true;
  }
  void doubtfulLinkIsAskedAbout() {
    QFETCH(QString, item);
    QFETCH(QString, title);
    QFETCH(bool, onEquip);
    QFETCH(bool, titleGone);
    QFETCH(QString, question);
    QFETCH(bool, yes);
    Fixture fx;
    frmtitle w(fx.dir.path());
    Dialogs::TakeShown();
    auto* lst = Control<ListBox>(w, "lst");
    // indexOf needs the pattern to match the whole entry, hence the trailing .*, and the tab keeps
    // title 1 from matching "12\t王".
    lst->setSelectedIndex(int(lst->items().indexOf(QRegularExpression("^" + title + "\t.*"))));
    QCOMPARE(Control<TextBox>(w, "Text3")->text(), title);
    Control<TextBox>(w, "wpid")->setText(item);
    if (!onEquip) Control<QRadioButton>(w, "op2")->click();
    const QByteArray names = titleGone ? Gbk(U("#称号\n1\t勇者\n")) : Names();
    // Rewritten only after the title was selected: the list still offers it, so the question can
    // only come from reading the file again.
    QVERIFY(fx.dir.writeFile("titlename.txt", names));
    Dialogs::SetNextConfirm(yes);
    Control<QPushButton>(w, "ADDR")->click();
    const bool written = question.isEmpty() || yes;
    ExpectShown(question, written, kLinkSaved);
    const QByteArray link = QString(onEquip ? "EQUIPEVENT=0,EQUIPITEM=%1,TITLE=%2\n"
                                            : "EQUIPITEM=%1,TITLE=%2\n")
                                .arg(item, title)
                                .toLatin1();
    QCOMPARE(fx.dir.readFile("titleconfig.txt"), written ? Config() + link : Config());
    // Compared with names, not Names(), because the titleGone row has replaced the file.
    QCOMPARE(fx.dir.readFile("titlename.txt"), names);
    QCOMPARE(fx.dir.readFile("itemset.txt"), Items());
  }

  // The bundled sample folder: its normal flows meet no question.
  void sampleFolderAsksNothing() {
    TempDir dir;
    for (const char* name : {"itemset.txt", "titlename.txt", "titleconfig.txt"}) {
      QFile sample(QStringLiteral(GMSCRIBE_EXAMPLES_DIR "/") + name);
      QVERIFY(sample.open(QIODevice::ReadOnly));
      // The window works on copies, so its writes leave the bundled samples unchanged.
      QVERIFY(dir.writeFile(name, sample.readAll()));
    }
    frmtitle w(dir.path());
    Dialogs::TakeShown();
    Control<TextBox>(w, "Text1")->setText("777");
    Control<TextBox>(w, "Text2")->setText(U("新称号"));
    Control<QPushButton>(w, "ADD")->click();
    ExpectShown(QString(), true, kTitleSaved);
    auto* lst = Control<ListBox>(w, "lst");
    // The title just added is the last entry, so the link below uses 777 and also shows that a
    // fresh title is found in titlename.txt.
    lst->setSelectedIndex(lst->count() - 1);
    Control<ListBox>(w, "ls1")->setSelectedIndex(1);
    Control<QPushButton>(w, "ADDR")->click();
    ExpectShown(QString(), true, kLinkSaved);
  }
};

QTEST_MAIN(TitleGuardTest)
#include "tst_titleguard.moc"

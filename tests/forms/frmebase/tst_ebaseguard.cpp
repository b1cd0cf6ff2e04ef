// The question before a monster record is appended to enemybase.txt: an empty name or ID, an ID
// the table already has, a skill that tech.txt does not have (IDs and skills as the server reads
// them: " 0901" is 901). Yes appends as always, No leaves
// enemybase.txt byte for byte as it was.
#include <QFile>
#include <QPushButton>
#include <QtTest>

#include "ui/controls.h"
#include "ui/dialogs.h"
#include "forms/frmebase/frmebase.h"
#include "support/faultenv.h"
#include "support/textfixtures.h"
#include "support/windowtest.h"

using namespace gm;
using gm::test::Control;
using gm::test::Gbk;
using gm::test::U;
using gm::test::MessageHead;

namespace {

const char kSaved[] = "保存成功，现在您可以进行其他操作了！";

// A 46-field record: name, ID and the ten skills of fields 37 to 46.
QString Record(const QString& name, const QString& id, const QStringList& skills) {
  QStringList fields(46, QStringLiteral("1"));
  fields[0] = name;
  fields[1] = id;
  for (int i = 0; i < 10; ++i) fields[36 + i] = i < skills.size() ? skills[i] : QString();
  return fields.join(u'\t');
}

// 901 is taken on line 2; a comment on line 3 holds 902 in the ID's place. LF only.
QByteArray EnemyBase() {
  return Gbk(U("#怪物\n") + Record(U("石头人"), "901", {"7300"}) + "\n#" +
             Record(U("旧"), "902", {}) + "\n");
}
// 7300 and 7400 are skills; 7999 is only in a comment, 7500 in a line of ten characters.
QByteArray Tech() {
  return Gbk(U("攻击\t0\t0\t7300\t1\t1\n防御\t0\t0\t7400\t1\t1\n#注释\t0\t0\t7999\t1\nab\t\t\t7500\n"));
}

}  // namespace

class EbaseGuardTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { Dialogs::SetTestMode(true); }

  void doubtfulRecordIsAskedAbout_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("yes");
    QTest::newRow("all well") << Record(U("火龙"), "903", {"7300", "7400"}) << QString() << false;
    QTest::newRow("ID of a commented-out record")
        << Record(U("火龙"), "902", {}) << QString() << false;
    QTest::newRow("ID taken, No") << Record(U("火龙"), "901", {})
                                  << U("enemybase.txt第2行已有编号为901的记录。仍要添加吗？") << false;
    QTest::newRow("ID taken, Yes") << Record(U("火龙"), "901", {})
                                   << U("enemybase.txt第2行已有编号为901的记录。仍要添加吗？") << true;
    QTest::newRow("ID taken as the server reads it, No")
        << Record(U("火龙"), " 0901", {"07300"})
        << U("enemybase.txt第2行已有编号为901的记录（服务端按数字读取，“ 0901”就是901）。仍要添加吗？")
        << false;
    QTest::newRow("name and ID empty, unknown skills, No")
        << Record("", "", {"7300", "7999", "", "7500"})
        << U("要添加的记录没有名字（第1栏为空）。\n要添加的记录没有编号（第2栏为空）。\n"
             "技能编号7999（第38栏）在tech.txt中找不到。\n技能编号7500（第40栏）在tech.txt中找不到。\n"
             "仍要添加吗？")
        << false;
    QTest::newRow("second of two records, Yes")
        << Record(U("火龙"), "903", {}) + "\r\n" + Record(U("冰龙"), "901", {})
        << U("代码区第2行：enemybase.txt第2行已有编号为901的记录。仍要添加吗？") << true;
  }
  void doubtfulRecordIsAskedAbout() {
    QFETCH(QString, code);
    QFETCH(QString, question);
    QFETCH(bool, yes);
    TempDir dir;
    QVERIFY(dir.writeFile("enemybase.txt", EnemyBase()));
    QVERIFY(dir.writeFile("tech.txt", Tech()));
    frmebase w(dir.path());
    Dialogs::TakeShown();
    Control<CodeBox>(w, "txtcode")->setText(code);
    Dialogs::SetNextConfirm(yes);
    Control<QPushButton>(w, "cmdsave")->click();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    const bool asked = !question.isEmpty();
    const bool written = !asked || yes;
    QCOMPARE(shown.size(), int(asked) + int(written));
    if (asked) {
      QCOMPARE(shown[0].kind, Dialogs::Shown::Confirmation);
      QCOMPARE(shown[0].text, question);
    }
    if (written) QCOMPARE(MessageHead(shown.last().text), U(kSaved));
    const QByteArray added = "\n" + Gbk(QString(code).replace("\r\n", "\n")) + "\n";
    QCOMPARE(dir.readFile("enemybase.txt"), written ? EnemyBase() + added : EnemyBase());
  }

  // Without tech.txt the skills cannot be judged, and are not; the rest still is.
  void withoutSkillTableSkillsAreNotJudged() {
    TempDir dir;
    QVERIFY(dir.writeFile("enemybase.txt", EnemyBase()));
    frmebase w(dir.path());
    Dialogs::TakeShown();
    Control<CodeBox>(w, "txtcode")->setText(Record(U("火龙"), "903", {"1"}));
    Control<QPushButton>(w, "cmdsave")->click();
    QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(MessageHead(shown[0].text), U(kSaved));
  }

  // The private copy is never checked, and the design's refusals come before any question.
  void copyAndRefusalsAskNothing() {
    TempDir dir;
    QVERIFY(dir.writeFile("tech.txt", Tech()));
    frmebase w(dir.path());
    Dialogs::TakeShown();
    Control<CodeBox>(w, "txtcode")->setText(Record("", "", {"1"}));
    Control<QPushButton>(w, "cmdsave")->click();  // no enemybase.txt
    Control<QPushButton>(w, "stt")->click();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].kind, Dialogs::Shown::MessageBox);
    QCOMPARE(MessageHead(shown[1].text), U(kSaved));
  }

  // The bundled sample folder's own first record, renumbered, meets no question.
  void sampleFolderAsksNothing() {
    TempDir dir;
    for (const char* name : {"enemybase.txt", "tech.txt"}) {
      QFile sample(QStringLiteral(GMSCRIBE_EXAMPLES_DIR "/") + name);
      QVERIFY(sample.open(QIODevice::ReadOnly));
      QVERIFY(dir.writeFile(name, sample.readAll()));
    }
    frmebase w(dir.path());
    Dialogs::TakeShown();
    auto* box = Control<TextBox>(w, "petname");
    box->setText(U("新怪物"));
    Control<TextBox>(w, "petid")->setText("990001");
    QTest::mouseDClick(Control<CodeBox>(w, "txtcode")->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(!Control<CodeBox>(w, "txtcode")->text().isEmpty());
    Control<QPushButton>(w, "cmdsave")->click();
    const QList<Dialogs::Shown> shown = Dialogs::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(MessageHead(shown[0].text), U(kSaved));
  }
};

QTEST_MAIN(EbaseGuardTest)
#include "tst_ebaseguard.moc"

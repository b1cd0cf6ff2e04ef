// The list box over a flat buffer against what a list of strings gave: the same lines, order,
// selection and clicks, for full lists, result lists that refer to another list's rows, and
// edits of either afterwards.
#include <QSignalSpy>
#include <QtTest>

#include "ui/controls.h"

using namespace gm;

class ListBoxTest : public QObject {
  Q_OBJECT
 private slots:
  void flatLinesShowWhatTheStringsShowed() {
    Form f;
    auto* a = new ListBox("a", &f);
    auto* b = new ListBox("b", &f);
    const QStringList lines = {"3  x", "", "1  y", "1  y", QString::fromUtf8("中  文")};
    a->setItems(lines);
    b->setLines(FlatLines::FromList(lines));
    QCOMPARE(b->items(), lines);
    QCOMPARE(b->count(), a->count());
    for (int i = -1; i <= lines.size(); ++i) {
      QCOMPARE(b->item(i), a->item(i));
      QCOMPARE(b->model()->index(i, 0).data().toString(), a->model()->index(i, 0).data().toString());
    }
    QCOMPARE(b->selectedIndex(), -1);
  }

  void resultRowsReferToTheFullList() {
    Form f;
    auto* full = new ListBox("full", &f);
    auto* results = new ListBox("results", &f);
    full->setLines(FlatLines::FromList({"a", "b", "c", "d"}));
    QSignalSpy clicks(results, &ListBox::click);
    results->setRows(*full, {1, 3});
    QCOMPARE(results->items(), (QStringList{"b", "d"}));
    QCOMPARE(results->selectedIndex(), -1);
    QCOMPARE(clicks.count(), 0);
    results->setSelectedIndex(1);
    QCOMPARE(results->selectedIndex(), 1);
    QCOMPARE(results->item(results->selectedIndex()), QString("d"));
    QCOMPARE(clicks.count(), 1);
    // Rows of a list that itself shows rows.
    auto* narrower = new ListBox("narrower", &f);
    narrower->setRows(*results, {1});
    QCOMPARE(narrower->items(), QStringList{"d"});
    // Edits of the full list afterwards do not reach the results, nor theirs the full list.
    full->removeAt(1);
    full->addItem("e");
    QCOMPARE(full->items(), (QStringList{"a", "c", "d", "e"}));
    QCOMPARE(results->items(), (QStringList{"b", "d"}));
    results->addItem("z");
    results->removeAt(0);
    QCOMPARE(results->items(), (QStringList{"d", "z"}));
    QCOMPARE(full->items(), (QStringList{"a", "c", "d", "e"}));
    QCOMPARE(narrower->items(), QStringList{"d"});
    // A full list replaced whole: the results keep the lines they were taken from.
    results->setRows(*full, {0, 3});
    full->setLines(FlatLines::FromList({"new"}));
    QCOMPARE(results->items(), (QStringList{"a", "e"}));
    QCOMPARE(results->model()->rowCount(), 2);
  }

  void editsKeepModelAndItemsInStep() {
    Form f;
    auto* list = new ListBox("list", &f);
    QStringList expected;
    list->setLines(FlatLines::FromList({"0", "1", "2"}));
    expected = {"0", "1", "2"};
    const struct {
      bool add;
      int at;
    } steps[] = {{false, 1}, {true, 0}, {false, 0}, {false, 5}, {true, 0}, {false, 2}, {false, -1}};
    int n = 0;
    for (const auto& step : steps) {
      if (step.add) {
        const QString line = QString("added%1").arg(n++);
        list->addItem(line);
        expected.append(line);
      } else {
        list->setSelectedIndex(0);
        list->removeAt(step.at);
        if (step.at >= 0 && step.at < expected.size()) {
          expected.removeAt(step.at);
          QCOMPARE(list->selectedIndex(), -1);
        }
      }
      QCOMPARE(list->items(), expected);
      QCOMPARE(list->model()->rowCount(), int(expected.size()));
      for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(list->model()->index(i, 0).data().toString(), expected[i]);
        QCOMPARE(list->line(i), QStringView(expected[i]));
      }
    }
  }

  // Lines kept by their owner: shown and edited through the list box, never copied into it.
  void aSourceShowsAndTakesTheEdits() {
    struct Lines : ListSource {
      QStringList lines;
      int asked = 0;
      qsizetype count() const override { return lines.size(); }
      QString text(qsizetype row) const override {
        ++const_cast<Lines*>(this)->asked;
        return lines.at(row);
      }
      void append(const QString& line) override { lines.append(line); }
      void removeAt(qsizetype row) override { lines.removeAt(row); }
    } source;
    source.lines = {"a", "b", "c"};
    Form f;
    auto* list = new ListBox("list", &f);
    list->setItems({"old"});
    list->setSource(&source);
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->model()->rowCount(), 3);
    QCOMPARE(list->item(1), QStringLiteral("b"));
    QCOMPARE(list->line(2).toString(), QStringLiteral("c"));
    QCOMPARE(list->item(3), QString());
    QCOMPARE(list->model()->index(0, 0).data().toString(), QStringLiteral("a"));
    QVERIFY(!list->showsAllOfStore());  // searches must not take the (empty) store for the list

    list->addItem("d");
    QCOMPARE(source.lines, (QStringList{"a", "b", "c", "d"}));
    QCOMPARE(list->model()->rowCount(), 4);
    list->setSelectedIndex(1);
    list->removeAt(1);
    QCOMPARE(source.lines, (QStringList{"a", "c", "d"}));
    QCOMPARE(list->items(), source.lines);
    QCOMPARE(list->selectedIndex(), -1);
    // The owner changing its lines by itself (a save reading them from new bytes) shows too.
    source.lines[0] = "A";
    QCOMPARE(list->items(), (QStringList{"A", "c", "d"}));

    // A result list takes its own copies of a source list's rows.
    auto* results = new ListBox("results", &f);
    results->setRows(*list, {2, 0});
    source.lines = {"x"};
    QCOMPARE(results->items(), (QStringList{"d", "A"}));

    // Replaced by lines of its own, the list box no longer reads the source.
    list->setItems({"own"});
    source.asked = 0;
    list->addItem("more");
    QCOMPARE(list->items(), (QStringList{"own", "more"}));
    QCOMPARE(source.lines, (QStringList{"x"}));
    QCOMPARE(source.asked, 0);
  }
};

QTEST_MAIN(ListBoxTest)
#include "tst_listbox.moc"

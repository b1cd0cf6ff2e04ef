// The main window offscreen on the generated tables: a catalog read into a real list, single
// keystrokes in the item name box and the item ID box, each timed from the key to the repainted
// result list, and keystrokes in a script of ten thousand lines with highlighting and the
// underlines of unknown IDs on. Keystroke benchmarks report the median and the slowest keystroke
// as counters.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QTextBlock>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

#include "ui/codeeditor.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "bench_data.h"
#include "catalogs/catalog.h"
#include "forms/frmmain/frmmain.h"

namespace {

using gm::bench::DataDir;

// Made on first use, closed in main() before the application object goes.
std::unique_ptr<frmmain> g_window;

frmmain* Window() {
  if (!g_window) {
    g_window = std::make_unique<frmmain>(DataDir());
    g_window->show();
    QApplication::setActiveWindow(g_window.get());
    QTest::qWaitForWindowExposed(g_window.get());
    QCoreApplication::processEvents();
  }
  return g_window.get();
}

template <typename T>
T* Child(const char* name) {
  return Window()->findChild<T*>(QString::fromLatin1(name));
}

bool NeedData(benchmark::State& state) {
  if (!DataDir().isEmpty()) return true;
  state.SkipWithError("set GMSCRIBE_BENCH_DATA to a folder made by bench/make_tables.py");
  return false;
}

// Reader and model: the item table read and handed to a list box, as the window does at start.
void BM_ItemCatalogIntoList(benchmark::State& state) {
  if (!NeedData(state)) return;
  gm::ListBox list(QStringLiteral("lsitem"), nullptr);
  for (auto _ : state) {
    gm::CatalogRead r = gm::ReadItemCatalog(DataDir(), 20);
    list.setItems(std::move(r.lines));
    state.PauseTiming();
    list.clear();  // freeing a million strings is not part of loading them
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ItemCatalogIntoList)->Unit(benchmark::kMillisecond)->Iterations(5);

// Types text into the box one character at a time, timing each keystroke up to the moment the
// window has handled everything it caused (search, result list, repaint).
void TypeTimed(gm::TextBox* box, const QString& text, std::vector<double>* ms) {
  for (QChar c : text) {
    QElapsedTimer t;
    t.start();
    if (c.unicode() < 0x80) {
      QTest::keyClick(box, char(c.unicode()));
    } else {
      // A CJK character arrives from the input method as a committed string.
      QInputMethodEvent commit;
      commit.setCommitString(QString(c));
      QCoreApplication::sendEvent(box, &commit);
    }
    QCoreApplication::processEvents();
    ms->push_back(t.nsecsElapsed() / 1e6);
  }
}

// keys: how many characters of the probe are typed (0: all of them).
void Keystrokes(benchmark::State& state, const char* boxName, bool byName, int keys = 0) {
  if (!NeedData(state)) return;
  auto* full = Child<gm::ListBox>("lsitem");
  const gm::bench::Probe probe = gm::bench::ProbeOf(full->items());
  QString text = byName ? probe.namePrefix : probe.id;
  if (keys > 0) text.truncate(keys);
  auto* box = Child<gm::TextBox>(boxName);
  auto* results = Child<gm::ListBox>("lsfind");
  std::vector<double> ms;
  qsizetype found = 0;
  for (auto _ : state) {
    state.PauseTiming();
    box->setFocus(Qt::MouseFocusReason);
    box->clear();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    TypeTimed(box, text, &ms);
    found = results->count();
  }
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  if (!sorted.empty()) {
    state.counters["median_ms"] = sorted[sorted.size() / 2];
    state.counters["max_ms"] = sorted.back();
  }
  state.counters["keys"] = double(text.size());
  state.counters["found"] = double(found);
  state.counters["rows"] = double(full->count());
}

void BM_KeystrokeWpid(benchmark::State& state) { Keystrokes(state, "wpid", false); }
BENCHMARK(BM_KeystrokeWpid)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_KeystrokeTxtsearch(benchmark::State& state) { Keystrokes(state, "txtsearch", true); }
BENCHMARK(BM_KeystrokeTxtsearch)->Unit(benchmark::kMillisecond)->Iterations(10);

// The first key alone: the widest result list (a tenth of the IDs, or every name that starts
// with one common character).
void BM_KeystrokeWpidFirst(benchmark::State& state) { Keystrokes(state, "wpid", false, 1); }
BENCHMARK(BM_KeystrokeWpidFirst)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_KeystrokeTxtsearchFirst(benchmark::State& state) { Keystrokes(state, "txtsearch", true, 1); }
BENCHMARK(BM_KeystrokeTxtsearchFirst)->Unit(benchmark::kMillisecond)->Iterations(10);

// A script of real shape: give-item and give-pet blocks and dialogue windows, with IDs taken
// from the lists and, every seventh block, IDs that no list has (underlined).
QString TenThousandLines(const QStringList& items, const QStringList& pets) {
  QStringList lines;
  for (int n = 0; lines.size() < 10000; ++n) {
    const bool unknown = n % 7 == 0;
    const QString item = unknown ? QStringLiteral("99999999") : gm::ItemIdOf(items[(n * 7919) % items.size()]);
    const QString pet = unknown ? QStringLiteral("88888888") : gm::ItemIdOf(pets[(n * 104729) % pets.size()]);
    lines << QStringLiteral("block ") << QStringLiteral("if item %1 >= 1 && petlevel %2 >= 10 ").arg(item, pet)
          << QStringLiteral("        Giveitem %1").arg(item) << QStringLiteral("        Givepet %1").arg(pet)
          << QStringLiteral("else ") << QStringLiteral("Window \"你的物品栏满了! 请整理后再来\",next")
          << QStringLiteral("        Endwindow \"你的宠物栏满了!\"") << QStringLiteral("endif");
  }
  lines.resize(10000);
  return lines.join(QStringLiteral("\r\n"));
}

void BM_KeystrokeTxtcode(benchmark::State& state) {
  if (!NeedData(state)) return;
  auto* items = Child<gm::ListBox>("lsitem");
  auto* pets = Child<gm::ListBox>("ls2");
  if (items->count() == 0 || pets->count() == 0) {
    state.SkipWithError("no item or pet list");
    return;
  }
  auto* code = Child<gm::CodeEditor>("txtcode");
  QElapsedTimer load;
  load.start();
  code->setText(TenThousandLines(items->items(), pets->items()));
  QCoreApplication::processEvents();
  const double loadMs = load.nsecsElapsed() / 1e6;
  // In the middle of the script, a new line typed key by key: a reference to a known item, then
  // one to an item no list has.
  const QString known = gm::ItemIdOf(items->item(items->count() / 2));
  const QString typed = QStringLiteral("item %1 >= 1 && item 77777777 ").arg(known);
  std::vector<double> ms;
  for (auto _ : state) {
    state.PauseTiming();
    code->setFocus();
    QTextCursor c(code->document()->findBlockByNumber(5000));
    code->setTextCursor(c);
    code->centerCursor();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    for (QChar ch : typed) {
      QElapsedTimer t;
      t.start();
      QTest::keyClick(code, char(ch.unicode()));
      QCoreApplication::processEvents();
      ms.push_back(t.nsecsElapsed() / 1e6);
    }
    QElapsedTimer t;
    t.start();
    QTest::keyClick(code, Qt::Key_Return);
    QCoreApplication::processEvents();
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  state.counters["median_ms"] = sorted[sorted.size() / 2];
  state.counters["p99_ms"] = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
  state.counters["max_ms"] = sorted.back();
  state.counters["keys"] = double(ms.size());
  state.counters["lines"] = double(code->blockCount());
  state.counters["load_ms"] = loadMs;
  state.counters["rows"] = double(items->count());
  state.counters["pets"] = double(pets->count());
  code->setText(QString());
}
BENCHMARK(BM_KeystrokeTxtcode)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  gm::Dialogs::SetTestMode(true);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_window.reset();
  return 0;
}

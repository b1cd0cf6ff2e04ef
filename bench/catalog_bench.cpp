// The catalog readers and the two searches on the generated tables, without any window.
#include <benchmark/benchmark.h>

#include "bench_data.h"
#include "catalogs/catalog.h"
#include "catalogs/idindex.h"

namespace {

using gm::bench::DataDir;

const QStringList& Items() {
  static const QStringList lines = gm::ReadItemCatalog(DataDir(), 20).lines;
  return lines;
}

bool NeedData(benchmark::State& state) {
  if (!DataDir().isEmpty()) return true;
  state.SkipWithError("set GMSCRIBE_BENCH_DATA to a folder made by bench/make_tables.py");
  return false;
}

void BM_ReadItemCatalog(benchmark::State& state) {
  if (!NeedData(state)) return;
  qsizetype lines = 0;
  for (auto _ : state) {
    gm::CatalogRead r = gm::ReadItemCatalog(DataDir(), 20);
    lines = r.lines.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["lines"] = double(lines);
}
BENCHMARK(BM_ReadItemCatalog)->Unit(benchmark::kMillisecond);

void BM_ReadPetCatalog(benchmark::State& state) {
  if (!NeedData(state)) return;
  qsizetype lines = 0;
  for (auto _ : state) {
    gm::CatalogRead r = gm::ReadPetCatalog(DataDir(), state.range(0) != 0);
    lines = r.lines.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["lines"] = double(lines);
}
BENCHMARK(BM_ReadPetCatalog)->ArgName("levelOneOnly")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One search per prefix length: what each keystroke of a six-digit ID or a two-character name
// asks of the scan.
void BM_IdSearch(benchmark::State& state) {
  if (!NeedData(state)) return;
  const QString text = gm::bench::ProbeOf(Items()).id.left(state.range(0));
  qsizetype found = 0;
  for (auto _ : state) {
    QStringList r = gm::LinesWithIdPrefix(Items(), text);
    found = r.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["found"] = double(found);
}
BENCHMARK(BM_IdSearch)->ArgName("typed")->DenseRange(1, 6)->Unit(benchmark::kMillisecond);

void BM_NameSearch(benchmark::State& state) {
  if (!NeedData(state)) return;
  const QString text = gm::bench::ProbeOf(Items()).namePrefix.left(state.range(0));
  qsizetype found = 0;
  for (auto _ : state) {
    QStringList r = gm::LinesWithNamePrefix(Items(), text);
    found = r.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["found"] = double(found);
}
BENCHMARK(BM_NameSearch)->ArgName("typed")->DenseRange(1, 2)->Unit(benchmark::kMillisecond);

// The script area's ID index over the item list, built once per load, and one question to it:
// what a hovered or highlighted number costs.
void BM_IdIndexBuild(benchmark::State& state) {
  if (!NeedData(state)) return;
  for (auto _ : state) {
    gm::IdIndex index(Items());
    benchmark::DoNotOptimize(index);
  }
  state.counters["lines"] = double(Items().size());
}
BENCHMARK(BM_IdIndexBuild)->Unit(benchmark::kMillisecond);

void BM_IdIndexFind(benchmark::State& state) {
  if (!NeedData(state)) return;
  const gm::IdIndex index(Items());
  const QString known = gm::bench::ProbeOf(Items()).id;
  const QString unknown = QStringLiteral("99999999");
  qsizetype found = 0;
  for (auto _ : state) {
    found += index.Find(known) >= 0;
    found += index.Find(unknown) >= 0;
  }
  benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_IdIndexFind)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();

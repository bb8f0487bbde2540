// The reading statistics of a library of 1 000 articles, 10 000 ended sessions and 100 000 reading
// events, read from a database file and summarised, against the same three queries run through
// the bare sqlite3 C API with only the aggregation they need (active seconds and interruptions
// per session, completed articles). Target: at most twice the bare side.
#include <benchmark/benchmark.h>

#include "bench/metrics_library.h"
#include "core/metrics/reading_stats_loading.h"
#include "core/time/clock.h"

namespace {

using ls::bench::MetricsLibrary;

MetricsLibrary& library() {
  static MetricsLibrary instance(ls::bench::MetricsLibrarySize{1000, 10000, 10, 0});
  return instance;
}

void BM_ReadingStatsSummary_Database(benchmark::State& state) {
  MetricsLibrary& lib = library();
  const ls::ManualClock clock(ls::bench::kMetricsNow);
  const ls::ReadingCalendar calendar = ls::ReadingCalendar::current();
  for (auto _ : state) {
    ls::ReadingStatsSummary summary = ls::readingStats(*lib.database, clock, calendar);
    benchmark::DoNotOptimize(summary);
  }
}
BENCHMARK(BM_ReadingStatsSummary_Database)->Unit(benchmark::kMillisecond);

void BM_ReadingStatsSummary_SqliteApi(benchmark::State& state) {
  ls::bench::BareReadingStatsQueries queries(library().path);
  for (auto _ : state) {
    ls::bench::BareReadingStats stats = queries.run();
    benchmark::DoNotOptimize(stats);
  }
  benchmark::DoNotOptimize(queries.lastEventAt());
}
BENCHMARK(BM_ReadingStatsSummary_SqliteApi)->Unit(benchmark::kMillisecond);

}  // namespace

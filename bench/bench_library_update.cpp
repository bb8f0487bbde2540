// The update of a library the previous version made (its last migration
// "v14_article_score_components") to today's schema, over the realistic library: the rebuild of the
// articles table with its long texts last, as the first start after the update runs it.
//
// Counters: update_s, the update's own time, and ms_per_1000_articles (it should not grow with the
// library); file_MB_before and file_MB_after, the database with its write-ahead log (target: after
// no larger than before, give or take a batch); peak_MB, the most they held while it ran. 10 000
// articles by default; LS_BENCH_ARTICLES sets another size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/library/realistic_library.h"
#include "bench/sqlite_support.h"
#include "core/storage/database_schema.h"
#include "core/storage/dezav_idazirod.h"

namespace {

using Steady = std::chrono::steady_clock;

std::size_t updateArticles() {
  if (const char* size = std::getenv("LS_BENCH_ARTICLES")) return static_cast<std::size_t>(std::atoll(size));
  return 10000;
}

double megabytes(const std::string& database) {
  std::error_code missing;
  double bytes = 0;
  for (const char* suffix : {"", "-wal"}) {
    const auto size = std::filesystem::file_size(database + suffix, missing);
    if (!missing) bytes += static_cast<double>(size);
  }
  return bytes / (1 << 20);
}

void BM_LibraryUpdateFromThePreviousVersion(benchmark::State& state) {
  ls::realistic_library::Options options;
  options.articles = updateArticles();
  options.lastMigration = std::string(ls::kDatabaseMigrationNames[13]);
  const std::filesystem::path& previous = ls::realistic_library::sharedLibraryFile(options);
  double seconds = 0, before = 0, after = 0, peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const ls::bench::BenchDir dir;
    const std::string copy = dir.file("larkspan.sqlite");
    std::filesystem::copy_file(previous, copy);
    before = megabytes(copy);
    peak = before;
    ls::MigrationReporting reporting;
    reporting.progress = [&](std::int64_t done, std::int64_t) {
      if (done % 512 < 32) peak = std::max(peak, megabytes(copy));
    };
    state.ResumeTiming();
    const Steady::time_point start = Steady::now();
    ls::DezavIdazirod::update(copy, reporting);
    seconds = std::chrono::duration<double>(Steady::now() - start).count();
    state.PauseTiming();
    after = megabytes(copy);
    state.ResumeTiming();
  }
  state.counters["update_s"] = seconds;
  state.counters["ms_per_1000_articles"] = seconds * 1000 * 1000 / static_cast<double>(options.articles);
  state.counters["file_MB_before"] = before;
  state.counters["file_MB_after"] = after;
  state.counters["peak_MB"] = peak;
  state.counters["articles"] = static_cast<double>(options.articles);
}
BENCHMARK(BM_LibraryUpdateFromThePreviousVersion)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

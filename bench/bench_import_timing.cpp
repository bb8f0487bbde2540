// The import timing store and progress estimator at the sizes a busy library reaches: pruning
// keeps 100 item samples per domain, so 80 domains hold 8,000 items, with 300 runs. The batch
// reads the profiles once on the interface thread before a run (one read transaction, which
// should stay within a frame or two), and advances the estimator once per unit.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/sqlite_support.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/importtiming/import_progress_estimator.h"
#include "core/importtiming/import_timing_store.h"
#include "core/storage/dezav_idazirod.h"
#include "core/time/timestamp.h"

namespace {

using ls::ImportProgressPhase;
using ls::ImportWorkItem;

// Fills one temporary database with a fixed, repeatable history and times two uses of it: reading
// the profiles for a batch, and driving the estimator through a complete import with those
// profiles. The history is built on the first call to history() and shared, so its inserts stay
// outside the timed loops.
constexpr int kDomains = 80;
constexpr int kItemsPerDomain = 100;
constexpr int kRuns = 300;
constexpr int kBatchTabs = 200;

std::string domainName(int i) { return "site-" + std::to_string(i) + ".example"; }

struct TimingHistory {
  TimingHistory()
      : database(dir.file("larkspan.sqlite"), ls::ImportedHtmlStartupResanitization::skip), store(database) {
    // A fixed instant instead of the clock, so the stored rows are the same on every run; run n is
    // dated n hours before it.
    const ls::Timestamp now = ls::timestampFromSeconds(1'717'200'000);
    database.dbWriter()->write([&](ls::Connection& db) {
      for (int run = 0; run < kRuns; ++run) {
        db.execute(
            "INSERT INTO import_timing_runs VALUES (?, 3, 'chrome_extension', 40, 30, 200, 120, 60000, 9000, 300,"
            " 69620, 50000, 90000, 'succeeded', ?)",
            {"run-" + std::to_string(run), ls::lsIso(now - std::chrono::hours(run))});
      }
      for (int domain = 0; domain < kDomains; ++domain) {
        for (int i = 0; i < kItemsPerDomain; ++i) {
          // Deals the items out over the runs in blocks of 100: domain 0 uses runs 0 to 99, domain
          // 2 runs 200 to 299, and domain 3 starts again at 0. A run thus holds 26 or 27 items,
          // and its items carry its own time.
          const int run = (domain * kItemsPerDomain + i) % kRuns;
          // The capture times run from 1000 to 2813 in steps of 37 and the organize times from 300
          // to 509 in steps of 11, so each domain has a spread of samples rather than one repeated
          // value.
          db.execute(
              "INSERT INTO import_timing_items (run_id, source_key, domain, capture_path, capture_ms, organize_ms,"
              " persistence_ms, outcome, occurred_at) VALUES (?, 'chrome_extension', ?, 'per_host_rule', ?, ?, 20,"
              " 'succeeded', ?)",
              {"run-" + std::to_string(run), domainName(domain), 1000.0 + 37 * ((domain * 7 + i) % 50),
               300.0 + 11 * (i % 20), ls::lsIso(now - std::chrono::hours(run))});
        }
      }
    });
    // 13 and 60 share no factor, so the 200 tabs visit 60 different domains, each three or four
    // times, and neighbouring tabs differ. All of them lie below kDomains, so each has stored
    // samples.
    for (int i = 0; i < kBatchTabs; ++i) batch.push_back({"chrome_extension", domainName((i * 13) % 60)});
  }

  // The order matters: database opens a file inside dir, and store is built on database.
  // Destruction runs the other way, so the folder goes last.
  ls::bench::BenchDir dir;
  ls::DezavIdazirod database;
  ls::ImportTimingStore store;
  std::vector<ImportWorkItem> batch;
};

TimingHistory& history() {
  static TimingHistory shared;
  return shared;
}

void BM_ImportTimingProfiles(benchmark::State& state) {
  auto& h = history();
  for (auto _ : state) benchmark::DoNotOptimize(h.store.profiles(h.batch, 3));
  state.SetItemsProcessed(state.iterations() * kBatchTabs);
}
BENCHMARK(BM_ImportTimingProfiles)->Unit(benchmark::kMillisecond);

void BM_ImportProgressEstimatorRun(benchmark::State& state) {
  auto& h = history();
  // Read once before the loop, so the figures below cover the estimator without any query.
  const ls::ImportTimingHierarchy profiles = h.store.profiles(h.batch, 3);
  const auto total = static_cast<std::int64_t>(h.batch.size());
  for (auto _ : state) {
    ls::ImportProgressEstimator estimator(profiles);
    // A new estimator for each iteration, as one instance is taken from begin to complete. The
    // calls follow the phases of an import: filtering, capturing, organizing, finalizing.
    estimator.begin(h.batch, 200, 0);
    for (std::int64_t i = 1; i <= total; ++i) estimator.advance(ImportProgressPhase::filtering, i, total, std::nullopt, std::nullopt);
    // Passes on the full batch, as if filtering had dropped nothing, so the next two phases also
    // run over all 200 tabs.
    estimator.finishFiltering(h.batch, 120);
    for (std::int64_t i = 1; i <= total; ++i) {
      // Units are counted from 1 and the vector from 0, hence i - 1.
      estimator.advance(ImportProgressPhase::capturing, i, total, h.batch[static_cast<std::size_t>(i - 1)], 1500);
    }
    for (std::int64_t i = 1; i <= total; ++i) {
      estimator.advance(ImportProgressPhase::organizing, i, total, h.batch[static_cast<std::size_t>(i - 1)], std::nullopt);
    }
    // This single unit is timed but not among the items reported, which are 3 times 200, or 600,
    // per iteration.
    estimator.advance(ImportProgressPhase::finalizing, 1, 1, std::nullopt, 300);
    benchmark::DoNotOptimize(estimator.complete());
  }
  // Reports per run: filtering, capture and organizing of each tab.
  state.SetItemsProcessed(state.iterations() * total * 3);
}
BENCHMARK(BM_ImportProgressEstimatorRun)->Unit(benchmark::kMillisecond);

}  // namespace

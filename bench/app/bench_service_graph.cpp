// Building the service graph and running the start-up work on a library of 10 000 articles,
// against opening the database and listing the articles alone. The start-up work is what a
// library from an earlier version needs at its first start: sealing, the stores, the one-time
// clean-up of the reading statistics, the recomputation of stored import quality and the four
// article jobs (relevance, page counts, duplicate keys, score components), run to their end. The longest time that work keeps another
// writer waiting is reported as max_writer_wait_ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/services/maintenance_jobs.h"
#include "app/services/service_graph_builder.h"
#include "bench/app/bench_hermetic_parts.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/metrics/reading_stats_cleanup.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "import/maintenance/stored_import_quality_recomputer.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;

constexpr int kArticles = 10000;

// A library of unprocessed articles, made once per run.
const stdfs::path& libraryTemplate() {
  static const stdfs::path path = [] {
    std::string body;
    for (int i = 0; i < 120; ++i) body += "市场 利率 the quarterly outlook for bonds and equities. ";
    return bench::makeLibraryTemplate("ls-bench-service-graph", kArticles, [&](int i, ArticleStore::CreateInput& input) {
      input.title = "文章 " + std::to_string(i) + " 央行 policy";
      input.sourceUrl =
          "https://news" + std::to_string(i % 50) + ".example.com/post/" + std::to_string(i) + "?utm_source=feed";
      input.content = body;
      input.contentHtml = "<p>" + body + "</p>";
      input.characterCount = static_cast<std::int64_t>(body.size() / 2);
      input.wordCount = 600;
    });
  }();
  return path;
}

stdfs::path copyOf(const stdfs::path& source, const char* name) {
  const stdfs::path copy = source.parent_path() / name;
  for (const char* suffix : {"", "-wal", "-shm"}) stdfs::remove(copy.string() + suffix);
  stdfs::copy_file(source, copy);
  // Flushed before the timing starts: left to the first checkpoint, writing the fresh copy's
  // 100 MB out kept the measured work's writer for a tenth of a second.
  const int file = ::open(copy.c_str(), O_RDONLY);
  if (file >= 0) {
    ::fsync(file);
    ::close(file);
  }
  return copy;
}

void runArticleJobs(const ArticleStore& articles) {
  rescoreAllArticlesRelevance(articles, false);
  backfillPageCountInBatches(articles);
  backfillSourceUrlDedup(articles);
  backfillScoreComponents(articles, {}, false);
}

// The same library after its first start: every job finds its work done.
const stdfs::path& processedTemplate() {
  static const stdfs::path path = [] {
    const stdfs::path file = copyOf(libraryTemplate(), "processed.sqlite");
    {
      DezavIdazirod database(file.string(), ImportedHtmlStartupResanitization::skip);
      DefaultStoredImportQualityRecomputer(database).recomputeIfNeeded("bench", {});
      runArticleJobs(ArticleStore(database));
      ReadingStatsCleanup(database).runIfNeeded("bench");
      database.dbWriter()->writeWithoutTransaction([](Connection& db) { db.executeScript("PRAGMA wal_checkpoint(TRUNCATE)"); });
    }
    return file;
  }();
  return path;
}

stdfs::path freshCopy(bool processed = false) {
  return copyOf(processed ? processedTemplate() : libraryTemplate(), "run.sqlite");
}

void BM_OpenDatabaseAndListArticles(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const stdfs::path file = freshCopy(true);
    state.ResumeTiming();
    DezavIdazirod database(file.string(), ImportedHtmlStartupResanitization::skip);
    ArticleStore articles(database);
    benchmark::DoNotOptimize(articles.list().size());
  }
}
BENCHMARK(BM_OpenDatabaseAndListArticles)->Unit(benchmark::kMillisecond)->Iterations(3);

template <class F>
double timedMs(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::shared_ptr<const DezavIdazirod> openDatabase(const stdfs::path& file) {
  return std::make_shared<const DezavIdazirod>(file.string(), ImportedHtmlStartupResanitization::skip);
}

ServiceGraph buildGraph(const stdfs::path& file, std::shared_ptr<const DezavIdazirod> database) {
  AppServicesDependencies dependencies;
  dependencies.database = std::move(database);
  dependencies.chromeCapture = std::make_shared<bench::NoTabs>();
  dependencies.extractor = std::make_shared<bench::NoExtractor>();
  ObsidianVault::DefaultLocations vault;
  vault.applicationSupportDirectory = file.parent_path();
  dependencies.vaultLocations = vault;
  return buildInjectedServiceGraph(std::move(dependencies));
}

// The start-up work on the graph's library, to its end: the recomputation of stored import
// quality and the four article jobs one after another, while the clean-up that the build started
// goes on beside them.
void runStartupJobs(const ServiceGraph& graph) {
  (void)graph.storedImportQualityRecomputer->recomputeIfNeeded("bench", {});
  runArticleJobs(*graph.articles);
  if (graph.readingStatsCleanup) graph.readingStatsCleanup->wait();
}

// Argument 0: the first start of an unprocessed library; 1: every later start.
void BM_BuildServiceGraphAndRunStartupJobs(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const stdfs::path file = freshCopy(state.range(0) == 1);
    state.ResumeTiming();
    runStartupJobs(buildGraph(file, openDatabase(file)));
  }
}
BENCHMARK(BM_BuildServiceGraphAndRunStartupJobs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// While the graph is built and the start-up work runs, another thread asks for the writer every
// millisecond, as the interface does for a write of its own; its longest wait
// (max_writer_wait_ms) is the longest time the work held the writer at a stretch, plus the
// probe's own empty write.
void BM_StartupJobsLongestWriterHold(benchmark::State& state) {
  double longest = 0;
  std::int64_t probes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const stdfs::path file = freshCopy(state.range(0) == 1);
    state.ResumeTiming();
    const std::shared_ptr<const DezavIdazirod> database = openDatabase(file);
    DatabaseWriter& writer = *database->dbWriter();
    std::atomic<double> waited{0};
    std::atomic<std::int64_t> asked{0};
    {
      std::jthread probe([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
          waited = std::max(waited.load(), timedMs([&] { writer.write([](Connection&) {}); }));
          ++asked;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
      runStartupJobs(buildGraph(file, database));
    }
    longest = std::max(longest, waited.load());
    probes += asked;
  }
  state.counters["max_writer_wait_ms"] = longest;
  state.counters["probes"] = static_cast<double>(probes);
}
BENCHMARK(BM_StartupJobsLongestWriterHold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace ls

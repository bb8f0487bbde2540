// The processing pool of a browser batch, alone and inside a whole batch: 40 captured tabs through
// a pool of 4 under the item watchdog. Each tab is a page of the corpus (40 spread over it), and
// its processing is the application's own: the page cleaned, its images stored (answered from
// memory), titled, judged and counted. The ideal wall time is that of a pool without cost: the tabs,
// each taking its time measured alone, started in order on whichever of the workers that can run
// at once (4, or fewer cores) comes free first. Real pages differ a lot (one of the 40 takes as
// long as a dozen others), so a big tab started late bounds the batch whatever the pool does.
// "vs_ideal" is the measured wall time over that ideal, and the target is at most 1.5.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/services/article_preview.h"
#include "bench/app/bench_preview_graph.h"
#include "bench/corpus.h"
#include "core/importing/import_source_definition.h"
#include "import/runs/chrome_batch_import.h"
#include "import/runs/chrome_processing_pool.h"

namespace ls {
namespace {

constexpr int kTabs = 40;
constexpr std::int64_t kWorkers = 4;

const ServiceGraph& batchGraph() {
  static bench::PreviewGraph shared("ls-bench-import-batch");
  return shared.graph;
}

std::string tabUrl(int i) { return "https://bench.example/article/" + std::to_string(i); }

// The tabs' pages, spread over the corpus.
const std::vector<std::string>& tabPages() {
  static const std::vector<std::string> pages = [] {
    std::vector<std::string> chosen;
    const auto& files = bench::pages();
    for (int i = 0; i < kTabs && !files.empty(); ++i)
      chosen.push_back(files[static_cast<std::size_t>(i) * files.size() / kTabs].bytes);
    return chosen;
  }();
  return pages;
}

ChromeTabProcessingOutcome processTab(const CapturedChromeTabCandidate& candidate, std::stop_token stop) {
  return processCapturedChromeTabCandidate(batchGraph(), candidate, stop);
}

CapturedChromeTabCandidate candidateOf(int i) {
  CapturedChromeTabCandidate candidate;
  candidate.sequence = i;
  candidate.tab.url = tabUrl(i);
  candidate.tab.title = "Article " + std::to_string(i);
  candidate.route = resolveImportRoute(candidate.tab.url);
  candidate.html = tabPages()[static_cast<std::size_t>(i)];
  return candidate;
}

// The tabs' processing, each the fastest of three runs alone, scheduled in order on the workers
// that can run at once, each tab going to the first one free.
double idealMilliseconds() {
  const auto cores = static_cast<std::int64_t>(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<double> freeAt(static_cast<std::size_t>(std::min(kWorkers, cores)), 0.0);
  for (int i = 0; i < kTabs; ++i) {
    const CapturedChromeTabCandidate candidate = candidateOf(i);
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
      // On a thread of its own, as the pool runs it: a fresh thread's memory costs more to fill.
      std::jthread([&] {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(processTab(candidate, {}));
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      });
    }
    *std::min_element(freeAt.begin(), freeAt.end()) += best;
  }
  return *std::max_element(freeAt.begin(), freeAt.end());
}

bool haveCorpus(benchmark::State& state) {
  if (static_cast<int>(tabPages().size()) == kTabs) return true;
  state.SkipWithError("no web-pages/*.html in the corpus");
  return false;
}

void BM_ProcessingPool40TabsOf4(benchmark::State& state) {
  if (!haveCorpus(state)) return;
  std::vector<CapturedChromeTabCandidate> candidates;
  for (int i = 0; i < kTabs; ++i) candidates.push_back(candidateOf(i));
  const double ideal = idealMilliseconds();

  ChromeProcessingPool::Options options;
  options.maxConcurrentTasks = kWorkers;
  options.itemTimeout = 30;
  double wallMilliseconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    InOrderOutcomeBuffer<ChromeTabProcessingOutcome> buffer;
    int stored = 0;
    ChromeProcessingPool::run(
        candidates, processTab,
        [&](ChromeTabProcessingOutcome outcome, double) {
          const auto sequence = outcome.candidate.sequence;
          buffer.file(sequence, std::move(outcome));
          while (buffer.takeNext()) ++stored;
        },
        [] { return true; }, options);
    benchmark::DoNotOptimize(stored);
    wallMilliseconds += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  const double perRun = wallMilliseconds / static_cast<double>(state.iterations());
  state.counters["ideal_ms"] = ideal;
  state.counters["wall_ms"] = perRun;
  state.counters["vs_ideal"] = perRun / ideal;
}
BENCHMARK(BM_ProcessingPool40TabsOf4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The whole batch over 40 open tabs of a fake browser holding the corpus pages: filtering,
// sequential capture, the pool of 4 with the item watchdog, in-order writing into in-memory
// stores, the finish.
class FortyTabs final : public ChromeCapturing {
 public:
  std::vector<ChromeCaptureWindowSnapshot> enumerateAllWindowTabs(std::stop_token) override {
    ChromeCaptureWindowSnapshot window;
    window.index = window.windowId = 1;
    for (int i = 0; i < kTabs; ++i) {
      ChromeCaptureTabSnapshot tab;
      tab.windowId = tab.windowIndex = 1;
      tab.index = i + 1;
      tab.url = tabUrl(i);
      tab.title = "Article " + std::to_string(i);
      window.tabs.push_back(tab);
    }
    return {window};
  }
  std::string readTabHtml(std::int64_t, std::int64_t tabIndex, const std::string&, std::stop_token) override {
    return tabPages()[static_cast<std::size_t>(tabIndex - 1)];
  }
};

void BM_ChromeBatch40TabsOf4(benchmark::State& state) {
  if (!haveCorpus(state)) return;
  const double ideal = idealMilliseconds();

  ChromeBatchImportEnvironment environment;
  environment.capture = std::make_shared<FortyTabs>();
  environment.batch.findArticle = [](const std::string&) -> std::optional<Article> { return std::nullopt; };
  std::int64_t nextId = 0;
  environment.outcomes.createArticle = [&nextId](const ArticleImportPreview& preview) {
    Article article;
    article.id = ++nextId;
    article.sourceUrl = preview.sourceUrl;
    return article;
  };
  environment.tabCapture.loadScript = [] { return std::string("script"); };
  environment.process = processTab;
  environment.maxConcurrentTasks = kWorkers;
  double wallMilliseconds = 0;
  ImportTimingSummary timings;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const auto result = runChromeBatchImport(environment, "BENCH");
    benchmark::DoNotOptimize(result.newArticleCount);
    timings = result.timings;
    wallMilliseconds += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  const double perRun = wallMilliseconds / static_cast<double>(state.iterations());
  state.counters["ideal_ms"] = ideal;
  state.counters["wall_ms"] = perRun;
  state.counters["vs_ideal"] = perRun / ideal;
  state.counters["capture_ms"] = timings.captureMilliseconds;
  state.counters["processing_ms"] = timings.processingMilliseconds;
  state.counters["processing_vs_ideal"] = timings.processingMilliseconds / ideal;
  state.counters["filtering_ms"] = timings.filteringMilliseconds;
  state.counters["persistence_ms"] = timings.persistenceMilliseconds;
  state.counters["total_ms"] = timings.totalMilliseconds;
}
BENCHMARK(BM_ChromeBatch40TabsOf4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace ls

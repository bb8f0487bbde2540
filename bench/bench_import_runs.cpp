// The processing pool of a browser batch, alone and inside a whole batch: 40 captured tabs through a pool of 4 under the item
// watchdog. Each tab's processing waits a fixed time (4 to 42 ms, the way extraction in the
// off-screen page and image downloads wait), so the ideal wall time is the sum of the waits
// divided by 4. The "vs_ideal" counter is the measured wall time over that ideal; the target
// is at most 1.5.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

#include "import/runs/chrome_batch_import.h"
#include "import/runs/chrome_processing_pool.h"

namespace {

constexpr int kTabs = 40;

// Spreads the waits without randomness: tab 0 waits 4 ms, tab 1 11 ms, tab 5 39 ms and tab 6 7 ms.
// As 7 and 39 share no factor, tabs 0 to 38 take each value from 4 to 42 once and tab 39 waits 4
// again, 901 ms in all.
std::chrono::milliseconds waitOf(int i) { return std::chrono::milliseconds(4 + (i * 7) % 39); }

void BM_ProcessingPool40TabsOf4(benchmark::State& state) {
  std::vector<ls::CapturedChromeTabCandidate> candidates;
  double idealMilliseconds = 0;
  for (int i = 0; i < kTabs; ++i) {
    ls::CapturedChromeTabCandidate c;
    c.sequence = i;
    c.tab.url = "http://127.0.0.1/tab/" + std::to_string(i);
    c.html = "<article><p>tab</p></article>";
    candidates.push_back(c);
    idealMilliseconds += static_cast<double>(waitOf(i).count());
  }
  // 901 / 4 gives 225.25 ms. The divisor has to follow maxConcurrentTasks below, or the ratio
  // loses its meaning.
  idealMilliseconds /= 4;

  ls::ChromeProcessingPool::Options options;
  options.maxConcurrentTasks = 4;
  options.itemTimeout = 30;
  double wallMilliseconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // New for each iteration, because the sequence numbers start at 0 again.
    ls::InOrderOutcomeBuffer<ls::ChromeTabProcessingOutcome> buffer;
    int stored = 0;
    ls::ChromeProcessingPool::run(
        candidates,
        [](const ls::CapturedChromeTabCandidate& c, std::stop_token) {
          std::this_thread::sleep_for(waitOf(static_cast<int>(c.sequence)));
          ls::ArticleImportPreview preview;
          preview.sourceUrl = c.tab.url;
          return ls::ChromeTabProcessingOutcome::prepared(c, preview);
        },
        [&](ls::ChromeTabProcessingOutcome outcome, double) {
          // Copied out first, since outcome is moved from in the next call and must not be read
          // there.
          const auto sequence = outcome.candidate.sequence;
          // Tabs finish out of order, so filing one outcome may release none or several; takeNext
          // is therefore called until it yields nothing.
          buffer.file(sequence, std::move(outcome));
          while (buffer.takeNext()) ++stored;
        },
        [] { return true; }, options);
    benchmark::DoNotOptimize(stored);
    wallMilliseconds += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  const double perRun = wallMilliseconds / static_cast<double>(state.iterations());
  state.counters["ideal_ms"] = idealMilliseconds;
  state.counters["wall_ms"] = perRun;
  // 1.0 would mean no overhead at all; the target of 1.5 allows about 338 ms per run.
  state.counters["vs_ideal"] = perRun / idealMilliseconds;
}
// Real time is needed because the waiting happens in sleeping threads, which processor time would
// hardly show.
BENCHMARK(BM_ProcessingPool40TabsOf4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The whole batch over 40 open tabs of a fake browser: filtering, sequential capture, the pool of
// 4 with the item watchdog, in-order writing into in-memory stores, the finish.
class FortyTabs final : public ls::ChromeCapturing {
 public:
  std::vector<ls::ChromeCaptureWindowSnapshot> enumerateAllWindowTabs(std::stop_token) override {
    ls::ChromeCaptureWindowSnapshot window;
    // One window holds all the tabs. Window and tab indexes count from 1, while the numbers in
    // addresses and titles count from 0.
    window.index = window.windowId = 1;
    for (int i = 0; i < kTabs; ++i) {
      ls::ChromeCaptureTabSnapshot tab;
      tab.windowId = tab.windowIndex = 1;
      tab.index = i + 1;
      tab.url = "https://bench.example/article/" + std::to_string(i);
      tab.title = "Article " + std::to_string(i);
      window.tabs.push_back(tab);
    }
    return {window};
  }
  // Answers at once from the tab index alone and ignores the other arguments, so capture time here
  // is the batch's own overhead.
  std::string readTabHtml(std::int64_t, std::int64_t tabIndex, const std::string&, std::stop_token) override {
    return "<article><p>tab " + std::to_string(tabIndex) + "</p></article>";
  }
};

void BM_ChromeBatch40TabsOf4(benchmark::State& state) {
  double idealMilliseconds = 0;
  for (int i = 0; i < kTabs; ++i) idealMilliseconds += static_cast<double>(waitOf(i).count());
  idealMilliseconds /= 4;

  ls::ChromeBatchImportEnvironment environment;
  environment.capture = std::make_shared<FortyTabs>();
  // Reports every address as not yet stored, so the same 40 tabs count as new in each iteration.
  environment.batch.findArticle = [](const std::string&) -> std::optional<ls::Article> { return std::nullopt; };
  std::int64_t nextId = 0;
  // The counter lives outside the loop, so ids go on rising across iterations. It is a plain
  // integer, so calls must not overlap.
  environment.outcomes.createArticle = [&nextId](const ls::ArticleImportPreview& preview) {
    ls::Article article;
    article.id = ++nextId;
    article.sourceUrl = preview.sourceUrl;
    return article;
  };
  environment.tabCapture.loadScript = [] { return std::string("script"); };
  // The bound computed above holds if the batch numbers its candidates 0 to 39, as waitOf takes
  // its argument from the sequence.
  environment.process = [](const ls::CapturedChromeTabCandidate& c, std::stop_token) {
    std::this_thread::sleep_for(waitOf(static_cast<int>(c.sequence)));
    ls::ArticleImportPreview preview;
    preview.sourceUrl = c.tab.url;
    preview.content = c.html;
    return ls::ChromeTabProcessingOutcome::prepared(c, preview);
  };
  double wallMilliseconds = 0;
  ls::ImportTimingSummary timings;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const auto result = ls::runChromeBatchImport(environment, "BENCH");
    benchmark::DoNotOptimize(result.newArticleCount);
    // Overwritten each time, so the phase counters below describe the last iteration, whereas
    // wall_ms is the mean of all ten.
    timings = result.timings;
    wallMilliseconds += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  const double perRun = wallMilliseconds / static_cast<double>(state.iterations());
  state.counters["ideal_ms"] = idealMilliseconds;
  state.counters["wall_ms"] = perRun;
  state.counters["vs_ideal"] = perRun / idealMilliseconds;
  state.counters["capture_ms"] = timings.captureMilliseconds;
  state.counters["processing_ms"] = timings.processingMilliseconds;
  // Sets the processing phase alone against the bound; vs_ideal also carries capture, filtering
  // and storing.
  state.counters["processing_vs_ideal"] = timings.processingMilliseconds / idealMilliseconds;
  state.counters["filtering_ms"] = timings.filteringMilliseconds;
  state.counters["persistence_ms"] = timings.persistenceMilliseconds;
  state.counters["total_ms"] = timings.totalMilliseconds;
}
BENCHMARK(BM_ChromeBatch40TabsOf4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

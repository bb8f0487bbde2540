// The reading-statistics panel on a library of 10 000 articles (each with about 2 KB of text and
// twice that of HTML), 10 000 ended sessions and 100 000 reading events:
// - Loader: the summary as the service object reads it for the panel, on the calling thread;
//   target: at most 1.5 times SqliteApi, the same three queries through the bare sqlite3 C API
//   with only the aggregation they need (as bench_metrics measures them).
// - StoreListings: what the panel read before, every article with its text and HTML and every
//   session and event through the stores, for comparison.
// - InterfaceThread: the reader pane's panel model, built as the application builds it, loading
//   on the Qt event loop while a 1 ms timer probes the main thread. Its time is the load's wall
//   time; max_gap_ms is the longest the main thread went without turning its loop (target: 16).
#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>

#include "app/library/reading_stats_model.h"
#include "app/shell/reader_pane_factory.h"
#include "app/reader/reader_pane_model.h"
#include "app/services/app_services.h"
#include "app/services/reading_flow.h"
#include "app/services/service_graph_builder.h"
#include "app/shell/app_services_shell.h"
#include "app/ui/article_list_selection.h"
#include "bench/app/bench_application.h"
#include "bench/app/bench_hermetic_parts.h"
#include "bench/metrics_library.h"
#include "core/metrics/reading_stats_cleanup.h"
#include "core/storage/article_store.h"
#include "core/storage/reading_session_store.h"

namespace ls {
namespace {

using Steady = std::chrono::steady_clock;

// The library and the reader pane over the service object, made once per run.
struct PanelFixture {
  bench::MetricsLibrary library{bench::MetricsLibrarySize{10000, 10000, 10, 2000}};
  std::unique_ptr<AppServicesShell> shell;
  ArticleListSelection selection;
  std::unique_ptr<ReaderPaneModel> pane;

  PanelFixture() {
    bench::application();
    AppServicesDependencies dependencies;
    dependencies.database =
        std::make_shared<const DezavIdazirod>(library.path, ImportedHtmlStartupResanitization::skip);
    dependencies.chromeCapture = std::make_shared<bench::NoTabs>();
    dependencies.extractor = std::make_shared<bench::NoExtractor>();
    dependencies.clock = std::make_shared<ManualClock>(bench::kMetricsNow);
    auto services = std::make_unique<AppServices>(std::move(dependencies));
    // The one-time clean-up of the statistics would otherwise write beside the measured reads.
    if (services->graph().readingStatsCleanup) services->graph().readingStatsCleanup->wait();
    shell = std::make_unique<AppServicesShell>(std::move(services));
    pane.reset(makeReaderPaneModel(*shell, selection, nullptr));
  }
  const ServiceGraph& graph() const { return shell->services().graph(); }
};

PanelFixture& fixture() {
  static PanelFixture instance;
  return instance;
}

double milliseconds(Steady::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

void BM_ReadingStatsPanel_Loader(benchmark::State& state) {
  const ServiceGraph& graph = fixture().graph();
  for (auto _ : state) {
    ReadingStatsSummary summary = readingStats(graph);
    benchmark::DoNotOptimize(summary);
  }
}
BENCHMARK(BM_ReadingStatsPanel_Loader)->Unit(benchmark::kMillisecond);

void BM_ReadingStatsPanel_SqliteApi(benchmark::State& state) {
  bench::BareReadingStatsQueries queries(fixture().library.path);
  for (auto _ : state) {
    bench::BareReadingStats stats = queries.run();
    benchmark::DoNotOptimize(stats);
  }
  benchmark::DoNotOptimize(queries.lastEventAt());
}
BENCHMARK(BM_ReadingStatsPanel_SqliteApi)->Unit(benchmark::kMillisecond);

void BM_ReadingStatsPanel_StoreListings(benchmark::State& state) {
  const ServiceGraph& graph = fixture().graph();
  for (auto _ : state) {
    ReadingStatsInput input;
    input.articles = graph.articles->list();
    input.sessions = graph.sessions->listCompleted(std::nullopt);
    input.events = graph.sessions->allEvents(std::nullopt);
    input.referenceDate = graph.clock->now();
    ReadingStatsSummary summary = ReadingStats::summarize(input, *graph.clock, ReadingCalendar::current());
    benchmark::DoNotOptimize(summary);
  }
}
BENCHMARK(BM_ReadingStatsPanel_StoreListings)->Unit(benchmark::kMillisecond);

void BM_ReadingStatsPanel_InterfaceThread(benchmark::State& state) {
  auto* stats = qobject_cast<ReadingStatsModel*>(fixture().pane->readingStatsModel());
  double longestGap = 0;
  for (auto _ : state) {
    QEventLoop loop;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    Steady::time_point lastTurn = Steady::now();
    const auto noteTurn = [&] {
      const Steady::time_point now = Steady::now();
      longestGap = std::max(longestGap, milliseconds(now - lastTurn));
      lastTurn = now;
    };
    QObject::connect(&probe, &QTimer::timeout, &loop, noteTurn);
    QObject::connect(stats, &ReadingStatsModel::changed, &loop, [&] {
      if (stats->state() != QStringLiteral("loading")) loop.quit();
    });
    const Steady::time_point started = Steady::now();
    probe.start();
    lastTurn = started;
    stats->load();
    if (stats->state() == QStringLiteral("loading")) loop.exec();
    noteTurn();  // the turn that showed the numbers
    state.SetIterationTime(std::chrono::duration<double>(Steady::now() - started).count());
    probe.stop();
    stats->reset();
  }
  state.counters["max_gap_ms"] = longestGap;
}
BENCHMARK(BM_ReadingStatsPanel_InterfaceThread)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ls

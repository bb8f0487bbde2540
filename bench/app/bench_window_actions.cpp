// A user's actions in the window over a library of 10 000 realistic articles (bench/library), and
// quitting it in the middle of its start-up work (BM_QuitInTheMiddleOfTheStartupWork, below): the
// application built as the program builds it (LarkspanApplication, in a home of its own), then one
// after another: the window with its list, opening an article (the first starts the web engine),
// opening another, 完成, 最近移除, 阅读统计, the highlight library and a global search.
//
// For each action: max_stall_ms, the longest the interface thread went without turning its event
// loop while the action ran (a 1 ms timer probes it; target 16, the web engine's start excepted);
// max_busy_ms, the most processor time the thread spent between two turns (the stall less the
// time a busy machine kept the thread waiting for a processor); and ms, the time until its result
// shows (target 300). rss_MB is the app process's resident memory after each (target 300 after
// them all; the web engine's own processes are apart), rss_anon_MB the part not backed by files.
// LS_BENCH_ARTICLES sets another size.
//
// The library's one-time upkeep (new to the app, it is a library from an earlier version) runs to
// its end before the actions; startup_work_max_write_ms is the longest a write waited meanwhile
// (target 50). The same user's road on a real display, with the steps this lacks (the next article,
// tabs, sorting, scrolling, typing, quitting), is bench/realdisplay/real_program_bench.py. Run it
// alone, in a keyring session, as the journeys run:
//   tests/support/keyring-session build/bench/ls_bench_app --benchmark_filter=WindowActions
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <malloc.h>
#include <unistd.h>
#include <vector>

#include "app/library/library_sidebar_model.h"
#include "app/onboarding/beta_onboarding_state_machine.h"
#include "app/reader/reader_pane_model.h"
#include "app/search/global_search_model.h"
#include "app/services/app_services.h"
#include "app/services/service_graph.h"
#include "app/services/service_locations.h"
#include "app/shell/larkspan_application.h"
#include "app/shell/larkspan_main.h"
#include "app/shell/larkspan_root_model.h"
#include "app/shell/program_entry.h"
#include "bench/app/bench_application.h"
#include "bench/app/slow_provider.h"
#include "bench/library/realistic_library.h"
#include "core/channel/distribution_channel.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/defaults/user_defaults.h"
#include "core/log/log.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/settings_store.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;
using Steady = std::chrono::steady_clock;

std::size_t articleCount() {
  const char* set = std::getenv("LS_BENCH_ARTICLES");
  return set && *set ? static_cast<std::size_t>(std::stoul(set)) : 10000;
}
// Every this many articles is in the knowledge base, as if exported or annotated.
constexpr int kIngestedEvery = 5;

double milliseconds(Steady::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// A line of /proc/self/status ("VmRSS", "RssAnon"), in megabytes.
double statusMegabytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == field + ":") {
      double kilobytes = 0;
      status >> kilobytes;
      return kilobytes / 1024.0;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}

// A home of the benchmark's own, with the realistic library where the app keeps its database.
struct Home {
  stdfs::path folder = stdfs::temp_directory_path() / ("ls-bench-window-" + std::to_string(::getpid()));
  Home() {
    stdfs::remove_all(folder);
    stdfs::create_directories(folder);
    const auto set = [this](const char* name, const char* sub) { ::setenv(name, (folder / sub).c_str(), 1); };
    set("HOME", "");
    set("XDG_CONFIG_HOME", ".config");
    set("XDG_DATA_HOME", ".local/share");
    set("XDG_CACHE_HOME", ".cache");
    set("XDG_STATE_HOME", ".local/state");
    realistic_library::Options options;
    options.articles = articleCount();
    options.knowledgeEvery = kIngestedEvery;
    const stdfs::path library = realistic_library::sharedLibraryFile(options);
    const stdfs::path database = ServiceLocations::defaultDatabasePath();
    stdfs::create_directories(database.parent_path());
    stdfs::copy_file(library, database, stdfs::copy_options::overwrite_existing);
    // A user who has seen the tour: it would cover the window.
    UserDefaults::shared(std::string(DistributionChannel::current().bundleIdentifier()))
        ->set(BetaOnboardingStateMachine::statusKey, Json("completed"));
  }
  ~Home() {
    std::error_code ignored;
    stdfs::remove_all(folder, ignored);
  }
};

void collect(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& found) {
  if (item->objectName() == name) found.push_back(item);
  for (QQuickItem* child : item->childItems()) collect(child, name, found);
}

bool shows(QQuickWindow& window, const char* name) {
  std::vector<QQuickItem*> found;
  collect(window.contentItem(), QString::fromUtf8(name), found);
  return std::any_of(found.begin(), found.end(), [](QQuickItem* item) {
    return item->isVisible() && item->width() > 0 && item->height() > 0;
  });
}

struct Measure {
  double actMs = 0;  // the action's own call
  double stallMs = 0;
  double busyMs = 0;
  double shownMs = 0;
  bool shown = false;
};

double threadCpuMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Runs `act`, then turns the event loop until `shown` holds (a minute at most), with a 1 ms timer
// noting the longest time between two turns (less the probe's own look); the action's own time on
// the thread counts.
Measure measure(const std::function<void()>& act, const std::function<bool()>& shown) {
  Measure result;
  QEventLoop loop;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  probe.setInterval(1);
  const Steady::time_point started = Steady::now();
  Steady::time_point lastTurn = started;
  double lastCpu = threadCpuMilliseconds();
  QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
    const Steady::time_point now = Steady::now();
    const double cpu = threadCpuMilliseconds();
    result.stallMs = std::max(result.stallMs, milliseconds(now - lastTurn));
    result.busyMs = std::max(result.busyMs, cpu - lastCpu);
    const bool done = shown();
    // The probe's own look over the window is not the app's: the next gap starts after it.
    lastTurn = Steady::now();
    lastCpu = threadCpuMilliseconds();
    if (done) {
      result.shown = true;
      result.shownMs = milliseconds(now - started);
      loop.quit();
    } else if (now - started > std::chrono::minutes(1)) {
      loop.quit();
    }
  });
  act();
  result.actMs = milliseconds(Steady::now() - started);
  probe.start();
  loop.exec();
  return result;
}

// What a result that never showed left on screen, for the one who runs the benchmark.
std::function<std::string()> describeScreen;

void report(benchmark::State& state, const char* action, const Measure& measured) {
  const std::string name(action);
  if (std::getenv("LS_BENCH_TRACE")) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "%s ended at %ld.%09ld\n", action, static_cast<long>(now.tv_sec), now.tv_nsec);
  }
  if (!measured.shown && describeScreen) std::fprintf(stderr, "%s never showed: %s\n", action, describeScreen().c_str());
  state.counters[name + "_max_stall_ms"] = measured.stallMs;
  state.counters[name + "_max_busy_ms"] = measured.busyMs;
  state.counters[name + "_call_ms"] = measured.actMs;
  state.counters[name + "_ms"] = measured.shown ? measured.shownMs : -1;
  state.counters[name + "_rss_MB"] = statusMegabytes("VmRSS");
  state.counters[name + "_rss_anon_MB"] = statusMegabytes("RssAnon");
  const struct mallinfo2 heap = ::mallinfo2();
  state.counters[name + "_heap_used_MB"] = static_cast<double>(heap.uordblks + heap.hblkhd) / (1 << 20);
  state.counters[name + "_heap_free_MB"] = static_cast<double>(heap.fordblks) / (1 << 20);
}

// Waits on the event loop (the window keeps drawing) until `done` holds.
// Turns the event loop until `done` holds (ten minutes at most), looking every 5 ms: the thread
// sleeps in between, so that the app it waits for has the processor.
void waitFor(const std::function<bool()>& done) {
  const Steady::time_point limit = Steady::now() + std::chrono::minutes(10);
  if (done()) return;
  QEventLoop loop;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done() || Steady::now() >= limit) loop.quit();
  });
  look.start(5);
  loop.exec();
}

std::int64_t articleAtRow(LibrarySidebarModel& library, int row) {
  return library.data(library.index(row), LibrarySidebarModel::ArticleIdRole).toLongLong();
}

void BM_WindowActions(benchmark::State& state) {
  QApplication& app = bench::application();
  configureShellApplication(app);
  Home home;
  for (auto _ : state) {
    std::unique_ptr<LarkspanApplication> application;
    QQuickWindow* window = nullptr;
    const Measure opened = measure(
        [&] {
          LarkspanApplication::Environment environment;
          environment.bundle = stdfs::path(LS_BUNDLE_CONTENTS_DIR).parent_path();
          application = std::make_unique<LarkspanApplication>(environment);
          window = application->window();
          if (!window) return;
          window->resize(1280, 860);
          window->show();
        },
        [&] { return window && application->main().root()->library()->inboxCount() > 0 && shows(*window, "libraryList"); });
    if (!window || !application->services()) {
      state.SkipWithError("the window did not open");
      return;
    }
    LarkspanRootModel& root = *application->main().root();
    LibrarySidebarModel& library = *root.library();
    ReaderPaneModel& reader = *root.reader();
    describeScreen = [&] {
      return "rows " + std::to_string(library.rowCount()) + (library.loading() ? " loading" : "") +
             (library.loadFailed() ? " failed" : "") + (shows(*window, "libraryList") ? " listed" : "") +
             "; reader " + (reader.article() ? std::to_string(reader.article()->id) : std::string("none")) +
             (reader.loading() ? " loading" : "") + (reader.webviewVisible() ? " visible" : "") +
             (shows(*window, "readerTopBar") ? " bar" : "");
    };
    report(state, "1_window", opened);
    // As a user who has unfolded the low-recommendation group, where most articles wait.
    library.setLowRecommendationExpanded(true);
    // The start-up work over the whole library, behind the window, before the actions (the library
    // is new to the app, so its one-time upkeep runs): until a write waits no more than a frame
    // three times in a row, each write's wait noted.
    const Steady::time_point startupWork = Steady::now();
    const auto settings = application->services()->graph().settings;
    int quickWrites = 0;
    double slowestWrite = 0;
    waitFor([&] {
      const Steady::time_point start = Steady::now();
      settings->set("ls.bench.probe", std::to_string(quickWrites));
      const Steady::duration took = Steady::now() - start;
      slowestWrite = std::max(slowestWrite, milliseconds(took));
      quickWrites = took < std::chrono::milliseconds(16) ? quickWrites + 1 : 0;
      return quickWrites >= 3;
    });
    state.counters["startup_work_s"] = std::chrono::duration<double>(Steady::now() - startupWork).count();
    // Target: at most 50.
    state.counters["startup_work_max_write_ms"] = slowestWrite;
    state.counters["startup_work_rss_MB"] = statusMegabytes("VmRSS");
    if (std::getenv("LS_BENCH_TRACE")) {
      // Time for a profiler to attach to the interface thread before the actions.
      std::fprintf(stderr, "actions begin in 8 s, interface thread %d\n", static_cast<int>(::gettid()));
      const Steady::time_point attach = Steady::now() + std::chrono::seconds(8);
      waitFor([&] { return Steady::now() >= attach; });
    }

    const auto openRow = [&](int row) {
      const std::int64_t id = articleAtRow(library, row);
      return measure([&] { library.clickRow(id, Qt::NoModifier); },
                     [&] { return reader.article() && reader.article()->id == id && reader.webviewVisible() &&
                                  shows(*window, "readerTopBar"); });
    };
    report(state, "2_first_article", openRow(0));
    report(state, "3_article", openRow(1));
    report(state, "4_complete", measure([&] { reader.complete(); },
                                        [&] { return shows(*window, "readerCompletionBanner"); }));
    report(state, "5_recently_removed", measure([&] { reader.setShowRecentlyRemoved(true); },
                                                [&] { return shows(*window, "removedRowRestore"); }));
    reader.setShowRecentlyRemoved(false);
    report(state, "6_reading_stats", measure([&] { reader.setShowReadingStats(true); },
                                             [&] { return shows(*window, "trendSection"); }));
    reader.setShowReadingStats(false);
    report(state, "7_highlight_library", measure([&] { root.setShowHighlightLibrary(true); },
                                                 [&] { return shows(*window, "highlightRow"); }));
    root.setShowHighlightLibrary(false);
    report(state, "8_global_search", measure(
                                         [&] {
                                           root.setShowGlobalSearch(true);
                                           if (auto* search = qobject_cast<GlobalSearchModel*>(root.globalSearch()))
                                             search->setQuery(QStringLiteral("the"));
                                         },
                                         [&] { return shows(*window, "globalSearchResults"); }));
    root.setShowGlobalSearch(false);
    // A user who stops for a moment: what the app holds once its work behind the window is done.
    const Steady::time_point pause = Steady::now() + std::chrono::seconds(2);
    waitFor([&] { return Steady::now() >= pause; });
    state.counters["9_idle_rss_MB"] = statusMegabytes("VmRSS");
    state.counters["9_idle_rss_anon_MB"] = statusMegabytes("RssAnon");
    state.counters["articles"] = static_cast<double>(articleCount());
    describeScreen = nullptr;
    application.reset();
  }
}
BENCHMARK(BM_WindowActions)->Unit(benchmark::kMillisecond)->Iterations(1);

// Quitting the application as the program builds it, window and all, over the realistic library,
// a moment after its window showed: the start-up repair judges every article anew (as after an
// update of the quality gate) and the AI scoring waits on a provider that holds every request
// 10 s. Timed: from the application's teardown (the window closing) until every thread it started
// has ended and the shared pool is idle, when the process may exit. Target: under 2 s.
void BM_QuitInTheMiddleOfTheStartupWork(benchmark::State& state) {
  QApplication& app = bench::application();
  configureShellApplication(app);
  Home home;
  bench::SlowProvider provider;
  ::setenv("ANTHROPIC_API_KEY", "sk-bench-quit", 1);
  ::setenv("ANTHROPIC_BASE_URL", provider.base().c_str(), 1);
  ::setenv("ANTHROPIC_MODEL", "bench-model", 1);
  std::atomic<int> repairsStarted = 0;
  const LogSink previous = setLogSink([&](const LogRecord& record) {
    if (record.message.starts_with("import quality repair started")) ++repairsStarted;
  });
  double slowest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      // Every round finds the repair due from the first article: a stopped one records where it
      // got to, and the next start would go on from there.
      const DezavIdazirod database(ServiceLocations::defaultDatabasePath(), ImportedHtmlStartupResanitization::deferred);
      database.dbWriter()->write([](Connection& db) {
        db.execute("DELETE FROM settings WHERE key IN (?, ?)",
                   {kImportQualityRepairVersionKey, kImportQualityRepairProgressKey});
      });
    }
    const int repairs = repairsStarted.load();
    const int asked = provider.received();
    LarkspanApplication::Environment environment;
    environment.bundle = stdfs::path(LS_BUNDLE_CONTENTS_DIR).parent_path();
    auto application = std::make_unique<LarkspanApplication>(environment);
    if (!application->window()) {
      state.SkipWithError("the window did not open");
      break;
    }
    application->window()->show();
    waitFor([&] { return repairsStarted.load() > repairs && provider.received() > asked; });
    state.ResumeTiming();
    const Steady::time_point start = Steady::now();
    application.reset();
    QThreadPool::globalInstance()->waitForDone();
    slowest = std::max(slowest, milliseconds(Steady::now() - start));
  }
  setLogSink(previous);
  state.counters["slowest_quit_ms"] = slowest;
  state.counters["articles"] = static_cast<double>(articleCount());
}
BENCHMARK(BM_QuitInTheMiddleOfTheStartupWork)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace ls

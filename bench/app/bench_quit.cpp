// Quitting while the maintenance jobs run: a library of 300 articles that the AI has not scored
// yet, and an AI provider on loopback that holds every request 10 s before it answers. Timed: from
// the service object's destruction (the window has closed) until the process may exit, which is
// when the shared thread pool is idle (the application waits for it at exit). Target: under 2 s.
// The whole application with its window, over the realistic library, is timed by
// BM_QuitInTheMiddleOfTheStartupWork (bench_window_actions.cpp).
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <QThreadPool>

#include "app/services/ai_settings.h"
#include "app/services/app_services.h"
#include "app/services/service_graph_builder.h"
#include "bench/app/bench_application.h"
#include "bench/app/bench_hermetic_parts.h"
#include "bench/app/slow_provider.h"
#include "core/net/curl_http_client.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;

constexpr int kArticles = 300;

// A library whose articles carry keyword scores only, made once per run.
const stdfs::path& libraryTemplate() {
  static const stdfs::path path = [] {
    std::string body;
    for (int i = 0; i < 40; ++i) body += "市场 利率 the quarterly outlook for bonds and equities. ";
    return bench::makeLibraryTemplate("ls-bench-quit", kArticles, [&](int i, ArticleStore::CreateInput& input) {
      input.title = "文章 " + std::to_string(i);
      input.sourceUrl = "https://news.example.com/post/" + std::to_string(i);
      input.content = body;
      input.contentHtml = "<p>" + body + "</p>";
      input.relevanceReason = "关键词";
    });
  }();
  return path;
}

std::unique_ptr<AppServices> servicesOverCopy(const bench::SlowProvider& provider) {
  const stdfs::path copy = libraryTemplate().parent_path() / "run" / "library.sqlite";
  stdfs::remove_all(copy.parent_path());
  stdfs::create_directories(copy.parent_path());
  stdfs::copy_file(libraryTemplate(), copy);
  AppServicesDependencies dependencies;
  dependencies.database = std::make_shared<const DezavIdazirod>(copy.string(), ImportedHtmlStartupResanitization::skip);
  dependencies.chromeCapture = std::make_shared<bench::NoTabs>();
  dependencies.extractor = std::make_shared<bench::NoExtractor>();
  dependencies.claudeSession = std::make_shared<CurlHttpClient>(std::string(), true);
  ObsidianVault::DefaultLocations vault;
  vault.applicationSupportDirectory = copy.parent_path();
  dependencies.vaultLocations = vault;
  auto services = std::make_unique<AppServices>(std::move(dependencies));
  ClaudeConfig config;
  config.apiKey = "sk-bench";
  config.baseUrl = provider.base();
  saveClaudeConfig(services->graph(), config);
  return services;
}

void BM_QuitWhileMaintenanceJobsWaitForASlowProvider(benchmark::State& state) {
  bench::application();
  bench::SlowProvider provider;
  double slowest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto services = servicesOverCopy(provider);
    const int before = provider.received();
    services->scheduleMaintenanceJobs();
    // Four scoring calls are in flight.
    provider.waitForRequests(before + 4);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    services.reset();
    QThreadPool::globalInstance()->waitForDone();
    slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["slowest_quit_ms"] = slowest;
}
BENCHMARK(BM_QuitWhileMaintenanceJobsWaitForASlowProvider)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace ls

// Quitting while the start-up and maintenance jobs run: the user closes the window while the AI
// scoring waits on a provider that answers slowly, or while the start-up repair judges a library
// of real pages, and the app ends without waiting for either, and without a crash.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "app/services/app_services.h"
#include "bench/library/realistic_library.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "tests/support/corpus_pages.h"
#include "tests/app/support/run_task.h"
#include "tests/core/ai/loopback_ai_server.h"
#include "tests/e2e/child_process.h"
#include "tests/support/test_paths.h"
#include "tests/support/temp_dir.h"

namespace ls::test {
namespace {

// As a library from before an update of the quality gate's rules: the start-up repair is due.
void forgetTheStartupRepair() {
  const DezavIdazirod database(AppServices::defaultDatabasePath(), ImportedHtmlStartupResanitization::deferred);
  database.dbWriter()->write(
      [](Connection& db) { db.execute("DELETE FROM settings WHERE key = ?", {kImportQualityRepairVersionKey}); });
}

// A library the app has not scored yet, as a user's library is before they set up an AI key.
void seedLibrary(int count) {
  const DezavIdazirod database(AppServices::defaultDatabasePath(), ImportedHtmlStartupResanitization::skip);
  const ArticleStore articles(database);
  for (int i = 0; i < count; ++i) {
    ArticleStore::CreateInput input;
    input.title = "Field note " + std::to_string(i);
    input.sourceUrl = "https://notes.example/field-" + std::to_string(i);
    input.content = "Notes from the field, day " + std::to_string(i) + ": the river was high and the herons were back.";
    input.contentHtml = "<p>" + input.content + "</p>";
    articles.create(input);
  }
}

bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Closes the probe's window and expects the app to end cleanly, saying how long it took.
void closeTheWindowAndWaitForTheExit(const std::filesystem::path& trigger, BackgroundProcess& app,
                                     const std::filesystem::path& log) {
  std::ofstream(trigger) << "close";
  const auto closed = std::chrono::steady_clock::now();
  ASSERT_TRUE(waitFor([&] { return !app.running(); }, std::chrono::seconds(60))) << tailOf(log);
  const auto ended = std::chrono::steady_clock::now();
  EXPECT_EQ(app.exitStatus(), 0) << tailOf(log);
  std::printf("closed to exit: %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(ended - closed).count()));
}

TEST(QuitJourney, ClosingTheWindowEndsTheAppWhileTheAiJobsWaitOnASlowProvider) {
  seedLibrary(40);
  forgetTheStartupRepair();
  LoopbackAiServer provider;
  std::mutex mutex;
  int asked = 0;
  provider.server().Post("/v1/messages", [&](const httplib::Request&, httplib::Response& response) {
    {
      std::lock_guard lock(mutex);
      ++asked;
    }
    provider.waitForRelease();  // the provider answers only after the test is over
    response.status = 503;
  });
  provider.start();

  TempDir work;
  const auto trigger = work / "close-the-window";
  const auto log = work / "app.log";
  BackgroundProcess app({LS_QUIT_PROBE, trigger.string()},
                        environmentWith({{"ANTHROPIC_API_KEY", "sk-quit-journey"},
                                         {"ANTHROPIC_BASE_URL", provider.base()},
                                         {"ANTHROPIC_MODEL", "journey-model"}}),
                        log);
  // The scoring asks the provider, and the start-up jobs have begun.
  ASSERT_TRUE(waitFor(
      [&] {
        std::lock_guard lock(mutex);
        return asked > 0;
      },
      std::chrono::seconds(60)))
      << tailOf(log);
  ASSERT_TRUE(waitFor([&] { return fileBytes(log).find("import quality repair") != std::string::npos; },
                      std::chrono::seconds(60)))
      << tailOf(log);

  // Before the provider has answered a single question.
  closeTheWindowAndWaitForTheExit(trigger, app, log);
}

// The library of a reader after months of imports, on the first start after an update that
// changed the rules of the quality gate: the start-up repair judges every article anew, and the
// user quits while it does. Before the repair ran on a thread of the app's own, it went on during
// the exit and crashed there (SIGSEGV), in its judgement's parse of an article.
TEST(QuitJourney, ClosingTheWindowInTheMiddleOfTheStartupRepairOfARealLibraryEndsTheApp) {
  LS_REQUIRE_CORPUS_FILE(!corpusPages().empty(), "web pages in " + (corpusDir() / "web-pages").string());
  realistic_library::Options options;
  options.articles = 400;
  realistic_library::fillFile(AppServices::defaultDatabasePath(), options);
  forgetTheStartupRepair();

  TempDir work;
  const auto trigger = work / "close-the-window";
  const auto log = work / "app.log";
  BackgroundProcess app({LS_QUIT_PROBE, trigger.string()}, environmentWith({}), log);
  ASSERT_TRUE(waitFor([&] { return fileBytes(log).find("import quality repair started") != std::string::npos; },
                      std::chrono::seconds(120)))
      << tailOf(log);

  closeTheWindowAndWaitForTheExit(trigger, app, log);
  EXPECT_NE(fileBytes(log).find("import quality repair stopped after"), std::string::npos) << tailOf(log);

  // Stopped, the repair recorded nothing: the next start does it again.
  const DezavIdazirod database(AppServices::defaultDatabasePath(), ImportedHtmlStartupResanitization::deferred);
  EXPECT_EQ(database.dbWriter()->read([](Connection& db) {
    return db.fetchScalar<std::string>("SELECT value FROM settings WHERE key = ?", {kImportQualityRepairVersionKey});
  }),
            std::nullopt);
}

}  // namespace
}  // namespace ls::test

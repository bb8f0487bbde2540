// Quitting while work is under way: the user closes the window while the AI scoring waits on a
// provider that answers slowly, while the start-up repair judges a library of real pages, in the
// middle of a browser batch, a feed pass or an import's pictures, or while the WeChat databases
// are refreshed. The app ends without waiting for any of it, without a crash and with status 0;
// what it waited on is still held when it has ended.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <iomanip>
#include <variant>

#include "app/services/app_services.h"
#include "bridge-protocol/chrome_bridge_protocol.h"
#include "core/channel/distribution_channel.h"
#include "core/defaults/user_defaults.h"
#include "core/json/json.h"
#include "core/storage/imported_html_resanitization.h"
#include "core/storage/settings_store.h"
#include "import/runs/wechat_db_settings.h"
#include "import/settings/rss_config.h"
#include "import/wechat/wechat_db_config.h"
#include "tests/import/capture/bridge_host_harness.h"
#include "tests/support/loopback_server.h"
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

// Hands the probe a command, whole: written beside it, then moved into place.
void tell(const std::filesystem::path& commands, const std::string& command) {
  const auto written = commands.string() + ".new";
  std::ofstream(written) << command;
  std::filesystem::rename(written, commands);
}

// Closes the probe's window and expects the app to end cleanly, saying how long it took. The work
// it was in the middle of is held longer than this waits: an app that waited for it fails.
void closeTheWindowAndWaitForTheExit(const std::filesystem::path& trigger, BackgroundProcess& app,
                                     const std::filesystem::path& log) {
  tell(trigger, "close");
  const auto closed = std::chrono::steady_clock::now();
  ASSERT_TRUE(waitFor([&] { return !app.running(); }, std::chrono::seconds(20))) << tailOf(log);
  const auto ended = std::chrono::steady_clock::now();
  EXPECT_EQ(app.exitStatus(), 0) << tailOf(log);
  std::printf("closed to exit: %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(ended - closed).count()));
}

// What a test's loopback site holds until the test lets go, after the app has ended.
struct Held {
  std::mutex mutex;
  std::condition_variable changed;
  int requests = 0;
  bool released = false;

  ~Held() { release(); }

  void hold() {
    std::unique_lock lock(mutex);
    ++requests;
    changed.notify_all();
    changed.wait(lock, [this] { return released; });
  }
  bool seen(std::chrono::seconds limit) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [this] { return requests > 0; });
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
  }
};

// Starts the program with these options, gives it `command` if any, and closes its window once
// what it waits on is held; it is let go once the program has ended.
void closeWhileHeld(Held& held, const std::vector<std::string>& options, const char* command = nullptr) {
  struct LetGo {
    Held& held;
    ~LetGo() { held.release(); }
  } letGo{held};
  TempDir work;
  const auto trigger = work / "commands";
  const auto log = work / "app.log";
  std::vector<std::string> argv{LS_QUIT_PROBE, trigger.string()};
  argv.insert(argv.end(), options.begin(), options.end());
  BackgroundProcess app(argv, environmentWith({}), log);
  if (command) tell(trigger, command);
  ASSERT_TRUE(held.seen(std::chrono::seconds(60))) << tailOf(log);
  closeTheWindowAndWaitForTheExit(trigger, app, log);
}

// A feed on this machine, with one entry that links a page of the same site.
void serveFeed(LoopbackServer& site) {
  site.server().Get("/feed.xml", [&site](const httplib::Request&, httplib::Response& response) {
    response.set_content("<?xml version=\"1.0\" encoding=\"utf-8\"?><rss version=\"2.0\"><channel><title>Orchard "
                         "diary</title><item><title>Winter pruning</title><link>" +
                             site.url("/posts/pruning") + "</link></item></channel></rss>",
                         "application/rss+xml");
  });
}

// The feed of the running site, imported by itself.
void subscribeTo(LoopbackServer& site) {
  const DezavIdazirod database(AppServices::defaultDatabasePath(), ImportedHtmlStartupResanitization::skip);
  RssConfig config;
  config.enabled = true;
  config.autoImportEnabled = true;
  config.feeds.push_back({site.url("/feed.xml"), "Orchard diary", true});
  ASSERT_TRUE(RssConfig::save(SettingsStore(database), config));
}

TEST(QuitJourney, ClosingTheWindowEndsTheAppWhileTheAiJobsWaitOnASlowOrRefusingProvider) {
  seedLibrary(40);
  forgetTheStartupRepair();
  LoopbackAiServer provider;
  std::mutex mutex;
  int asked = 0;
  provider.server().Post("/v1/messages", [&](const httplib::Request&, httplib::Response& response) {
    bool first = false;
    {
      std::lock_guard lock(mutex);
      first = ++asked == 1;
    }
    // The first is refused at once, so the scoring pauses; the provider answers the others only
    // after the test is over.
    if (!first) provider.waitForRelease();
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

// The browser's extension lists three tabs and never hands over the first one's page: the batch
// waits in the capture of that tab (a watchdog gives it 30 s) when the window is closed.
TEST(QuitJourney, ClosingTheWindowInTheMiddleOfABrowserBatchEndsTheApp) {
  // Chromium runs for this user: its profile is open (the lock names this live process).
  const std::filesystem::path profile = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "chromium";
  std::filesystem::create_directories(profile);
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  std::filesystem::create_symlink(std::string(name) + "-" + std::to_string(::getpid()), profile / "SingletonLock");
  Held capture;
  ChromeBridgeWindow window{7, 0, {}};
  for (int i = 0; i < 3; ++i)
    window.tabs.push_back({100 + i, i, "Tab " + std::to_string(i), "https://news.example.org/" + std::to_string(i)});
  BridgeHost host(std::getenv("XDG_DATA_HOME"), tabsExtension({window}, [&capture](std::int64_t) {
                    capture.hold();
                    return std::variant<std::string, ChromeBridgeErrorPayload>(std::string("<p>late</p>"));
                  }));
  closeWhileHeld(capture, {}, "import");
}

// The automatic feed import's pass fetches an entry's page, which the site never sends.
TEST(QuitJourney, ClosingTheWindowInTheMiddleOfAFeedPassEndsTheApp) {
  Held page;
  LoopbackServer site;
  serveFeed(site);
  site.server().Get("/posts/pruning", [&page](const httplib::Request&, httplib::Response&) { page.hold(); });
  site.start();
  subscribeTo(site);
  closeWhileHeld(page, {"--feed-pass-at-once"});
}

// The entry's page comes at once, its pictures never: the import is storing them.
TEST(QuitJourney, ClosingTheWindowWhileAnImportDownloadsItsPicturesEndsTheApp) {
  Held pictures;
  LoopbackServer site;
  serveFeed(site);
  site.server().Get("/posts/pruning", [&site](const httplib::Request&, httplib::Response& response) {
    std::string body;
    for (int i = 0; i < 4; ++i)
      body += "<p>An old apple tree is pruned in the dormant months, taking out crossing branches first.</p><p><img src=\"" +
              site.url("/pictures/" + std::to_string(i) + ".jpg") + "\" alt=\"tree\"></p>";
    response.set_content("<!doctype html><html><head><meta charset=\"utf-8\"><title>Winter pruning</title></head><body>"
                         "<article><h1>Winter pruning</h1>" + body + "</article></body></html>",
                         "text/html; charset=utf-8");
  });
  site.server().Get("/pictures/.*", [&pictures](const httplib::Request&, httplib::Response&) { pictures.hold(); });
  site.start();
  subscribeTo(site);
  closeWhileHeld(pictures, {"--feed-pass-at-once"});
}

// The refresh script the user confirmed runs at start, and takes its time: quitting ends it too.
TEST(QuitJourney, ClosingTheWindowWhileTheWeChatDatabasesAreRefreshedEndsTheAppAndTheScript) {
  UserDefaults::shared(std::string(DistributionChannel::current().bundleIdentifier()))
      ->set("ls.beta.founderFeaturesEnabled", Json(true));
  TempDir work;
  const auto started = work / "refresh-started";
  const auto script = work / "refresh.py";
  std::ofstream(script) << "import os, sys, time\n"
                           "open(" << std::quoted(started.string()) << ", 'w').write(str(os.getpid()))\n"
                           "time.sleep(120)\n";
  {
    const DezavIdazirod database(AppServices::defaultDatabasePath(), ImportedHtmlStartupResanitization::skip);
    const SettingsStore settings(database);
    WeChatDbConfig config;
    config.enabled = true;
    config.decryptedDbRoot = (work / "decrypted").string();
    config.confirmedRefreshScriptPath = script.string();
    saveWeChatDbConfig(settings, config);
  }

  const auto trigger = work / "commands";
  const auto log = work / "app.log";
  BackgroundProcess app({LS_QUIT_PROBE, trigger.string()}, environmentWith({}), log);
  pid_t refresh = 0;
  ASSERT_TRUE(waitFor(
      [&] {
        const std::string pid = fileBytes(started);
        if (!pid.empty()) refresh = static_cast<pid_t>(std::stol(pid));
        return refresh > 0;
      },
      std::chrono::seconds(60)))
      << tailOf(log);
  closeTheWindowAndWaitForTheExit(trigger, app, log);
  EXPECT_TRUE(waitFor([&] { return ::kill(refresh, 0) != 0; }, std::chrono::seconds(20)))
      << "the refresh script runs on after the app";
}

}  // namespace
}  // namespace ls::test

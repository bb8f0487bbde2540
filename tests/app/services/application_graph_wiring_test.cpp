// What the application's own graph wires, built on a private home: the completion policy of the
// sanctuary stores, the WeChat cache folder the user chose, and the quit that the web engine
// parts hear.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <string>

#include "app/services/app_services.h"
#include "app/services/service_graph_builder.h"
#include "core/ai/secret_store.h"
#include "core/metrics/completion_metrics_policy.h"
#include "core/records/article.h"
#include "core/sanctuary/focus_sanctuary_stores.h"
#include "core/storage/article_store.h"
#include "core/wechat/wechat_article_cache_scanner.h"
#include "import/capture/rendered_tab_capturing.h"
#include "import/extraction/article_extracting.h"
#include "import/settings/import_source_preferences.h"
#include "import/watchdog/cancellation_error.h"
#include "import/wechat/wechat_article_capture.h"
#include "import/wechat/wechat_damaged_article_rebuilder.h"
#include "tests/app/services/service_test_support.h"
#include "tests/support/gzip.h"

namespace ls {
namespace {

namespace fsys = std::filesystem;

// HOME and the XDG folders inside a temporary folder for the object's life.
class PrivateHome {
 public:
  PrivateHome() {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
      const char* value = std::getenv(name);
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    ::setenv("HOME", folder_.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder_ / "share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (folder_ / "cache").c_str(), 1);
  }
  ~PrivateHome() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }

  fsys::path operator/(const fsys::path& name) const { return folder_ / name; }

  ApplicationGraphOptions options(bool founder = false) const {
    ApplicationGraphOptions options;
    options.founderFeaturesEnabled = founder;
    options.dataDirectory = folder_ / "data";
    fsys::create_directories(options.dataDirectory);
    options.chromeBridgeSocketPath = folder_ / "chrome-bridge-v1.sock";
    options.secrets = std::make_shared<InMemorySecretStore>();
    return options;
  }

 private:
  test::TempDir folder_;
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(ApplicationGraphWiring, SanctuaryCompletionsOutOfRangeAreRecordedByTheCompletionPolicy) {
  PrivateHome home;
  test::TempDir injected;
  const std::pair<const char*, ServiceGraph> graphs[] = {
      {"application", buildApplicationServiceGraph(home.options())},
      {"injected", buildInjectedServiceGraph(test::hermeticDependencies(injected))},
  };
  for (const auto& [name, graph] : graphs) {
    CompletionMetricsPolicy::clearDiagnosticsForTesting();
    graph.sanctuary->evolution->recordCompletion("forest", timestampFromSeconds(1'750'000'000),
                                                 FocusEvolutionCompletionQuality::steady, 20000, -2);
    const auto diagnostics = CompletionMetricsPolicy::recentSanityDiagnostics();
    ASSERT_EQ(diagnostics.size(), 2u) << name;
    EXPECT_EQ(diagnostics[0].code, CompletionMetricsPolicy::DiagnosticCode::activeSecondsExceedsMaximum) << name;
    EXPECT_EQ(diagnostics[1].code, CompletionMetricsPolicy::DiagnosticCode::distractionCountNegative) << name;
    EXPECT_EQ(diagnostics[0].rawActiveSeconds, 20000) << name;
    EXPECT_EQ(diagnostics[0].rawDistractionCount, -2) << name;
  }
}

std::string signedLink(const std::string& mid) {
  return "https://mp.weixin.qq.com/s?__biz=MzA5&mid=" + mid + "&idx=1&sn=sig" + mid;
}

// A cache entry as the client's browser writes it: the article's signed link, then its page.
void writeCacheEntry(const fsys::path& file, const std::string& mid) {
  std::string body;
  for (int i = 0; i < 300; ++i) body += "字";
  const std::string page = "<html><head><meta property=\"og:title\" content=\"缓存里的文章 " + mid +
                           "\"></head><body><div id=\"js_content\"><p>" + body + "</p></div></body></html>";
  fsys::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << "1/0/_dk_ " << signedLink(mid) << '\0' << test::gzipped(page);
}

TEST(ApplicationGraphWiring, TheWeChatCacheFolderIsTheOneTheUserSetAtTheTimeOfUse) {
  PrivateHome home;
  // The default folder (the Linux client's profiles) holds article 1; the chosen one article 2.
  writeCacheEntry(home / ".xwechat/radium/web/profiles/main/Cache/Cache_Data/entry_0", "1");
  const fsys::path chosen = home / "elsewhere/Cache_Data";
  writeCacheEntry(chosen / "entry_0", "2");
  const ServiceGraph graph = buildApplicationServiceGraph(home.options(true));
  const auto candidateLinks = [&graph] {
    std::vector<std::string> links;
    for (const auto& candidate : graph.weChatInternalBrowserCandidatesProvider(10))
      links.push_back(candidate.signedURL.string());
    return links;
  };
  EXPECT_EQ(candidateLinks(), std::vector<std::string>{signedLink("1")});

  const auto defaults = ImportSourcePreferences::standardDefaults();
  ASSERT_TRUE(defaults->path().string().starts_with((home / "config").string())) << defaults->path();
  defaults->set(WeChatArticleCapture::profileRootDefaultsKey, chosen.string());
  EXPECT_EQ(candidateLinks(), std::vector<std::string>{signedLink("2")});

  // The rebuilder finds the signed link of a stored article, whose link is masked, in the same
  // folder, and reads its page from the cache entry there.
  ArticleStore::CreateInput damaged;
  damaged.title = "视频";
  damaged.sourceUrl = WeChatArticleCacheScanner::redactedArticleURL(signedLink("2"))->string();
  damaged.content = "正文";
  damaged.contentHtml = "<div id=\"js_mpvedio_wrapper_wxv_1\"><p>视频</p></div><p>正文</p>";
  const std::int64_t id = graph.articles->create(damaged).id;
  const auto report = std::async(std::launch::async, [&] { return graph.weChatDamagedArticleRebuilder->rebuild("app_startup", {}); }).get();
  EXPECT_TRUE(report.failures.empty()) << (report.failures.empty() ? "" : report.failures[0].reason);
  EXPECT_EQ(report.changedArticleIds, std::vector<std::int64_t>{id});
  EXPECT_EQ(graph.articles->get(id)->title, "缓存里的文章 2");
}

// The application's quit reaches the parts that workers wait on: after it, an extraction or a
// rendered capture from a worker gives up instead of waiting for the interface thread.
TEST(ApplicationGraphWiring, AfterQuittingTheWebEnginePartsServeNoWorker) {
  PrivateHome home;
  AppServices services(buildApplicationServiceGraph(home.options()));
  QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
  const ServiceGraph& graph = services.graph();
  auto extraction = std::async(std::launch::async, [&] { (void)graph.extractor->extract("<p>正文</p>", std::nullopt); });
  auto capture = std::async(std::launch::async,
                            [&] { (void)graph.tabRenderCapture->captureRenderedContent("https://example.com/a", ""); });
  for (auto* worker : {&extraction, &capture}) {
    ASSERT_EQ(worker->wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_THROW(worker->get(), CancellationError);
  }
}

}  // namespace
}  // namespace ls

// Drafting a link from an open tab or the network, and re-importing a stored article.
#include <gtest/gtest.h>

#include <atomic>

#include "app/services/article_reimport.h"
#include "app/services/html_fetching.h"
#include "app/services/service_graph_builder.h"
#include "bridge-protocol/chrome_bridge_protocol.h"
#include "core/importing/import_attempt_store.h"
#include "core/linkimport/import_url_dedup.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/article_store.h"
#include "import/capture/chrome_capture_error.h"
#include "import/capture/chrome_extension_capture.h"
#include "import/capture/unix_socket_chrome_bridge_requester.h"
#include "tests/app/services/import_test_fakes.h"
#include "tests/app/services/service_test_support.h"
#include "tests/support/loopback_server.h"
#include "tests/support/pinned_hosts.h"

namespace ls {
namespace {

// The title stands only in the heading, so a draft named after it took its title from the page and
// not from a tab. The sentence is repeated to make the body long enough to count as good content,
// in contrast to the one-character bodies used below.
const std::string kLongPage =
    "<article><h1>重新导入的标题</h1><p>" + std::string(40, 'x') + " 这是一段足够长的正文内容，用来通过质量检查。" +
    "这是一段足够长的正文内容，用来通过质量检查。这是一段足够长的正文内容，用来通过质量检查。" +
    "这是一段足够长的正文内容，用来通过质量检查。这是一段足够长的正文内容，用来通过质量检查。</p></article>";

class ArticleReimportTest : public ::testing::Test {
 protected:
  // The graph shares the tabs and the fetcher with the fixture, so a test can script windows and
  // pages after the graph has been built.
  ArticleReimportTest() {
    auto dependencies = test::hermeticDependencies(folder);
    dependencies.chromeCapture = tabs;
    dependencies.htmlFetcher = fetcher;
    dependencies.renderedContentScript = "/* in-tab */";
    graph = buildInjectedServiceGraph(std::move(dependencies));
  }

  // Writes straight to the article store and not through an import, so no attempt is logged. The
  // attempt counts in the tests therefore belong to the re-import alone.
  Article store(const std::string& url, const std::string& content = "旧的正文") {
    ArticleStore::CreateInput input;
    input.title = "旧标题";
    input.sourceUrl = url;
    input.content = content;
    input.contentHtml = "<p>" + content + "</p>";
    // The key is made with the import's own normalization, so the stored row looks like one that
    // an import had left.
    input.sourceUrlDedup = normalizeImportUrlForDedup(url);
    return graph.articles->create(input);
  }

  test::TempDir folder;
  std::shared_ptr<test::ScriptedTabs> tabs = std::make_shared<test::ScriptedTabs>();
  std::shared_ptr<test::ScriptedFetcher> fetcher = std::make_shared<test::ScriptedFetcher>();
  ServiceGraph graph;
};

TEST_F(ArticleReimportTest, TheFirstOpenTabWithTheSameKeyIsRead) {
  // Each inner list is a window, and each tab gives its title, address and HTML. Both tabs of the
  // second window reduce to the same key as the link: the tracking parameter and the fragment of
  // the first do not count.
  tabs->windows = {{{"其他", "https://other.example/", "<p>other</p>"}},
                   {{"第一个", "https://blog.example/post?utm_source=feed#top", kLongPage},
                    {"第二个", "https://blog.example/post", "<p>second</p>"}}};
  // The blanks and the newline around the link are deliberate; the draft's source address must
  // come out without them.
  const ImportDraft draft = makeImportDraftForUrl(graph, "  https://blog.example/post \n");
  // Exactly one read: neither the unrelated tab nor the second match is opened.
  EXPECT_EQ(tabs->reads, (std::vector<std::pair<std::int64_t, std::int64_t>>{{11, 1}}));
  EXPECT_TRUE(draft.openTab.matched);
  EXPECT_EQ(draft.openTab.browserAppName, "Chromium");
  EXPECT_EQ(draft.openTab.title, "第一个");
  EXPECT_EQ(draft.openTab.tabIndex, 1);
  // The capture path and the flag are separate things. A page read from a tab has this path with
  // usedFallback false, while a fetched page has fallbackUrlFetch with the flag true.
  EXPECT_EQ(draft.capturePath, CapturePath::readabilityFallback);
  EXPECT_FALSE(draft.usedFallback);
  // The tab's title wins over the heading in the page. The source address is the link as asked
  // for, not the tab's longer one.
  EXPECT_EQ(draft.article.title, "第一个");
  EXPECT_EQ(draft.article.sourceUrl, "https://blog.example/post");
  EXPECT_EQ(fetcher->fetches.load(), 0);
}

TEST_F(ArticleReimportTest, CapturedTextIsNeverPercentDecodedASecondTime) {
  // "%41" is a valid escape for the letter A, so another decoding would turn "50%41" into "50A"
  // and the search below would fail.
  tabs->windows = {{{"百分号", "https://blog.example/p", "<p>折扣 50%41 和 100%</p>"}}};
  const ImportDraft draft = makeImportDraftForUrl(graph, "https://blog.example/p");
  EXPECT_NE(draft.article.content.find("50%41 和 100%"), std::string::npos);
}

TEST_F(ArticleReimportTest, WithoutATabAPageIsFetchedOnlyWhereItsRouteAllows) {
  fetcher->pages["https://blog.example/new"] = kLongPage;
  const ImportDraft fetched = makeImportDraftForUrl(graph, "https://blog.example/new");
  EXPECT_EQ(fetched.capturePath, CapturePath::fallbackUrlFetch);
  EXPECT_TRUE(fetched.usedFallback);
  EXPECT_FALSE(fetched.openTab.matched);
  // There is no tab title here, so the heading of the fetched page is used.
  EXPECT_EQ(fetched.article.title, "重新导入的标题");

  try {
    makeImportDraftForUrl(graph, "https://x.com/someone/status/1");
    FAIL() << "a site route without an open tab must not be fetched";
  } catch (const RadovIruzi& error) {
    EXPECT_EQ(error.kind(), RadovIruzi::Kind::conflict);
    EXPECT_EQ(error.details(), std::vector<std::string>{"该来源需要先在当前浏览器中打开对应标签页才能导入"});
  }
  // The count is still that of the first link, so the refused one never reached the fetcher.
  EXPECT_EQ(fetcher->fetches.load(), 1);
}

// The extension's answer to every request: the command failed with this code.
class RefusingBridge final : public ChromeBridgeRequesting {
 public:
  // The reply repeats the request's id and the current protocol version, so it counts as a proper
  // answer that reports a failure and not as a broken exchange. Only the code reaches the expected
  // error text below; the message "no" does not.
  ChromeBridgeResponse send(const ChromeBridgeRequest& request) override {
    return {ChromeBridgeProtocol::currentVersion, request.requestId, std::nullopt, std::nullopt,
            ChromeBridgeErrorPayload{"tabs_query_failed", "no"}, std::nullopt};
  }
};

TEST(ArticleDraftWithoutTheBrowserExtension, AnUnreachableBridgeMeansNoOpenTabAndOtherFailuresStayErrors) {
  test::TempDir folder;
  // Nothing listens on this path in a fresh folder, so connecting fails. That is the case of a
  // browser extension that is not there.
  const auto noHost = std::make_shared<UnixSocketChromeBridgeRequester>(folder / "chrome-bridge-v1.sock", 1);
  struct Case {
    const char* name;
    std::shared_ptr<ChromeBridgeRequesting> bridge;
    std::string url;
    std::string error;  // empty: fetched
    int fetches;
  };
  // The first two rows differ only in the route: without a bridge an ordinary page is fetched,
  // while a page that needs its tab is refused. In the third row the bridge answers with a
  // failure, which must surface and not be taken for "no open tab", even though the page could be
  // fetched.
  const Case cases[] = {
      {"no bridge, an ordinary page", noHost, "https://blog.example/new", "", 1},
      {"no bridge, a page that needs its tab", noHost, "https://x.com/someone/status/1",
       "该来源需要先在当前浏览器中打开对应标签页才能导入", 0},
      {"the extension refuses the listing", std::make_shared<RefusingBridge>(), "https://blog.example/new",
       "chrome_extension_bridge_failed: tabs_query_failed", 0},
  };
  for (const Case& c : cases) {
    // A new fetcher for each row, so that its count starts at zero.
    auto fetcher = std::make_shared<test::ScriptedFetcher>();
    fetcher->pages["https://blog.example/new"] = kLongPage;
    auto dependencies = test::hermeticDependencies(folder);
    dependencies.chromeCapture = std::make_shared<ChromeExtensionCapture>(c.bridge, [] { return true; });
    dependencies.htmlFetcher = fetcher;
    ServiceGraph graph = buildInjectedServiceGraph(std::move(dependencies));
    try {
      const ImportDraft draft = makeImportDraftForUrl(graph, c.url);
      // Fails the row if a draft came back where an error was expected. The handlers below compare
      // with the same field, so an unexpected error fails a row whose text is empty.
      EXPECT_EQ(c.error, "") << c.name;
      EXPECT_EQ(draft.capturePath, CapturePath::fallbackUrlFetch) << c.name;
      EXPECT_TRUE(draft.usedFallback) << c.name;
      EXPECT_FALSE(draft.openTab.matched) << c.name;
      EXPECT_EQ(draft.article.title, "重新导入的标题") << c.name;
    } catch (const RadovIruzi& error) {
      // Stops before front() is called on an empty list, which would be undefined.
      ASSERT_FALSE(error.details().empty()) << c.name;
      EXPECT_EQ(error.details().front(), c.error) << c.name;
    } catch (const ChromeCaptureError& error) {
      // A capture failure arrives as its own type and not as a RadovIruzi, so it needs this second
      // handler.
      EXPECT_EQ(error.message(), c.error) << c.name;
    }
    EXPECT_EQ(fetcher->fetches.load(), c.fetches) << c.name;
  }
}

TEST_F(ArticleReimportTest, ReimportReplacesWeakContentAndLogsTheTry) {
  // One character of content makes the stored article weak enough to be replaced by the long page.
  const Article weak = store("https://blog.example/post", "短");
  fetcher->pages["https://blog.example/post"] = kLongPage;
  const SingleImportResult result = reimportArticleResult(graph, weak.id);
  EXPECT_FALSE(result.deduplicated);
  EXPECT_FALSE(result.retainedOriginal);
  // The article is updated in place: the id stays and the title changes.
  EXPECT_EQ(result.article.id, weak.id);
  EXPECT_EQ(result.article.title, "重新导入的标题");
  const auto attempts = graph.importAttempts->all();
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(attempts[0].entryPoint, ImportEntryPoint::articleLink);
  EXPECT_EQ(attempts[0].capturePath, CapturePath::fallbackUrlFetch);
}

TEST_F(ArticleReimportTest, ARefusedUpgradeKeepsTheStoredArticle) {
  const std::string body(600, 'a');
  const Article good = store("https://blog.example/good", "完整的正文 " + body);
  // The fetch itself succeeds here; it is the tiny body that is refused against more than 600
  // stored characters. The call then returns normally with the stored article and retainedOriginal
  // set, and the reason is found only in the logged attempt.
  fetcher->pages["https://blog.example/good"] = "<p>短</p>";
  const SingleImportResult result = reimportArticleResult(graph, good.id);
  EXPECT_TRUE(result.retainedOriginal);
  EXPECT_FALSE(result.deduplicated);
  EXPECT_EQ(result.article.content, good.content);
  const auto attempts = graph.importAttempts->all();
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(attempts[0].result, ImportAttemptResult::systemDiagnostic);  // a failure is stored as a diagnostic
  EXPECT_FALSE(attempts[0].failureReason.empty());
}

TEST_F(ArticleReimportTest, MissingArticlesSourcesAndPagesAreErrors) {
  EXPECT_THROW(reimportArticleResult(graph, 999), RadovIruzi);
  // An empty address gives nothing to read again, so this is refused like the unknown id above.
  const Article noSource = store("");
  EXPECT_THROW(reimportArticleResult(graph, noSource.id), RadovIruzi);
  EXPECT_TRUE(graph.importAttempts->all().empty());  // refused before anything is fetched or logged

  // No page is scripted for this address, so the fetch fails. Unlike the two refusals above, this
  // attempt is logged before the error reaches the caller, with an unknown capture path because no
  // content was obtained.
  const Article gone = store("https://blog.example/gone");
  EXPECT_ANY_THROW(reimportArticleResult(graph, gone.id));
  const auto attempts = graph.importAttempts->all();
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(attempts[0].result, ImportAttemptResult::systemDiagnostic);  // a failure is stored as a diagnostic
  EXPECT_EQ(attempts[0].capturePath, CapturePath::unknown);
  EXPECT_NE(attempts[0].failureReason.find("404"), std::string::npos);
}

// A page is fetched as far as its own address reaches: a stored article the user read on this
// machine comes back from there, one whose name stands in front of this machine does not (the
// name resolves here), nor does a link handed on by a feed from afar.
TEST(ArticleFetchReach, APageComesOnlyFromWhereItsOriginReaches) {
  test::LoopbackServer site;
  // Atomic because the handler runs on the server's thread while the test reads the count.
  std::atomic<int> hits = 0;
  site.server().Get("/page", [&](const httplib::Request&, httplib::Response& response) {
    ++hits;
    response.set_content(kLongPage, "text/html; charset=utf-8");
  });
  site.start();
  test::PinnedHosts pinned({"rebound.example.com"}, site.port());
  test::TempDir folder;
  auto dependencies = test::hermeticDependencies(folder);
  dependencies.chromeCapture = std::make_shared<test::ScriptedTabs>();
  // A real fetcher over a real HTTP client, unlike the scripted one elsewhere, because the address
  // check under test happens when connecting.
  dependencies.htmlFetcher = std::make_shared<UrlSessionHtmlFetcher>(std::make_shared<CurlHttpClient>());
  dependencies.renderedContentScript = "/* in-tab */";
  const ServiceGraph graph = buildInjectedServiceGraph(std::move(dependencies));
  const auto stored = [&](const std::string& url) {
    ArticleStore::CreateInput input;
    input.title = "旧标题";
    input.sourceUrl = url;
    input.content = "短";
    input.contentHtml = "<p>短</p>";
    input.sourceUrlDedup = normalizeImportUrlForDedup(url);
    return graph.articles->create(input);
  };
  // Gives the kind of an HttpError, or nothing if the fetch went through. Any other exception
  // passes on and fails the test, so it cannot be mistaken for a refusal.
  const auto refusal = [](const std::function<void()>& fetch) -> std::optional<HttpErrorKind> {
    try {
      fetch();
    } catch (const HttpError& error) {
      return error.kind();
    }
    return std::nullopt;
  };

  // The address carries the loopback server's own port, so a connection that was let through would
  // reach the page and raise the count.
  const Article named = stored("http://rebound.example.com:" + std::to_string(site.port()) + "/page");
  EXPECT_EQ(refusal([&] { reimportArticleResult(graph, named.id); }), HttpErrorKind::RefusedAddress);
  // The same loopback address that is allowed further down is refused here, because the caller
  // limits the reach to the internet.
  EXPECT_EQ(refusal([&] { makeImportDraftForUrl(graph, site.url("/page"), {}, NetworkReach::internetOnly); }),
            HttpErrorKind::RefusedAddress);
  // Both were refused before a request arrived, not after the page had been read.
  EXPECT_EQ(hits.load(), 0);

  // This stored address names the machine itself, so its reach includes the machine, and the same
  // page now replaces the short content.
  const Article here = stored(site.url("/page"));
  EXPECT_EQ(reimportArticleResult(graph, here.id).article.title, "重新导入的标题");
  EXPECT_EQ(hits.load(), 1);
}

}  // namespace
}  // namespace ls

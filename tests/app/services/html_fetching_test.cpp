/*
 * Checks a fetcher's returned text and failure messages against a local server, and against
 * collaborators that refuse to connect. Each fetch runs as a pool task, and the test waits for its
 * result before checking it. Failures are turned into plain strings, so refusals, HTTP errors and
 * blocked requests can all be compared with one expected text. The encoding cases go a step
 * further and pass the fetched text to the feed parser.
 */
#include <gtest/gtest.h>

#include "app/services/hermetic_http_client.h"
#include "app/services/html_fetching.h"
#include "app/services/pool_task.h"
#include "core/net/curl_http_client.h"
#include "core/records/radov_iruzi.h"
#include "core/text/text.h"
#include "import/feeds/feed_parser.h"
#include "tests/app/support/loopback_http_server.h"
#include "tests/app/support/run_task.h"
#include "tests/support/test_paths.h"

namespace ls {
namespace {

// Turns the outcome into a string: an HttpError gives its detail(), another standard exception its
// what(), and a fetch that succeeds gives "fetched". Comparing with "fetched" therefore tests for
// failure without fixing the wording.
std::string fetchFailure(HtmlFetching& fetcher, const std::string& url) {
  try {
    // The task holds the fetcher by reference but its own copy of the address, so the fetcher has
    // to outlive the task.
    auto pending = runOnPool([&fetcher, url] { return fetcher.fetchHtml(url); });
    test::runTask(std::move(pending));
  } catch (const HttpError& error) {
    return error.detail();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "fetched";
}

TEST(HtmlFetchingTest, OnlyHttpPagesAreFetchedAndRedirectsMayNotLeaveTheWeb) {
  test::LoopbackHttpServer server;
  server.route("/page", {200, "<p>页面</p>", {}, false});
  server.route("/to-file", {302, "", "Location: file:///etc/passwd\r\n", false});
  UrlSessionHtmlFetcher fetcher(std::make_shared<CurlHttpClient>());

  auto pending = runOnPool([&fetcher, url = server.url("/page")] { return fetcher.fetchHtml(url); });
  EXPECT_EQ(test::runTask(std::move(pending)), "<p>页面</p>");
  // No route was registered for this path, which is what produces the 404.
  EXPECT_EQ(fetchFailure(fetcher, server.url("/missing")), "URL 抓取失败：HTTP 404");
  EXPECT_EQ(fetchFailure(fetcher, "not a url"), "URL 无效");
  EXPECT_EQ(fetchFailure(fetcher, "file:///etc/passwd"), "URL 抓取失败：只支持 http 和 https 地址");
  // Any failure will do here; the message for a refused redirect is left open.
  EXPECT_NE(fetchFailure(fetcher, server.url("/to-file")), "fetched");
}

std::string fixture(const std::string& path) { return test::fileBytes(test::fixturesDir() / path); }

// Feeds and pages served in their own encodings, with the charset in the header, without it, and
// with a wrong one: the fetcher hands over the text a reader sees, and feeds parse from it.
TEST(HtmlFetchingTest, EncodedFeedsAndPagesArriveAsText) {
  const struct {
    const char* path;
    const char* fixture;
    const char* contentType;
    const char* firstTitle;  // of a feed; nothing for a page
    std::size_t items;
    const char* pageText;
  } cases[] = {
      {"/gb2312-feed", "feeds/rss_gb2312_news.xml", "text/xml", "朱镕基《讲话实录》再版\u00A0读者排队购买", 3, ""},
      {"/gb2312-feed-declared", "feeds/rss_gb2312_news.xml", "application/rss+xml; charset=GB2312",
       "朱镕基《讲话实录》再版\u00A0读者排队购买", 3, ""},
      {"/gbk-feed-no-type", "feeds/rss_gbk.xml", "", "国产大模型发布新版本", 2, ""},
      {"/big5-feed", "feeds/atom_big5.xml", "application/atom+xml; charset=big5", "臺灣書店巡禮", 2, ""},
      {"/latin1-feed", "feeds/rss_latin1_blog.xml", "text/xml; charset=iso-8859-1", "“L’été” – notes de lecture", 2,
       ""},
      {"/utf16-feed", "feeds/atom_utf16le.xml", "application/atom+xml", "Why Rust matters", 2, ""},
      {"/shift-jis-feed", "feeds/rdf_shift_jis.xml", "application/rdf+xml", "春の本棚", 1, ""},
      {"/gb2312-page", "pages/article_gb2312.html", "text/html", nullptr, 0, "朱镕基与王堃的读书会"},
      {"/gb2312-page-declared", "pages/article_gb2312.html", "text/html; charset=gb2312", nullptr, 0,
       "“每一本书都是一扇窗。”王堃说。"},
  };
  // Routes for all rows are registered before the first fetch, and the fixture bytes are served as
  // they are on disk, without conversion.
  test::LoopbackHttpServer server;
  for (const auto& c : cases) server.route(c.path, {200, fixture(c.fixture), {}, false, c.contentType});
  UrlSessionHtmlFetcher fetcher(std::make_shared<CurlHttpClient>());
  for (const auto& c : cases) {
    // Names the row's path in a failure, since all rows share the assertions below.
    SCOPED_TRACE(c.path);
    auto pending = runOnPool([&fetcher, url = server.url(c.path)] { return fetcher.fetchHtml(url); });
    const std::string text = test::runTask(std::move(pending));
    EXPECT_TRUE(text::isValidUtf8(text));
    // A null title marks a page row: its text is searched for one known phrase, and the feed
    // parser is skipped.
    if (c.firstTitle == nullptr) {
      EXPECT_NE(text.find(c.pageText), std::string::npos);
      continue;
    }
    const FeedDocument feed = FeedParser::read(text, server.url(c.path));
    EXPECT_TRUE(feed.isFeed);
    // Has to stop the test on a mismatch, because front() on an empty list is undefined.
    ASSERT_EQ(feed.items.size(), c.items);
    EXPECT_EQ(feed.items.front().title, c.firstTitle);
  }
}

TEST(HtmlFetchingTest, BytesThatAreNoTextAreRefusedInChinese) {
  test::LoopbackHttpServer server;
  // The explicit length keeps the zero bytes in the string. Built from the bare literal it would
  // end before the first of them, after 8 bytes.
  const std::string png("\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR\x00\x00\x01\x00\x00\x00\x01\x00\x08\x06\x00\x00\x00\x1F", 29);
  // Declared as text/html, so the refusal has to come from the bytes and not from the content
  // type.
  server.route("/picture", {200, png, {}, false, "text/html"});
  server.route("/empty", {200, "", {}, false, "text/html"});
  UrlSessionHtmlFetcher fetcher(std::make_shared<CurlHttpClient>());
  EXPECT_EQ(fetchFailure(fetcher, server.url("/picture")), UrlSessionHtmlFetcher::unreadableTextMessage);
  // An empty body counts as a successful fetch and gives an empty string, unlike the picture's
  // bytes.
  auto pending = runOnPool([&fetcher, url = server.url("/empty")] { return fetcher.fetchHtml(url); });
  EXPECT_EQ(test::runTask(std::move(pending)), "");
}

TEST(HtmlFetchingTest, HermeticPartsFailWithoutAConnection) {
  HermeticHtmlFetcher fetcher;
  EXPECT_EQ(fetchFailure(fetcher, "https://example.com/"), HermeticHtmlFetcher::message);
  // Kept in a shared pointer so that the test can still read the request counts after handing the
  // client to the fetcher.
  auto session = std::make_shared<HermeticHttpClient>();
  UrlSessionHtmlFetcher blocked(session);
  EXPECT_EQ(fetchFailure(blocked, "https://Example.com/a"), HermeticHttpClient::blockedMessage);
  // The blocked request is still counted, under the host in lower case: "Example.com" in the
  // address becomes the key "example.com".
  EXPECT_EQ(session->requestCounts(), (std::map<std::string, int>{{"example.com", 1}}));
}

}  // namespace
}  // namespace ls

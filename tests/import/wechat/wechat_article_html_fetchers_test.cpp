/*
 * Checks how an article's HTML is obtained: from a gzip page inside a client cache file when that
 * page is usable and belongs to the candidate, otherwise over the network. Fakes count or record
 * the network side, so a test can tell which source answered. Further tests cover the limits of
 * decompression, the exact request sent, the errors for bad answers, and the time window used when
 * recent candidates are listed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/net/curl_http_client.h"
#include "core/net/http_client.h"
#include "core/time/clock.h"
#include "core/wechat/wechat_article_cache_scanner.h"
#include "core/wechat/wechat_file_manager.h"
#include "import/wechat/wechat_article_capture.h"
#include "import/wechat/wechat_article_html_fetchers.h"
#include "tests/support/gzip.h"
#include "tests/support/pinned_hosts.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace ls {
namespace {

namespace fsys = std::filesystem;

const std::string kFixtureLink = "https://mp.weixin.qq.com/s?__biz=MzA5NTE2&mid=2650001&idx=1&sn=abc123&chksm=ff01";
// Differs from the fixture link in mid and sn, so the two name different articles of the same
// account.
const std::string kOtherLink = "https://mp.weixin.qq.com/s?__biz=MzA5NTE2&mid=2650002&idx=1&sn=zzz999";

using test::gzipped;

// The og:url is what ties a page to its candidate when the cache entry's key does not.
std::string pageFor(const std::string& link, const std::string& body) {
  return "<html><head><meta property=\"og:url\" content=\"" + link + "\"></head><body>" + body + "</body></html>";
}

// An empty path stands for a candidate with no cache file, which sends the cache-first fetcher
// straight to the network.
WeChatArticleCandidate candidateFor(const std::string& link, const std::string& path = "") {
  auto candidate = WeChatArticleCacheScanner::articleCandidate(link, path, std::nullopt, 0);
  EXPECT_TRUE(candidate.has_value());
  return *candidate;
}

// Answers every fetch with a fixed page and counts the calls.
class FakeNetworkFetcher final : public WeChatArticleHTMLFetching {
 public:
  // Zero after a fetch proves that the page came from the cache, since this fake is the only
  // network the fetcher has.
  int calls = 0;
  WeChatArticleHTMLResponse fetchHTML(const WeChatArticleCandidate& candidate, std::stop_token) override {
    ++calls;
    return {candidate, 200, "text/html", "network page"};
  }
};

// Returns the preset response whatever its status, as an HTTP client does for a 404, so turning a
// status into an error is left to the fetcher under test. A streamed request is recorded in the
// same way, without calling its handler.
class RecordingHttpClient final : public HttpClient {
 public:
  HttpResponse response;
  std::optional<HttpRequest> last;
  HttpResponse send(const HttpRequest& request, std::stop_token) override {
    last = request;
    return response;
  }
  HttpResponse stream(const HttpRequest& request, const HttpStreamHandler&, std::stop_token) override {
    return send(request, {});
  }
};

class WeChatCacheFirstFetchTest : public testing::Test {
 protected:
  std::string writeEntry(const std::string& name, const std::string& bytes) {
    const fsys::path path = dir_ / name;
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the path is handed out. Binary mode keeps the gzip bytes from being translated.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  // A cache entry as the client's browser writes it: a binary header with the link as key, then
  // the gzip-compressed page, then trailing bytes.
  std::string entry(const std::string& link, const std::string& gzipBody) {
    // The explicit lengths matter: the header contains a zero byte and the key ends with one, and
    // a plain C string would be cut at either.
    return std::string("\x30\x5c\x72\xa8\x00\x01", 6) + "1/0/_dk_ " + link + std::string("\0", 1) + gzipBody +
           "\xd8\x41 trailer";
  }
  WeChatArticleHTMLResponse fetch(const WeChatArticleCandidate& candidate) {
    return fetcher_.fetchHTML(candidate);
  }

  test::TempDir dir_;
  std::shared_ptr<FakeNetworkFetcher> network_ = std::make_shared<FakeNetworkFetcher>();
  // Declared after network_ because members are initialised in order and this one copies that
  // pointer.
  CacheFirstWeChatArticleHTMLFetcher fetcher_{network_, WeChatFileManager::standard()};
};

TEST_F(WeChatCacheFirstFetchTest, ReadsTheGzipPageOfTheFixtureEntry) {
  const fsys::path fixture = test::fixturesDir() / "wechat" / "cache_entry_gzip_page_0";
  const auto response = fetch(candidateFor(kFixtureLink, fixture.string()));
  EXPECT_EQ(network_->calls, 0);
  EXPECT_EQ(response.statusCode, 200);
  // The suffix source=wechat-cache marks the page as coming from the cache. The import pipeline's
  // tests use the same content type for pages that may be retried over the network.
  EXPECT_EQ(response.contentType, "text/html; charset=UTF-8; source=wechat-cache");
  EXPECT_NE(response.html.find("缓存正文：这是从微信客户端缓存中读出的页面。"), std::string::npos);
  EXPECT_EQ(response.candidate, candidateFor(kFixtureLink, fixture.string()));
}

TEST_F(WeChatCacheFirstFetchTest, FirstMemberOnly) {
  const std::string page = pageFor(kOtherLink, "first");
  // Gzip allows members to follow one another, and many readers join their output. Here the result
  // must end with the first member, without the text of the second.
  const std::string path = writeEntry("two_0", entry(kOtherLink, gzipped(page) + gzipped("second member")));
  EXPECT_EQ(fetch(candidateFor(kOtherLink, path)).html, page);
}

TEST_F(WeChatCacheFirstFetchTest, FallsBackToTheNetworkWhenTheCacheGivesNoPage) {
  const std::string page = pageFor(kOtherLink, "article");
  const std::string member = gzipped(page);
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Each entry breaks one condition. A gzip member starts 1F 8B 08, so 07 is not a start. The
  // corrupt member keeps the 10 bytes of a plain gzip header and then continues with 40 bytes of
  // filler, so the failure comes only during decompression. The blank page decompresses well but
  // holds nothing except white space.
  const std::vector<Case> cases = {
      {"wrong method byte", std::string("head \x1F\x8B\x07 ", 9) + page},
      {"uncompressed page", entry(kOtherLink, page)},
      {"member cut short", entry(kOtherLink, member.substr(0, member.size() / 2))},
      {"corrupt member", entry(kOtherLink, member.substr(0, 10) + std::string(40, '\x55'))},
      {"blank page", entry(kOtherLink, gzipped(" \n\t\r\n "))},
      // The entry is keyed to another article and the page names that other article too.
      {"page of another article", entry(kFixtureLink, gzipped(pageFor(kFixtureLink, "someone else")))},
      {"too short for a header", "\x1F\x8B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset in every round, because all cases share one fixture and each must cause exactly one
    // network call.
    network_->calls = 0;
    const std::string path = writeEntry("entry_0", c.bytes);
    const auto response = fetch(candidateFor(kOtherLink, path));
    EXPECT_EQ(network_->calls, 1);
    EXPECT_EQ(response.html, "network page");
  }

  network_->calls = 0;
  EXPECT_EQ(fetch(candidateFor(kOtherLink)).html, "network page");
  EXPECT_EQ(fetch(candidateFor(kOtherLink, (dir_ / "missing_0").string())).html, "network page");
  // Two calls: one for the candidate without a path and one for a path to a file that does not
  // exist. Neither may surface as an error.
  EXPECT_EQ(network_->calls, 2);
}

TEST_F(WeChatCacheFirstFetchTest, APageNamingItsOwnLinkIsUsedEvenUnderAnotherEntryKey) {
  // Some entries are keyed by a short or redirected address; the page's own link still pairs.
  const std::string page = pageFor(kOtherLink, "mine");
  // The length of 27 covers the 25 visible characters, the written zero byte and the literal's own
  // terminator, so the key is closed before the gzip bytes begin.
  const std::string path = writeEntry("keyless_0", std::string("key https://example.org/x\0", 27) + gzipped(page));
  EXPECT_EQ(fetch(candidateFor(kOtherLink, path)).html, page);
  EXPECT_EQ(network_->calls, 0);
}

TEST_F(WeChatCacheFirstFetchTest, NetworkFetchNeverReadsTheCache) {
  const fsys::path fixture = test::fixturesDir() / "wechat" / "cache_entry_gzip_page_0";
  // The candidate points to a readable entry that fetchHTML would serve, so the network page
  // proves that the cache was passed over on purpose.
  EXPECT_EQ(fetcher_.fetchNetworkHTML(candidateFor(kFixtureLink, fixture.string())).html, "network page");
  EXPECT_EQ(network_->calls, 1);
}

TEST(WeChatGzipBody, InflationIsCappedAndFailsOnEmptyInput) {
  const std::string member = gzipped(std::string(200'000, 'a'));
  // The cap is inclusive: exactly 200,000 bytes pass. With a cap one byte lower the call throws
  // and does not return a shortened page.
  EXPECT_EQ(inflateWeChatGzipBody(member, 200'000).size(), 200'000u);
  EXPECT_THROW(inflateWeChatGzipBody(member, 199'999), WeChatArticleFetchError);
  EXPECT_THROW(inflateWeChatGzipBody("", 10), WeChatArticleFetchError);
  // Two magic bytes alone are too short for a header, so no body is found. This is reported as an
  // empty optional, not as an exception.
  EXPECT_FALSE(weChatCachedGzipBody("\x1F\x8B").has_value());
}

TEST(WeChatNetworkFetch, AsksAsTheDesktopClientForTheSignedLink) {
  auto client = std::make_shared<RecordingHttpClient>();
  client->response.statusCode = 200;
  client->response.body = "<html>页面</html>";
  client->response.headers.add("Content-Type", "text/html; charset=utf-8");
  // The second argument is the time limit in seconds, which the request must carry as its timeout.
  URLSessionWeChatArticleHTMLFetcher fetcher(client, 12);

  const auto candidate = candidateFor(kFixtureLink);
  const auto response = fetcher.fetchHTML(candidate);
  EXPECT_EQ(response.html, "<html>页面</html>");
  EXPECT_EQ(response.contentType, "text/html; charset=utf-8");
  EXPECT_EQ(response.statusCode, 200);

  const HttpRequest& request = *client->last;
  EXPECT_EQ(request.method, "GET");
  // The signed link is sent whole, because its sn parameter is part of what the server is asked
  // for. The redacted form is for storage only, as the pipeline's tests check.
  EXPECT_EQ(request.url, candidate.signedURL.string());
  EXPECT_NE(request.url.find("sn=abc123"), std::string::npos);
  EXPECT_EQ(request.headers.value("User-Agent"),
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
            "MicroMessenger/8.0.0 MacWechat Safari/537.36");
  EXPECT_EQ(request.headers.value("Referer"), "https://mp.weixin.qq.com/");
  EXPECT_EQ(request.headers.value("Accept"), "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
  EXPECT_EQ(request.headers.value("Accept-Language"), "zh-CN,zh-Hans;q=0.9,en;q=0.7");
  EXPECT_FALSE(request.headers.contains("Cookie"));
  EXPECT_EQ(request.timeout, std::chrono::seconds(12));
  // Only the presence of a size limit is pinned, so its value can change without touching this
  // test.
  EXPECT_GT(request.maxResponseBytes, 0u);
}

TEST(WeChatNetworkFetch, StatusBodyAndEncodingFailures) {
  auto client = std::make_shared<RecordingHttpClient>();
  URLSessionWeChatArticleHTMLFetcher fetcher(client, 12);
  const auto candidate = candidateFor(kFixtureLink);

  // The body is not empty, so the failure can come only from the status.
  client->response = HttpResponse{404, {}, "not found", ""};
  try {
    fetcher.fetchHTML(candidate);
    FAIL() << "a 404 is a failure";
  } catch (const WeChatArticleFetchError& error) {
    EXPECT_EQ(error, WeChatArticleFetchError::httpStatus(404));
    EXPECT_STREQ(error.what(), "微信文章抓取失败：HTTP 404");
  }

  // A successful status is not enough: with nothing in the body there is no article to import, and
  // the error differs from the one for a bad status.
  client->response = HttpResponse{200, {}, "", ""};
  try {
    fetcher.fetchHTML(candidate);
    FAIL() << "an empty body is a failure";
  } catch (const WeChatArticleFetchError& error) {
    EXPECT_EQ(error, WeChatArticleFetchError::emptyBody());
    EXPECT_STREQ(error.what(), "微信文章抓取失败：空 HTML");
  }

  // Not UTF-8: every byte read as ISO Latin-1; no content type gives empty text.
  client->response = HttpResponse{200, {}, "caf\xE9", ""};
  const auto response = fetcher.fetchHTML(candidate);
  // A lone E9 byte is not valid UTF-8, while in Latin-1 it is é, which is U+00E9. The fetcher
  // hands on UTF-8, so the one byte becomes two.
  EXPECT_EQ(response.html, "caf\u00E9");
  EXPECT_EQ(response.contentType, "");
}

// The signed link comes from the client's files or a copied text: a WeChat host that resolves to
// this machine (the name stands in front of it here) is refused at the connection.
TEST(WeChatNetworkFetch, NeverReachesThisMachine) {
  test::PinnedHosts pinned({"mp.weixin.qq.com"}, 443);
  URLSessionWeChatArticleHTMLFetcher fetcher(std::make_shared<CurlHttpClient>(), 12);
  try {
    fetcher.fetchHTML(candidateFor(kFixtureLink));
    FAIL() << "fetched from this machine";
  } catch (const HttpError& error) {
    // The kind has to be checked, since a connection to a port where nothing listens would also
    // raise an HttpError and would prove nothing about the refusal.
    EXPECT_EQ(error.kind(), HttpErrorKind::RefusedAddress) << error.detail();
  }
}

// The texts are compared exactly because the import pipeline passes an error's text on as the
// description of the failure.
TEST(WeChatFetchError, Descriptions) {
  EXPECT_STREQ(WeChatArticleFetchError::invalidResponse().what(), "微信文章抓取响应无效");
  EXPECT_STREQ(WeChatArticleFetchError::unsupportedEncoding().what(), "微信文章抓取失败：无法解码 HTML");
  EXPECT_STREQ(WeChatArticleFetchError::cacheBodyUnavailable().what(), "微信缓存中没有可读取的文章正文");
}

TEST(WeChatArticleCaptureTest, RecentCandidatesUseTheOneDayWindowAndTheLimit) {
  test::TempDir dir;
  const fsys::path cache = dir / "Default" / "Cache" / "Cache_Data";
  fsys::create_directories(cache);
  const Timestamp now = timestampFromSeconds(1'750'000'000);
  const auto writeAt = [&](const std::string& name, const std::string& link, Timestamp when) {
    const fsys::path path = cache / name;
    std::ofstream(path, std::ios::binary) << "key " << link << " end";
    // Set after the file is written and closed, because writing would move the modification time
    // to the real present, far from the manual clock's.
    fsys::last_write_time(path, std::chrono::file_clock::from_sys(when));
  };
  writeAt("fresh_0", kFixtureLink, now - std::chrono::hours(2));
  // 30 hours is outside the one-day window, while the 2 hours of the other file are inside. The
  // later call that goes back 48 hours finds both.
  writeAt("stale_0", kOtherLink, now - std::chrono::hours(30));

  auto clock = std::make_shared<ManualClock>(now);
  WeChatArticleCapture capture(dir.path(), WeChatFileManager::standard(), {}, clock);
  const auto report = capture.recentArticleCandidateReport(10);
  ASSERT_EQ(report.candidates.size(), 1u);
  // The key joins the values of __biz, mid, idx and sn. The link's chksm is not part of it, so it
  // does not affect an article's identity.
  EXPECT_EQ(report.candidates[0].identityKey, "MzA5NTE2|2650001|1|abc123");

  const auto everything = capture.recentArticleCandidates(10, now - std::chrono::hours(48));
  EXPECT_EQ(everything.size(), 2u);

  const auto none = capture.recentArticleCandidateReport(0);
  EXPECT_TRUE(none.candidates.empty());
  // A limit of zero suppresses the candidates, but the report still names the same roots as the
  // full one.
  EXPECT_EQ(none.roots, report.roots);
  EXPECT_FALSE(none.roots.empty());
}

}  // namespace
}  // namespace ls

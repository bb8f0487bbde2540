/*
 * Runs article HTML through the image localizer against a scripted HTTP client and a cache in a
 * private folder, then checks the rewritten HTML, the counts, the grouped failures and the files
 * on disk. The fixture shares one barrier, cache and client between the calls of a test, while
 * each call builds its own localizer. Responses must be scripted before the run, since an
 * unscripted address answers 404. The last tests need no fixture: they cover the pass-through
 * localizer, how failures change a quality assessment, and the diagnostic record made from one
 * failure group.
 */
#include "import/images/article_image_localizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "core/cleaning/article_image_address.h"
#include "core/fs/files.h"
#include "core/records/app_local_data_write_barrier.h"
#include "import/images/article_image_cache.h"
#include "tests/import/images/image_test_support.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;
using image_test::CacheFolder;
using image_test::jpegBytes;
using image_test::pngBytes;
using image_test::ScriptedHttpClient;

// Builds the expected local address from the same cache name the store uses. The URL must be the
// decoded one that is requested, not the text as escaped in the HTML.
std::string addressOf(const std::string& url) { return localArticleImageAddress(ArticleImageCache::cacheName(url)); }

// The default article sits on a public host name, so tests that don't pass another article run
// under the rule that refuses local-network images.
constexpr std::string_view kArticle = "https://news.example/2024/05/post";

class ArticleImageLocalizerTest : public ::testing::Test {
 protected:
  // Builds a new localizer for each call, so what carries over from one call to the next is held
  // by the barrier, the cache folder and the client.
  ArticleImageLocalizationReport localize(const std::string& html, ArticleImageDownloadLimits limits = {},
                                          std::string_view articleUrl = kArticle) {
    return SharedArticleImageLocalizer(barrier, folder.cache, limits).localizeImages(html, articleUrl, http);
  }

  CacheFolder folder;
  // Open unless a test seals it; stores go through it, so sealing it before a run stops the
  // writes.
  AppLocalDataWriteBarrier barrier;
  ScriptedHttpClient http;
};

TEST_F(ArticleImageLocalizerTest, StoresRemoteImagesAndRewritesTheirSources) {
  const std::string a = "https://img.example/a.png";
  // The same address in two spellings: b is escaped as it stands in the HTML, bUrl is what must be
  // requested and hashed. Hashing the escaped text would give another file name.
  const std::string b = "http://cdn.example/b.jpg?w=640&amp;h=480";
  const std::string bUrl = "http://cdn.example/b.jpg?w=640&h=480";
  http.respond(a, pngBytes());
  http.respond(bUrl, jpegBytes());
  // An inline data image has nothing to download, so it must come back byte for byte and stay out
  // of the counts.
  const std::string data = "data:image/png;base64," + std::string(200, 'A');
  // The first source has a leading space, which must be trimmed before the address is used.
  // Address a appears twice, and the relative source at the end is left as it is.
  const std::string html = "<p>前文 &amp; <b>粗体</b></p><img src=\" " + a + "\" alt=\"甲\"><figure><img src=\"" + b +
                           "\"></figure><img src=\"" + a + "\"><img src=\"" + data + "\"><img src=\"/relative.png\">";

  const ArticleImageLocalizationReport report = localize(html);

  // Counts occurrences, not addresses: a, b and a again make 3, though only two requests are sent.
  // The data and relative sources don't count.
  EXPECT_EQ(report.remoteCount, 3);
  EXPECT_EQ(report.localizedCount, 3);
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(report.html, "<p>前文 &amp; <b>粗体</b></p><img src=\"" + addressOf(a) + "\" alt=\"甲\"><figure><img src=\"" +
                             addressOf(bUrl) + "\"></figure><img src=\"" + addressOf(a) + "\"><img src=\"" + data +
                             "\"><img src=\"/relative.png\">");
  // One download per address; the files hold the bodies under the hash of the address.
  EXPECT_EQ(http.requests().size(), 2u);
  EXPECT_EQ(fs::readFile(folder.cache.filePath(ArticleImageCache::cacheName(a))), pngBytes());
  EXPECT_EQ(fs::readFile(folder.cache.filePath(ArticleImageCache::cacheName(bUrl))), jpegBytes());
  for (const HttpRequest& request : http.requests()) {
    // With no limits passed, each request must carry the default size cap, and a timeout above
    // zero.
    EXPECT_EQ(request.maxResponseBytes, ArticleImageDownloadLimits{}.maxImageBytes);
    EXPECT_GT(request.timeout.count(), 0);
  }
}

TEST_F(ArticleImageLocalizerTest, HtmlWithoutRemoteImagesComesBackAsItWas) {
  // Empty text, bare white space, text without images and an image that is already local: the last
  // shows that a second pass over localized HTML does nothing.
  for (const std::string& html : {std::string(), std::string("  \n"), std::string("<p>无图<br>文字</p>"),
                                 "<img src=\"" + addressOf("https://x.example/1.png") + "\">"}) {
    SCOPED_TRACE(html);
    const auto report = localize(html);
    // Compares the whole report, so the HTML must be identical, white space included, with both
    // counts zero and no failures.
    EXPECT_EQ(report, (ArticleImageLocalizationReport{html, 0, 0, {}}));
  }
  EXPECT_TRUE(http.requests().empty());
}

TEST_F(ArticleImageLocalizerTest, ImagesAlreadyStoredAreNotFetchedAgain) {
  const std::string url = "https://img.example/a.png";
  // Puts the file in place under the name the localizer will look for. The URL is not scripted, so
  // a fetch would answer 404 and the image would stay remote.
  folder.cache.store(ArticleImageCache::cacheName(url), pngBytes());
  const auto report = localize("<img src=\"" + url + "\">");
  // An image found in the cache still counts as localized, and its source is rewritten as after a
  // download.
  EXPECT_EQ(report.localizedCount, 1);
  EXPECT_EQ(report.html, "<img src=\"" + addressOf(url) + "\">");
  EXPECT_TRUE(http.requests().empty());
}

TEST_F(ArticleImageLocalizerTest, EachFailureKeepsItsRemoteSourceAndIsClassified) {
  struct Case {
    const char* label;
    std::string url;
    std::function<void(ScriptedHttpClient&, const std::string&)> script;
    ImportFailureCode code;
    std::string reason;
  };
  // Each row pairs one way to fail with its code and exact reason text. 401 and 403 map to
  // sourceUnauthorized while 404 is a network failure. The row without a host scripts nothing: if
  // it were requested, the 404 answer would give another reason than invalid_url.
  const Case cases[] = {
      {"not found", "https://a.example/404.png", [](auto& h, auto& u) { h.respond(u, "gone", 404); },
       ImportFailureCode::network, "image_localization_http_status_404"},
      {"forbidden", "https://a.example/403.png", [](auto& h, auto& u) { h.respond(u, "no", 403); },
       ImportFailureCode::sourceUnauthorized, "image_localization_http_status_403"},
      {"unauthorised", "https://a.example/401.png", [](auto& h, auto& u) { h.respond(u, "no", 401); },
       ImportFailureCode::sourceUnauthorized, "image_localization_http_status_401"},
      {"time-out", "https://a.example/slow.png", [](auto& h, auto& u) { h.fail(u, HttpErrorKind::Timeout); },
       ImportFailureCode::timeout, "image_localization_timeout"},
      {"over the cap", "https://a.example/huge.png", [](auto& h, auto& u) { h.fail(u, HttpErrorKind::TooLarge); },
       ImportFailureCode::parseFailed, "image_localization_too_large"},
      {"redirect to another scheme", "https://a.example/r.png",
       [](auto& h, auto& u) { h.fail(u, HttpErrorKind::UnsupportedScheme); }, ImportFailureCode::parseFailed,
       "image_localization_invalid_url"},
      {"connection", "https://a.example/down.png", [](auto& h, auto& u) { h.fail(u, HttpErrorKind::Connection); },
       ImportFailureCode::network, "image_localization_network_connection"},
      {"empty body", "https://a.example/empty.png", [](auto& h, auto& u) { h.respond(u, ""); },
       ImportFailureCode::emptyContent, "image_localization_empty_content"},
      {"a page, not an image", "https://a.example/page.png",
       [](auto& h, auto& u) { h.respond(u, "<!DOCTYPE html><html>login</html>"); }, ImportFailureCode::parseFailed,
       "image_localization_not_an_image"},
      {"no host", "http:///nohost.png", [](auto&, auto&) {}, ImportFailureCode::parseFailed,
       "image_localization_invalid_url"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The client and the cache are shared by all rows, so each row needs its own URL, or an
    // earlier script or stored file could decide its result.
    c.script(http, c.url);
    const std::string html = "<p>x</p><img src=\"" + c.url + "\">";
    const auto report = localize(html);
    EXPECT_EQ(report.remoteCount, 1);
    EXPECT_EQ(report.localizedCount, 0);
    // A failed image keeps its remote source, so the HTML comes back unchanged.
    EXPECT_EQ(report.html, html);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].failureCode, c.code);
    EXPECT_EQ(report.failures[0].diagnosticReason, c.reason);
    EXPECT_EQ(report.failures[0].occurrenceCount, 1);
    // Nothing may be left under the cache name, because a later run would take a stored file as a
    // finished download.
    EXPECT_FALSE(stdfs::exists(folder.cache.filePath(ArticleImageCache::cacheName(c.url))));
  }
}

TEST_F(ArticleImageLocalizerTest, FailuresAreGroupedByHostAndCauseInDocumentOrder) {
  // The only image that succeeds. Those on b.example have no script and so fail with 404.
  http.respond("https://ok.example/1.png", pngBytes());
  const std::string html =
      "<img src=\"https://www.b.example/1.png\"><img src=\"https://ok.example/1.png\">"
      "<img src=\"https://a.example/1.png\"><img src=\"https://b.example/2.png\">"
      "<img src=\"https://www.b.example/1.png\">";
  http.fail("https://a.example/1.png", HttpErrorKind::Timeout);
  const auto report = localize(html);
  EXPECT_EQ(report.remoteCount, 5);
  EXPECT_EQ(report.localizedCount, 1);
  const std::vector<ArticleImageLocalizationFailure> expected = {
      {"b.example", 3, ImportFailureCode::network, "image_localization_http_status_404"},
      {"a.example", 1, ImportFailureCode::timeout, "image_localization_timeout"},
  };
  EXPECT_EQ(report.failures, expected);
  EXPECT_NE(report.html.find(addressOf("https://ok.example/1.png")), std::string::npos);
  EXPECT_NE(report.html.find("https://www.b.example/1.png"), std::string::npos);
}

// A page from the internet must not make the app reach into the user's machine or network; a page
// the user reads from there may show its own images.
TEST_F(ArticleImageLocalizerTest, LocalNetworkImagesOnlyForArticlesFromTheLocalNetwork) {
  const std::vector<std::string> images = {
      "http://127.0.0.1/a.png",       "http://192.168.1.5/b.png",        "http://[0:0:0:0:0:ffff:7f00:1]/c.png",
      "http://2130706433/d.png",      "http://localhost:8080/e.png",     "http://nas.local/f.png",
      "http://10.0.0.1/g.png",        "http://169.254.169.254/h.png",    "http://100.64.0.1/i.png",
      "http://224.0.0.1/j.png",       "http://[fe80::1]/k.png",          "http://router/l.png",
  };
  std::string html;
  for (const std::string& image : images) html += "<img src=\"" + image + "\">";
  struct Case {
    const char* article;
    bool fetched;
  };
  // An empty or unparsable article address counts as not local, so the stricter rule applies when
  // the origin is unknown.
  const Case cases[] = {
      {"https://news.example/2024/05/post", false},
      {"", false},
      {"not a url", false},
      {"http://127.0.0.1:8080/notes/today", true},
      {"http://192.168.1.20/wiki/page", true},
      {"http://wiki.lan/page", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.article);
    // A new cache and client for each case: images stored by one case would otherwise be found by
    // the next and never requested.
    CacheFolder cache;
    ScriptedHttpClient client;
    for (const std::string& image : images) client.respond(image, pngBytes());
    const auto report = SharedArticleImageLocalizer(barrier, cache.cache).localizeImages(html, c.article, client);
    EXPECT_EQ(report.remoteCount, static_cast<std::int64_t>(images.size()));
    if (c.fetched) {
      EXPECT_EQ(report.localizedCount, report.remoteCount);
      EXPECT_EQ(client.requests().size(), images.size());
      // For a local article the request carries no address filter, so the client may connect to
      // private addresses.
      for (const HttpRequest& request : client.requests()) EXPECT_FALSE(request.acceptsAddress);
      continue;
    }
    EXPECT_EQ(report.localizedCount, 0);
    EXPECT_EQ(report.html, html);
    // Refusal comes before any request. The client has a good answer ready for each image, so an
    // image that was let through would show up as localized.
    EXPECT_TRUE(client.requests().empty());
    // All hosts in the list differ as text, so no two failures share a group and there is one
    // group for each image.
    ASSERT_EQ(report.failures.size(), images.size());
    for (const auto& failure : report.failures) {
      EXPECT_EQ(failure.failureCode, ImportFailureCode::parseFailed);
      EXPECT_EQ(failure.diagnosticReason, "image_localization_local_network");
    }
  }
}

// Each hop of a redirect is judged as the first address was; a host name's addresses are judged
// by the client when it connects.
TEST_F(ArticleImageLocalizerTest, RedirectsAreJudgedAtEveryHop) {
  // Two hops: the first stays on public hosts and is followed, the second points at the loopback
  // address and must be refused before it is requested.
  http.redirect("https://img.example/to-local.png", "https://cdn.example/next.png");
  http.redirect("https://cdn.example/next.png", "http://[::1]:9000/secret.png", 307);
  http.respond("http://[::1]:9000/secret.png", pngBytes());
  http.redirect("https://img.example/relative.png", "/images/final.png?size=2", 301);
  http.respond("https://img.example/images/final.png?size=2", pngBytes());
  // Points at itself, so only the redirect limit can end it.
  http.redirect("https://img.example/loop.png", "https://img.example/loop.png");
  http.redirect("https://img.example/to-ftp.png", "ftp://img.example/a.png");
  // Plays a public name that resolves to a private address: the client reports the refusal, and
  // the localizer must give the same reason as for a literal local address.
  http.fail("https://img.example/resolves-locally.png", HttpErrorKind::RefusedAddress);

  const auto report = localize(
      "<img src=\"https://img.example/to-local.png\"><img src=\"https://img.example/relative.png\">"
      "<img src=\"https://img.example/loop.png\"><img src=\"https://img.example/to-ftp.png\">"
      "<img src=\"https://img.example/resolves-locally.png\">");

  EXPECT_EQ(report.localizedCount, 1);
  // The file is named after the address in the HTML, not the one the redirect ended at.
  EXPECT_NE(report.html.find(addressOf("https://img.example/relative.png")), std::string::npos);
  // to-local.png and resolves-locally.png share host, code and reason, so they form one group of
  // 2, placed where the first of them stands. The loop and the ftp target differ in reason and
  // stay apart.
  const std::vector<ArticleImageLocalizationFailure> expected = {
      {"img.example", 2, ImportFailureCode::parseFailed, "image_localization_local_network"},
      {"img.example", 1, ImportFailureCode::network, "image_localization_network_too_many_redirects"},
      {"img.example", 1, ImportFailureCode::parseFailed, "image_localization_invalid_url"},
  };
  EXPECT_EQ(report.failures, expected);
  std::vector<std::string> fetched;
  for (const HttpRequest& request : http.requests()) {
    fetched.push_back(request.url);
    // The client must follow no redirect itself; otherwise a hop could be taken before the
    // localizer has judged it.
    EXPECT_EQ(request.maxRedirects, 0);
    // The filter must be set before it is called, as calling an empty function throws. For a
    // public article it turns down private and loopback addresses and accepts a public one.
    ASSERT_TRUE(request.acceptsAddress);
    EXPECT_FALSE(request.acceptsAddress(*IpAddress::fromHost("192.168.1.5")));
    EXPECT_FALSE(request.acceptsAddress(*IpAddress::fromHost("[::1]")));
    EXPECT_TRUE(request.acceptsAddress(*IpAddress::fromHost("93.184.216.34")));
  }
  // The loopback address has a scripted image, so a request to it would have succeeded; the count
  // proves that it was never sent.
  EXPECT_EQ(std::count(fetched.begin(), fetched.end(), "http://[::1]:9000/secret.png"), 0);
  // The first request plus one for each allowed redirect: a limit of 2 would give 3 requests.
  EXPECT_EQ(std::count(fetched.begin(), fetched.end(), "https://img.example/loop.png"),
            ArticleImageDownloadLimits{}.maxRedirects + 1);
}

TEST_F(ArticleImageLocalizerTest, NothingIsWrittenOnceTheBarrierIsSealed) {
  const std::string url = "https://img.example/a.png";
  http.respond(url, pngBytes());
  // Sealed before the run, so the download has a good answer and only the store is refused.
  barrier.sealAndDrain();
  const auto report = localize("<img src=\"" + url + "\">");
  EXPECT_EQ(report.localizedCount, 0);
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].failureCode, ImportFailureCode::unknown);
  EXPECT_EQ(report.failures[0].diagnosticReason, "image_localization_storage_sealed");
  // Not even the folder may appear. The cache creates it on the first store, so its absence shows
  // that no write was begun.
  EXPECT_FALSE(stdfs::exists(folder.cache.directory()));
}

TEST_F(ArticleImageLocalizerTest, AStoreThatFailsIsAStorageFailure) {
  const std::string url = "https://img.example/a.png";
  http.respond(url, pngBytes());
  // A file where the folder should be.
  fs::writeFileAtomically(folder.cache.directory(), "not a folder");
  const auto report = localize("<img src=\"" + url + "\">");
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0], (ArticleImageLocalizationFailure{"img.example", 1, ImportFailureCode::unknown,
                                                                 "image_localization_storage_failed"}));
}

TEST_F(ArticleImageLocalizerTest, DownloadsOverlapWithinTheLimits) {
  std::string html;
  for (int i = 0; i < 6; ++i) {
    const std::string url = "https://a.example/" + std::to_string(i) + ".png";
    http.respond(url, pngBytes());
    html += "<img src=\"" + url + "\">";
  }
  for (int i = 0; i < 3; ++i) {
    const std::string url = "https://b.example/" + std::to_string(i) + ".png";
    http.respond(url, pngBytes());
    html += "<img src=\"" + url + "\">";
  }
  // Holds each request until three have run at once, or five seconds have passed. Without the
  // hold, quick scripted answers might never overlap and the test would prove nothing.
  http.holdUntilConcurrent(3);
  ArticleImageDownloadLimits limits;
  limits.maxConcurrentDownloads = 3;
  // Six images are on one host and three on the other. With two allowed per host, three at once
  // can only be reached by running both hosts together.
  limits.maxConcurrentDownloadsPerHost = 2;
  const auto report = localize(html, limits);
  EXPECT_EQ(report.localizedCount, 9);
  // Equality checks both sides: fewer than three means the downloads didn't overlap, more means
  // the total limit was broken.
  EXPECT_EQ(http.maxRunning(), 3);
  EXPECT_LE(http.maxRunningFor("a.example"), 2);
  EXPECT_LE(http.maxRunningFor("b.example"), 2);
}

TEST_F(ArticleImageLocalizerTest, AStoppedRunLeavesTheRestRemote) {
  const std::string url = "https://img.example/a.png";
  http.respond(url, pngBytes());
  std::stop_source stop;
  // Stopped before the run begins. The localizer is called directly because the fixture's helper
  // takes no stop token.
  stop.request_stop();
  const auto report = SharedArticleImageLocalizer(barrier, folder.cache)
                          .localizeImages("<img src=\"" + url + "\">", kArticle, http, stop.get_token());
  EXPECT_EQ(report.localizedCount, 0);
  // A stopped run still returns a report, and the image it didn't get to is listed as a failure
  // instead of being dropped.
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].diagnosticReason, "image_localization_cancelled");
}

TEST(PassthroughArticleImageLocalizer, AnswersTheHtmlUnchanged) {
  const std::string html = "<img src=\"https://a.example/x.png\">";
  // Both counts stay 0 although the HTML holds a remote image: this localizer doesn't look at the
  // images, and it needs no HTTP client here.
  EXPECT_EQ(PassthroughArticleImageLocalizer().localizeImages(html, kArticle),
            (ArticleImageLocalizationReport{html, 0, 0, {}}));
}

TEST(ArticleImageLocalizationReport, ApplyingFailures) {
  const ArticleImageLocalizationFailure failure{"a.example", 2, ImportFailureCode::network, "image_localization_x"};
  struct Case {
    const char* label;
    bool failed;
    ImportQualityAssessment before;
    ImportQualityAssessment after;
  };
  // In the last row the warnings go in as empty, missing, short and come out as short, missing,
  // empty: sorted by declaration, with missingImages not added a second time. Without failures
  // nothing is touched, not even the order or the status.
  const Case cases[] = {
      {"no failures: unchanged, even an odd assessment", false,
       {ImportQualityStatus::needsReview, {ImportWarning::shortReadableContent}},
       {ImportQualityStatus::needsReview, {ImportWarning::shortReadableContent}}},
      {"failures on a clean import", true, {ImportQualityStatus::ok, {}},
       {ImportQualityStatus::needsReview, {ImportWarning::missingImages}}},
      {"declaration order, once each", true,
       {ImportQualityStatus::ok,
        {ImportWarning::emptyReaderSurface, ImportWarning::missingImages, ImportWarning::shortReadableContent}},
       {ImportQualityStatus::needsReview,
        {ImportWarning::shortReadableContent, ImportWarning::missingImages, ImportWarning::emptyReaderSurface}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ArticleImageLocalizationReport report;
    // One failure group is enough to apply the change; the rows without failures keep the default
    // empty report.
    if (c.failed) report.failures = {failure};
    EXPECT_EQ(report.applyingFailures(c.before), c.after);
  }
}

TEST(ArticleImageLocalizationDiagnosticEvent, DescribesOneFailureGroup) {
  const Timestamp when = timestampFromSeconds(1'700'000'000);
  const ArticleImageLocalizationFailure failure{"mmbiz.qpic.cn", 3, ImportFailureCode::sourceUnauthorized,
                                                "image_localization_http_status_403"};
  const ImportAttempt attempt = makeArticleImageLocalizationDiagnosticEvent(
      failure, ImportSourceKind::wechat, CapturePath::perHostRule, ImportEntryPoint::chromeExtension, when);
  EXPECT_EQ(attempt.domain, "mmbiz.qpic.cn");
  // The source URL is built from the group's host alone, since a group may cover several images
  // and keeps no full address.
  EXPECT_EQ(attempt.sourceUrl, "https://mmbiz.qpic.cn");
  EXPECT_EQ(attempt.sourceKind, ImportSourceKind::wechat);
  EXPECT_EQ(attempt.capturePath, CapturePath::perHostRule);
  EXPECT_EQ(attempt.entryPoint, ImportEntryPoint::chromeExtension);
  EXPECT_EQ(attempt.result, ImportAttemptResult::systemDiagnostic);
  EXPECT_EQ(attempt.failureCode, ImportFailureCode::sourceUnauthorized);
  // The group's occurrence count becomes the first number: 3 failures give (3, 0, 0).
  EXPECT_EQ(attempt.imageCounts, ImportImageCounts(3, 0, 0));
  EXPECT_EQ(attempt.warnings, std::vector<ImportWarning>{ImportWarning::missingImages});
  EXPECT_EQ(attempt.failureReason, "image_localization_http_status_403");
  EXPECT_EQ(attempt.occurredAt, when);

  const ImportAttempt noHost = makeArticleImageLocalizationDiagnosticEvent(
      {"", -1, ImportFailureCode::parseFailed, "image_localization_invalid_url"}, ImportSourceKind::normalWeb,
      CapturePath::readabilityFallback, ImportEntryPoint::articleLink, when);
  EXPECT_EQ(noHost.domain, "");
  EXPECT_EQ(noHost.sourceUrl, "");
  EXPECT_EQ(noHost.imageCounts, ImportImageCounts(0, 0, 0));
  EXPECT_EQ(noHost.failureCode, ImportFailureCode::parseFailed);
}

}  // namespace
}  // namespace ls

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/importing/diagnostic_url_redaction.h"
#include "core/importing/import_diagnostic_input.h"
#include "core/importing/import_failure_taxonomy.h"
#include "core/importing/import_source_definition.h"
#include "core/net/http_client.h"

namespace ls {
namespace {

using R = ImportAttemptResult;
using W = ImportWarning;
using F = ImportFailureCode;

const Timestamp kDiagnosedAt = *parseTimestamp("2024-05-06T07:08:09Z");

ImportDiagnosticInput inputWith(R result, std::vector<W> warnings, std::string failureReason,
                                bool functional = false,
                                std::string url = "https://www.Example.com/posts/2024/hello?utm=1#top") {
  return ImportDiagnosticInput(std::move(url), resolveImportRoute("https://example.com"),
                               CapturePath::readabilityFallback, result, ImportEntryPoint::chromeExtension,
                               ImportSanitizationMode::generic, ImportImageCounts(4, 3, 2), 1200, 350.5,
                               std::move(warnings), false, 640, std::move(failureReason), functional, kDiagnosedAt);
}

TEST(ImportDiagnosticEventTest, RemapsResultsAndNeverLeavesTheReasonEmpty) {
  struct Case {
    const char* name;
    ImportDiagnosticInput input;
    R result;
    std::string reason;
    std::optional<F> code;
  };
  const std::vector<Case> cases = {
      {"failed, nothing said", inputWith(R::failed, {}, ""), R::systemDiagnostic, "system_diagnostic", F::unknown},
      {"failed with fetch warning", inputWith(R::failed, {W::fetchFailed}, " \n"), R::systemDiagnostic, "fetch_failed",
       F::network},
      {"functional page", inputWith(R::ok, {}, "", true), R::systemDiagnostic, "system_diagnostic", F::unknown},
      {"functional page with a text", inputWith(R::ok, {}, "Login wall: permission needed", true),
       R::systemDiagnostic, "Login wall: permission needed", F::sourceUnauthorized},
      {"review, only soft warnings", inputWith(R::needsReview, {W::shortReadableContent, W::fallbackUrlFetch}, ""),
       R::needsReview, "short_readable_content", std::nullopt},
      {"review, blocking warning", inputWith(R::needsReview, {W::fallbackUrlFetch, W::authWall}, ""),
       R::systemDiagnostic, "auth_wall", F::sourceUnauthorized},
      {"ok keeps its reason", inputWith(R::ok, {}, "  fine  "), R::ok, "fine", std::nullopt},
      {"ok without anything", inputWith(R::ok, {}, ""), R::ok, "ok", std::nullopt},
      {"source failed", inputWith(R::sourceFailed, {}, "chrome_automation_watchdog_timeout"), R::sourceFailed,
       "chrome_automation_watchdog_timeout", F::timeout},
      {"skipped stays", inputWith(R::skipped, {}, "", true), R::skipped, "skipped", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto attempt = makeImportDiagnosticEvent(c.input);
    EXPECT_EQ(attempt.result, c.result);
    EXPECT_EQ(attempt.failureReason, c.reason);
    EXPECT_EQ(attempt.failureCode, c.code);
    EXPECT_EQ(attempt.sourceUrl, c.input.isFunctionalSurface ? "https://example.com" : "https://example.com/posts/2024/hello");
  }
}

TEST(ImportDiagnosticEventTest, FillsTheRecordFromTheInput) {
  auto input = inputWith(R::ok, {W::missingImages}, "");
  input.route = importSourceDefinition(ImportSourceKind::wechat)->route;
  input.sourceUrl = "https://user:secret@mp.weixin.qq.com/s/abc?__biz=XYZ&sn=123#rd";
  input.contentByteCount = -10;  // assigned later: the record's rule still applies
  auto attempt = makeImportDiagnosticEvent(input);
  EXPECT_EQ(attempt.id, 0);
  EXPECT_EQ(attempt.domain, "mp.weixin.qq.com");
  EXPECT_EQ(attempt.sourceUrl, "https://mp.weixin.qq.com/s/abc");
  EXPECT_EQ(attempt.sourceKind, ImportSourceKind::wechat);
  EXPECT_EQ(attempt.extractor, "wechat_dom");
  EXPECT_EQ(attempt.capturePath, CapturePath::readabilityFallback);
  EXPECT_EQ(attempt.entryPoint, ImportEntryPoint::chromeExtension);
  EXPECT_EQ(attempt.sanitizationMode, ImportSanitizationMode::generic);
  EXPECT_EQ(attempt.imageCounts, ImportImageCounts(4, 3, 2));
  EXPECT_EQ(attempt.contentByteCount, 0);
  EXPECT_EQ(attempt.durationMilliseconds, 350.5);
  EXPECT_EQ(attempt.warnings, std::vector<W>{W::missingImages});
  EXPECT_EQ(attempt.contentLength, 640);
  EXPECT_EQ(attempt.contentLengthBucket, ImportContentLengthBucket::under2000);
  EXPECT_EQ(attempt.failureReason, "missing_images");
  EXPECT_EQ(attempt.occurredAt, kDiagnosedAt);

  // The domain comes from the URL as given, so an unreadable URL still has one.
  input.sourceUrl = "exa mple.com/a";
  attempt = makeImportDiagnosticEvent(input);
  EXPECT_EQ(attempt.sourceUrl, "");
  EXPECT_EQ(attempt.domain, "exa mple.com");
}

TEST(ImportDiagnosticEventTest, SkippedItems) {
  struct Case {
    const char* name;
    std::string reason;
    std::optional<std::int64_t> matchedId;
    bool functional;
    std::string expectedReason;
    std::string expectedUrl;
  };
  const std::vector<Case> cases = {
      {"blank reason", "   ", std::nullopt, true, "skipped", "https://example.com"},
      {"duplicate", " duplicate_in_queue ", 42, false, "duplicate_in_queue matched_article_id=42",
       "https://example.com/posts/2024/hello"},
      {"empty with id", "", 7, false, "skipped matched_article_id=7", "https://example.com/posts/2024/hello"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImportSkipDiagnosticInput input("https://www.example.com/posts/2024/hello?x=1", normalWebImportRoute(),
                                    CapturePath::unknown, ImportEntryPoint::appleScript,
                                    ImportSanitizationMode::notApplicable, ImportImageCounts(0, 0, 0), -1, -5,
                                    c.reason, {W::authWall}, false, 0, c.matchedId, c.functional, kDiagnosedAt);
    auto attempt = makeImportSkipDiagnosticEvent(input);
    EXPECT_EQ(attempt.result, R::skipped);
    EXPECT_EQ(attempt.failureCode, std::nullopt);
    EXPECT_EQ(attempt.failureReason, c.expectedReason);
    EXPECT_EQ(attempt.sourceUrl, c.expectedUrl);
    EXPECT_EQ(attempt.durationMilliseconds, 0);
    EXPECT_EQ(attempt.extractor, "readability");
  }
}

TEST(ImportFailureTaxonomyTest, ClassifiesInGroupOrder) {
  struct Case {
    R result;
    const char* text;
    std::vector<W> warnings;
    std::optional<F> expected;
  };
  const std::vector<Case> cases = {
      {R::failed, "chrome_extension_bridge_failed: timeout", {}, F::bridgeDisconnected},
      {R::failed, "扩展未连接", {}, F::bridgeDisconnected},
      {R::failed, "request timed out after connection reset", {}, F::timeout},
      {R::failed, "  PERMISSION denied  ", {}, F::sourceUnauthorized},
      {R::failed, "anything", {W::authWall}, F::sourceUnauthorized},
      {R::failed, "needs_open_tab: login", {}, F::sourceUnauthorized},
      {R::sourceFailed, "browser_source_wall_clock_exceeded", {}, F::timeout},
      {R::systemDiagnostic, "页面未响应", {}, F::timeout},
      {R::failed, "", {W::shortText}, F::emptyContent},
      {R::failed, "正文为空", {}, F::emptyContent},
      {R::failed, "", {W::extractorFailed, W::fetchFailed}, F::parseFailed},
      {R::failed, "模板解析失败", {}, F::parseFailed},
      {R::failed, "lookup via odnsx", {}, F::network},  // "dns" inside a longer word still counts
      {R::failed, "", {W::fetchFailed}, F::network},
      {R::failed, "NSURLErrorDomain -1009", {}, F::network},
      {R::failed, "something odd", {W::missingImages, W::badTitle}, F::unknown},
      {R::failed, "", {}, F::unknown},
      {R::ok, "timeout", {W::fetchFailed}, std::nullopt},
      {R::needsReview, "timeout", {}, std::nullopt},
      {R::skipped, "bridge_unavailable", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ImportFailureTaxonomy::classify(c.result, c.text, c.warnings), c.expected);
  }
}

// A transport failure is stored and shown in the words the user reads, not the transport's
// English, and the taxonomy still tells a time-out and a lost connection from those words.
TEST(ImportFailureTaxonomyTest, ReadsTransportFailuresFromTheirChineseText) {
  using K = HttpErrorKind;
  const std::vector<std::pair<K, std::optional<F>>> cases = {
      {K::Timeout, F::timeout},          {K::Connection, F::network}, {K::Tls, F::network},
      {K::TooManyRedirects, F::unknown}, {K::InvalidUrl, F::unknown}, {K::Other, F::unknown},
  };
  for (const auto& [kind, expected] : cases) {
    const HttpError error(kind, "The connection failed: Could not resolve host: example.com");
    SCOPED_TRACE(error.detail());
    EXPECT_EQ(std::string(error.what()), HttpError::userText(kind));
    const std::string text = error.what();
    EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](unsigned char c) { return c >= 'A' && c <= 'z'; })) << text;
    EXPECT_EQ(ImportFailureTaxonomy::classify(R::failed, error.what(), {}), expected);
  }
}

TEST(DiagnosticUrlRedactionTest, Urls) {
  struct Case {
    const char* url;
    bool originOnly;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"HTTPS://user:pw@WWW.Example.COM:8443/Path/To?q=secret#frag", false, "https://example.com:8443/Path/To"},
      {"HTTP://Example.com", false, "http://example.com"},
      {"example.com/a/b", false, "https://example.com/a/b"},
      {"mailto:someone@example.com", false, "https://example.com"},
      {"https://example.com/1/2/3/4/5/6", false, "https://example.com/1/2/3/4"},
      {"https://example.com//a///b/", false, "https://example.com/a/b"},
      {"https://example.com/a/%20/b", false, "https://example.com/a//b"},
      {"https://example.com/u/me%40mail.com/x", false, "https://example.com/u/_redacted/x"},
      {"https://example.com/a/b?x=1", true, "https://example.com"},
      {"https://example.com:8080/deep/path", true, "https://example.com:8080"},
      {"https://zh.example.org/wiki/中文 页面", false, "https://zh.example.org/wiki/%E4%B8%AD%E6%96%87%20%E9%A1%B5%E9%9D%A2"},
      {"https://example.com/a%2Fb", false, "https://example.com/a%2Fb"},
      {"  ", false, ""},
      {"", false, ""},
      {"exa mple.com/", false, ""},
      // An unreadable host is not read again behind "https://", where its scheme would become the host.
      {"https://exa mple.com/", false, ""},
      {"javascript:alert(1)", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(redactedDiagnosticUrl(c.url, c.originOnly), c.expected);
  }
}

TEST(DiagnosticUrlRedactionTest, PathSegments) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"hello-world", "hello-world"},
      {"Hello%20World", "Hello World"},
      {"%20", ""},
      {"a%40b", "_redacted"},
      {"0123456789abcdef", "_id"},
      {"0123456789ABCDEF", "_id"},
      {"0123456789abcde", "0123456789abcde"},
      {"123e4567-e89b-12d3-a456-426614174000", "_id"},
      {"123E4567-E89B-12D3-A456-426614174000", "_id"},
      {std::string(24, 's'), std::string(24, 's')},
      {std::string(25, 's'), "_id"},
      {"中文标题中文标题中文标题中文标题中文标题中文标题", "中文标题中文标题中文标题中文标题中文标题中文标题"},  // 24 characters
      {"100%", "100%"},  // not an escape: kept as written
  };
  for (const auto& [segment, expected] : cases) {
    SCOPED_TRACE(segment);
    EXPECT_EQ(redactPathSegment(segment), expected);
  }
}

}  // namespace
}  // namespace ls

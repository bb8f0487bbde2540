/*
 * Checks the WeChat import rules as plain functions, without a database or network: which stored
 * copies deserve a refresh, which HTML marks an old or a verification page, which candidates count
 * as duplicates, how source failures are built, classed and merged, and how marker paths become
 * tags. The refresh cases all start from one healthy article and spoil it in a single respect, so
 * each result can be traced to that change.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/net/url.h"
#include "import/runs/wechat_import_rules.h"

namespace ls {
namespace {

// The host matters to the refresh rule: the same weak articles stop qualifying once their address
// is moved to example.com.
const std::string kWeChatUrl = "https://mp.weixin.qq.com/s?__biz=MzA5&mid=1&idx=1&sn=aaa";

// This baseline must itself need no refresh, which the first assertion of the refresh test
// confirms; otherwise the weak cases would prove nothing.
Article healthyWeChatArticle() {
  Article a;
  a.sourceUrl = kWeChatUrl;
  a.contentLength = 500;
  a.characterCount = 500;
  a.contentHtml = "<article><p>正文</p></article>";
  return a;
}

TEST(WeChatImportRules, RefreshesOnlyWeakWeChatCopies) {
  EXPECT_FALSE(shouldRefreshExistingWeChatImport(healthyWeChatArticle()));

  std::vector<std::pair<std::string, Article>> weak;
  auto a = healthyWeChatArticle();
  // 99 characters call for a refresh and the baseline's 500 do not, so the limit lies somewhere
  // above 99.
  a.characterCount = 99;
  weak.emplace_back("99 characters", a);
  a = healthyWeChatArticle();
  a.contentLength = 10;
  weak.emplace_back("short content", a);
  a = healthyWeChatArticle();
  a.qualityStatus = ImportQualityStatus::needsReview;
  weak.emplace_back("needs review", a);
  a = healthyWeChatArticle();
  // The app shell warning comes second in the list, so the rule has to look past the first
  // warning.
  a.importWarnings = {ImportWarning::missingImages, ImportWarning::appShell};
  weak.emplace_back("app shell", a);
  a = healthyWeChatArticle();
  a.importWarnings = {ImportWarning::extractorFailed};
  weak.emplace_back("extractor failed", a);
  a = healthyWeChatArticle();
  a.contentHtml = "<div class=\"rich_media_content\">x</div>";
  weak.emplace_back("legacy markup", a);
  for (const auto& [name, article] : weak) EXPECT_TRUE(shouldRefreshExistingWeChatImport(article)) << name;

  // Each pair is copied here, so changing the address does not touch the entries in weak.
  for (auto [name, article] : weak) {
    article.sourceUrl = "https://example.com/post";
    EXPECT_FALSE(shouldRefreshExistingWeChatImport(article)) << name;
  }
}

// Legacy markers are matched as case-sensitive text, so RICH_MEDIA_CONTENT is not recognised.
// Verification markers are accepted in upper and mixed case. The weaker signals need company:
// cgiData counts only with poc_token beside it, and the notice 当前环境异常 is not enough alone.
TEST(WeChatImportRules, LegacyAndVerificationPages) {
  EXPECT_TRUE(isLegacyUnnormalizedWeChatHtml("<h1 id=rich_media_title>"));
  EXPECT_TRUE(isLegacyUnnormalizedWeChatHtml("<div class=js_darkmode__1>"));
  EXPECT_TRUE(isLegacyUnnormalizedWeChatHtml("<div id=readability-page-1>"));
  EXPECT_FALSE(isLegacyUnnormalizedWeChatHtml("<div class=RICH_MEDIA_CONTENT>"));

  EXPECT_TRUE(isLikelyWeChatVerificationHtml("<script src=WAPPOC_APPMSGCAPTCHA.js>"));
  EXPECT_TRUE(isLikelyWeChatVerificationHtml("mmbizwap:secitptpage/verify.html"));
  EXPECT_TRUE(isLikelyWeChatVerificationHtml("x SecitPtPage/Template/Verify x"));
  EXPECT_TRUE(isLikelyWeChatVerificationHtml("window.cgiData = {target_url: '', poc_token: ''}"));
  EXPECT_FALSE(isLikelyWeChatVerificationHtml("window.cgiData = {target_url: ''}"));
  EXPECT_TRUE(isLikelyWeChatVerificationHtml("<p>当前环境异常，完成验证后即可继续访问。</p><a>去验证</a>"));
  EXPECT_FALSE(isLikelyWeChatVerificationHtml("<p>当前环境异常</p>"));
}

// Candidates with the same key stand for the same article, while different byte counts keep them
// unequal to each other. The address has to parse, because the result is dereferenced unchecked.
WeChatArticleCandidate ruleCandidate(const std::string& key, std::int64_t bytes, const std::string& path = "") {
  const auto url = *Url::parse("https://mp.weixin.qq.com/s?sn=" + key);
  return WeChatArticleCandidate(url, url, key, path, std::nullopt, bytes);
}

// Tracing {a1, b, a2, c, b} against {a2, b}: a1 shares a key with a2 but is not the selected copy,
// so it is reported; the first b and a2 are the selected ones; c has no selected counterpart; the
// second b is surplus. That leaves {a1, b}, in input order.
TEST(WeChatImportRules, DuplicateCandidatesAreWhatDeduplicationDropped) {
  const auto a1 = ruleCandidate("a", 10), a2 = ruleCandidate("a", 20), b = ruleCandidate("b", 5), c = ruleCandidate("c", 1);
  // Selected keeps a2 (larger) and b; c was never selected.
  const std::vector<WeChatArticleCandidate> selected = {a2, b};
  EXPECT_EQ(duplicateWeChatArticleCandidates({a1, b, a2, c, b}, selected),
            (std::vector<WeChatArticleCandidate>{a1, b}));
  EXPECT_TRUE(duplicateWeChatArticleCandidates({}, selected).empty());
  EXPECT_TRUE(duplicateWeChatArticleCandidates({a2, b}, selected).empty());
}

TEST(WeChatImportRules, SourceFailures) {
  EXPECT_EQ(weChatAXEnumerationSourceFailure(true, "需要辅助功能权限"),
            (BrowserSourceFailure{"WeChat", "com.tencent.xinWeChat", "wechat_accessibility_denied", "需要辅助功能权限"}));
  EXPECT_EQ(weChatAXEnumerationSourceFailure(false, "x").diagnosticCode, "wechat_ax_window_enumeration_failed");

  EXPECT_TRUE(isNonBlockingWeChatSourceFailure(weChatDecryptedDbRefreshFailure(true)));
  EXPECT_TRUE(isNonBlockingWeChatSourceFailure(weChatDecryptedDbRefreshFailure(false)));
  EXPECT_TRUE(isNonBlockingWeChatSourceFailure(weChatAXEnumerationSourceFailure(true, "")));
  EXPECT_TRUE(isNonBlockingWeChatSourceFailure(weChatAXEnumerationSourceFailure(false, "")));
  // Only the application identifier differs here from the accessibility failure accepted just
  // above, so the name and diagnostic code alone do not make a failure non-blocking.
  EXPECT_FALSE(isNonBlockingWeChatSourceFailure(
      {"WeChat", "com.google.Chrome", "wechat_accessibility_denied", ""}));
  EXPECT_FALSE(isNonBlockingWeChatSourceFailure(
      {"Google Chrome", "com.google.Chrome", "chrome_extension_bridge_unavailable", ""}));

  EXPECT_EQ(weChatDecryptedDbRefreshFailure(true).diagnosticCode, "wechat_decrypted_db_refresh_timeout");
  EXPECT_EQ(weChatDecryptedDbRefreshFailure(false).message,
            "微信群数据库未更新（Nessamo 刷新失败，可能缺少新分片 key）；已继续读取现有明文库");

  // The two failures differ only in their message, so the message is part of equality. Merging
  // keeps the first appearance of each, in order.
  const BrowserSourceFailure x{"A", "a", "c", "m"}, y{"A", "a", "c", "m2"};
  EXPECT_EQ(mergedSourceFailures({x, y, x, y, x}), (std::vector<BrowserSourceFailure>{x, y}));
}

// A source failure belongs to no article, so its row carries the source's identifier as both
// domain and address. The reason is the failure's display message, and the separate failure code
// stays unset.
TEST(WeChatImportRules, StandaloneSourceFailureRow) {
  const BrowserSourceFailure failure = weChatDecryptedDbRefreshFailure(true);
  const auto attempt = makeStandaloneSourceFailureAttempt(failure, Timestamp{});
  EXPECT_EQ(attempt.id, 0);
  EXPECT_EQ(attempt.domain, "local.nessamo.refresh");
  EXPECT_EQ(attempt.sourceUrl, "local.nessamo.refresh");
  EXPECT_EQ(attempt.result, ImportAttemptResult::sourceFailed);
  EXPECT_EQ(attempt.extractor, "browser_source");
  EXPECT_EQ(attempt.failureReason, failure.displayMessage());
  EXPECT_FALSE(attempt.failureCode.has_value());
}

// The day is what follows the last colon, so a group name may contain colons itself:
// 读书会:2024:2025-01-02 splits into 读书会:2024 and 2025-01-02. An empty group, an empty day, a missing
// separator or a missing prefix gives no tags at all.
TEST(WeChatImportRules, DatabaseMarkerTags) {
  EXPECT_EQ(weChatDbSourceTags("wechat-db:读书会:2024:2025-01-02"),
            (std::vector<std::string>{"微信群:读书会:2024", "2025-01-02"}));
  EXPECT_EQ(weChatDbSourceTags("wechat-db:群:2025-01-02"), (std::vector<std::string>{"微信群:群", "2025-01-02"}));
  for (const char* path : {"wechat-db:nocolon", "wechat-db::2025-01-02", "wechat-db:群:", "/cache/f_000001", ""}) {
    EXPECT_FALSE(weChatDbSourceTags(path).has_value()) << path;
  }
}

}  // namespace
}  // namespace ls

/*
 * Holds the WeChat decisions that the import code shares: text and field checks on articles and
 * pages, the duplicate list, and the building and sorting of source failures. The functions work
 * on their arguments alone and keep no state. Several are tied by literal strings: the failure
 * builders write identifiers and codes that the non-blocking check compares, and the tag reader
 * expects the marker prefix that candidate selection also tests.
 */
#include "import/runs/wechat_import_rules.h"

#include <algorithm>
#include <map>

#include "core/importing/import_source_definition.h"
#include "core/text/text.h"

namespace ls {

bool shouldRefreshExistingWeChatImport(const Article& article) {
  if (resolveImportRoute(article.sourceUrl).sourceKind != ImportSourceKind::wechat) return false;
  // Either count below 100 is enough: 99 characters cause a refresh, while 100 in both fields goes
  // on to the next checks.
  if (article.contentLength < 100 || article.characterCount < 100) return true;
  if (article.qualityStatus == ImportQualityStatus::needsReview) return true;
  const auto& warnings = article.importWarnings;
  const auto has = [&](ImportWarning warning) {
    return std::find(warnings.begin(), warnings.end(), warning) != warnings.end();
  };
  if (has(ImportWarning::shortText) || has(ImportWarning::appShell) || has(ImportWarning::extractorFailed)) return true;
  // Comes last, so the stored HTML is searched only when the cheaper field checks have not
  // decided.
  return isLegacyUnnormalizedWeChatHtml(article.contentHtml);
}

bool isLegacyUnnormalizedWeChatHtml(std::string_view html) {
  for (const std::string_view marker : {"rich_media_title", "rich_media_content", "js_darkmode__", "readability-page-1"}) {
    if (html.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

bool isLikelyWeChatVerificationHtml(std::string_view html) {
  const std::string lowered = text::toLower(html);
  const auto has = [&](std::string_view marker) { return lowered.find(marker) != std::string::npos; };
  // One of these markers is enough. They must be written in lower case, since they are searched in
  // the lowered text.
  if (has("mmbizwap:secitptpage/verify.html") || has("secitptpage/template/verify") || has("wappoc_appmsgcaptcha")) {
    return true;
  }
  // These three can occur separately in other pages, so they count only together.
  if (has("window.cgidata") && has("target_url") && has("poc_token")) return true;
  // The two Chinese phrases must both appear; lower-casing does not matter for them, so the
  // original text is searched.
  return html.find("当前环境异常") != std::string_view::npos && html.find("去验证") != std::string_view::npos;
}

std::vector<WeChatArticleCandidate> duplicateWeChatArticleCandidates(const std::vector<WeChatArticleCandidate>& from,
                                                                     const std::vector<WeChatArticleCandidate>& selected) {
  std::vector<WeChatArticleCandidate> duplicates;
  if (from.empty()) return duplicates;
  std::map<std::string, const WeChatArticleCandidate*, std::less<>> byKey;
  // Keeps the first selected candidate for a key. The map holds pointers into `selected`, which
  // stays unchanged during the call.
  for (const auto& candidate : selected) byKey.try_emplace(candidate.identityKey, &candidate);
  std::map<std::string, bool, std::less<>> selectedSeen;
  for (const auto& candidate : from) {
    const auto found = byKey.find(candidate.identityKey);
    if (found == byKey.end()) continue;
    bool& seen = selectedSeen[candidate.identityKey];
    // Skips one appearance of the selected candidate per key. If A1 and A2 share a key and A1 is
    // selected, the input A1, A2, A1 yields A2 and the second A1.
    if (!seen && candidate == *found->second) {
      seen = true;
      continue;
    }
    duplicates.push_back(candidate);
  }
  return duplicates;
}

BrowserSourceFailure weChatAXEnumerationSourceFailure(bool accessibilityDenied, std::string message) {
  return {"WeChat", "com.tencent.xinWeChat",
          accessibilityDenied ? "wechat_accessibility_denied" : "wechat_ax_window_enumeration_failed",
          std::move(message)};
}

// The bundle identifier and the code must both match. These literals have to stay equal to those
// in the two failure builders, or their failures would be judged blocking.
bool isNonBlockingWeChatSourceFailure(const BrowserSourceFailure& failure) {
  if (failure.sourceBundleId == "local.nessamo.refresh") {
    return failure.diagnosticCode == "wechat_decrypted_db_refresh_failed" ||
           failure.diagnosticCode == "wechat_decrypted_db_refresh_timeout";
  }
  if (failure.sourceBundleId == "com.tencent.xinWeChat") {
    return failure.diagnosticCode == "wechat_ax_window_enumeration_failed" ||
           failure.diagnosticCode == "wechat_accessibility_denied";
  }
  return false;
}

std::vector<BrowserSourceFailure> mergedSourceFailures(const std::vector<BrowserSourceFailure>& failures) {
  std::vector<BrowserSourceFailure> kept;
  for (const auto& failure : failures) {
    // A linear search keeps the order of first appearance and needs only equality, not an ordering
    // or a hash.
    if (std::find(kept.begin(), kept.end(), failure) == kept.end()) kept.push_back(failure);
  }
  return kept;
}

ImportAttempt makeStandaloneSourceFailureAttempt(const BrowserSourceFailure& failure, Timestamp occurredAt) {
  return ImportAttempt(0, failure.sourceBundleId, failure.sourceBundleId, ImportSourceKind::normalWeb,
                       CapturePath::unknown, ImportAttemptResult::sourceFailed, ImportEntryPoint::unknown,
                       ImportSanitizationMode::notApplicable, ImportImageCounts(0, 0, 0), 0, 0, std::nullopt, {}, false,
                       0, std::nullopt, "browser_source", failure.displayMessage(), false, occurredAt);
}

BrowserSourceFailure weChatDecryptedDbRefreshFailure(bool timedOut) {
  if (timedOut) {
    return {"微信群数据库", "local.nessamo.refresh", "wechat_decrypted_db_refresh_timeout",
            "微信群数据库未更新（Nessamo 刷新超时，可能缺少新分片 key）；已继续读取现有明文库"};
  }
  return {"微信群数据库", "local.nessamo.refresh", "wechat_decrypted_db_refresh_failed",
          "微信群数据库未更新（Nessamo 刷新失败，可能缺少新分片 key）；已继续读取现有明文库"};
}

std::optional<std::vector<std::string>> weChatDbSourceTags(std::string_view sourceFilePath) {
  constexpr std::string_view prefix = "wechat-db:";
  if (!sourceFilePath.starts_with(prefix)) return std::nullopt;
  const std::string_view rest = sourceFilePath.substr(prefix.size());
  // The last colon is used because a group label may contain colons: "wechat-db:a:b:day" gives the
  // label "a:b" and the day "day".
  const auto colon = rest.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view label = rest.substr(0, colon);
  const std::string_view day = rest.substr(colon + 1);
  if (label.empty() || day.empty()) return std::nullopt;
  return std::vector<std::string>{"微信群:" + std::string(label), std::string(day)};
}

}  // namespace ls

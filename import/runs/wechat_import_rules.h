#pragma once

// WeChat rules shared by the import roads: when a stored WeChat article is imported again, how
// WeChat's verification page and legacy pages are told, which candidates de-duplication dropped,
// and how failures of the WeChat sources are built, judged, merged and recorded.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/importing/import_attempt.h"
#include "core/records/article.h"
#include "core/time/timestamp.h"
#include "core/wechat/wechat_article_candidate.h"
#include "import/capture/browser_source_failure.h"

namespace ls {

// A stored WeChat article that is thin, needs review, carries a short-text, app-shell or
// extractor warning, or still holds legacy page markup. Never true for other sources.
bool shouldRefreshExistingWeChatImport(const Article& article);

// "rich_media_title", "rich_media_content", "js_darkmode__" or "readability-page-1" (case-sensitive).
bool isLegacyUnnormalizedWeChatHtml(std::string_view html);

// WeChat's "environment abnormal, verify" page instead of an article.
bool isLikelyWeChatVerificationHtml(std::string_view html);

// The members of `from` that share an identity key with a `selected` candidate but are not its
// first equal appearance, in order.
std::vector<WeChatArticleCandidate> duplicateWeChatArticleCandidates(const std::vector<WeChatArticleCandidate>& from,
                                                                     const std::vector<WeChatArticleCandidate>& selected);

// The failure of listing WeChat's windows: "wechat_accessibility_denied" when access was refused,
// "wechat_ax_window_enumeration_failed" otherwise, with the error's description as message.
BrowserSourceFailure weChatAXEnumerationSourceFailure(bool accessibilityDenied, std::string message);

// The database refresh and window-listing failures, which never end a batch on their own.
bool isNonBlockingWeChatSourceFailure(const BrowserSourceFailure& failure);

// Each failure once (all four fields), at the place it first appears.
std::vector<BrowserSourceFailure> mergedSourceFailures(const std::vector<BrowserSourceFailure>& failures);

// The import-attempt row of a source failure reported outside a batch: result source_failed,
// extractor "browser_source", the bundle identifier as domain and URL, the display message as
// failure reason.
ImportAttempt makeStandaloneSourceFailureAttempt(const BrowserSourceFailure& failure, Timestamp occurredAt);

// The decrypted WeChat database's refresh, as a source failure: a failed or unlaunched refresh,
// or one that timed out.
BrowserSourceFailure weChatDecryptedDbRefreshFailure(bool timedOut);

// The tags of an article imported from the decrypted database: "微信群:<label>" and the share day,
// read from a "wechat-db:<label>:<day>" marker split at its last colon; nothing for any other
// path or an empty label or day.
std::optional<std::vector<std::string>> weChatDbSourceTags(std::string_view sourceFilePath);

}  // namespace ls

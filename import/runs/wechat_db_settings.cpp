/*
 * Connects the stored database settings to the import: loads and saves them, turns recent group
 * articles into candidates, and tags the articles created from them. A candidate carries its group
 * and day in a source path marker, which the tagging step reads back once the article has an id.
 * Loading, saving and tagging swallow their errors, while candidate building lets errors from the
 * source through.
 */
#include "import/runs/wechat_db_settings.h"

#include "core/storage/article_store.h"
#include "core/storage/settings_store.h"
#include "core/wechat/wechat_article_cache_scanner.h"
#include "import/runs/wechat_import_rules.h"
#include "import/wechat/wechat_decrypted_db_source.h"

namespace ls {

// The try covers both the read and the parsing, so a failure in either gives a default
// configuration.
WeChatDbConfig loadWeChatDbConfig(const SettingsStore& settings) {
  try {
    return WeChatDbConfig::fromStoredValue(settings.get(std::string(WeChatDbConfig::settingsKey)));
  } catch (...) {
    return WeChatDbConfig{};
  }
}

void storeWeChatDbConfig(const SettingsStore& settings, const WeChatDbConfig& config) {
  settings.set(std::string(WeChatDbConfig::settingsKey), config.toJson());
}

void saveWeChatDbConfig(const SettingsStore& settings, const WeChatDbConfig& config) {
  try {
    storeWeChatDbConfig(settings, config);
  } catch (...) {
    // The earlier value stays.
  }
}

std::optional<BrowserSourceFailure> weChatDbRefreshSourceFailure(
    const std::optional<WeChatDecryptedDbRefreshResult>& result) {
  if (!result) return std::nullopt;
  switch (result->kind) {
    case WeChatDecryptedDbRefreshResult::Kind::succeeded: return std::nullopt;
    case WeChatDecryptedDbRefreshResult::Kind::failed:
    case WeChatDecryptedDbRefreshResult::Kind::launchFailed: return weChatDecryptedDbRefreshFailure(false);
    case WeChatDecryptedDbRefreshResult::Kind::timedOut: return weChatDecryptedDbRefreshFailure(true);
  }
  return std::nullopt;
}

std::vector<WeChatArticleCandidate> makeWeChatDecryptedDbCandidates(
    bool founderFeaturesEnabled, const WeChatDbConfig& config,
    const std::function<std::optional<std::string>()>& autodetectRoot, Timestamp now) {
  std::vector<WeChatArticleCandidate> candidates;
  if (!founderFeaturesEnabled || !config.enabled) return candidates;
  std::vector<WeChatDecryptedDbSource::GroupEntry> groups;
  for (const auto& [username, label] : config.enabledGroups()) groups.push_back({username, label});
  // Returns before the root is looked for, so autodetection does not run when there is no group to
  // read.
  if (groups.empty()) return candidates;
  std::string root = config.decryptedDbRoot;
  // A configured root wins; detection is asked only when it is empty, and may itself find nothing.
  if (root.empty() && autodetectRoot) root = autodetectRoot().value_or("");
  if (root.empty()) return candidates;
  const WeChatDecryptedDbSource source(root, std::move(groups), 24);
  for (const auto& article : source.recentArticles(now)) {
    // The scanner decides whether the link is an article and supplies its key, so database
    // candidates can be matched with those from tabs and windows. Links it rejects are skipped.
    const auto candidate = WeChatArticleCacheScanner::clipboardArticleCandidate(article.url);
    if (!candidate) continue;
    // The link fields come from the scanner, but the path marker and share time come from the
    // database article.
    candidates.emplace_back(candidate->signedURL, candidate->redactedURL, candidate->identityKey,
                            article.sourceFilePathMarker(), article.sharedAt, 0);
  }
  return candidates;
}

void applyWeChatDbSourceTagsIfNeeded(const ArticleStore& articles, std::int64_t articleId,
                                     const std::string& sourceFilePath) {
  // No tags means the path is not a complete database marker, and the store is not touched.
  const auto tags = weChatDbSourceTags(sourceFilePath);
  if (!tags) return;
  try {
    articles.updateClassification(articleId, *tags, "");
  } catch (...) {
    // The article stays as it was created.
  }
}

AutoImportSettings autoImportSettings(const WeChatDbConfig& config) {
  // The values are matched by position, so their order must follow the fields of
  // AutoImportSettings.
  return {config.enabled, config.autoImportEnabled, config.autoImportIntervalMinutes};
}

AutoImportSettings autoImportSettings(const RssConfig& config) {
  return {config.enabled, config.autoImportEnabled, config.autoImportIntervalMinutes};
}

}  // namespace ls

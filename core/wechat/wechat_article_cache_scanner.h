#pragma once

// The pure link rules of WeChat public-account articles: which links are articles, their
// canonical, redacted and identity forms, candidates from cache files and from free text, and
// de-duplication. Every function cleans its text first (trimmed, "&amp;" read as "&"), never
// throws and answers nothing for text it cannot use. The same type scans the client's cache
// folders for such links (wechat_article_cache_scan.cpp).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/net/url.h"
#include "core/time/timestamp.h"
#include "core/wechat/wechat_article_cache_scan_report.h"
#include "core/wechat/wechat_article_candidate.h"

namespace ls {

class WeChatFileManager;

struct WeChatArticleCacheScanner {
  // Lower-case query names whose values are masked; membership is tested on the lower-cased name.
  static const std::set<std::string, std::less<>>& sensitiveWeChatQueryNames();
  // Lower-case query names dropped from short links taken from free text.
  static const std::set<std::string, std::less<>>& clipboardNoiseWeChatQueryNames();

  // scheme://host/s?__biz=…&mid=…&idx=…&sn=… and nothing else; the scheme lower-cased ("https"
  // when the text has none), the host lower-cased with any "www." kept.
  static std::optional<std::string> canonicalArticleURLString(std::string_view text);
  // "__biz|mid|idx|sn" of a full article link.
  static std::optional<std::string> articleIdentityKey(std::string_view text);
  // The full article link with its fragment dropped and sensitive values masked.
  static std::optional<Url> redactedArticleURL(std::string_view text);

  // A candidate from a full article link found in a cache file.
  static std::optional<WeChatArticleCandidate> articleCandidate(std::string_view text, std::string sourceFilePath,
                                                                std::optional<Timestamp> sourceModifiedAt,
                                                                std::int64_t sourceByteCount);
  // A candidate from free text: a full article link, else a short link ("/s/…" or "/s" without
  // the four required values) with noise and tracking items dropped and sensitive values masked.
  static std::optional<WeChatArticleCandidate> clipboardArticleCandidate(std::string_view text);
  static std::vector<WeChatArticleCandidate> clipboardArticleCandidates(const std::vector<std::string>& texts);

  // One candidate per identity key, keys in order of first appearance; a later duplicate wins
  // only with a strictly larger cache file.
  static std::vector<WeChatArticleCandidate> deduplicate(const std::vector<WeChatArticleCandidate>& candidates);

  // --- scanning the client's browser caches ---

  // Cache files are outside input: a larger one is left unread and counted as unreadable.
  static constexpr std::size_t maximumCacheFileBytes = std::size_t{32} << 20;

  // Finds the cache roots under `searchRoot` (the client's data folder, a profile collection, a
  // profile or a cache directory), reads their files changed at or after `modifiedAfter` (all
  // files without it), newest first, and gathers the article links they hold. Never throws:
  // every problem becomes a count or a skip reason. Blocking file reads: not for the interface
  // thread.
  WeChatArticleCacheScanReport scanCache(const std::filesystem::path& searchRoot,
                                         std::optional<Timestamp> modifiedAfter,
                                         const WeChatFileManager& fileManager) const;
  // The candidates of one cache file's bytes, de-duplicated within the file.
  std::vector<WeChatArticleCandidate> scan(std::string_view data, const std::string& sourceFilePath,
                                           std::optional<Timestamp> sourceModifiedAt) const;
  // Every "https://<article host>/s?" in the bytes, extended over printable ASCII up to a quote,
  // "<", ">", a backslash or a grave accent; in order, never overlapping.
  static std::vector<std::string> articleURLStrings(std::string_view data);
};

}  // namespace ls

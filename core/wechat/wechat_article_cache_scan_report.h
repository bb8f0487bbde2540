#pragma once

// What a scan of the WeChat client's browser caches found: the candidates, one diagnostic per
// cache root looked for, file counts, and a guidance text for the newer client layout.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/raw_value.h"
#include "core/wechat/wechat_article_candidate.h"

namespace ls {

// Stored by the case name.
enum class WeChatArticleCacheLayout { radiumCacheData, chromiumCacheData, simpleCache, profileRoot, webKitNetworkCache };

enum class WeChatArticleCacheSkipReason {
  missing,            // not there, or not a folder
  noCacheDirectory,   // a profile without any cache directory
  noCacheFiles,       // no file passed the listing filters
  noArticleCandidates,
  unreadable,         // the folder cannot be listed
  unsupportedLayout,  // reported, never scanned
};

std::string_view toRaw(WeChatArticleCacheLayout value);
std::string_view toRaw(WeChatArticleCacheSkipReason value);
template <>
std::optional<WeChatArticleCacheLayout> fromRaw<WeChatArticleCacheLayout>(std::string_view raw);
template <>
std::optional<WeChatArticleCacheSkipReason> fromRaw<WeChatArticleCacheSkipReason>(std::string_view raw);

struct WeChatArticleCacheRootDiagnostic {
  std::string path;
  WeChatArticleCacheLayout layout = WeChatArticleCacheLayout::profileRoot;
  bool exists = false;
  std::int64_t scannedFileCount = 0;
  // Per-file de-duplicated counts, summed, before the report-wide de-duplication.
  std::int64_t candidateCount = 0;
  // Absent when the root gave at least one candidate.
  std::optional<WeChatArticleCacheSkipReason> skippedReason;

  friend bool operator==(const WeChatArticleCacheRootDiagnostic&, const WeChatArticleCacheRootDiagnostic&) = default;
};

struct WeChatArticleCacheScanReport {
  static constexpr std::string_view weChat4ClipboardGuidance = "微信 4.x 请用复制链接";

  std::vector<WeChatArticleCandidate> candidates;
  std::vector<WeChatArticleCacheRootDiagnostic> roots;
  std::int64_t scannedFileCount = 0;
  std::int64_t unreadableFileCount = 0;
  std::optional<std::string> diagnosticMessage;

  // The same report with at most `limit` candidates (none below 1).
  WeChatArticleCacheScanReport limitingCandidates(std::int64_t limit) const;

  friend bool operator==(const WeChatArticleCacheScanReport&, const WeChatArticleCacheScanReport&) = default;
};

}  // namespace ls

#pragma once

// The front that lists recently seen article links from the WeChat client's browser caches.
//
// The client's data folder is a setting here: the desktop client's sandboxed folder of the
// platform the app first shipped on does not exist on Linux. By default the profiles folder of the
// Linux client's embedded browser ("~/.xwechat/radium/web/profiles") is searched; the user
// default "ls.wechat.cacheProfileRoot" names any other folder (a data folder, a profiles folder,
// a profile or a cache directory, as the scanner reads them).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/time/clock.h"
#include "core/wechat/wechat_article_cache_scanner.h"

namespace ls {

class UserDefaults;
class WeChatFileManager;

class WeChatArticleCapture {
 public:
  // How far back the cache is searched when no date is given, in seconds.
  static constexpr double defaultCandidateWindow = 86400;
  static constexpr std::string_view profileRootDefaultsKey = "ls.wechat.cacheProfileRoot";

  WeChatArticleCapture(std::filesystem::path profileRoot, const WeChatFileManager& fileManager,
                       WeChatArticleCacheScanner scanner = {},
                       std::shared_ptr<const Clock> clock = SystemClock::shared());

  // "~/.xwechat/radium/web/profiles" under the home folder; a relative path without a home.
  static std::filesystem::path defaultProfileRoot();
  // The folder the user set under profileRootDefaultsKey (an absolute path), else the default.
  static std::filesystem::path configuredProfileRoot(const UserDefaults& defaults);

  const std::filesystem::path& profileRoot() const { return profileRoot_; }

  // The scan of files changed since `modifiedAfter` (the last day without it), cut to `limit`
  // candidates; roots, counts and message as the scan gave them. Never throws; reads files, so
  // not for the interface thread.
  WeChatArticleCacheScanReport recentArticleCandidateReport(std::int64_t limit,
                                                            std::optional<Timestamp> modifiedAfter = std::nullopt) const;
  std::vector<WeChatArticleCandidate> recentArticleCandidates(std::int64_t limit,
                                                              std::optional<Timestamp> modifiedAfter = std::nullopt) const;

 private:
  std::filesystem::path profileRoot_;
  const WeChatFileManager& fileManager_;
  WeChatArticleCacheScanner scanner_;
  std::shared_ptr<const Clock> clock_;
};

}  // namespace ls

/*
 * Lists article candidates by giving a folder, a cut-off time and a file manager to the cache
 * scanner and trimming what comes back. The static functions work out which folder to use; the
 * scan uses the one given to the constructor.
 */
#include "import/wechat/wechat_article_capture.h"

#include <cstdlib>

#include "core/defaults/user_defaults.h"

namespace ls {

// The file manager is kept by reference, so it must outlive this object. A null clock becomes the
// system clock.
WeChatArticleCapture::WeChatArticleCapture(std::filesystem::path profileRoot, const WeChatFileManager& fileManager,
                                           WeChatArticleCacheScanner scanner, std::shared_ptr<const Clock> clock)
    : profileRoot_(std::move(profileRoot)),
      fileManager_(fileManager),
      scanner_(scanner),
      clock_(clock ? std::move(clock) : SystemClock::shared()) {}

std::filesystem::path WeChatArticleCapture::defaultProfileRoot() {
  const char* home = std::getenv("HOME");
  // Without HOME, or with an empty one, the base is empty and the result is relative to the
  // working directory.
  const std::filesystem::path base = home && *home ? std::filesystem::path(home) : std::filesystem::path();
  return base / ".xwechat/radium/web/profiles";
}

std::filesystem::path WeChatArticleCapture::configuredProfileRoot(const UserDefaults& defaults) {
  const std::filesystem::path configured = defaults.string(profileRootDefaultsKey);
  // Nothing expands a tilde, so "~/x" counts as relative and yields the default folder.
  if (configured.is_absolute()) return configured;
  return defaultProfileRoot();
}

WeChatArticleCacheScanReport WeChatArticleCapture::recentArticleCandidateReport(
    std::int64_t limit, std::optional<Timestamp> modifiedAfter) const {
  const Timestamp cutOff =
      modifiedAfter.value_or(clock_->now() - std::chrono::seconds(static_cast<std::int64_t>(defaultCandidateWindow)));
  // The scan never sees the limit, so a small one does not shorten it.
  return scanner_.scanCache(profileRoot_, cutOff, fileManager_).limitingCandidates(limit);
}

std::vector<WeChatArticleCandidate> WeChatArticleCapture::recentArticleCandidates(
    std::int64_t limit, std::optional<Timestamp> modifiedAfter) const {
  return recentArticleCandidateReport(limit, modifiedAfter).candidates;
}

}  // namespace ls

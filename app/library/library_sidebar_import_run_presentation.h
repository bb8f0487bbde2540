#pragma once

// What the library column's import button and banner show for each state of the browser batch
// import. Pure; nothing here fails.

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "import/runs/import_run_types.h"

namespace ls {

struct LibrarySidebarImportRingProgress {
  double fraction = 0;  // 0 to 1
  bool isIndeterminate = false;
  std::optional<std::string> digitText;
  bool operator==(const LibrarySidebarImportRingProgress&) const = default;
};

struct LibrarySidebarImportButtonMode {
  enum class Kind { running, idle, done, failed };
  Kind kind = Kind::idle;
  LibrarySidebarImportRingProgress progress;  // of running only
  bool operator==(const LibrarySidebarImportButtonMode&) const = default;
};

struct LibrarySidebarImportRunContent {
  LibrarySidebarImportButtonMode buttonMode;
  std::optional<std::string> bannerText;
  bool isBannerError = false;
  bool isBannerRunning = false;
  std::string accessibilityLabel;
  std::string hoverHint;
  std::optional<ChromeImportRecoveryAction> recoveryAction;
  std::vector<std::string> selfOwnedSkippedUrls;
  bool operator==(const LibrarySidebarImportRunContent&) const = default;
};

namespace LibrarySidebarImportRunPresentation {

LibrarySidebarImportRunContent content(const ChromeImportRunState& state);
std::optional<std::string> sourceFailureLine(std::span<const BrowserSourceFailure> failures,
                                             std::int64_t unresponsiveSkippedCount);
std::string phaseAccessibilityLabel(const ImportProgressSnapshot& snapshot);
std::string sourceFailureReasonText(std::span<const BrowserSourceFailure> failures);

}  // namespace LibrarySidebarImportRunPresentation

namespace LibrarySidebarImportPresentation {
// The skipped pages of the app's own site, each once, in order.
std::vector<std::string> selfOwnedSkippedUrls(std::span<const ChromeSkippedItem> items);
}

}  // namespace ls

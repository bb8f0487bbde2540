#pragma once

// The dry run of a browser batch: what the batch would do with every tab and WeChat candidate,
// with counts, an estimate and the routes in use; nothing is captured, stored or recorded.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "import/capture/chrome_capture_snapshots.h"
#include "import/runs/chrome_batch_candidates.h"
#include "import/runs/import_run_types.h"

namespace ls {

struct ChromeImportPlanInputs {
  // The enumeration of the capture source.
  std::vector<ChromeCaptureWindowSnapshot> windows;
  // The capture source's display name.
  std::string browserAppName;
  // currentWeChatArticleCandidateSelection with the browser WeChat candidates and the limit 10.
  std::function<CurrentWeChatArticleCandidateSelection(const std::vector<WeChatArticleCandidate>&)> selectWeChat;
  // findArticleBySourceUrl; read errors are thrown and end the plan.
  std::function<std::optional<Article>(const std::string& key)> findArticle;
};

// Tests the tabs in the plan's own order (the non-article test before the duplicate test, the
// library before the deferred test), then the WeChat import, duplicate and closed-window
// candidates.
ChromeImportPlan buildChromeImportPlan(const ChromeImportPlanInputs& inputs);

}  // namespace ls

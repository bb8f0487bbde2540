#pragma once

// A batch that reached nothing because every browser source failed: the automation failure of
// browserSourceFailureBatchMessage, which keeps the failures themselves for the words the
// interface shows.

#include <utility>
#include <vector>

#include "import/capture/browser_source_failure.h"
#include "import/capture/chrome_capture_error.h"
#include "import/runs/batch_import_rules.h"

namespace ls {

class BrowserSourcesFailedError final : public ChromeCaptureError {
 public:
  explicit BrowserSourcesFailedError(std::vector<BrowserSourceFailure> failures)
      : ChromeCaptureError(automationFailed(browserSourceFailureBatchMessage(failures))), failures_(std::move(failures)) {}

  const std::vector<BrowserSourceFailure>& failures() const noexcept { return failures_; }

 private:
  std::vector<BrowserSourceFailure> failures_;
};

}  // namespace ls

#pragma once

// Per-browser failures of a capture that reads several browsers.

#include <vector>

#include "import/capture/browser_source_failure.h"

namespace ls {

class BrowserSourceFailureReporting {
 public:
  virtual ~BrowserSourceFailureReporting() = default;
  // The failures of the last enumeration, with failures of later reads appended.
  virtual std::vector<BrowserSourceFailure> lastSourceFailures() const = 0;
};

}  // namespace ls

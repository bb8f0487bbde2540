/*
 * Lets code written against ImportRunServices start imports on an AppServices object, with
 * callbacks in place of awaitable tasks.
 */
#pragma once

// The window's import runs over the application's service object.

#include "app/shell/chrome_import_runs.h"

namespace ls {

class AppServices;

class AppServicesImportRuns final : public ImportRunServices {
 public:
  explicit AppServicesImportRuns(AppServices& services) : services_(services) {}

  void importAllChromeWindows(std::function<void(const ChromeImportProgress&)> progress,
                              std::function<void(BatchOutcome)> done) override;
  void importUrlResult(const std::string& url, bool manualFunctionalSurfaceOverride,
                       std::function<void(LinkOutcome)> done) override;
  bool hasActiveChromeImportBatch() const override;
  void clearActiveChromeImportBatch() override;
  bool featureGate(FeatureGate gate) const override;
  void chromeImportRunChanged(const ChromeImportRunState& state) override;

 private:
  // Not owned: the service object must outlive this adapter, as each call goes straight through
  // the reference.
  AppServices& services_;
};

}  // namespace ls

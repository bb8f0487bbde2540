/*
 * Passes the import calls of a window on to the AppServices object. The two imports come back as
 * coroutine tasks, which deliver() turns into a single callback style; the remaining methods
 * forward directly and return at once.
 */
#include "app/shell/app_services_import_runs.h"

#include <QString>

#include "app/services/app_services.h"

namespace ls {
namespace {

// Runs to its end on its own; `done` hears the value or the error exactly once.
template <class Outcome, class Result>
QCoro::Task<void> deliver(QCoro::Task<Result> task, std::function<void(Outcome)> done) {
  try {
    // Task and callback are taken by value, so they live in the coroutine frame while it is
    // suspended, after the caller has returned.
    Result result = co_await std::move(task);
    done(Outcome(std::move(result)));
  } catch (...) {
    // The callers drop the task that deliver() returns, so an exception not caught here would
    // reach nobody.
    done(Outcome(std::current_exception()));
  }
}

}  // namespace

void AppServicesImportRuns::importAllChromeWindows(std::function<void(const ChromeImportProgress&)> progress,
                                                   std::function<void(BatchOutcome)> done) {
  auto task = services_.importAllChromeWindows(std::move(progress));
  // The returned task is not kept; the result arrives only through done.
  deliver<BatchOutcome, ImportResult>(std::move(task), std::move(done));
}

void AppServicesImportRuns::importUrlResult(const std::string& url, bool manualFunctionalSurfaceOverride,
                                            std::function<void(LinkOutcome)> done) {
  auto task = services_.importUrlResult(QString::fromStdString(url), manualFunctionalSurfaceOverride);
  deliver<LinkOutcome, SingleImportResult>(std::move(task), std::move(done));
}

bool AppServicesImportRuns::hasActiveChromeImportBatch() const { return services_.hasActiveChromeImportBatch(); }

void AppServicesImportRuns::clearActiveChromeImportBatch() { services_.invalidateActiveChromeImportBatch(); }

bool AppServicesImportRuns::featureGate(FeatureGate gate) const { return services_.featureGate(gate); }

void AppServicesImportRuns::chromeImportRunChanged(const ChromeImportRunState& state) {
  services_.setChromeImportRun(state);
}

}  // namespace ls

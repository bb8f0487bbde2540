#pragma once

// The import runs the main window starts: the batch of every open browser tab (pressed again while
// it runs, it cancels it) and the explicit import of pages of the app's own site that a batch
// skipped. Both publish one observable run state, which the library's import button and banner
// show, and end by pointing the library at what was imported through the shared selection.
// Main thread only.

#include <QObject>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/ui/feature_gate.h"
#include "import/runs/import_run_types.h"

namespace ls {

class ArticleListSelection;

// What the runs need of the service object. Callbacks come on the main thread; `done` exactly once.
class ImportRunServices {
 public:
  using BatchOutcome = std::variant<ImportResult, std::exception_ptr>;
  using LinkOutcome = std::variant<SingleImportResult, std::exception_ptr>;

  virtual ~ImportRunServices() = default;
  virtual void importAllChromeWindows(std::function<void(const ChromeImportProgress&)> progress,
                                      std::function<void(BatchOutcome)> done) = 0;
  virtual void importUrlResult(const std::string& url, bool manualFunctionalSurfaceOverride,
                               std::function<void(LinkOutcome)> done) = 0;
  // Whether a batch may still publish; clearing it makes the running batch publish nothing more.
  virtual bool hasActiveChromeImportBatch() const = 0;
  virtual void clearActiveChromeImportBatch() = 0;
  virtual bool featureGate(FeatureGate gate) const = 0;
  // The service object keeps the run state for the other views that show it.
  virtual void chromeImportRunChanged(const ChromeImportRunState&) {}
};

class ChromeImportRuns : public QObject {
  Q_OBJECT

 public:
  // Runs `action` after `delay`; tests fire it themselves.
  using After = std::function<void(std::chrono::milliseconds delay, std::function<void()> action)>;

  ChromeImportRuns(ImportRunServices& services, ArticleListSelection& selection, After after = {},
                   QObject* parent = nullptr);
  ~ChromeImportRuns() override;

  const ChromeImportRunState& state() const { return state_; }
  bool hasTask() const { return task_ != nullptr; }

  void startInlineChromeImport();
  void startExplicitOwnedDomainImports(const std::vector<std::string>& urls);
  // The result banner closed: a shown result or failure gives way to idle; a run goes on.
  void dismissResult();

  // The addresses among `urls` that are pages of the app's own site, each once, in order.
  static std::vector<std::string> acceptedOwnedDomainUrls(const std::vector<std::string>& urls);

 signals:
  void stateChanged();

 private:
  struct Task;
  struct ExplicitRun;

  void setState(ChromeImportRunState state);
  void batchFinished(const std::shared_ptr<Task>& task, ImportRunServices::BatchOutcome outcome);
  void batchCancelled(const ImportResult& result);
  ChromeImportRunState::Done summarized(const ImportResult& result) const;
  void publishDone(ChromeImportRunState::Done done, bool returnToIdle);
  void importNext(const std::shared_ptr<ExplicitRun>& run);
  void explicitFinished(const std::shared_ptr<ExplicitRun>& run);
  void endTask(const std::shared_ptr<Task>& task);

  ImportRunServices& services_;
  ArticleListSelection& selection_;
  After after_;
  ChromeImportRunState state_;
  std::shared_ptr<Task> task_;
  // Lets a pending delayed action see whether the object still exists.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ls

/*
 * Drives two kinds of import, a batch and a one-by-one series, through one published state and one
 * current task. A start sets the state to running and puts a fresh Task in task_; the callbacks
 * keep that Task, so they can tell a cancelled or replaced run from the current one. A run ends as
 * idle, done or failed, and a plain success returns to idle after a delay. Callbacks test a weak
 * copy of alive_ before touching the object, because an import can return after it is gone.
 */
#include "app/shell/chrome_import_runs.h"

#include <QTimer>

#include <algorithm>
#include <optional>

#include "app/ui/import_outcome_policies.h"
#include "app/ui/article_list_selection.h"
#include "app/ui/user_error_text.h"
#include "core/importing/import_failure_taxonomy.h"
#include "core/linkimport/article_link_import_policy.h"
#include "core/metrics/article_library_bucket.h"
#include "import/runs/batch_import_rules.h"
#include "import/watchdog/cancellation_error.h"

namespace ls {

// Shared between the object and the callbacks of one run. Its address identifies the run and its
// flag asks the run to stop; the flag is read when a callback arrives, so setting it does not
// interrupt an import in progress.
struct ChromeImportRuns::Task {
  bool cancelled = false;
};

// Progress of one explicit import, kept alive by the pending callback. Between pages, next is both
// the index of the page to import and the number finished, which equals imported plus existing
// plus the number of failures.
struct ChromeImportRuns::ExplicitRun {
  std::shared_ptr<Task> task;
  std::vector<std::string> accepted;
  std::size_t next = 0;
  std::optional<Article> first;
  std::int64_t imported = 0;
  std::int64_t existing = 0;
  std::vector<ChromeImportFailurePresentation> failures;
};

namespace {

// On a full disk every page fails the same way, and the diagnostics that would say so cannot be
// written either: the banner says why. Failures of other kinds, or a reason that says nothing,
// leave it to the diagnostics.
std::string sharedStorageReason(const ImportResult& result) {
  // The counts must match: three failed pages with two storage failures give an empty string,
  // because one page has no storage reason.
  if (result.failed.empty() || result.storageFailures.size() != result.failed.size()) return {};
  const std::string reason = userErrorClause(result.storageFailures.front());
  if (reason + "。" == kGenericErrorDescription) return {};
  for (const auto& failure : result.storageFailures)
    if (userErrorClause(failure) != reason) return {};
  return reason;
}

// Long enough to read a plain result; anything else stays until it is closed.
constexpr std::chrono::milliseconds kReturnToIdle{6000};

bool isCancellation(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const CancellationError&) {
    return true;
  } catch (...) {
  }
  return false;
}

// Only what was asked for: nothing skipped for a reason, failed or left to the user.
bool isPlainSuccess(const ChromeImportRunState::Done& done) {
  return done.sourceFailures.empty() && done.failedImageCount < 1 && done.selfOwnedSkippedUrls.empty() &&
         done.notArticleSkippedCount < 1 && done.tooShortSkippedCount < 1 && done.failedPageCount < 1;
}

std::int64_t countSkipped(const ImportResult& result, ChromeSkipReason reason) {
  return std::count_if(result.skippedItems.begin(), result.skippedItems.end(),
                       [reason](const ChromeSkippedItem& item) { return item.reason == reason; });
}

ChromeImportRunState running(ImportProgressSnapshot snapshot) {
  return ChromeImportRunState{ChromeImportRunState::Running{std::move(snapshot)}};
}

ImportProgressSnapshot capturing(std::int64_t done, std::int64_t total) {
  ImportProgressSnapshot snapshot;
  snapshot.phase = ImportProgressPhase::capturing;
  snapshot.phaseCompleted = done;
  snapshot.phaseTotal = total;
  // One of four pages gives 0.25; a total of zero gives 0.0 instead of a division by zero.
  snapshot.overallFraction = total > 0 ? std::clamp(double(done) / double(total), 0.0, 1.0) : 0.0;
  return snapshot;
}

// With classified false the code is unknown, which suits a message that sums up several failures.
// Otherwise the diagnostic is classified, and unknown stands in where no code is found.
ChromeImportRunState failed(const ChromeImportFailurePresentation& presentation, bool classified) {
  ChromeImportRunState::Failed failure;
  failure.code = classified ? ImportFailureTaxonomy::classify(ImportAttemptResult::sourceFailed,
                                                              presentation.diagnostic, {})
                                  .value_or(ImportFailureCode::unknown)
                            : ImportFailureCode::unknown;
  failure.message = presentation.message;
  failure.recovery = presentation.recoveryAction;
  return ChromeImportRunState{std::move(failure)};
}

}  // namespace

ChromeImportRuns::ChromeImportRuns(ImportRunServices& services, ArticleListSelection& selection, After after,
                                   QObject* parent)
    : QObject(parent), services_(services), selection_(selection), after_(std::move(after)) {
  if (!after_) {
    // Passing this as the timer's context drops the action if the object is destroyed first.
    after_ = [this](std::chrono::milliseconds delay, std::function<void()> action) {
      QTimer::singleShot(delay, this, std::move(action));
    };
  }
}

ChromeImportRuns::~ChromeImportRuns() {
  *alive_ = false;
  // A run still under way must not reach this object when its import returns.
  if (task_) task_->cancelled = true;
}

void ChromeImportRuns::setState(ChromeImportRunState state) {
  // An equal state is not announced again. The service object hears of a change before the signal
  // goes out, so a slot that asks it finds it already informed.
  if (state == state_) return;
  state_ = std::move(state);
  services_.chromeImportRunChanged(state_);
  emit stateChanged();
}

void ChromeImportRuns::endTask(const std::shared_ptr<Task>& task) {
  // An older run that ends late must not clear the task of the run that replaced it.
  if (task_ == task) task_.reset();
}

void ChromeImportRuns::startInlineChromeImport() {
  // Both kinds of run use this state and task_, so pressing during an explicit import cancels that
  // too. The state stays running until the pending callback arrives.
  if (std::holds_alternative<ChromeImportRunState::Running>(state_.value)) {
    // Pressed again: the batch publishes nothing more and takes the cancelled path when it returns.
    services_.clearActiveChromeImportBatch();
    if (task_) task_->cancelled = true;
    return;
  }
  setState(running(ImportProgressSnapshot{}));
  auto task = std::make_shared<Task>();
  task_ = task;
  std::weak_ptr<bool> alive = alive_;
  services_.importAllChromeWindows(
      [this, task, alive](const ChromeImportProgress& progress) {
        // alive comes first, since services_ can be read only while the object exists. Without the
        // other two tests a report arriving after a cancel would still be shown as progress.
        if (alive.expired() || task->cancelled || !services_.hasActiveChromeImportBatch()) return;
        setState(running(progress.snapshot));
      },
      [this, task, alive](ImportRunServices::BatchOutcome outcome) {
        if (alive.expired()) return;
        batchFinished(task, std::move(outcome));
      });
}

// Turns the outcome of a batch into the final state. An error gives idle for a cancelled run and a
// failure otherwise. A result goes to batchCancelled() if the task or the result says it was
// stopped; else it is summarized and the library is pointed at it.
void ChromeImportRuns::batchFinished(const std::shared_ptr<Task>& task, ImportRunServices::BatchOutcome outcome) {
  if (auto* error = std::get_if<std::exception_ptr>(&outcome)) {
    endTask(task);
    if (task->cancelled || isCancellation(*error)) {
      setState({});
    } else {
      setState(failed(ChromeImportFailurePresentation::make(*error), true));
    }
    return;
  }
  const ImportResult& result = std::get<ImportResult>(outcome);
  if (task->cancelled || result.cancelled) {
    endTask(task);
    batchCancelled(result);
    return;
  }
  ChromeImportRunState::Done done = summarized(result);
  const bool clean = isPlainSuccess(done);
  setState(ChromeImportRunState{done});

  // The first imported article decides the tab and is selected. Without one the policy may still
  // name a tab, and the selection is then emptied so that no article from before stays selected.
  if (!result.imported.empty()) {
    const Article& first = result.imported.front();
    selection_.setRequestedSidebarTab(LibrarySidebarTabs::forBucket(articleLibraryBucket(first)));
    selection_.setArticleId(first.id);
  } else if (auto tab = ImportCompletionPolicy::tabAfterImportResult(result.imported, result.needsReview)) {
    selection_.setRequestedSidebarTab(*tab);
    selection_.setArticleId(std::nullopt);
  }
  selection_.toggleRefresh();
  endTask(task);
  if (clean) publishDone(std::move(done), true);
}

// With nothing new, updated or already in the library the run simply goes back to idle. Otherwise
// the partial result is shown and the list refreshed, while the tab and the selected article stay
// as they were.
void ChromeImportRuns::batchCancelled(const ImportResult& result) {
  const std::int64_t existing = countSkipped(result, ChromeSkipReason::existingInLibrary);
  if (result.newArticleCount <= 0 && result.updatedArticleCount <= 0 && existing == 0) {
    setState({});
    return;
  }
  // What was reached before the stop; the sources and pages not reached are not failures.
  ChromeImportRunState::Done done = summarized(result);
  done.sourceFailures.clear();
  done.unresponsiveSkippedCount = 0;
  done.failedPageCount = 0;
  done.failedPageReason.clear();
  // Failed images and pages skipped as own-site, not an article or too short still count here, so
  // such a partial result stays until it is closed.
  const bool clean = isPlainSuccess(done);
  setState(ChromeImportRunState{done});
  selection_.toggleRefresh();
  if (clean) publishDone(std::move(done), true);
}

ChromeImportRunState::Done ChromeImportRuns::summarized(const ImportResult& result) const {
  ChromeImportRunState::Done done =
      ChromeImportRunState::summarize(result, services_.featureGate(FeatureGate::weChatImport), +[](std::string_view url) {
        return ArticleLinkImportPolicy::skipReason(url) == ArticleLinkImportSkipReason::selfOwnedDomain;
      });
  done.failedPageReason = sharedStorageReason(result);
  return done;
}

void ChromeImportRuns::publishDone(ChromeImportRunState::Done done, bool returnToIdle) {
  if (!returnToIdle) return;
  std::weak_ptr<bool> alive = alive_;
  after_(kReturnToIdle, [this, alive, published = ChromeImportRunState{std::move(done)}] {
    // A newer run replaced the result meanwhile: it stays.
    if (alive.expired() || !(state_ == published)) return;
    setState({});
  });
}

void ChromeImportRuns::dismissResult() {
  if (!std::holds_alternative<ChromeImportRunState::Running>(state_.value)) setState({});
}

std::vector<std::string> ChromeImportRuns::acceptedOwnedDomainUrls(const std::vector<std::string>& urls) {
  std::vector<std::string> accepted;
  // Given an own-site page, a foreign page and the first one again, the result holds the first
  // address once. Duplicates are found by exact text, so two spellings of one address both stay.
  for (const std::string& url : urls) {
    if (ArticleLinkImportPolicy::skipReason(url) != ArticleLinkImportSkipReason::selfOwnedDomain) continue;
    if (std::find(accepted.begin(), accepted.end(), url) == accepted.end()) accepted.push_back(url);
  }
  return accepted;
}

void ChromeImportRuns::startExplicitOwnedDomainImports(const std::vector<std::string>& urls) {
  auto run = std::make_shared<ExplicitRun>();
  run->accepted = acceptedOwnedDomainUrls(urls);
  if (run->accepted.empty()) return;
  setState(running(capturing(0, std::int64_t(run->accepted.size()))));
  // A task kept from before is replaced, not cancelled; the state shows whichever wrote last.
  run->task = std::make_shared<Task>();
  task_ = run->task;
  importNext(run);
}

void ChromeImportRuns::importNext(const std::shared_ptr<ExplicitRun>& run) {
  // The callback below comes back here after a page, so pages are imported one at a time and in
  // order. Cancelling takes effect at this test or in the error branch.
  if (run->task->cancelled || run->next >= run->accepted.size()) {
    explicitFinished(run);
    return;
  }
  const std::string url = run->accepted[run->next];
  std::weak_ptr<bool> alive = alive_;
  services_.importUrlResult(url, true, [this, alive, run](ImportRunServices::LinkOutcome outcome) {
    if (alive.expired()) return;
    if (auto* error = std::get_if<std::exception_ptr>(&outcome)) {
      if (run->task->cancelled || isCancellation(*error)) {
        // A cancellation reported by the import itself sets the flag too, so that
        // explicitFinished() takes its cancelled path.
        run->task->cancelled = true;
        explicitFinished(run);
        return;
      }
      // Collected and reported together at the end; one page's failure does not stop the others.
      run->failures.push_back(ChromeImportFailurePresentation::make(*error));
    } else {
      const SingleImportResult& result = std::get<SingleImportResult>(outcome);
      if (!run->first) run->first = result.article;
      if (result.deduplicated) {
        ++run->existing;
      } else {
        ++run->imported;
      }
    }
    // Failed pages advance too, so three pages with one failure still end at 3 of 3.
    ++run->next;
    setState(running(capturing(std::int64_t(run->next), std::int64_t(run->accepted.size()))));
    importNext(run);
  });
}

void ChromeImportRuns::explicitFinished(const std::shared_ptr<ExplicitRun>& run) {
  endTask(run->task);
  if (run->task->cancelled) {
    setState({});
    return;
  }
  // The refresh and the selection also happen when some pages failed, so the pages that did arrive
  // are shown.
  selection_.toggleRefresh();
  if (run->first) {
    selection_.setRequestedSidebarTab(LibrarySidebarTabs::forBucket(articleLibraryBucket(*run->first)));
    selection_.setArticleId(run->first->id);
  }
  if (run->failures.empty()) {
    ChromeImportRunState::Done done;
    done.importedCount = run->imported;
    done.existingCount = run->existing;
    setState(ChromeImportRunState{done});
    publishDone(std::move(done), true);
    return;
  }
  const ChromeImportFailurePresentation& first = run->failures.front();
  // With 2 imported, 1 already there and 1 failed, succeeded is 3 and the message names 3 pages
  // and 1 failure. With none succeeded the first failure is shown with its own message and
  // classified code.
  const std::int64_t succeeded = run->imported + run->existing;
  if (succeeded < 1) {
    setState(failed(first, true));
    return;
  }
  ChromeImportFailurePresentation summary = first;
  summary.message = "已导入 " + std::to_string(succeeded) + " 个页面，另有 " + std::to_string(run->failures.size()) +
                    " 个导入失败。";
  setState(failed(summary, false));
}

}  // namespace ls

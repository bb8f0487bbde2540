/*
 * Runs the removal script twice at the user's word, first to list what would go and then to purge
 * it, and publishes the progress as a phase. A purge needs an inventory from an earlier preview;
 * it locks the controller for good, quiets the interface, awaits the preparation and only then
 * starts the script. The phase also guards against overlapping runs, and failures of either script
 * end as the failed phase with a message. Success calls the termination callback.
 */
#include "app/onboarding/complete_data_removal_controller.h"

#include <QVariantMap>

namespace ls {

CompleteDataRemovalController::CompleteDataRemovalController(Prepare prepare,
                                                             std::shared_ptr<CompleteDataRemovalCommandRunning> runner,
                                                             std::function<void()> quiesceUI,
                                                             std::function<void()> termination, QObject* parent)
    : QObject(parent),
      prepare_(std::move(prepare)),
      runner_(std::move(runner)),
      quiesceUI_(std::move(quiesceUI)),
      termination_(std::move(termination)) {}

void CompleteDataRemovalController::setPhase(Phase phase, std::optional<CompleteDataRemovalInventory> shown,
                                             std::string failure) {
  // Both payloads are replaced at each change, so a message or inventory from an earlier phase
  // cannot linger; the signal comes last, when all three fields agree.
  phase_ = phase;
  shown_ = std::move(shown);
  failure_ = std::move(failure);
  emit phaseChanged();
}

std::optional<CompleteDataRemovalInventory> CompleteDataRemovalController::inventory() const {
  if (phase_ == Phase::ready && shown_) return shown_;
  // Keeps the list and the total on show while a new preview loads, while the purge runs and after
  // a failure.
  return mostRecentInventory_;
}

std::optional<std::string> CompleteDataRemovalController::failure() const {
  if (phase_ == Phase::failed) return failure_;
  return std::nullopt;
}

QCoro::Task<void> CompleteDataRemovalController::preparePreview() {
  // Once a purge has started no new preview is allowed, even after that purge failed.
  if (isCleanupLocked_ || phase_ == Phase::loading || phase_ == Phase::running) co_return;
  setPhase(Phase::loading);
  try {
    // Built outside the co_await: GCC 12 miscompiles braced lists inside one.
    std::vector<std::string> arguments{"inventory", "--json"};
    auto pending = CompleteDataRemovalReport::runScript(*runner_, std::move(arguments), "inventory");
    const auto payload = co_await std::move(pending);
    if (!payload.success) throw CompleteDataRemovalFailure(previewIncomplete);
    // Stored apart from the phase's payload, since purge() needs it after the phase has moved on.
    // A later failed preview does not clear it.
    mostRecentInventory_ = payload.inventory();
    setPhase(Phase::ready, mostRecentInventory_);
  } catch (const CompleteDataRemovalFailure& failure) {
    // A CompleteDataRemovalFailure brings its own message for the user; other exceptions get the
    // general text below.
    setPhase(Phase::failed, std::nullopt, failure.message());
  } catch (const std::exception&) {
    setPhase(Phase::failed, std::nullopt, std::string(previewUnavailable));
  }
}

QCoro::Task<void> CompleteDataRemovalController::purge() {
  // The lock is not tested here, unlike in preparePreview(), so a failed purge can be tried again
  // with the inventory kept from before.
  if (phase_ == Phase::loading || phase_ == Phase::running) co_return;
  if (!mostRecentInventory_) {
    setPhase(Phase::failed, std::nullopt, std::string(previewFirst));
    co_return;
  }
  // Set before the first suspension, so a second call arriving while the preparation or the script
  // is awaited returns at once.
  setPhase(Phase::running);
  if (!isCleanupLocked_) {
    // Never lowered again, whatever the outcome, and signalled only on the first attempt.
    isCleanupLocked_ = true;
    emit cleanupLockedChanged();
  }
  if (quiesceUI_) quiesceUI_();
  try {
    // Awaited inside the try block: if the preparation throws, the script does not start and the
    // phase becomes failed.
    if (prepare_) co_await prepare_();
    std::vector<std::string> arguments{"purge", "--yes"};
    auto pending = CompleteDataRemovalReport::runScript(*runner_, std::move(arguments), "purge");
    const auto payload = co_await std::move(pending);
    // The script's own success is not enough when a check is installed; either one saying no leads
    // to the same message, and the process keeps running.
    if (!payload.success || (purgeReportCheck_ && !purgeReportCheck_(payload))) {
      throw CompleteDataRemovalFailure(purgeIncomplete);
    }
    setPhase(Phase::succeeded);
    if (termination_) termination_();
  } catch (const CompleteDataRemovalFailure& failure) {
    setPhase(Phase::failed, std::nullopt, failure.message());
  } catch (const std::exception&) {
    setPhase(Phase::failed, std::nullopt, std::string(purgeUnfinished));
  }
}

void CompleteDataRemovalController::quitWithoutWriteback() {
  // Does nothing before the first purge has passed its guards; afterwards it also offers a way out
  // of a failed purge.
  if (isCleanupLocked_ && termination_) termination_();
}

// QCoro starts a task when it is called, so the run proceeds although the task is dropped; its
// outcome arrives through phaseChanged.
void CompleteDataRemovalController::startPreview() { preparePreview(); }
void CompleteDataRemovalController::startPurge() { purge(); }

QString CompleteDataRemovalController::phaseName() const {
  switch (phase_) {
    case Phase::idle: return QStringLiteral("idle");
    case Phase::loading: return QStringLiteral("loading");
    case Phase::ready: return QStringLiteral("ready");
    case Phase::running: return QStringLiteral("running");
    case Phase::succeeded: return QStringLiteral("succeeded");
    case Phase::failed: return QStringLiteral("failed");
  }
  return {};
}

QString CompleteDataRemovalController::failureMessage() const {
  return phase_ == Phase::failed ? QString::fromStdString(failure_) : QString();
}

QVariantList CompleteDataRemovalController::categoryList() const {
  QVariantList list;
  if (const auto shown = inventory()) {
    for (const auto& category : shown->categories) {
      QVariantMap row;
      row.insert(QStringLiteral("id"), QString::fromStdString(category.id));
      row.insert(QStringLiteral("title"), QString::fromStdString(category.title));
      row.insert(QStringLiteral("detail"), QString::fromStdString(category.detail));
      // An unknown size becomes an invalid QVariant, which the interface can tell from a real size
      // of 0.
      row.insert(QStringLiteral("byteCount"),
                 category.byteCount ? QVariant::fromValue<qint64>(*category.byteCount) : QVariant());
      list.push_back(row);
    }
  }
  return list;
}

qint64 CompleteDataRemovalController::totalByteCount() const {
  const auto shown = inventory();
  // Zero also stands for having no inventory yet.
  return shown ? shown->totalByteCount : 0;
}

}  // namespace ls

/*
 * Moves the tour between its steps and keeps its status in memory and in the user defaults, which
 * may differ while a finished tour is being paged through again. The constructor restores the
 * status and derives the step from it; later moves go through setStep() and setStatus(), which
 * signal only real changes. Ending the tour writes its result unconditionally, while turning a
 * page writes only if no earlier end is stored. The detector beside it compares sets of article
 * ids and stays silent once its nudge was confirmed.
 */
#include "app/onboarding/beta_onboarding_state_machine.h"

#include <algorithm>
#include <iterator>

#include "core/defaults/user_defaults.h"

namespace ls {

std::string_view toRaw(BetaOnboardingStatus status) {
  switch (status) {
    case BetaOnboardingStatus::notStarted: return "notStarted";
    case BetaOnboardingStatus::inProgress: return "inProgress";
    case BetaOnboardingStatus::skipped: return "skipped";
    case BetaOnboardingStatus::completed: return "completed";
  }
  return "notStarted";
}

std::optional<BetaOnboardingStatus> betaOnboardingStatusFromRaw(std::string_view raw) {
  for (auto status : {BetaOnboardingStatus::notStarted, BetaOnboardingStatus::inProgress,
                      BetaOnboardingStatus::skipped, BetaOnboardingStatus::completed}) {
    if (toRaw(status) == raw) return status;
  }
  return std::nullopt;
}

BetaOnboardingStateMachine::BetaOnboardingStateMachine(std::shared_ptr<UserDefaults> defaults, QObject* parent)
    : QObject(parent), defaults_(std::move(defaults)) {
  // A missing store, a missing key and an unknown text all end as notStarted, so the tour shows
  // again. A stored "inProgress" gives the finished step instead, and shouldShowOnLaunch() is
  // false.
  const std::string stored = defaults_ ? defaults_->string(statusKey, "notStarted") : std::string("notStarted");
  status_ = betaOnboardingStatusFromRaw(stored).value_or(BetaOnboardingStatus::notStarted);
  // An interrupted tour does not resume: only a tour that never ran starts at its first page.
  step_ = status_ == BetaOnboardingStatus::notStarted ? BetaOnboardingSteps::welcome : BetaOnboardingSteps::finished;
}

void BetaOnboardingStateMachine::setStep(BetaOnboardingStep step) {
  if (step_ == step) return;
  step_ = step;
  emit stepChanged();
}

void BetaOnboardingStateMachine::setStatus(BetaOnboardingStatus status) {
  if (status_ == status) return;
  status_ = status;
  emit statusChanged();
}

void BetaOnboardingStateMachine::setStepValue(int step) {
  // The value comes from the interface as a plain int, so it is checked before the cast: 0 to 6
  // are accepted, -1 and 7 are ignored. The status is left as it is.
  if (step < 0 || step >= static_cast<int>(kBetaOnboardingSteps.size())) return;
  setStep(static_cast<BetaOnboardingStep>(step));
}

QString BetaOnboardingStateMachine::statusText() const {
  const auto raw = toRaw(status_);
  return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

void BetaOnboardingStateMachine::advance() {
  if (step_ == BetaOnboardingSteps::finished) return;
  // From feedback (5) this gives 6, which is finished. Arriving there by advance() leaves the
  // status at inProgress; complete() is what records a completed tour.
  const int next = std::min(static_cast<int>(step_) + 1, static_cast<int>(BetaOnboardingSteps::finished));
  setStep(static_cast<BetaOnboardingStep>(next));
  markInProgress();
}

void BetaOnboardingStateMachine::markInProgress() {
  setStatus(BetaOnboardingStatus::inProgress);
  // Paging through a reopened tour never overwrites how it ended before.
  const auto stored = defaults_ ? betaOnboardingStatusFromRaw(defaults_->string(statusKey)) : std::nullopt;
  // With "skipped" stored, reopen() followed by advance() gives inProgress in memory while the
  // store keeps "skipped", which the next start reads back. An absent or unknown text matches
  // neither value and is overwritten.
  if (stored == BetaOnboardingStatus::skipped || stored == BetaOnboardingStatus::completed) return;
  persist();
}

void BetaOnboardingStateMachine::persist() {
  if (defaults_) defaults_->set(statusKey, Json(std::string(toRaw(status_))));
}

void BetaOnboardingStateMachine::finish(BetaOnboardingStatus status) {
  // The status changes before the step, so whoever hears stepChanged already reads the final
  // status.
  setStatus(status);
  setStep(BetaOnboardingSteps::finished);
  persist();
}

void BetaOnboardingStateMachine::skip() { finish(BetaOnboardingStatus::skipped); }
void BetaOnboardingStateMachine::complete() { finish(BetaOnboardingStatus::completed); }

void BetaOnboardingStateMachine::reopen() {
  // Nothing is persisted here: reopening the tour without turning a page leaves the stored status
  // untouched.
  setStep(BetaOnboardingSteps::welcome);
  setStatus(BetaOnboardingStatus::inProgress);
}

void BetaOnboardingStateMachine::reset() {
  // Removing the key is enough, because the constructor reads an absent one as notStarted.
  if (defaults_) defaults_->remove(statusKey);
  setStatus(BetaOnboardingStatus::notStarted);
  setStep(BetaOnboardingSteps::welcome);
}

std::set<std::int64_t> BetaObsidianNudgeDetector::detectNewCompletions(
    const std::set<std::int64_t>& currentCompletedIds) const {
  if (hasShownNudge) return {};
  std::set<std::int64_t> fresh;
  // Both inputs must be sorted, which std::set ensures. With known {1, 2} and current {2, 3, 5}
  // the result is {3, 5}; an id that has vanished, here 1, is ignored. The known set is not
  // updated, so asking again gives the same ids until confirmShown().
  std::set_difference(currentCompletedIds.begin(), currentCompletedIds.end(), knownCompletedIds.begin(),
                      knownCompletedIds.end(), std::inserter(fresh, fresh.end()));
  return fresh;
}

void BetaObsidianNudgeDetector::confirmShown(const std::set<std::int64_t>& currentCompletedIds) {
  knownCompletedIds = currentCompletedIds;
  hasShownNudge = true;
}

}  // namespace ls

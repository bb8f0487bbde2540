/*
 * Decides when the onboarding and feedback sheets appear and owns the model behind each, at most
 * one of a kind at a time. Onboarding opens at launch, on a notification, or as a nudge when a
 * library refresh brings newly completed articles. The nudge compares against a baseline read in
 * windowShown, so it stays off until that read is done. Closing goes through dismissOnboarding,
 * which also settles the state machine and opens feedback if that was asked for.
 */
#include "app/onboarding/beta_onboarding_host.h"

#include <QPointer>

#include "app/ui/app_notifications.h"
#include "core/defaults/user_defaults.h"
#include "core/log/log.h"

namespace ls {

BetaOnboardingHost::BetaOnboardingHost(std::shared_ptr<UserDefaults> defaults, AppNotificationCenter* notifications,
                                       QString versionText, bool hasStoreListing, Actions actions, QObject* parent)
    : QObject(parent),
      defaults_(std::move(defaults)),
      versionText_(std::move(versionText)),
      hasStoreListing_(hasStoreListing),
      actions_(std::move(actions)),
      machine_(new BetaOnboardingStateMachine(defaults_, this)) {
  if (notifications) {
    connect(notifications, &AppNotificationCenter::posted, this, [this](const QString& name) {
      if (name == QLatin1String(AppNotificationNames::betaReopenOnboardingRequested)) reopenOnboarding();
      if (name == QLatin1String(AppNotificationNames::betaFeedbackRequested)) showFeedback();
    });
  }
}

// A missing reader and a failed read both come back as an empty set, so callers need no error
// handling of their own.
QCoro::Task<std::set<std::int64_t>> BetaOnboardingHost::completedIds() {
  QPointer<BetaOnboardingHost> self(this);
  ++pendingReads_;
  std::set<std::int64_t> ids;
  try {
    // The job captures a copy of the function and not this, so it does not depend on the host
    // outliving it.
    auto reading = reads_.run([read = actions_.completedArticleIds] {
      return read ? read() : std::set<std::int64_t>{};
    });
    ids = co_await std::move(reading);
  } catch (const std::exception&) {
    ids.clear();
  }
  if (self) --self->pendingReads_;
  co_return ids;
}

void BetaOnboardingHost::windowShown() {
  // Not awaited: the sheet can appear before the baseline has arrived.
  readNudgeBaseline();
  if (machine_->shouldShowOnLaunch()) present();
}

QCoro::Task<void> BetaOnboardingHost::readNudgeBaseline() {
  QPointer<BetaOnboardingHost> self(this);
  auto reading = completedIds();
  std::set<std::int64_t> ids = co_await std::move(reading);
  if (!self) co_return;
  self->detector_ =
      BetaObsidianNudgeDetector{std::move(ids), self->defaults_ && self->defaults_->boolValue(nudgeShownKey, false)};
  self->baselineKnown_ = true;
}

void BetaOnboardingHost::present() {
  if (onboarding_) return;
  onboarding_ = new BetaOnboardingModel(machine_, versionText_, hasStoreListing_, actions_.seedSamples, this);
  connect(onboarding_, &BetaOnboardingModel::closeRequested, this, &BetaOnboardingHost::dismissOnboarding);
  connect(onboarding_, &BetaOnboardingModel::openFeedbackRequested, this, [this] {
    // Set before dismissing, because dismissOnboarding is what reads the flag and opens the
    // feedback sheet.
    feedbackPending_ = true;
    dismissOnboarding();
  });
  connect(onboarding_, &BetaOnboardingModel::startChromeImportRequested, this, [this] {
    dismissOnboarding();
    if (actions_.startChromeImport) actions_.startChromeImport();
  });
  connect(onboarding_, &BetaOnboardingModel::openFirstSampleRequested, this, [this] { openFirstSample(); });
  emit onboardingChanged();
}

void BetaOnboardingHost::reopenOnboarding() {
  // With the sheet already open, the machine is still reopened and present then changes nothing.
  machine_->reopen();
  present();
}

void BetaOnboardingHost::libraryRefreshed() { nudgeForNewCompletions(); }

QCoro::Task<void> BetaOnboardingHost::nudgeForNewCompletions() {
  QPointer<BetaOnboardingHost> self(this);
  auto reading = completedIds();
  const std::set<std::int64_t> ids = co_await std::move(reading);
  // Before the starting point is known every completed article would look new.
  if (!self || !self->baselineKnown_) co_return;
  if (self->detector_.detectNewCompletions(ids).empty()) co_return;
  const auto status = self->machine_->status();
  // Nudges only users who have finished or skipped onboarding, and not over a sheet that is
  // already open.
  if ((status != BetaOnboardingStatus::completed && status != BetaOnboardingStatus::skipped) || self->onboarding_)
    co_return;
  if (self->actions_.focusRoundUnderWay && self->actions_.focusRoundUnderWay()) co_return;
  // Confirmed only after all the checks above, so a nudge held back by a focus round has not been
  // marked as shown.
  self->detector_.confirmShown(ids);
  self->machine_->reopen();
  // Must follow reopen, as the four steps count from where it leaves the machine.
  for (int i = 0; i < 4; ++i) self->machine_->advance();
  self->presentedAsNudge_ = true;
  self->present();
}

void BetaOnboardingHost::dismissOnboarding() {
  if (!onboarding_) return;
  const auto status = machine_->status();
  // Closing the sheet early counts as skipping; a completed or skipped status is left alone.
  if (status == BetaOnboardingStatus::notStarted || status == BetaOnboardingStatus::inProgress) machine_->skip();
  // This often runs inside a signal from this very model, so deleting it at once would destroy the
  // sender in the middle of its emission.
  onboarding_->deleteLater();
  // Cleared before the signal, so that listeners already find the sheet gone.
  onboarding_ = nullptr;
  emit onboardingChanged();
  if (presentedAsNudge_) {
    presentedAsNudge_ = false;
    // The flag is stored when the nudge is closed, not when it opens, and the next baseline read
    // passes it to the detector.
    if (defaults_) defaults_->set(nudgeShownKey, Json(true));
  }
  if (feedbackPending_) {
    feedbackPending_ = false;
    showFeedback();
  }
}

QCoro::Task<void> BetaOnboardingHost::openFirstSample() {
  if (!actions_.ensureFirstSample) co_return;
  QPointer<BetaOnboardingHost> self(this);
  try {
    BetaSampleOpenTarget target = co_await actions_.ensureFirstSample();
    // The host may be gone after the wait, so this check comes before any member is used, actions_
    // included.
    if (!self) co_return;
    if (actions_.showSample) actions_.showSample(target);
    dismissOnboarding();
  } catch (const std::exception& error) {
    // The sheet stays open on the sample page.
    logger("beta-onboarding").error(std::string("openFirstSample failed error=") + error.what());
  }
}

void BetaOnboardingHost::showFeedback() {
  if (feedback_) return;
  feedback_ = new BetaFeedbackModel(actions_.reportProvider, this);
  emit feedbackChanged();
}

void BetaOnboardingHost::closeFeedback() {
  if (!feedback_) return;
  feedback_->deleteLater();
  feedback_ = nullptr;
  emit feedbackChanged();
}

}  // namespace ls

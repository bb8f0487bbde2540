/*
 * Seeds the sample articles when the tour reaches their page and passes the user's choices on to
 * the state machine. A step change from the machine starts runSeed() once per model, and its
 * outcome comes back through seedChanged. Ending the tour updates the machine first and then asks
 * for the window to close.
 */
#include "app/onboarding/beta_onboarding_model.h"

#include <QPointer>

#include "app/ui/user_error_text.h"
#include "core/log/log.h"

namespace ls {

BetaOnboardingModel::BetaOnboardingModel(BetaOnboardingStateMachine* machine, QString versionText,
                                         bool hasStoreListing, SeedSamples seedSamples, QObject* parent)
    : QObject(parent),
      machine_(machine),
      versionText_(std::move(versionText)),
      hasStoreListing_(hasStoreListing),
      seedSamples_(std::move(seedSamples)) {
  // The step the window opens on does not seed; reaching the sample page does.
  connect(machine_, &BetaOnboardingStateMachine::stepChanged, this, &BetaOnboardingModel::stepChanged);
}

void BetaOnboardingModel::stepChanged() {
  if (machine_->step() == BetaOnboardingSteps::sampleContent && !didSeed_) runSeed();
}

QCoro::Task<void> BetaOnboardingModel::runSeed() {
  didSeed_ = true;
  // The model can be destroyed while the seeding is suspended, so both the normal and the error
  // path test this pointer before touching a member.
  QPointer<BetaOnboardingModel> self(this);
  try {
    // Without a callback the result is incomplete, so seedSucceeded() stays false while no error
    // text shows.
    BetaSampleSeedResult result = seedSamples_ ? co_await seedSamples_() : BetaSampleSeedResult{0, 0, false};
    if (!self) co_return;
    seedResult_ = result;
    seedErrorText_.clear();
  } catch (const std::exception& error) {
    if (!self) co_return;
    seedResult_.reset();
    logger("beta-onboarding").error("sample seeding failed error=" + errorDetail(error));
    seedErrorText_ = QStringLiteral("示例内容创建失败：") + QString::fromStdString(userErrorText(error));
  }
  emit seedChanged();
}

void BetaOnboardingModel::next() { machine_->advance(); }

void BetaOnboardingModel::skipTour() {
  machine_->skip();
  emit closeRequested();
}

void BetaOnboardingModel::finishTour() {
  machine_->complete();
  emit closeRequested();
}

void BetaOnboardingModel::retrySeed() {
  // Lowered so the retry counts as a fresh seeding; runSeed() raises it again before it first
  // suspends.
  didSeed_ = false;
  runSeed();
}

}  // namespace ls

/*
 * Carries one showing of the tour: it exposes the shared state machine to the interface, keeps the
 * outcome of seeding for this showing alone, and turns the user's requests into signals. Moves
 * through the tour go to the machine, whose step change may start the seeding; seedChanged then
 * refreshes both the success flag and the error text. Nothing here is stored, so a new model
 * starts with no outcome.
 */
#pragma once

// What the onboarding window shows beside the state machine: the outcome of seeding the sample
// articles during this presentation, and the actions it hands to its host.

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "app/onboarding/beta_onboarding_state_machine.h"
#include "app/onboarding/beta_sample_content_seeder.h"

namespace ls {

class BetaOnboardingModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(BetaOnboardingStateMachine* machine READ machine CONSTANT FINAL)
  Q_PROPERTY(QString versionText READ versionText CONSTANT FINAL)
  Q_PROPERTY(bool hasStoreListing READ hasStoreListing CONSTANT FINAL)
  Q_PROPERTY(bool seedSucceeded READ seedSucceeded NOTIFY seedChanged FINAL)
  Q_PROPERTY(QString seedErrorText READ seedErrorText NOTIFY seedChanged FINAL)

 public:
  using SeedSamples = std::function<QCoro::Task<BetaSampleSeedResult>()>;

  // `machine` is the host's and outlives this model.
  BetaOnboardingModel(BetaOnboardingStateMachine* machine, QString versionText, bool hasStoreListing,
                      SeedSamples seedSamples, QObject* parent = nullptr);

  BetaOnboardingStateMachine* machine() const { return machine_; }
  QString versionText() const { return versionText_; }
  bool hasStoreListing() const { return hasStoreListing_; }
  // False both before a seeding has ended and after one has failed; seedErrorText() tells these
  // two apart.
  bool seedSucceeded() const { return seedResult_ && seedResult_->isComplete; }
  QString seedErrorText() const { return seedErrorText_; }
  bool didSeed() const { return didSeed_; }

  Q_INVOKABLE void next();
  Q_INVOKABLE void skipTour();
  Q_INVOKABLE void finishTour();
  Q_INVOKABLE void retrySeed();
  // Failures are caught inside and become seedErrorText(), so callers may drop the returned task.
  QCoro::Task<void> runSeed();

  // Asked of the host.
  Q_INVOKABLE void openFeedback() { emit openFeedbackRequested(); }
  Q_INVOKABLE void startChromeImport() { emit startChromeImportRequested(); }
  Q_INVOKABLE void openFirstSample() { emit openFirstSampleRequested(); }

 signals:
  void seedChanged();
  void openFeedbackRequested();
  void startChromeImportRequested();
  void openFirstSampleRequested();
  // Emitted after the machine has recorded the skip or the completion, so a receiver already sees
  // the final status.
  void closeRequested();

 private:
  void stepChanged();

  BetaOnboardingStateMachine* machine_;
  QString versionText_;
  bool hasStoreListing_;
  SeedSamples seedSamples_;
  // Set when a seeding starts, not when it succeeds: coming back to the sample page after a
  // failure does not seed again, only retrySeed() does.
  bool didSeed_ = false;
  std::optional<BetaSampleSeedResult> seedResult_;
  QString seedErrorText_;
};

}  // namespace ls

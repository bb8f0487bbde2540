#pragma once

// What the main window does with the tour and the diagnostic report: owns the one state machine
// and the Obsidian nudge detector, decides when the tour's sheet shows (at first launch, when
// reopened, once as the nudge after a newly finished article) and what its dismissal means, and
// opens the report sheet on request or after the tour hands over to it.

#include <QObject>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>

#include "app/onboarding/beta_feedback_model.h"
#include "app/onboarding/beta_onboarding_model.h"
#include "app/onboarding/beta_onboarding_state_machine.h"
#include "app/onboarding/beta_sample_content_seeder.h"
#include "app/services/ordered_pool_work.h"

namespace ls {

class AppNotificationCenter;
class UserDefaults;

class BetaOnboardingHost : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* onboarding READ onboarding NOTIFY onboardingChanged FINAL)
  Q_PROPERTY(QObject* feedback READ feedback NOTIFY feedbackChanged FINAL)
  // The browser page's bridge set-up block; none leaves that page's text alone.
  Q_PROPERTY(QObject* chromeSetup READ chromeSetup CONSTANT FINAL)

 public:
  static constexpr std::string_view nudgeShownKey = "ls.beta.obsidianNudgeShown";

  struct Actions {
    BetaOnboardingModel::SeedSamples seedSamples;
    std::function<QCoro::Task<BetaSampleOpenTarget>()> ensureFirstSample;
    // Switches the library to the sample's bucket and opens it.
    std::function<void(const BetaSampleOpenTarget&)> showSample;
    std::function<void()> startChromeImport;
    BetaFeedbackModel::Provider reportProvider;
    // The ids of the completed articles, read off the interface thread; throws when they cannot
    // be read.
    std::function<std::set<std::int64_t>()> completedArticleIds;
    // Whether a focus round runs or its result has yet to be seen; the nudge waits for it.
    std::function<bool()> focusRoundUnderWay;
  };

  BetaOnboardingHost(std::shared_ptr<UserDefaults> defaults, AppNotificationCenter* notifications,
                     QString versionText, bool hasStoreListing, Actions actions, QObject* parent = nullptr);

  BetaOnboardingStateMachine& machine() { return *machine_; }
  // The models of the sheets on show; null when a sheet is closed. Each showing gets a new one.
  QObject* onboarding() const { return onboarding_; }
  QObject* feedback() const { return feedback_; }
  QObject* chromeSetup() const { return chromeSetup_; }
  // Set once, before the tour first shows.
  void setChromeSetup(QObject* model) { chromeSetup_ = model; }
  bool isShowingOnboarding() const { return onboarding_ != nullptr; }
  bool isShowingFeedback() const { return feedback_ != nullptr; }

  // The main window is shown: the tour shows when it never ran, and the completed articles are
  // read as the nudge's starting point.
  Q_INVOKABLE void windowShown();
  // The library refreshed: the nudge shows once when an article was newly finished after the tour,
  // not over a focus round or its result (a later refresh finds the same articles again). The
  // articles are read in the background, in the order of the refreshes.
  Q_INVOKABLE void libraryRefreshed();
  // Whether a read of the completed articles is under way.
  bool readingLibrary() const { return pendingReads_ > 0; }
  Q_INVOKABLE void reopenOnboarding();
  Q_INVOKABLE void showFeedback();
  // The tour's sheet went away, by whatever means.
  Q_INVOKABLE void dismissOnboarding();
  Q_INVOKABLE void closeFeedback();
  QCoro::Task<void> openFirstSample();

 signals:
  void onboardingChanged();
  void feedbackChanged();

 private:
  void present();
  QCoro::Task<std::set<std::int64_t>> completedIds();
  QCoro::Task<void> readNudgeBaseline();
  QCoro::Task<void> nudgeForNewCompletions();

  std::shared_ptr<UserDefaults> defaults_;
  QString versionText_;
  bool hasStoreListing_;
  Actions actions_;
  BetaOnboardingStateMachine* machine_;
  BetaObsidianNudgeDetector detector_;
  BetaOnboardingModel* onboarding_ = nullptr;
  BetaFeedbackModel* feedback_ = nullptr;
  QObject* chromeSetup_ = nullptr;
  bool presentedAsNudge_ = false;
  bool feedbackPending_ = false;
  bool baselineKnown_ = false;
  int pendingReads_ = 0;
  // Last: it waits for its reads before the actions they call go.
  OrderedPoolWork reads_;
};

}  // namespace ls

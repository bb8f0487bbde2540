/*
 * Defines the vocabulary of the tour and the object that holds its current place and status,
 * readable and observable from the interface. A status of notStarted is what makes the tour show
 * at launch; moving, skipping or completing takes it out of that state and reset() puts it back.
 * The nudge detector is a plain value without signals or storage, so its owner supplies the known
 * ids and confirms a nudge once it has been shown.
 */
#pragma once

// The guided tour's model: its steps, its status (kept in the user defaults across restarts) and
// the moves between them; and the detector that decides when to reopen the tour at its Obsidian
// page after the user has finished reading an article.

#include <QObject>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

namespace ls {

class UserDefaults;

// A QObject holds the enum so that Q_ENUM can register its names with Qt's meta-object system.
class BetaOnboardingSteps : public QObject {
  Q_OBJECT
 public:
  // The order is the order of the tour: advance() adds one to the value and stops at finished,
  // which therefore has to stay last.
  enum Step { welcome, chromeSetup, askAiIntro, sampleContent, obsidianValue, feedback, finished };
  Q_ENUM(Step)
};
using BetaOnboardingStep = BetaOnboardingSteps::Step;

// Its size is the upper bound in setStepValue(), so a new step must be added here as well as to
// the enum.
inline constexpr std::array<BetaOnboardingStep, 7> kBetaOnboardingSteps = {
    BetaOnboardingSteps::welcome,       BetaOnboardingSteps::chromeSetup, BetaOnboardingSteps::askAiIntro,
    BetaOnboardingSteps::sampleContent, BetaOnboardingSteps::obsidianValue, BetaOnboardingSteps::feedback,
    BetaOnboardingSteps::finished};

enum class BetaOnboardingStatus { notStarted, inProgress, skipped, completed };
// These texts are what the user defaults hold; changing one makes a status stored earlier
// unreadable, and the tour would count as never started.
std::string_view toRaw(BetaOnboardingStatus status);
// Exactly the four stored texts, case-sensitive.
std::optional<BetaOnboardingStatus> betaOnboardingStatusFromRaw(std::string_view raw);

class BetaOnboardingStateMachine : public QObject {
  Q_OBJECT
  Q_PROPERTY(int step READ stepValue WRITE setStepValue NOTIFY stepChanged FINAL)
  Q_PROPERTY(QString status READ statusText NOTIFY statusChanged FINAL)
  Q_PROPERTY(bool shouldShowOnLaunch READ shouldShowOnLaunch NOTIFY statusChanged FINAL)

 public:
  static constexpr std::string_view statusKey = "ls.beta.onboarding.status";

  explicit BetaOnboardingStateMachine(std::shared_ptr<UserDefaults> defaults, QObject* parent = nullptr);

  BetaOnboardingStep step() const { return step_; }
  BetaOnboardingStatus status() const { return status_; }
  void setStep(BetaOnboardingStep step);
  // Changes memory only; the stored status is written by advance(), skip() and complete() and
  // removed by reset().
  void setStatus(BetaOnboardingStatus status);
  bool shouldShowOnLaunch() const { return status_ == BetaOnboardingStatus::notStarted; }

  Q_INVOKABLE void advance();
  Q_INVOKABLE void skip();
  Q_INVOKABLE void complete();
  Q_INVOKABLE void reopen();
  Q_INVOKABLE void reset();

  int stepValue() const { return static_cast<int>(step_); }
  void setStepValue(int step);
  QString statusText() const;

 signals:
  void stepChanged();
  void statusChanged();

 private:
  void markInProgress();
  void persist();
  void finish(BetaOnboardingStatus status);

  std::shared_ptr<UserDefaults> defaults_;
  BetaOnboardingStep step_ = BetaOnboardingSteps::welcome;
  BetaOnboardingStatus status_ = BetaOnboardingStatus::notStarted;
};

struct BetaObsidianNudgeDetector {
  // The ids already accounted for. Left empty, every completed article would count as newly
  // finished.
  std::set<std::int64_t> knownCompletedIds;
  // Once true, detectNewCompletions() returns an empty set whatever the ids are.
  bool hasShownNudge = false;

  std::set<std::int64_t> detectNewCompletions(const std::set<std::int64_t>& currentCompletedIds) const;
  void confirmShown(const std::set<std::int64_t>& currentCompletedIds);
  friend bool operator==(const BetaObsidianNudgeDetector&, const BetaObsidianNudgeDetector&) = default;
};

}  // namespace ls

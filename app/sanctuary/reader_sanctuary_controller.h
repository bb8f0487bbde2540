#pragma once

// The reader's side of a focus round: starting it from the growth-point button, the one-second
// clock, the interruptions that fail it, its completion by the timer or by finishing the article,
// the pending harvest behind the encounter banner, the harvest card, claiming into the
// collection, and the collection, companion and chief mascot panels the reader shows. Owned by
// the reader pane; everything runs on the main thread. The round itself lives in the sanctuary
// stores, so it survives switching articles and restarting the app; the phase does not.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include "app/sanctuary/sanctuary_focus_flow_coordinator.h"
#include "app/sanctuary/sanctuary_presentation.h"
#include "app/sanctuary/sanctuary_scheduler.h"
#include "app/services/reading_flow.h"
#include "core/sanctuary/focus_evolution_fragment.h"
#include "core/sanctuary/focus_session.h"
#include "core/time/clock.h"

namespace ls {

class ArticleListSelection;
class LSPanelMutex;
struct FocusSanctuaryStores;

// The reader's own window as the round needs it.
class SanctuaryReaderWindow {
 public:
  virtual ~SanctuaryReaderWindow() = default;
  virtual bool isFullScreen() const = 0;
  virtual void enterFullScreen() = 0;
  virtual void leaveFullScreen() = 0;
};

// What the flow reads and calls outside itself. Calls that may throw are caught by the flow.
struct ReaderSanctuaryEnvironment {
  FocusSanctuaryStores* stores = nullptr;
  LSPanelMutex* panelMutex = nullptr;  // none: the panels join no one-panel rule
  std::shared_ptr<const Clock> clock;
  std::shared_ptr<SanctuaryScheduler> scheduler;
  QPointer<ArticleListSelection> selection;
  std::function<bool()> collectionVisible;
  std::function<bool()> pomodoroEnabled;            // "focusPomodoroEnabled", default false
  std::function<std::int64_t()> pomodoroMinutes;    // "focusPomodoroDurationMinutes", default 25
  std::function<std::int64_t(std::int64_t articleId)> highlightCount;
  std::function<QCoro::Task<FocusMetrics>(std::int64_t readingSessionId)> focusMetrics;
  std::function<QCoro::Task<CompleteResult>(std::int64_t articleId, std::optional<std::int64_t> readingSessionId)>
      completeArticleAndChooseNext;
  std::function<void(std::int64_t articleId)> startAutoExport;
  std::function<std::optional<std::string>(const std::string& key)> readSetting;
  std::function<void(const std::string& key, const std::string& value)> writeSetting;
  std::function<bool()> applicationActive;
  std::function<std::vector<QString>()> visibleWindowTitles;
  std::function<bool()> hasModalOrSheet;
  std::function<bool()> askAiPanelOpen;
  std::function<bool()> readerPanelShown;  // the notes drawer or the knowledge-base export panel
  std::function<bool()> isFocusMode;
  std::function<void()> toggleFocusMode;
  // The reader's idle event of a reading session, after an absence of at least 30 s.
  std::function<void(std::int64_t readingSessionId, double seconds)> recordIdleEvent;
  // One line of a failed step; standard output when not set.
  std::function<void(const std::string& line)> printLine;
};

struct ReaderSanctuaryReadingSession {
  std::int64_t id = 0;
  std::int64_t articleId = 0;
};

struct ReaderSanctuaryArticle {
  std::int64_t id = 0;
  std::optional<Timestamp> completedAt;
};

class ReaderSanctuaryController : public QObject {
  Q_OBJECT
  // Everything the reader's views draw, in one map that changes only when a value does (see
  // viewState()).
  Q_PROPERTY(QVariantMap view READ viewState NOTIFY viewChanged FINAL)

 public:
  explicit ReaderSanctuaryController(ReaderSanctuaryEnvironment environment, QObject* parent = nullptr);
  ~ReaderSanctuaryController() override;

  // --- what the reader tells the flow ---
  void setShownArticle(std::optional<ReaderSanctuaryArticle> article);
  void setCurrentReadingSession(std::optional<ReaderSanctuaryReadingSession> session);
  // The probe's report of the reader's window; the number tells windows apart.
  void setReaderWindow(std::shared_ptr<SanctuaryReaderWindow> window, std::optional<std::int64_t> number);

  // --- steps ---
  void refreshSanctuaryState();
  void readerAppeared();
  void readerDisappeared();
  void startSanctuary(const ReaderSanctuaryArticle& article);
  void tickSanctuary(Timestamp now);
  QCoro::Task<void> completeSanctuaryForCurrentArticle(std::optional<std::int64_t> readingSessionId);
  void failSanctuary(FocusSessionViolationKind kind);
  void revealPendingSanctuaryHarvest();
  void claimSanctuaryReward();
  void dismissHarvest();
  void markZooSeen();
  void applySanctuaryInterruption(const FocusSanctuaryInterruption& interruption);
  std::optional<FocusSanctuaryInternalSurface> currentSanctuaryInternalSurface() const;
  bool hasVisibleSettingsWindow() const;
  double sanctuaryProgressFraction() const;

  // --- application and window events ---
  void applicationResignedActive();
  void applicationBecameActive();
  void applicationHidden();
  void applicationWillTerminate();
  void windowWillClose(bool isReaderWindow, bool anotherWindowStaysOpen);
  void windowDidExitFullScreen(bool isReaderWindow);
  void windowDidEnterFullScreen(bool isReaderWindow);

  // --- the reader's buttons and panels ---
  Q_INVOKABLE void pressGrowthPoint();
  Q_INVOKABLE void tapEncounterBanner();
  Q_INVOKABLE void claim() { claimSanctuaryReward(); }
  Q_INVOKABLE void dismiss() { dismissHarvest(); }
  // From the card, the overflow menu (no creature), the companion button or the chief button.
  Q_INVOKABLE void openZoo(const QString& creatureId = {});
  Q_INVOKABLE void openCompanionFromTopBar();
  Q_INVOKABLE void openChiefFromTopBar();
  Q_INVOKABLE void closeZoo();
  Q_INVOKABLE void closeChiefTindrelCompanion();
  Q_INVOKABLE void selectZooCreature(const QString& creatureId);
  Q_INVOKABLE void zooBack();
  // The companion page stored a new choice: a creature id, or empty when cleared.
  Q_INVOKABLE void companionChanged(const QString& creatureId);
  // The companion page's toggle: chooses the opened creature as companion, or lets it rest.
  Q_INVOKABLE void toggleCompanion();

  // --- state, readable by the reader and by tests ---
  const SanctuaryFocusFlowCoordinator& sanctuaryFocusFlow() const { return flow_; }
  const std::optional<FocusSession>& sanctuarySession() const { return session_; }
  std::int64_t sanctuaryRemainingSeconds() const { return remainingSeconds_; }
  const std::optional<FocusSession>& sanctuaryPendingHarvest() const { return pendingHarvest_; }
  const std::optional<FocusSession>& sanctuaryOutcome() const { return outcome_; }
  const std::optional<FocusEvolutionProgress>& sanctuaryHarvest() const { return harvest_; }
  std::int64_t sanctuaryHarvestActiveSeconds() const { return harvestActiveSeconds_; }
  std::int64_t sanctuaryHarvestInterruptionCount() const { return harvestInterruptionCount_; }
  std::int64_t sanctuaryStartHighlightCount() const { return startHighlightCount_; }
  bool sanctuaryShowEncounterBanner() const { return showEncounterBanner_; }
  const std::optional<std::string>& sanctuaryEncounterBannerText() const { return encounterBannerText_; }
  const std::optional<std::string>& sanctuaryRitualNote() const { return ritualNote_; }
  const std::vector<FocusZooAdoption>& sanctuaryZoo() const { return zoo_; }
  std::int64_t sanctuaryLastSeenZooCount() const { return lastSeenZooCount_; }
  bool showSanctuaryZoo() const { return showZoo_; }
  bool showChiefTindrelCompanion() const { return showChief_; }
  const std::optional<std::string>& sanctuaryCodexCreatureId() const { return codexCreatureId_; }
  const std::optional<std::string>& sanctuaryCompanionCreatureId() const { return companionCreatureId_; }
  bool sanctuaryFullscreenTransition() const { return fullscreenTransition_; }
  bool sanctuaryFullscreenEntryPending() const { return fullscreenEntryPending_; }
  // A round runs, or its result waits to be revealed or is on show.
  // A result the user has seen and set aside, to claim later, holds nothing up.
  bool focusRoundUnderWay() const {
    using Kind = SanctuaryFocusFlowCoordinator::Phase::Kind;
    const bool setAside = flow_.phase.kind == Kind::pendingHarvest && harvestSetAside_;
    return session_.has_value() || (flow_.phase.kind != Kind::idle && !setAside);
  }
  bool collectionVisible() const;
  // The card's inputs while a result is shown.
  std::int64_t harvestHighlightCount() const;
  bool harvestAlreadyCollected() const;

  QVariantMap viewState() const { return view_; }

 signals:
  void viewChanged();
  // The spotlight went to full and fades to 0 over 0.4 s (at once under reduce motion).
  void spotlightTriggered();
  // A timed round's success ended the reader's reading session along with the article.
  void readingSessionEnded();

 private:
  void recordPendingSanctuaryHarvest(const FocusSession& outcome, std::optional<FocusEvolutionProgress> harvest,
                                     std::int64_t activeSeconds, std::int64_t interruptionCount, bool announce);
  QCoro::Task<void> completeTimedRound(Timestamp now);
  // The running round as the store holds it, when it has the given status: a write the disk
  // refused leaves the change in the store's memory, and the round follows the store.
  std::optional<FocusSession> keptAs(FocusSessionStatus status) const;
  QCoro::Task<void> completeArticleAfterSanctuarySuccess(std::int64_t articleId);
  void showEncounterBanner();
  void showSanctuaryRitualNote(const std::string& text);
  void beginSessionInactiveWindow();
  void scheduleSanctuaryInactiveCheck();
  void scheduleSanctuaryFullscreenExitCheck(bool isReaderWindow);
  void enterNativeFullscreenForSanctuary();
  void recordIdleEventIfNeeded();
  void leaveFullScreen();
  // A finished round leaves the window as it found it.
  void giveBackWindowAfterRound();
  void scheduleClock();
  void print(const std::string& prefix, const std::exception& error) const;
  std::int64_t safeHighlightCount(std::int64_t articleId) const;
  Timestamp now() const { return env_.clock->now(); }
  void publish();
  QVariantMap buildView() const;
  void addPanelViews(QVariantMap& view) const;
  QVariantMap buildHarvestCard() const;
  void syncChiefPresence();

  ReaderSanctuaryEnvironment env_;
  SanctuaryFocusFlowCoordinator flow_;
  std::optional<ReaderSanctuaryArticle> shownArticle_;
  std::optional<ReaderSanctuaryReadingSession> currentSession_;
  std::shared_ptr<SanctuaryReaderWindow> readerWindow_;
  std::optional<std::int64_t> readerWindowNumber_;

  std::optional<FocusSession> session_;
  std::int64_t remainingSeconds_ = 0;
  std::int64_t perArticleActiveSeconds_ = 0;
  std::int64_t perArticleInterruptionCount_ = 0;
  std::int64_t startHighlightCount_ = 0;
  std::optional<FocusSession> pendingHarvest_;
  std::optional<FocusEvolutionProgress> pendingHarvestEvolution_;
  std::int64_t pendingHarvestActiveSeconds_ = 0;
  std::int64_t pendingHarvestInterruptionCount_ = 0;
  bool harvestSetAside_ = false;  // the pending result is one the user saw and dismissed unclaimed
  std::optional<FocusSession> outcome_;
  std::optional<FocusEvolutionProgress> harvest_;
  std::int64_t harvestActiveSeconds_ = 0;
  std::int64_t harvestInterruptionCount_ = 0;
  bool showEncounterBanner_ = false;
  std::optional<std::string> encounterBannerText_;
  std::optional<std::string> ritualNote_;
  std::vector<FocusZooAdoption> zoo_;
  std::int64_t lastSeenZooCount_ = 0;
  bool showZoo_ = false;
  bool showChief_ = false;
  std::optional<std::string> codexCreatureId_;
  std::optional<std::string> companionCreatureId_;
  bool fullscreenEntryPending_ = false;
  bool fullscreenTransition_ = false;
  bool roundEnteredFullScreen_ = false;
  bool roundTurnedOnFocusMode_ = false;
  std::optional<SanctuaryScheduler::Handle> inactiveTask_;
  std::optional<SanctuaryScheduler::Handle> fullscreenExitTask_;
  std::optional<SanctuaryScheduler::Handle> clockTask_;
  std::optional<Timestamp> sessionResignAt_;
  bool sessionResignWhitelisted_ = false;
  // Drops the results of completions that were already under way when a newer one started.
  bool completingTimedRound_ = false;
  // The last failure of a timed completion, printed once rather than every second it repeats.
  std::string lastCompletionFailure_;
  QVariantMap view_;
  QVariantMap harvestCard_;  // the last result shown; kept after it closes so no view reads a blank one
  std::optional<std::string> companionStatus_;  // the open companion page's status line
  QPointer<QObject> chiefPresence_;
};

}  // namespace ls

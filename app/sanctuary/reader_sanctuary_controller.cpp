/*
 * Runs a focus round from start to harvest: it mirrors the stores' session and zoo, counts the
 * time down, and moves a finished round through pending, presented and claimed. A one-second clock
 * drives the countdown and completes a timed round at zero, while manual completion and failure
 * enter by their own methods; all three meet in recordPendingSanctuaryHarvest. The stores hold the
 * truth, so after a throwing write the controller looks at what they kept before giving up.
 * Metrics and article completion are awaited, and the object may be destroyed meanwhile, hence the
 * guarded self pointers. State changes are shown through publish().
 */
#include "app/sanctuary/reader_sanctuary_controller.h"

#include <set>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "app/sanctuary/sanctuary_collection_presentation.h"
#include "app/ui/article_list_selection.h"
#include "app/ui/ls_panel_mutex.h"
#include "core/sanctuary/focus_sanctuary_stores.h"

namespace ls {

namespace {
constexpr const char* kLastSeenZooCountKey = "sanctuary_last_seen_zoo_count";
// 24 hours, given to a round started without the pomodoro timer so that it still has a finite
// duration.
constexpr std::int64_t kUntimedRoundSeconds = 86400;

// Derived from the start time rather than counted down, so missed ticks lose nothing. A 1500 s
// round is at 10 after 1490 whole seconds, and at 0, not -100, after 1600.
std::int64_t remainingOf(const FocusSession& session, Timestamp now) {
  return std::max<std::int64_t>(0, session.durationSeconds - wholeSecondsBetween(session.startedAt, now));
}
}  // namespace

namespace {

// Remembers what the controller scheduled, so that the controller can take all of it back when
// it goes: a scheduler it was handed may outlive it.
class TrackingSanctuaryScheduler final : public SanctuaryScheduler {
 public:
  explicit TrackingSanctuaryScheduler(std::shared_ptr<SanctuaryScheduler> inner) : inner_(std::move(inner)) {}
  ~TrackingSanctuaryScheduler() override {
    for (Handle handle : *pending_) inner_->cancel(handle);
  }
  Handle after(double seconds, std::function<void()> action) override {
    // The handle is known only once after() has returned, so the callback reads it through this
    // shared slot. That relies on the inner scheduler not running the action inside after(): the
    // slot would still hold 0 and the handle would be inserted after the erase.
    auto slot = std::make_shared<Handle>(0);
    // Captures the shared set instead of this, so the callback does not depend on the wrapper
    // still being there. The handle is erased before the action runs, because the action may
    // destroy the controller, and with it the wrapper, which would then cancel a task already
    // running.
    const Handle handle = inner_->after(seconds, [pending = pending_, slot, action = std::move(action)] {
      pending->erase(*slot);
      action();
    });
    *slot = handle;
    pending_->insert(handle);
    return handle;
  }
  void cancel(Handle handle) override {
    pending_->erase(handle);
    inner_->cancel(handle);
  }

 private:
  std::shared_ptr<SanctuaryScheduler> inner_;
  std::shared_ptr<std::set<Handle>> pending_ = std::make_shared<std::set<Handle>>();
};

}  // namespace

ReaderSanctuaryController::ReaderSanctuaryController(ReaderSanctuaryEnvironment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment)) {
  if (!env_.clock) env_.clock = SystemClock::shared();
  if (!env_.scheduler) env_.scheduler = makeQtSanctuaryScheduler(this);
  // Wrapped after the default is chosen, so a scheduler handed in and one made here are tracked
  // alike.
  env_.scheduler = std::make_shared<TrackingSanctuaryScheduler>(std::move(env_.scheduler));
  view_ = buildView();
}

ReaderSanctuaryController::~ReaderSanctuaryController() {
  // Nothing still scheduled may call back into this object.
  env_.scheduler.reset();
  if (env_.panelMutex) {
    if (showZoo_) env_.panelMutex->notifyClosed(LSPanelIdentity::sanctuaryZoo);
    if (showChief_) env_.panelMutex->notifyClosed(LSPanelIdentity::chiefTindrelCompanion);
  }
}

bool ReaderSanctuaryController::collectionVisible() const {
  return env_.collectionVisible && env_.collectionVisible();
}

void ReaderSanctuaryController::print(const std::string& prefix, const std::exception& error) const {
  const std::string line = prefix + error.what();
  if (env_.printLine) {
    env_.printLine(line);
  } else {
    std::cout << line << std::endl;
  }
}

// A missing or throwing counter reads as 0, so a round can start and a harvest can be shown
// without highlight figures.
std::int64_t ReaderSanctuaryController::safeHighlightCount(std::int64_t articleId) const {
  if (!env_.highlightCount) return 0;
  try {
    return env_.highlightCount(articleId);
  } catch (const std::exception&) {
    return 0;
  }
}

void ReaderSanctuaryController::setShownArticle(std::optional<ReaderSanctuaryArticle> article) {
  shownArticle_ = article;
  publish();
}

void ReaderSanctuaryController::setCurrentReadingSession(std::optional<ReaderSanctuaryReadingSession> session) {
  currentSession_ = session;
}

void ReaderSanctuaryController::setReaderWindow(std::shared_ptr<SanctuaryReaderWindow> window,
                                                std::optional<std::int64_t> number) {
  // Compared before the number is overwritten. The window pointer is replaced on every call, but
  // full screen is attempted only when the number differs, and by then both fields describe the
  // new window.
  const bool changed = number != readerWindowNumber_;
  readerWindow_ = std::move(window);
  readerWindowNumber_ = number;
  if (changed) enterNativeFullscreenForSanctuary();
  publish();
}

// --- state from the stores ---

void ReaderSanctuaryController::refreshSanctuaryState() {
  auto& stores = *env_.stores;
  session_ = stores.sessions->current();
  zoo_ = stores.sessions->zoo();
  const auto owned = FocusSanctuaryZooGridPresentation::ownedCreatureIds(zoo_);
  // Reconciling comes before reading the selection, so the id read next is the one the store
  // settled on for the creatures now owned. An open codex entry for a creature no longer owned is
  // closed for the same reason.
  stores.companion->reconcileOwnedCreatures(owned);
  companionCreatureId_ = stores.companion->selectedCreatureId();
  if (codexCreatureId_ && !owned.contains(*codexCreatureId_)) codexCreatureId_.reset();
  if (session_) remainingSeconds_ = remainingOf(*session_, now());
  scheduleClock();
  publish();
}

void ReaderSanctuaryController::readerAppeared() {
  leaveFullScreen();
  refreshSanctuaryState();
  if (env_.readSetting) {
    try {
      if (auto stored = env_.readSetting(kLastSeenZooCountKey)) {
        std::size_t used = 0;
        const long long value = std::stoll(*stored, &used);
        // stoll stops at the first character it cannot use, so the whole text must have been
        // consumed: "12abc" gives 12 with 2 of 5 characters used and is ignored.
        if (used == stored->size()) lastSeenZooCount_ = value;
      }
    } catch (const std::exception&) {
      // Not a decimal integer, or unreadable: the seen count stays.
    }
  }
  publish();
}

// Stops the timers but leaves the round itself alone. Resetting clockTask_ matters as much as
// cancelling it: scheduleClock refuses to start while it is set, and readerAppeared relies on it
// to resume the countdown.
void ReaderSanctuaryController::readerDisappeared() {
  if (inactiveTask_) env_.scheduler->cancel(*inactiveTask_);
  if (fullscreenExitTask_) env_.scheduler->cancel(*fullscreenExitTask_);
  if (clockTask_) env_.scheduler->cancel(*clockTask_);
  inactiveTask_.reset();
  fullscreenExitTask_.reset();
  clockTask_.reset();
}

// A chain of single one-second tasks. The clockTask_ guard keeps repeated calls from starting a
// second chain, and the chain ends by itself once a tick finds or leaves no session.
void ReaderSanctuaryController::scheduleClock() {
  if (!session_ || clockTask_) return;
  clockTask_ = env_.scheduler->after(1.0, [this] {
    // Cleared first, or the scheduleClock call below would see a task still pending and the clock
    // would stop after one tick.
    clockTask_.reset();
    tickSanctuary(now());
    scheduleClock();
  });
}

// --- the round ---

void ReaderSanctuaryController::startSanctuary(const ReaderSanctuaryArticle& article) {
  // A running round is not replaced, and an article already completed cannot start one.
  if (session_ || article.completedAt) return;
  const bool timed = env_.pomodoroEnabled && env_.pomodoroEnabled();
  // 25 minutes when the timer is on but no length is supplied.
  const auto duration = timed ? FocusSessionDuration::inMinutes(env_.pomodoroMinutes ? env_.pomodoroMinutes() : 25)
                              : FocusSessionDuration::inSeconds(kUntimedRoundSeconds);
  FocusSession started;
  try {
    started = env_.stores->sessions->start(article.id, duration, article.id);
  } catch (const std::exception& error) {
    print("focus sanctuary start failed: ", error);
    // A write the disk refused still started the round in the store, which keeps it until a
    // later write succeeds: the round goes on as the store has it.
    const std::optional<FocusSession> kept = env_.stores->sessions->current();
    // Adopt the kept round only if it belongs to this article; a round for another one means this
    // start did not take effect.
    if (!kept || kept->articleId != article.id) return;
    started = *kept;
  }
  session_ = started;
  outcome_.reset();
  harvest_.reset();
  harvestActiveSeconds_ = 0;
  harvestInterruptionCount_ = 0;
  // The baseline that harvestHighlightCount later subtracts, so highlights made before the round
  // are not credited to it.
  startHighlightCount_ = safeHighlightCount(article.id);
  remainingSeconds_ = remainingOf(started, now());
  perArticleActiveSeconds_ = 0;
  perArticleInterruptionCount_ = 0;

  fullscreenEntryPending_ = true;
  roundEnteredFullScreen_ = false;
  roundTurnedOnFocusMode_ = false;
  // The flag is set only when the round itself switched focus mode on, which keeps that case apart
  // from a mode the reader had already chosen.
  if (env_.isFocusMode && env_.toggleFocusMode && !env_.isFocusMode()) {
    env_.toggleFocusMode();
    roundTurnedOnFocusMode_ = true;
  }
  enterNativeFullscreenForSanctuary();
  emit spotlightTriggered();
  flow_.phase = SanctuaryFocusFlowCoordinator::Phase::focusing(started);
  showSanctuaryRitualNote(FocusSanctuaryExposurePresentation::encounterCopy(started, collectionVisible()));
  scheduleClock();
  publish();
}

void ReaderSanctuaryController::tickSanctuary(Timestamp at) {
  if (!session_) return;
  remainingSeconds_ = remainingOf(*session_, at);
  if (currentSession_ && currentSession_->articleId == session_->articleId && env_.focusMetrics) {
    // Live figures of the round's article; a failure reads as none.
    [](QPointer<ReaderSanctuaryController> self, QCoro::Task<FocusMetrics> pending) -> QCoro::Task<void> {
      FocusMetrics metrics;
      try {
        metrics = co_await std::move(pending);
      } catch (const std::exception&) {
      }
      if (!self) co_return;
      self->perArticleActiveSeconds_ = metrics.activeSeconds;
      self->perArticleInterruptionCount_ = metrics.interruptionCount;
    }(this, env_.focusMetrics(currentSession_->id));
  }
  // Published before completion starts, so the view gets the 0 s state even if completing fails
  // and has to wait for the next tick.
  publish();
  if (remainingSeconds_ == 0 && !completingTimedRound_) completeTimedRound(at);
}

// Completes the round in the store, gathers its metrics, records the growth and the pending
// harvest, and finishes the article last. With that order, a failure to complete the article
// cannot cost the reader the harvest.
QCoro::Task<void> ReaderSanctuaryController::completeTimedRound(Timestamp at) {
  QPointer<ReaderSanctuaryController> self(this);
  FocusSession completed;
  try {
    completed = env_.stores->sessions->completeCurrent(at);
    lastCompletionFailure_.clear();
  } catch (const std::exception& error) {
    // The round stays at 0 s and the next tick tries again; a repeated failure prints once.
    if (lastCompletionFailure_ != error.what()) print("focus sanctuary complete failed: ", error);
    lastCompletionFailure_ = error.what();
    const std::optional<FocusSession> kept = keptAs(FocusSessionStatus::completed);
    if (!kept) co_return;
    completed = *kept;
    lastCompletionFailure_.clear();
  }
  // The clock keeps ticking at 0 s during the await below, because session_ is still set; this
  // flag stops those ticks from completing the round again. It is raised after the store has
  // accepted the completion, so a failed attempt stays open to a retry.
  completingTimedRound_ = true;
  FocusMetrics metrics;
  if (currentSession_ && currentSession_->articleId == completed.articleId && env_.focusMetrics) {
    try {
      auto pending = env_.focusMetrics(currentSession_->id);
      metrics = co_await std::move(pending);
    } catch (const std::exception&) {
      metrics = {};
    }
    if (!self) co_return;
  }
  const auto progress = env_.stores->evolution->recordCompletion(completed.creature.species, at,
                                                                  FocusEvolutionCompletionQuality::steady,
                                                                  metrics.activeSeconds, metrics.interruptionCount);
  recordPendingSanctuaryHarvest(completed, progress, metrics.activeSeconds, metrics.interruptionCount, true);
  // By now session_ has been reset, and tickSanctuary returns before it reads the flag.
  completingTimedRound_ = false;
  co_await completeArticleAfterSanctuarySuccess(completed.articleId);
}

QCoro::Task<void> ReaderSanctuaryController::completeArticleAfterSanctuarySuccess(std::int64_t articleId) {
  QPointer<ReaderSanctuaryController> self(this);
  std::optional<std::int64_t> readingSessionId;
  if (currentSession_ && currentSession_->articleId == articleId) {
    recordIdleEventIfNeeded();
    // Copied before the await, since currentSession_ can be replaced while the article is being
    // completed.
    readingSessionId = currentSession_->id;
  }
  if (!env_.completeArticleAndChooseNext) co_return;
  CompleteResult result;
  try {
    auto pending = env_.completeArticleAndChooseNext(articleId, readingSessionId);
    result = co_await std::move(pending);
  } catch (const std::exception& error) {
    if (self) print("sanctuary auto-complete failed: ", error);
    co_return;
  }
  if (!self) co_return;
  if (readingSessionId) {
    currentSession_.reset();
    emit readingSessionEnded();
  }
  if (env_.startAutoExport) env_.startAutoExport(articleId);
  if (env_.selection) {
    // The selection advances only if it is still on the finished article; a reader who picked
    // another during the wait keeps that one. The refresh is toggled either way.
    if (env_.selection->articleId() == articleId) env_.selection->setArticleId(result.nextArticleId);
    env_.selection->toggleRefresh();
  }
}

// Ends the round alone: unlike the timed path it does not complete the article or touch the
// reading session. Metrics come from the session id passed in, and without one the default figures
// are recorded.
QCoro::Task<void> ReaderSanctuaryController::completeSanctuaryForCurrentArticle(
    std::optional<std::int64_t> readingSessionId) {
  QPointer<ReaderSanctuaryController> self(this);
  FocusSession completed;
  try {
    completed = env_.stores->sessions->completeCurrent();
  } catch (const std::exception& error) {
    print("focus sanctuary complete (manual) failed: ", error);
    const std::optional<FocusSession> kept = keptAs(FocusSessionStatus::completed);
    if (!kept) co_return;
    completed = *kept;
  }
  FocusMetrics metrics;
  if (readingSessionId && env_.focusMetrics) {
    try {
      auto pending = env_.focusMetrics(*readingSessionId);
      metrics = co_await std::move(pending);
    } catch (const std::exception&) {
      metrics = {};
    }
    if (!self) co_return;
  }
  const auto progress = env_.stores->evolution->recordCompletion(completed.creature.species, now(),
                                                                  FocusEvolutionCompletionQuality::steady,
                                                                  metrics.activeSeconds, metrics.interruptionCount);
  recordPendingSanctuaryHarvest(completed, progress, metrics.activeSeconds, metrics.interruptionCount, true);
}

// Needs no metrics and so finishes without waiting. The harvest is recorded with zero figures and
// is not announced, so no banner is scheduled for a failed round.
void ReaderSanctuaryController::failSanctuary(FocusSessionViolationKind kind) {
  if (!session_) return;
  FocusSession failed;
  try {
    failed = env_.stores->sessions->failCurrent(kind);
  } catch (const std::exception& error) {
    print("focus sanctuary fail failed: ", error);
    const std::optional<FocusSession> kept = keptAs(FocusSessionStatus::failed);
    if (!kept) return;
    failed = *kept;
  }
  const auto progress = env_.stores->evolution->recordFailure(failed.creature.species, now());
  recordPendingSanctuaryHarvest(failed, progress, 0, 0, false);
}

// Tells a write that threw but was kept in the store from one that had no effect, by looking for
// this round's id with the expected status. It must run before session_ is reset, as the id comes
// from there.
std::optional<FocusSession> ReaderSanctuaryController::keptAs(FocusSessionStatus status) const {
  if (!session_) return std::nullopt;
  for (const FocusSession& stored : env_.stores->sessions->sessions())
    if (stored.id == session_->id && stored.status == status) return stored;
  return std::nullopt;
}

void ReaderSanctuaryController::recordPendingSanctuaryHarvest(const FocusSession& outcome,
                                                              std::optional<FocusEvolutionProgress> harvest,
                                                              std::int64_t activeSeconds,
                                                              std::int64_t interruptionCount, bool announce) {
  // With the session gone and the clock cancelled, no further tick can act on this round. The
  // result is parked in the pending fields, apart from the presented ones, until it is revealed.
  session_.reset();
  if (clockTask_) env_.scheduler->cancel(*clockTask_);
  clockTask_.reset();
  giveBackWindowAfterRound();
  zoo_ = env_.stores->sessions->zoo();
  pendingHarvest_ = outcome;
  flow_.phase = SanctuaryFocusFlowCoordinator::Phase::pendingHarvest(outcome);
  pendingHarvestEvolution_ = std::move(harvest);
  pendingHarvestActiveSeconds_ = activeSeconds;
  pendingHarvestInterruptionCount_ = interruptionCount;
  harvestSetAside_ = false;
  showEncounterBanner_ = false;
  encounterBannerText_.reset();
  // The text is not captured here: showEncounterBanner asks flow_ for it two seconds later, when
  // the phase may have moved on.
  if (announce) env_.scheduler->after(2.0, [this] { showEncounterBanner(); });
  publish();
}

void ReaderSanctuaryController::showEncounterBanner() {
  const auto text = flow_.encounterBanner(collectionVisible());
  if (!text) return;
  // Remembered so that the hiding task acts only on the phase it was started for. A banner shown 2
  // s after the round ends goes at 8 s; if the phase has changed by then, the task leaves the
  // newer state alone.
  const auto shownFor = flow_.phase;
  encounterBannerText_ = text;
  showEncounterBanner_ = true;
  env_.scheduler->after(6.0, [this, shownFor] {
    if (flow_.phase != shownFor) return;
    showEncounterBanner_ = false;
    encounterBannerText_.reset();
    publish();
  });
  publish();
}

void ReaderSanctuaryController::showSanctuaryRitualNote(const std::string& text) {
  ritualNote_ = text;
  // Cleared 2.8 s later whatever it holds by then.
  env_.scheduler->after(2.8, [this] {
    ritualNote_.reset();
    publish();
  });
}

void ReaderSanctuaryController::revealPendingSanctuaryHarvest() {
  const auto revealed = flow_.revealPendingHarvest();
  if (!revealed) return;
  // The flow and the pending fields should name the same round; when they differ, nothing is
  // moved, since the stored growth and figures would belong to another result.
  if (pendingHarvest_ != revealed) {
    publish();
    return;
  }
  outcome_ = revealed;
  harvest_ = pendingHarvestEvolution_;
  harvestActiveSeconds_ = pendingHarvestActiveSeconds_;
  harvestInterruptionCount_ = pendingHarvestInterruptionCount_;
  pendingHarvest_.reset();
  pendingHarvestEvolution_.reset();
  pendingHarvestActiveSeconds_ = 0;
  pendingHarvestInterruptionCount_ = 0;
  harvestSetAside_ = false;
  showEncounterBanner_ = false;
  encounterBannerText_.reset();
  // Built after the presented fields are filled and the pending ones emptied.
  harvestCard_ = buildHarvestCard();
  publish();
}

void ReaderSanctuaryController::claimSanctuaryReward() {
  // Only a completed round earns a creature, so a failed one shown on the card cannot be claimed.
  if (!outcome_ || outcome_->status != FocusSessionStatus::completed) return;
  try {
    env_.stores->claim(outcome_->id);
  } catch (const std::exception& error) {
    print("focus sanctuary claim failed: ", error);
    // Adopted in the store's memory all the same: claimed as the store has it.
    const auto zoo = env_.stores->sessions->zoo();
    // Matched by session id rather than species, because an earlier round may already have brought
    // the same species.
    if (std::none_of(zoo.begin(), zoo.end(), [&](const FocusZooAdoption& a) { return a.sessionId == outcome_->id; }))
      return;
  }
  zoo_ = env_.stores->sessions->zoo();
  outcome_.reset();
  // Checked first so that a phase which has moved on, such as a new round's, is not overwritten
  // with idle.
  if (flow_.phase.kind == SanctuaryFocusFlowCoordinator::Phase::Kind::presentingHarvest) {
    flow_.phase = SanctuaryFocusFlowCoordinator::Phase::idle();
  }
  if (collectionVisible()) {
    openZoo({});
    return;
  }
  publish();
}

void ReaderSanctuaryController::dismissHarvest() {
  const bool presenting = flow_.phase.kind == SanctuaryFocusFlowCoordinator::Phase::Kind::presentingHarvest;
  // A creature the round earned is not lost to a click beside the card: the result waits again,
  // and the growth-point button shows it once more. A failed round has nothing to claim.
  if (presenting && outcome_ && outcome_->status == FocusSessionStatus::completed) {
    // Reverses the move made by revealPendingSanctuaryHarvest, and has to happen before the
    // presented fields are cleared below.
    pendingHarvest_ = outcome_;
    pendingHarvestEvolution_ = harvest_;
    pendingHarvestActiveSeconds_ = harvestActiveSeconds_;
    pendingHarvestInterruptionCount_ = harvestInterruptionCount_;
    harvestSetAside_ = true;
    flow_.phase = SanctuaryFocusFlowCoordinator::Phase::pendingHarvest(*outcome_);
  } else if (presenting) {
    flow_.phase = SanctuaryFocusFlowCoordinator::Phase::idle();
  }
  outcome_.reset();
  harvest_.reset();
  harvestActiveSeconds_ = 0;
  harvestInterruptionCount_ = 0;
  publish();
}

void ReaderSanctuaryController::markZooSeen() {
  // Updated in memory before the write, so the count holds for this run even if saving fails. It
  // is saved as plain decimal text, the form readerAppeared accepts.
  lastSeenZooCount_ = static_cast<std::int64_t>(zoo_.size());
  if (env_.writeSetting) {
    try {
      env_.writeSetting(kLastSeenZooCountKey, std::to_string(lastSeenZooCount_));
    } catch (const std::exception&) {
      // The seen count is a nicety; the badge shows again next time.
    }
  }
}

std::int64_t ReaderSanctuaryController::harvestHighlightCount() const {
  if (!outcome_) return 0;
  // With 4 highlights at the start and 7 now, the round is credited with 3. The floor covers
  // highlights deleted since, or a count that could not be read and came back as 0.
  return std::max<std::int64_t>(0, safeHighlightCount(outcome_->articleId) - startHighlightCount_);
}

// Compares species, not session ids: before the claim, a match means an earlier round already
// brought this kind of creature.
bool ReaderSanctuaryController::harvestAlreadyCollected() const {
  if (!outcome_) return false;
  return std::any_of(zoo_.begin(), zoo_.end(), [&](const FocusZooAdoption& adoption) {
    return adoption.creature.species == outcome_->creature.species;
  });
}

double ReaderSanctuaryController::sanctuaryProgressFraction() const {
  if (!session_) return 0;
  return FocusSanctuaryAmbientPresentation::content(remainingSeconds_, session_->durationSeconds,
                                                    static_cast<std::int64_t>(zoo_.size()))
      .progressFraction;
}

}  // namespace ls

// The reader's focus round, second half: what the application and its windows report, the own
// surfaces that excuse an absence, full screen, the reader's panels, and the state its views draw.

#include <cmath>
#include <utility>

#include "app/sanctuary/focus_creature_art.h"
#include "app/sanctuary/reader_sanctuary_controller.h"
#include "app/sanctuary/sanctuary_collection_presentation.h"
#include "app/ui/ls_panel_mutex.h"
#include "core/sanctuary/focus_sanctuary_catalog.h"
#include "core/sanctuary/focus_sanctuary_stores.h"

namespace ls {

namespace {
QString qs(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

// --- interruptions ---

void ReaderSanctuaryController::applySanctuaryInterruption(const FocusSanctuaryInterruption& interruption) {
  // An interruption that arrives during the switch into full screen is dropped, not postponed. The
  // flag is raised in enterNativeFullscreenForSanctuary and lowered by the window's own report or
  // by a 0.8 s timer.
  if (fullscreenTransition_) return;
  const auto kind = FocusSanctuaryInterruptionPolicy::violation(interruption);
  if (!kind) return;
  // The policy decides on the event alone, so a violation with no round running ends here without
  // effect.
  if (session_) failSanctuary(*kind);
}

// Recognises the window by its title, with surrounding spaces removed. The words match anywhere
// and in any case, so "App Settings" counts as well as "settings". Without a title source the
// answer is false.
bool ReaderSanctuaryController::hasVisibleSettingsWindow() const {
  if (!env_.visibleWindowTitles) return false;
  for (const auto& title : env_.visibleWindowTitles()) {
    const QString trimmed = title.trimmed();
    if (trimmed == QStringLiteral("栖铃 设置")) return true;
    for (const char* word : {"settings", "preferences", "设置"}) {
      if (trimmed.contains(QString::fromUtf8(word), Qt::CaseInsensitive)) return true;
    }
  }
  return false;
}

// The order of the checks decides which surface is named when several are open: with both the
// settings window and the collection showing, the result is settingsWindow. An empty result means
// that nothing of the app's own explains the absence.
std::optional<FocusSanctuaryInternalSurface> ReaderSanctuaryController::currentSanctuaryInternalSurface() const {
  if (hasVisibleSettingsWindow()) return FocusSanctuaryInternalSurface::settingsWindow;
  if (showZoo_) return FocusSanctuaryInternalSurface::collection;
  if (env_.askAiPanelOpen && env_.askAiPanelOpen()) return FocusSanctuaryInternalSurface::askAiPanel;
  if (showChief_ || (env_.readerPanelShown && env_.readerPanelShown())) {
    return FocusSanctuaryInternalSurface::readerPanel;
  }
  if (env_.hasModalOrSheet && env_.hasModalOrSheet()) return FocusSanctuaryInternalSurface::modalOrSheet;
  return std::nullopt;
}

void ReaderSanctuaryController::beginSessionInactiveWindow() {
  if (!currentSession_) {
    // Without a reading session there is nothing to charge an absence to. Clearing the old time
    // keeps a session that begins later from inheriting it.
    sessionResignAt_.reset();
    return;
  }
  sessionResignAt_ = now();
  // The excuse is judged once, at the moment of leaving. A panel that opens or closes while the
  // user is away does not change whether the idle event is recorded.
  sessionResignWhitelisted_ = currentSanctuaryInternalSurface().has_value();
}

void ReaderSanctuaryController::scheduleSanctuaryInactiveCheck() {
  if (!session_) return;
  // A second loss of focus restarts the wait, so at most one check is pending.
  if (inactiveTask_) env_.scheduler->cancel(*inactiveTask_);
  inactiveTask_ = env_.scheduler->after(1.2, [this] {
    inactiveTask_.reset();
    if (fullscreenTransition_) return;
    // The state is read again when the timer fires: an active application reports 0.0 s of
    // absence, any other 1.2 s. The surface is also the one open now, unlike the excuse for the
    // idle event, which is fixed on leaving. A missing callback counts as inactive.
    const bool active = env_.applicationActive && env_.applicationActive();
    applySanctuaryInterruption(
        FocusSanctuaryInterruption::appInactive(active ? 0.0 : 1.2, currentSanctuaryInternalSurface()));
  });
}

void ReaderSanctuaryController::scheduleSanctuaryFullscreenExitCheck(bool isReaderWindow) {
  if (!session_) return;
  // Another window's exit is reported at once, while the reader's own waits 0.6 s and then looks
  // at which surface is open. If the round ends during that wait, applySanctuaryInterruption finds
  // no session and does nothing.
  if (!isReaderWindow) {
    applySanctuaryInterruption(
        FocusSanctuaryInterruption::of(FocusSanctuaryInterruption::Kind::otherWindowLeftFullscreen));
    return;
  }
  if (fullscreenExitTask_) env_.scheduler->cancel(*fullscreenExitTask_);
  fullscreenExitTask_ = env_.scheduler->after(0.6, [this] {
    fullscreenExitTask_.reset();
    applySanctuaryInterruption(FocusSanctuaryInterruption::fullscreenExited(currentSanctuaryInternalSurface()));
  });
}

void ReaderSanctuaryController::recordIdleEventIfNeeded() {
  if (sessionResignAt_ && !sessionResignWhitelisted_ && currentSession_ && env_.recordIdleEvent) {
    // The time is rounded to whole seconds before the comparison: 29.5 s becomes 30 and is
    // recorded, 29.4 s becomes 29 and is not.
    const double seconds = std::round(std::chrono::duration<double>(now() - *sessionResignAt_).count());
    if (seconds >= 30) env_.recordIdleEvent(currentSession_->id, seconds);
  }
  // Cleared even when nothing was recorded, so a second activation without a new loss of focus
  // cannot count the same absence twice.
  sessionResignAt_.reset();
}

void ReaderSanctuaryController::applicationResignedActive() {
  // The two steps have separate conditions: the idle time needs a reading session, the delayed
  // check needs a running round. Either can apply without the other.
  beginSessionInactiveWindow();
  scheduleSanctuaryInactiveCheck();
}

void ReaderSanctuaryController::applicationBecameActive() {
  recordIdleEventIfNeeded();
  // Coming back before the 1.2 s have passed removes the check, so a brief switch away does not
  // reach the policy.
  if (inactiveTask_) env_.scheduler->cancel(*inactiveTask_);
  inactiveTask_.reset();
}

void ReaderSanctuaryController::applicationHidden() {
  applySanctuaryInterruption(FocusSanctuaryInterruption::of(FocusSanctuaryInterruption::Kind::appHidden));
}

// Unlike the end of a round, this leaves full screen no matter who entered it, and it does not
// touch the round.
void ReaderSanctuaryController::applicationWillTerminate() { leaveFullScreen(); }

void ReaderSanctuaryController::windowWillClose(bool isReaderWindow, bool anotherWindowStaysOpen) {
  using Close = SanctuaryWindowClosePolicy::Close;
  switch (SanctuaryWindowClosePolicy::classify(isReaderWindow, anotherWindowStaysOpen)) {
    case Close::readerWindowClosed:
      applySanctuaryInterruption(FocusSanctuaryInterruption::of(FocusSanctuaryInterruption::Kind::readerWindowClosed));
      break;
    case Close::otherWindowClosed:
      applySanctuaryInterruption(FocusSanctuaryInterruption::of(FocusSanctuaryInterruption::Kind::otherWindowClosed));
      break;
    case Close::quitting:
      // Quitting keeps the round; it resumes from its stored start after the restart.
      break;
  }
}

void ReaderSanctuaryController::windowDidExitFullScreen(bool isReaderWindow) {
  scheduleSanctuaryFullscreenExitCheck(isReaderWindow);
}

void ReaderSanctuaryController::windowDidEnterFullScreen(bool isReaderWindow) {
  if (isReaderWindow) fullscreenTransition_ = false;
}

// --- full screen ---

void ReaderSanctuaryController::enterNativeFullscreenForSanctuary() {
  if (!fullscreenEntryPending_) return;
  if (!session_) {
    // The round ended before the window could change, so the request is withdrawn and cannot act
    // on a later round.
    fullscreenEntryPending_ = false;
    return;
  }
  // The request stays pending when no window is known yet, so a later call can still carry it out.
  if (!readerWindow_) return;
  fullscreenEntryPending_ = false;
  // Returning before roundEnteredFullScreen_ is set records that the full screen was the user's,
  // and giveBackWindowAfterRound then leaves it alone.
  if (readerWindow_->isFullScreen()) return;
  // Raised before the call, so that interruptions reported while the window is changing are
  // already ignored.
  fullscreenTransition_ = true;
  roundEnteredFullScreen_ = true;
  readerWindow_->enterFullScreen();
  // Ends the transition even if the window never reports its entry; otherwise later interruptions
  // would stay ignored.
  env_.scheduler->after(0.8, [this] { fullscreenTransition_ = false; });
}

void ReaderSanctuaryController::leaveFullScreen() {
  if (readerWindow_ && readerWindow_->isFullScreen()) readerWindow_->leaveFullScreen();
}

void ReaderSanctuaryController::giveBackWindowAfterRound() {
  // Only what the round changed itself: a full screen or a focus mode the user had stays.
  if (std::exchange(roundEnteredFullScreen_, false)) leaveFullScreen();
  // Reading the flag also clears it, so a second call for the same round does not toggle focus
  // mode again.
  if (!std::exchange(roundTurnedOnFocusMode_, false)) return;
  // After the step that ended the round: the library column comes back, which must not lay out
  // the window while a button of the reader is still handling its click.
  env_.scheduler->after(0, [this] {
    // Checked when the step runs, because toggling blindly would turn focus mode on if the user
    // had already left it, or off under a newly started round.
    if (!session_ && env_.isFocusMode && env_.toggleFocusMode && env_.isFocusMode()) env_.toggleFocusMode();
  });
}

// --- buttons and panels ---

void ReaderSanctuaryController::pressGrowthPoint() {
  // A waiting result comes first: while one is pending, the button reveals it and starts no new
  // round.
  if (pendingHarvest_) {
    revealPendingSanctuaryHarvest();
  } else if (shownArticle_) {
    startSanctuary(*shownArticle_);
  }
}

void ReaderSanctuaryController::tapEncounterBanner() {
  showEncounterBanner_ = false;
  revealPendingSanctuaryHarvest();
  publish();
}

void ReaderSanctuaryController::openZoo(const QString& creatureId) {
  if (creatureId.isEmpty()) {
    codexCreatureId_.reset();
  } else {
    codexCreatureId_ = creatureId.toStdString();
  }
  // With the collection already open, this call only changes the page, and the mutex is asked only
  // when the panel goes from closed to open.
  const bool wasShown = showZoo_;
  showZoo_ = true;
  companionStatus_.reset();
  markZooSeen();
  if (env_.panelMutex && !wasShown) {
    // The callback is handed to the mutex, so it holds a guarded pointer that turns null if the
    // controller is destroyed first.
    QPointer<ReaderSanctuaryController> self(this);
    env_.panelMutex->requestOpen(LSPanelIdentity::sanctuaryZoo, [self] {
      if (!self) return;
      self->showZoo_ = false;
      self->publish();
    });
  }
  publish();
}

void ReaderSanctuaryController::openCompanionFromTopBar() {
  openZoo(companionCreatureId_ ? qs(*companionCreatureId_) : QString());
}

void ReaderSanctuaryController::openChiefFromTopBar() {
  // When the collection is visible the chief is shown as one of its pages; otherwise a separate
  // panel opens.
  if (collectionVisible()) {
    openZoo(QString::fromUtf8(FocusSanctuaryExposurePresentation::chiefCreatureId));
    return;
  }
  if (showChief_) return;
  showChief_ = true;
  if (env_.panelMutex) {
    QPointer<ReaderSanctuaryController> self(this);
    env_.panelMutex->requestOpen(LSPanelIdentity::chiefTindrelCompanion, [self] {
      if (!self) return;
      self->showChief_ = false;
      self->publish();
    });
  }
  publish();
}

void ReaderSanctuaryController::closeZoo() {
  // A panel the mutex has already closed stops here, so the mutex is not notified a second time.
  if (!showZoo_) return;
  showZoo_ = false;
  if (env_.panelMutex) env_.panelMutex->notifyClosed(LSPanelIdentity::sanctuaryZoo);
  publish();
}

void ReaderSanctuaryController::closeChiefTindrelCompanion() {
  if (!showChief_) return;
  showChief_ = false;
  if (env_.panelMutex) env_.panelMutex->notifyClosed(LSPanelIdentity::chiefTindrelCompanion);
  publish();
}

void ReaderSanctuaryController::selectZooCreature(const QString& creatureId) {
  codexCreatureId_ = creatureId.toStdString();
  // The status line belongs to the page shown before and must not appear under another creature.
  companionStatus_.reset();
  publish();
}

void ReaderSanctuaryController::zooBack() {
  codexCreatureId_.reset();
  publish();
}

void ReaderSanctuaryController::companionChanged(const QString& creatureId) {
  if (creatureId.isEmpty()) {
    companionCreatureId_.reset();
  } else {
    companionCreatureId_ = creatureId.toStdString();
  }
  publish();
}

// --- what the views draw ---

void ReaderSanctuaryController::publish() {
  syncChiefPresence();
  auto next = buildView();
  // An unchanged map emits nothing, so steps may call publish freely. The new map is stored before
  // the signal, so a slot that reads viewState() gets the new values.
  if (next == view_) return;
  view_ = std::move(next);
  emit viewChanged();
}

QVariantMap ReaderSanctuaryController::buildView() const {
  using Kind = SanctuaryFocusFlowCoordinator::Phase::Kind;
  QVariantMap v;
  const auto kind = flow_.phase.kind;
  v["phase"] = kind == Kind::idle ? "idle"
               : kind == Kind::focusing ? "focusing"
               : kind == Kind::pendingHarvest ? "pendingHarvest"
                                              : "presentingHarvest";
  const bool visible = collectionVisible();
  const auto zooCount = static_cast<std::int64_t>(zoo_.size());
  v["collectionVisible"] = visible;
  v["roundRunning"] = session_.has_value();
  v["remainingSeconds"] = static_cast<qlonglong>(remainingSeconds_);

  const bool timed = env_.pomodoroEnabled && env_.pomodoroEnabled();
  // A round without the timer setting still runs, but its countdown is not shown. The setting is
  // read on each build, so a change takes effect at the next publish.
  v["ambientVisible"] = session_.has_value() && timed;
  if (session_) {
    const auto ambient = FocusSanctuaryAmbientPresentation::content(remainingSeconds_, session_->durationSeconds, zooCount);
    v["ambientFraction"] = ambient.progressFraction;
    v["ambientTimeLabel"] = qs(ambient.timeLabel);
    v["ambientAccessibleName"] = qs(ambient.caption + "，剩余 " + ambient.timeLabel);
  }

  v["growthPointVisible"] = !session_ && shownArticle_ && !shownArticle_->completedAt;
  std::optional<std::int64_t> minutes;
  // The minutes stay empty when the timer is off, and fall back to 25 when it is on but no
  // duration source is set.
  if (timed) minutes = env_.pomodoroMinutes ? env_.pomodoroMinutes() : 25;
  v["growthPointHelp"] =
      qs(FocusSanctuaryGrowthPointPresentation::content(pendingHarvest_.has_value(), minutes).helpText);
  v["hasPendingHarvest"] = pendingHarvest_.has_value();

  v["showEncounterBanner"] = showEncounterBanner_;
  v["encounterBannerText"] = qs(encounterBannerText_.value_or(""));
  v["ritualNote"] = qs(ritualNote_.value_or(""));
  v["showHarvestCard"] = outcome_.has_value();

  // The badge compares counts: last seen 3 with 4 adopted marks something unseen, 4 with 4 does
  // not.
  const auto entry = FocusSanctuaryZooEntryPresentation::content(zooCount, lastSeenZooCount_ < zooCount);
  v["showZoo"] = showZoo_;
  v["codexCreatureId"] = qs(codexCreatureId_.value_or(""));
  v["zooMenuLabel"] = qs(entry.menuLabel);
  v["zooHelp"] = qs(entry.help);
  v["zooAccessibilityLabel"] = qs(entry.accessibilityLabel);
  v["zooHasUnseen"] = entry.hasUnseenBadge;
  v["zooCount"] = static_cast<qlonglong>(zooCount);
  v["showChief"] = showChief_;

  // A hidden collection yields no companion even if one is chosen, which hides the button while
  // companionCreatureId keeps its value.
  const auto companion = visible ? FocusSanctuaryZooGridPresentation::selectedAdoption(zoo_, companionCreatureId_)
                                 : std::nullopt;
  addPanelViews(v);
  v["companionButtonVisible"] = companion.has_value();
  v["companionCreatureId"] = qs(companionCreatureId_.value_or(""));
  if (companion) {
    v["companionName"] = qs(companion->creature.name);
    v["companionSpecies"] = qs(companion->creature.species);
    v["companionEmoji"] = qs(FocusSanctuarySpeciesAssets::emoji(companion->creature.species));
    const auto art = FocusCreatureArt::companionImage(companion->creature.species);
    // A species without an image gives an empty address; the emoji is set separately.
    v["companionArt"] = art ? sanctuaryArtUrl(*art) : QString();
  }
  return v;
}

}  // namespace ls

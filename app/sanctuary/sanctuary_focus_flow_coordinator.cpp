/*
 * Announces a waiting harvest, hands it over for showing, and sorts window closings. Revealing
 * moves the phase on, so the banner disappears and a second reveal returns nothing.
 */
#include "app/sanctuary/sanctuary_focus_flow_coordinator.h"

#include "app/sanctuary/sanctuary_presentation.h"

namespace ls {

std::optional<std::string> SanctuaryFocusFlowCoordinator::encounterBanner(bool collectionVisible) const {
  if (phase.kind != Phase::Kind::pendingHarvest || !phase.session) return std::nullopt;
  const auto shown = FocusSanctuaryExposurePresentation::identity(phase.session->creature, collectionVisible);
  return shown.creature.name + "来了 · 点看看";
}

std::optional<FocusSession> SanctuaryFocusFlowCoordinator::revealPendingHarvest() {
  if (phase.kind != Phase::Kind::pendingHarvest || !phase.session) return std::nullopt;
  // Copied out first, because assigning phase replaces the session it holds.
  FocusSession session = *phase.session;
  phase = Phase::presentingHarvest(session);
  return session;
}

namespace SanctuaryWindowClosePolicy {
Close classify(bool isReaderWindow, bool anotherWindowStaysOpen) {
  // Quitting is tested first, since it also concerns the reader window.
  if (isReaderWindow && !anotherWindowStaysOpen) return Close::quitting;
  return isReaderWindow ? Close::readerWindowClosed : Close::otherWindowClosed;
}
}  // namespace SanctuaryWindowClosePolicy

}  // namespace ls

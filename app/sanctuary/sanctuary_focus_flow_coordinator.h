#pragma once

// The phase of the reader's focus round as one value: a round running, a finished round waiting
// to be revealed, its harvest card showing, or nothing. Pure.

#include <optional>
#include <string>

#include "core/sanctuary/focus_session.h"

namespace ls {

struct SanctuaryFocusFlowCoordinator {
  struct Phase {
    enum class Kind { idle, focusing, pendingHarvest, presentingHarvest };
    Kind kind = Kind::idle;
    std::optional<FocusSession> session;  // every case but idle

    static Phase idle() { return {}; }
    static Phase focusing(FocusSession s) { return {Kind::focusing, std::move(s)}; }
    static Phase pendingHarvest(FocusSession s) { return {Kind::pendingHarvest, std::move(s)}; }
    static Phase presentingHarvest(FocusSession s) { return {Kind::presentingHarvest, std::move(s)}; }
    friend bool operator==(const Phase&, const Phase&) = default;
  };

  Phase phase;

  // The visible creature's name + "来了 · 点看看" while a harvest waits; none otherwise.
  std::optional<std::string> encounterBanner(bool collectionVisible) const;
  // A waiting harvest becomes the one shown; returns it, or none (and changes nothing).
  std::optional<FocusSession> revealPendingHarvest();
};

// Which closing of a window fails a running round. On Linux closing the last window is how the
// user quits, and a round survives quitting (it is measured from its stored start and picks up
// after a restart), so only the reader window closing while the app keeps running counts.
namespace SanctuaryWindowClosePolicy {
enum class Close { readerWindowClosed, otherWindowClosed, quitting };
Close classify(bool isReaderWindow, bool anotherWindowStaysOpen);
}  // namespace SanctuaryWindowClosePolicy

}  // namespace ls

#pragma once

// The sanctuary's small decisions and texts: which interruption fails a round, what the
// collection entry, the ambient progress line and the growth-point button say, under which
// identity a creature is shown, the encounter line and the harvest card's reward texts. Pure.

#include <cstdint>
#include <optional>
#include <string>

#include "core/sanctuary/focus_session.h"

namespace ls {

// The app's own surface in front when an interruption is judged; none means none.
enum class FocusSanctuaryInternalSurface { settingsWindow, collection, askAiPanel, readerPanel, modalOrSheet };

struct FocusSanctuaryInterruption {
  enum class Kind {
    appInactive,
    fullscreenExited,
    appHidden,
    readerWindowClosed,
    otherWindowClosed,
    otherWindowLeftFullscreen
  };
  Kind kind = Kind::appHidden;
  double seconds = 0;  // appInactive only
  std::optional<FocusSanctuaryInternalSurface> surface;  // appInactive and fullscreenExited

  static FocusSanctuaryInterruption appInactive(double seconds, std::optional<FocusSanctuaryInternalSurface> surface) {
    return {Kind::appInactive, seconds, surface};
  }
  static FocusSanctuaryInterruption fullscreenExited(std::optional<FocusSanctuaryInternalSurface> surface) {
    return {Kind::fullscreenExited, 0, surface};
  }
  static FocusSanctuaryInterruption of(Kind kind) { return {kind, 0, std::nullopt}; }
  friend bool operator==(const FocusSanctuaryInterruption&, const FocusSanctuaryInterruption&) = default;
};

namespace FocusSanctuaryInterruptionPolicy {
// An absence of at least 1.2 s with no own surface in front, leaving full screen with none, hiding
// the app and closing the reader window fail a round; nothing else does.
std::optional<FocusSessionViolationKind> violation(const FocusSanctuaryInterruption& interruption);
}  // namespace FocusSanctuaryInterruptionPolicy

struct FocusSanctuaryZooEntryContent {
  bool hasUnseenBadge = false;
  std::string help;
  std::string accessibilityLabel;
  std::string menuLabel;
  friend bool operator==(const FocusSanctuaryZooEntryContent&, const FocusSanctuaryZooEntryContent&) = default;
};

namespace FocusSanctuaryZooEntryPresentation {
FocusSanctuaryZooEntryContent content(std::int64_t count, bool hasUnseen);
}

enum class FocusSanctuaryProgressPlacement { bottomEdge };

struct FocusSanctuaryAmbientContent {
  std::string timeLabel;
  std::string caption;
  double progressFraction = 0;
  std::string systemImage;
  std::string zooAccessibilityLabel;
  double progressLineHeight = 1.0;
  FocusSanctuaryProgressPlacement progressPlacement = FocusSanctuaryProgressPlacement::bottomEdge;
  bool showsInlineText = false;
  double trackOpacity = 0.2;
  double fillOpacity = 0.16;
  friend bool operator==(const FocusSanctuaryAmbientContent&, const FocusSanctuaryAmbientContent&) = default;
};

namespace FocusSanctuaryAmbientPresentation {
FocusSanctuaryAmbientContent content(std::int64_t remainingSeconds, std::int64_t durationSeconds, std::int64_t zooCount);
}

struct FocusSanctuaryGrowthPointContent {
  bool hasPendingHarvest = false;
  std::string helpText;
  friend bool operator==(const FocusSanctuaryGrowthPointContent&, const FocusSanctuaryGrowthPointContent&) = default;
};

namespace FocusSanctuaryGrowthPointPresentation {
// The minutes are given only while the timer is on.
FocusSanctuaryGrowthPointContent content(bool hasPendingHarvest, std::optional<std::int64_t> pomodoroMinutes);
}

struct FocusSanctuaryVisibleIdentity {
  FocusCreature creature;
  std::string emoji;
  std::string habitatName;
  friend bool operator==(const FocusSanctuaryVisibleIdentity&, const FocusSanctuaryVisibleIdentity&) = default;
};

namespace FocusSanctuaryExposurePresentation {
// The reserved identity of the chief mascot, which stands in for every creature while the
// collection is hidden; its id also names the mascot's layer art.
inline constexpr const char* chiefCreatureId = "chief-tindrel";
inline constexpr const char* chiefName = "首席栖铃";
inline constexpr const char* chiefSpecies = "栖铃";
inline constexpr const char* chiefEmoji = "🌙";
inline constexpr const char* chiefHabitatName = "书房";
FocusSanctuaryVisibleIdentity chiefIdentity();

FocusSanctuaryVisibleIdentity identity(const FocusCreature& creature, bool collectionVisible);
// The seed always comes from the session's own creature, so hiding the collection keeps the line.
std::string encounterCopy(const FocusSession& session, bool collectionVisible);
}  // namespace FocusSanctuaryExposurePresentation

struct FocusSanctuaryRewardContent {
  std::string title;
  std::string detail;
  std::string systemImage;
  std::optional<std::string> claimLabel;
  std::string zooAccessibilityLabel;
  friend bool operator==(const FocusSanctuaryRewardContent&, const FocusSanctuaryRewardContent&) = default;
};

namespace FocusSanctuaryRewardPresentation {
FocusSanctuaryRewardContent content(const FocusSession& outcome, std::int64_t zooCount, bool alreadyCollected,
                                    bool collectionVisible);
}

}  // namespace ls

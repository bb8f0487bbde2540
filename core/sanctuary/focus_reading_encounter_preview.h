#pragma once

// The preview a running focus session can show in the reader: the creature it will bring, a
// silhouette sentence, its habitat, a hint and how far the reading has come. Pure; any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/sanctuary/focus_session.h"
#include "core/time/timestamp.h"

namespace ls {

struct FocusReadingEncounterPreview {
  std::string creatureName;
  std::string silhouetteCue;
  std::string habitatName;
  std::string encounterHint;
  std::int64_t remainingSeconds = 0;
  std::int64_t totalSeconds = 0;

  // "已读 m 分 s 秒 · 读毕本篇它就靠近了" from a minute on, else "已读 s 秒 · …".
  std::string progressLabel() const;

  friend bool operator==(const FocusReadingEncounterPreview&, const FocusReadingEncounterPreview&) = default;
};

namespace FocusSanctuaryMotivation {

// Whatever the session's status.
FocusReadingEncounterPreview readingEncounterPreview(const FocusSession& session, Timestamp at);
std::string encounterHint(std::string_view creatureName, std::string_view habitatName);
// The trimmed part after the first "：" (else the first ";"), or the whole trimmed text.
std::string silhouetteCue(std::string_view text);

}  // namespace FocusSanctuaryMotivation

}  // namespace ls

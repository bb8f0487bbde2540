/*
 * Builds the preview of the creature a session will bring by joining the session's own data with
 * the catalogue's habitat and species texts, and words the reading progress from the total and
 * remaining seconds. The result is a snapshot for the given time, so the label advances only when
 * a new preview is made.
 */
#include "core/sanctuary/focus_reading_encounter_preview.h"

#include <algorithm>

#include "core/sanctuary/focus_sanctuary_catalog.h"
#include "core/sanctuary/saturating.h"
#include "core/text/text.h"

namespace ls {

std::string FocusReadingEncounterPreview::progressLabel() const {
  std::int64_t read = sanctuary_math::sub(totalSeconds, remainingSeconds);
  // More time remaining than the total gives a negative difference, which is shown as 0 秒. With
  // 1500 in total and 1375 remaining, 125 seconds become 2 分 5 秒.
  std::int64_t shown = std::max<std::int64_t>(read, 0);
  const char* tail = " 秒 · 读毕本篇它就靠近了";
  if (read >= 60) return "已读 " + std::to_string(shown / 60) + " 分 " + std::to_string(shown % 60) + tail;
  return "已读 " + std::to_string(shown) + tail;
}

namespace FocusSanctuaryMotivation {

FocusReadingEncounterPreview readingEncounterPreview(const FocusSession& session, Timestamp at) {
  const FocusCreatureCatalogEntry* entry = catalogEntry(session.creature.id);
  // A creature without a catalogue entry is placed in ink-garden, so the habitat name and the hint
  // are filled in either way.
  const FocusHabitat& place = habitat(entry ? std::string_view(entry->habitatId) : std::string_view("ink-garden"));
  FocusReadingEncounterPreview preview;
  preview.creatureName = session.creature.name;
  preview.habitatName = place.name;
  preview.silhouetteCue = FocusSanctuarySpeciesAssets::silhouetteCue(session.creature.species);
  preview.encounterHint = encounterHint(preview.creatureName, preview.habitatName);
  preview.totalSeconds = session.durationSeconds;
  preview.remainingSeconds = session.remainingSeconds(at);
  return preview;
}

std::string encounterHint(std::string_view creatureName, std::string_view habitatName) {
  return std::string(habitatName) + "里似乎有" + std::string(creatureName) + "的轮廓，安静读毕本篇它就会靠近。";
}

std::string silhouetteCue(std::string_view input) {
  std::string trimmed = text::trimWhitespace(input);
  if (trimmed.empty()) return "纸页背面隐约有一道轮廓。";
  constexpr std::string_view fullWidthColon = "：";
  std::size_t split = trimmed.find(fullWidthColon);
  std::size_t width = fullWidthColon.size();
  // The full-width colon wins even when a semicolon comes earlier: "a;b：c" yields "c". It takes
  // several bytes in UTF-8, hence the separate width for the cut.
  if (split == std::string::npos) {
    split = trimmed.find(';');
    width = 1;
  }
  if (split == std::string::npos) return trimmed;
  std::string after = text::trimWhitespace(std::string_view(trimmed).substr(split + width));
  return after.empty() ? trimmed : after;
}

}  // namespace FocusSanctuaryMotivation

}  // namespace ls

#pragma once

// The motivation layer: a reading streak by calendar day, the codex of every creature ever
// adopted, the claim ceremony, and the adoption and codex cards built from them. Pure rules here;
// the store that keeps streak and codex is FocusSanctuaryMotivationStore.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/json_coding.h"
#include "core/sanctuary/focus_sanctuary_catalog.h"
#include "core/sanctuary/focus_session.h"
#include "core/time/timestamp.h"

namespace ls {

// The user's calendar: Gregorian, in a time zone given by its id (empty: the process's default).
struct FocusSanctuaryCalendar {
  std::string timeZoneId;
};

struct FocusReadingStreak {
  std::int64_t current = 0;  // days in a row up to and including lastActiveDay
  std::int64_t longest = 0;
  std::optional<std::string> lastActiveDay;  // a day key

  FocusReadingStreak() = default;
  // Raises a negative count to 0; decoding keeps stored numbers as they are.
  FocusReadingStreak(std::int64_t current, std::int64_t longest, std::optional<std::string> lastActiveDay);

  friend bool operator==(const FocusReadingStreak&, const FocusReadingStreak&) = default;
};

struct FocusCodexEntry {
  std::string creatureId;
  Timestamp firstAdoptedAt{};
  std::int64_t adoptionCount = 1;
  std::string habitatId;  // the catalogue's, at the first adoption
  std::optional<std::string> firstReadingOrigin;

  FocusCodexEntry() = default;
  // Raises a count below 1 to 1; decoding keeps the stored count.
  FocusCodexEntry(std::string creatureId, Timestamp firstAdoptedAt, std::int64_t adoptionCount, std::string habitatId,
                  std::optional<std::string> firstReadingOrigin);

  friend bool operator==(const FocusCodexEntry&, const FocusCodexEntry&) = default;
};

struct FocusSanctuaryMotivationSnapshot {
  FocusReadingStreak streak;
  std::map<std::string, FocusCodexEntry> codex;  // by creature id

  std::int64_t discoveredCount() const { return static_cast<std::int64_t>(codex.size()); }
  // The size of the creature catalogue.
  static std::int64_t totalCatalogCount();

  friend bool operator==(const FocusSanctuaryMotivationSnapshot&, const FocusSanctuaryMotivationSnapshot&) = default;
};

// Keys are the field names; "lastActiveDay" and "firstReadingOrigin" are left out when absent
// and read null as absent; everything else is required.
void to_json(Json& json, const FocusReadingStreak& value);
void from_json(const Json& json, FocusReadingStreak& value);
void to_json(Json& json, const FocusCodexEntry& value);
void from_json(const Json& json, FocusCodexEntry& value);
void to_json(Json& json, const FocusSanctuaryMotivationSnapshot& value);
void from_json(const Json& json, FocusSanctuaryMotivationSnapshot& value);

// Where a creature was met; both texts trimmed of white space and line breaks (blank becomes
// empty, not absent).
struct FocusReadingOriginContext {
  std::optional<std::string> articleTitle;
  std::optional<std::string> articleHost;

  FocusReadingOriginContext() = default;
  FocusReadingOriginContext(std::optional<std::string> articleTitle, std::optional<std::string> articleHost);

  friend bool operator==(const FocusReadingOriginContext&, const FocusReadingOriginContext&) = default;
};

struct FocusClaimCeremony {
  FocusZooAdoption adoption;
  FocusCreatureRarity rarity = FocusCreatureRarity::common;  // raised by the updated streak
  std::string rarityLabel;                                   // its codex badge
  std::string biography;
  FocusHabitat habitat;
  std::string readingOrigin;
  FocusReadingStreak streak;  // after the update
  std::optional<std::string> streakMessage;
  bool isNewDiscovery = false;
  std::string codexProgress;

  friend bool operator==(const FocusClaimCeremony&, const FocusClaimCeremony&) = default;
};

struct FocusAdoptionCard {
  std::string creatureName;
  FocusCreatureRarity rarity = FocusCreatureRarity::common;
  std::string rarityLabel;
  FocusHabitat habitat;
  std::string biography;
  std::string readingOrigin;
  Timestamp firstAdoptedAt{};
  std::int64_t adoptionCount = 1;
  bool isNewDiscovery = false;
  std::optional<std::string> streakMessage;
  std::string codexProgress;
  std::string collectionHint;

  friend bool operator==(const FocusAdoptionCard&, const FocusAdoptionCard&) = default;
};

struct FocusCreatureCodexCard {
  std::string creatureId;
  std::string creatureName;
  FocusCreatureRarity rarity = FocusCreatureRarity::common;
  std::string rarityLabel;
  FocusHabitat habitat;
  std::string biography;
  Timestamp firstAdoptedAt{};
  std::int64_t adoptionCount = 1;
  std::string firstReadingOrigin;

  friend bool operator==(const FocusCreatureCodexCard&, const FocusCreatureCodexCard&) = default;
};

namespace FocusSanctuaryMotivation {

// "%04d-%02d-%02d" of the local date in the calendar.
std::string dayKey(Timestamp time, const FocusSanctuaryCalendar& calendar);
// The date of a day key: three decimal numbers between "-" (empty pieces dropped), a month or day
// outside its range rolling over as calendars do; nothing for any other text.
std::optional<std::chrono::sys_days> parseDay(std::string_view dayKey);
// The streak moved to a day: unchanged on the same day, one more on the next calendar day,
// otherwise restarted at 1.
FocusReadingStreak advanceStreak(const FocusReadingStreak& streak, const std::string& dayKey);

std::optional<std::string> streakMessage(const FocusReadingStreak& streak);
std::string readingOrigin(std::string_view creatureName, const FocusReadingOriginContext& context);
// "这一轮安静读完，" + name + "从纸页背面探出头来。"
std::string genericReadingOrigin(std::string_view creatureName);
std::string codexProgress(std::int64_t discovered, std::int64_t total);
// One step up with a 7-day streak, two with 14, never past legendary.
FocusCreatureRarity effectiveRarity(FocusCreatureRarity base, const FocusReadingStreak& streak);
FocusAdoptionCard adoptionCard(const FocusClaimCeremony& ceremony, std::int64_t adoptionCount);
// Nothing when the creature is not in the catalogue.
std::optional<FocusCreatureCodexCard> codexCard(const FocusCreature& creature, const FocusCodexEntry& entry,
                                                const FocusReadingStreak& streak);

}  // namespace FocusSanctuaryMotivation

}  // namespace ls

/*
 * Turns reading days and adoptions into a streak, a rarity, messages and cards, and converts the
 * streak and codex to and from JSON. A timestamp becomes a day key, parseDay turns two keys into
 * dates, and advanceStreak compares them to extend or restart the count. That count drives
 * streakMessage and effectiveRarity, so the streak has to be advanced before either is asked about
 * a new claim. The rules keep no state between calls: they work on their arguments and the
 * creature catalogue and return new values.
 */
#include "core/sanctuary/focus_sanctuary_motivation.h"

#include <algorithm>

#include "core/json/json.h"
#include "core/records/json_fields.h"
#include "core/sanctuary/focus_zoo_collection_surface.h"
#include "core/sanctuary/saturating.h"
#include "core/text/text.h"
#include "core/time/calendar.h"

namespace ls {

FocusReadingStreak::FocusReadingStreak(std::int64_t current, std::int64_t longest,
                                       std::optional<std::string> lastActiveDay)
    : current(std::max<std::int64_t>(current, 0)),
      longest(std::max<std::int64_t>(longest, 0)),
      lastActiveDay(std::move(lastActiveDay)) {}

FocusCodexEntry::FocusCodexEntry(std::string creatureId, Timestamp firstAdoptedAt, std::int64_t adoptionCount,
                                 std::string habitatId, std::optional<std::string> firstReadingOrigin)
    : creatureId(std::move(creatureId)),
      firstAdoptedAt(firstAdoptedAt),
      adoptionCount(std::max<std::int64_t>(adoptionCount, 1)),
      habitatId(std::move(habitatId)),
      firstReadingOrigin(std::move(firstReadingOrigin)) {}

std::int64_t FocusSanctuaryMotivationSnapshot::totalCatalogCount() {
  return static_cast<std::int64_t>(FocusSanctuaryMotivation::catalog().size());
}

FocusReadingOriginContext::FocusReadingOriginContext(std::optional<std::string> articleTitle,
                                                     std::optional<std::string> articleHost) {
  // The parameter hides the member of the same name, so this-> is needed to reach the member. An
  // absent text skips the assignment and stays absent.
  if (articleTitle) this->articleTitle = text::trimWhitespace(*articleTitle);
  if (articleHost) this->articleHost = text::trimWhitespace(*articleHost);
}

// --- JSON ---

using namespace json_fields;

void to_json(Json& json, const FocusReadingStreak& value) {
  json = Json::object();
  json["current"] = value.current;
  json["longest"] = value.longest;
  writeOptional(json, "lastActiveDay", value.lastActiveDay);
}

void from_json(const Json& json, FocusReadingStreak& value) {
  requireObject(json, "streak");
  // Decoding fills a local and moves it out last, so a field that throws midway leaves the
  // caller's value as it was. The other two decoders work the same way.
  FocusReadingStreak out;
  out.current = readInt64(json, "current");
  out.longest = readInt64(json, "longest");
  out.lastActiveDay = readOptionalString(json, "lastActiveDay");
  value = std::move(out);
}

void to_json(Json& json, const FocusCodexEntry& value) {
  json = Json::object();
  json["creatureId"] = value.creatureId;
  json["firstAdoptedAt"] = timestampToJson(value.firstAdoptedAt);
  json["adoptionCount"] = value.adoptionCount;
  json["habitatId"] = value.habitatId;
  writeOptional(json, "firstReadingOrigin", value.firstReadingOrigin);
}

void from_json(const Json& json, FocusCodexEntry& value) {
  requireObject(json, "codex entry");
  FocusCodexEntry out;
  out.creatureId = readString(json, "creatureId");
  out.firstAdoptedAt = readTime(json, "firstAdoptedAt");
  out.adoptionCount = readInt64(json, "adoptionCount");
  out.habitatId = readString(json, "habitatId");
  out.firstReadingOrigin = readOptionalString(json, "firstReadingOrigin");
  value = std::move(out);
}

void to_json(Json& json, const FocusSanctuaryMotivationSnapshot& value) {
  json = Json::object();
  json["streak"] = value.streak;
  // Starts as an object rather than a null value, so an empty codex is written as {} and passes
  // the requireObject check when it is read back.
  Json codex = Json::object();
  for (const auto& [id, entry] : value.codex) codex[id] = entry;
  json["codex"] = std::move(codex);
}

void from_json(const Json& json, FocusSanctuaryMotivationSnapshot& value) {
  requireObject(json, "motivation");
  FocusSanctuaryMotivationSnapshot out;
  out.streak = required(json, "streak").get<FocusReadingStreak>();
  const Json& codex = required(json, "codex");
  requireObject(codex, "codex");
  // The map key is the JSON object's own key; the creatureId inside the entry is decoded
  // separately and not compared with it.
  for (const auto& [id, entry] : codex.items()) out.codex.emplace(id, entry.get<FocusCodexEntry>());
  value = std::move(out);
}

// --- rules ---

namespace FocusSanctuaryMotivation {

std::string dayKey(Timestamp time, const FocusSanctuaryCalendar& calendar) {
  // The parameter named calendar does not hide the namespace here, because lookup of a name before
  // :: ignores variables.
  return calendar::dayKey(time, calendar.timeZoneId);
}

std::optional<std::chrono::sys_days> parseDay(std::string_view key) {
  std::vector<std::int64_t> numbers;
  std::size_t start = 0;
  // The bound is <= so that a key ending in "-" still finishes normally: its last piece is empty
  // and start then moves past the size. After the final piece, end equals key.size() and start
  // becomes size + 1, which ends the loop.
  while (start <= key.size()) {
    std::size_t end = key.find('-', start);
    if (end == std::string_view::npos) end = key.size();
    std::string_view piece = key.substr(start, end - start);
    if (!piece.empty()) {
      // A piece that is not a number adds nothing to the list, so "2024-xx-05" leaves two numbers
      // and the count check below refuses it.
      if (auto number = text::parseInt64(piece)) numbers.push_back(*number);
    }
    start = end + 1;
  }
  if (numbers.size() != 3) return std::nullopt;
  // Far beyond any real day; keeps the arithmetic below in range.
  constexpr std::int64_t kLimit = 10'000'000;
  for (auto n : numbers)
    if (n < -kLimit || n > kLimit) return std::nullopt;
  // Counts months from year 0 so that an out-of-range month carries into the year. "2024-13-01"
  // gives 2024 * 12 + 12 = 24300, which is year 2025, month 1.
  std::int64_t months = numbers[0] * 12 + (numbers[1] - 1);
  // Rounds down for negative totals too, where plain division would round toward zero. Year 0 with
  // month 0 gives -1, hence year -1 and month 12; the month computed next thus stays within 1 to
  // 12.
  std::int64_t year = months >= 0 ? months / 12 : -((-months + 11) / 12);
  std::int64_t month = months - year * 12 + 1;
  // std::chrono::year holds only this range, so the check has to come before the cast.
  if (year < -32767 || year > 32767) return std::nullopt;
  using namespace std::chrono;
  sys_days first{std::chrono::year{static_cast<int>(year)} / std::chrono::month{static_cast<unsigned>(month)} / 1};
  // Adding the day as an offset from the first lets it roll over: day 30 of February 2023 is
  // February 1 plus 29 days, which is March 2.
  return first + days{numbers[2] - 1};
}

FocusReadingStreak advanceStreak(const FocusReadingStreak& streak, const std::string& key) {
  // Returns early so that several claims on one day count once.
  if (streak.lastActiveDay == key) return streak;
  std::int64_t current = 1;
  if (streak.lastActiveDay) {
    auto last = parseDay(*streak.lastActiveDay);
    auto today = parseDay(key);
    // Subtracting dates handles month ends: "2024-02-29" to "2024-03-01" is 1, so a streak of 6
    // becomes 7. A gap, an earlier day or a key that does not parse keeps the 1 set above.
    if (last && today && (*today - *last).count() == 1) current = sanctuary_math::add(streak.current, 1);
  }
  FocusReadingStreak next = streak;
  next.current = current;
  // The record survives a restart: with a longest of 7 and a current of 1 it stays 7.
  next.longest = std::max(streak.longest, current);
  next.lastActiveDay = key;
  return next;
}

std::optional<std::string> streakMessage(const FocusReadingStreak& streak) {
  std::int64_t n = streak.current;
  if (n <= 0) return std::nullopt;
  if (n == 1) return "今日已留下阅读足迹，明日再来可续上连续天数。";
  std::string days = "连续 " + std::to_string(n);
  // Milestones match exactly, so 3 has its own text while 2 and 4 fall through to the general one
  // at the end.
  if (n == 3) return days + " 天阅读，墨香园里多了你的常坐位置。";
  if (n == 7) return days + " 天，图鉴开始向你敞开少见栖息地。";
  if (n == 14) return days + " 天，动物园记得你每一次按时读完。";
  return days + " 天阅读，动物园为你留着一盏小灯。";
}

std::string genericReadingOrigin(std::string_view creatureName) {
  return "这一轮安静读完，" + std::string(creatureName) + "从纸页背面探出头来。";
}

std::string readingOrigin(std::string_view creatureName, const FocusReadingOriginContext& context) {
  // The title wins over the host, and the generic sentence is the last resort. Emptiness is tested
  // as well as presence because a blank text is kept as an empty string by the context's
  // constructor.
  if (context.articleTitle && !context.articleTitle->empty())
    return "在《" + *context.articleTitle + "》的纸页之间，你与" + std::string(creatureName) + "偶然相遇。";
  if (context.articleHost && !context.articleHost->empty())
    return "从 " + *context.articleHost + " 的文字里，" + std::string(creatureName) + "顺着墨香走来。";
  return genericReadingOrigin(creatureName);
}

std::string codexProgress(std::int64_t discovered, std::int64_t total) {
  // The second figure is the discovered count capped at 4: 3 of 6 shows 3/4, and 5 of 6 shows 4/4.
  return "图鉴 " + std::to_string(discovered) + "/" + std::to_string(total) + " · 栖息地 " +
         std::to_string(std::min<std::int64_t>(discovered, 4)) + "/4";
}

FocusCreatureRarity effectiveRarity(FocusCreatureRarity base, const FocusReadingStreak& streak) {
  auto position = static_cast<std::size_t>(base);
  // The larger threshold is tested first; with the order reversed, a streak of 14 would stop at
  // one step.
  std::size_t raise = streak.current >= 14 ? 2 : streak.current >= 7 ? 1 : 0;
  // The enum's numeric value serves as an index, so kFocusCreatureRarities must list the rarities
  // in enum order. The cap keeps the index inside the array when a high base is raised.
  return kFocusCreatureRarities[std::min<std::size_t>(position + raise, kFocusCreatureRarities.size() - 1)];
}

FocusAdoptionCard adoptionCard(const FocusClaimCeremony& ceremony, std::int64_t adoptionCount) {
  FocusAdoptionCard card;
  card.creatureName = ceremony.adoption.creature.name;
  card.rarity = ceremony.rarity;
  card.rarityLabel = ceremony.rarityLabel;
  card.habitat = ceremony.habitat;
  card.biography = ceremony.biography;
  card.readingOrigin = ceremony.readingOrigin;
  card.firstAdoptedAt = ceremony.adoption.adoptedAt;
  card.adoptionCount = adoptionCount;
  card.isNewDiscovery = ceremony.isNewDiscovery;
  card.streakMessage = ceremony.streakMessage;
  card.codexProgress = ceremony.codexProgress;
  card.collectionHint = rawValue(Copy::collectionHintAfterClaim);
  return card;
}

std::optional<FocusCreatureCodexCard> codexCard(const FocusCreature& creature, const FocusCodexEntry& entry,
                                                const FocusReadingStreak& streak) {
  const FocusCreatureCatalogEntry* catalogued = catalogEntry(creature.id);
  if (!catalogued) return std::nullopt;
  FocusCreatureCodexCard card;
  card.creatureId = creature.id;
  card.creatureName = creature.name;
  // Uses the streak passed in, not the one at adoption, so the same codex entry can show a lower
  // rarity after the streak restarts.
  card.rarity = effectiveRarity(catalogued->rarity, streak);
  card.rarityLabel = codexBadge(card.rarity);
  // The habitat comes from the id stored in the entry, while the biography is read from the
  // catalogue on each call.
  card.habitat = habitat(entry.habitatId);
  card.biography = catalogued->biography;
  card.firstAdoptedAt = entry.firstAdoptedAt;
  card.adoptionCount = entry.adoptionCount;
  card.firstReadingOrigin = entry.firstReadingOrigin.value_or(genericReadingOrigin(creature.name));
  return card;
}

}  // namespace FocusSanctuaryMotivation

}  // namespace ls

/*
 * Derives the garden's topic clusters, completion streak and codex summary from completed articles
 * and the sanctuary's snapshots. The query class loads article rows, plus highlight topics for
 * articles with a blank topic, and hands them to the pure functions, which do the grouping,
 * ordering and day arithmetic. For the streak, completion times become day keys through the
 * query's calendar, and the pure side parses them back with that same calendar. Both sides must
 * agree on what counts as a blank topic, because that decides which highlights are loaded.
 */
#include "core/metrics/garden_overview.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/metrics/lenient_columns.h"
#include "core/storage/dezav_idazirod.h"
#include "core/text/text.h"
#include "core/time/calendar.h"

namespace ls {
namespace {

using CompletedRow = GardenOverview::CompletedArticleRow;

// SQLite's default limit on bound parameters is far above this; it keeps each statement small.
constexpr std::size_t kIdsPerStatement = 500;

// An absent time counts as the earliest possible time.
bool laterThan(const std::optional<Timestamp>& a, const std::optional<Timestamp>& b) {
  // Testing a first makes two absent times compare as neither later, which keeps this a strict
  // ordering usable inside the sort comparators.
  if (!a) return false;
  if (!b) return true;
  return *a > *b;
}

}  // namespace

GardenStreak::GardenStreak(std::int64_t current, std::int64_t longest, std::int64_t activeDayCount,
                           std::optional<std::string> lastCompletionDay)
    : current(std::max<std::int64_t>(0, current)),
      longest(std::max<std::int64_t>(0, longest)),
      activeDayCount(std::max<std::int64_t>(0, activeDayCount)),
      lastCompletionDay(std::move(lastCompletionDay)) {}

std::string GardenOverview::resolvedTopic(std::string_view articleTopic, std::span<const std::string> highlightTopics) {
  std::string own = text::trimWhitespace(articleTopic);
  // Any non-blank own topic wins, even the unclassified label itself; the highlights are consulted
  // only for a blank one.
  if (!own.empty()) return own;
  std::map<std::string, std::int64_t> counts;  // ordered by code points, so ties go to the first
  for (const std::string& topic : highlightTopics) {
    std::string trimmed = text::trimWhitespace(topic);
    // Unclassified highlights do not vote, so five of them and a single "AI" still resolve to
    // "AI".
    if (trimmed.empty() || trimmed == unclassifiedTopic) continue;
    ++counts[trimmed];
  }
  const std::string* best = nullptr;
  std::int64_t bestCount = 0;
  for (const auto& [topic, count] : counts) {
    // Strictly greater keeps the earlier topic on a tie: two votes each for "b" and "a" give "a".
    if (count > bestCount) {
      best = &topic;
      bestCount = count;
    }
  }
  return best ? *best : std::string(unclassifiedTopic);
}

std::vector<GardenTopicCluster> GardenOverview::topicClusters(
    std::span<const CompletedArticleRow> completedArticles,
    const std::map<std::int64_t, std::vector<std::string>>& highlightTopicsByArticle) {
  // Holds pointers into completedArticles to avoid copying rows; they stay valid because the
  // span's elements are not touched here.
  std::map<std::string, std::vector<const CompletedRow*>> groups;
  for (const CompletedRow& row : completedArticles) {
    auto it = highlightTopicsByArticle.find(row.id);
    const std::span<const std::string> highlights =
        it == highlightTopicsByArticle.end() ? std::span<const std::string>() : std::span<const std::string>(it->second);
    groups[resolvedTopic(row.topic, highlights)].push_back(&row);
  }
  std::vector<GardenTopicCluster> clusters;
  for (auto& [topic, rows] : groups) {
    std::stable_sort(rows.begin(), rows.end(), [](const CompletedRow* a, const CompletedRow* b) {
      // Rows without a completion time sink to the end, and equal times fall back to the higher id
      // first.
      if (a->completedAt != b->completedAt) return laterThan(a->completedAt, b->completedAt);
      return a->id > b->id;
    });
    GardenTopicCluster cluster{topic, {}, std::nullopt};
    for (const CompletedRow* row : rows) {
      cluster.articleIds.push_back(row->id);
      // After the sort the first row settles this; when no row has a time, it stays empty.
      if (laterThan(row->completedAt, cluster.latestCompletedAt)) cluster.latestCompletedAt = row->completedAt;
    }
    clusters.push_back(std::move(cluster));
  }
  std::sort(clusters.begin(), clusters.end(), [](const GardenTopicCluster& a, const GardenTopicCluster& b) {
    const bool aUnclassified = a.topic == unclassifiedTopic;
    const bool bUnclassified = b.topic == unclassifiedTopic;
    // When just one of the two is unclassified, the other goes first, whatever their sizes.
    if (aUnclassified != bUnclassified) return bUnclassified;
    if (a.articleCount() != b.articleCount()) return a.articleCount() > b.articleCount();
    if (a.latestCompletedAt != b.latestCompletedAt) return laterThan(a.latestCompletedAt, b.latestCompletedAt);
    // Topics are unique map keys, so this last comparison leaves no ties and the order does not
    // depend on the sort being stable.
    return a.topic < b.topic;
  });
  return clusters;
}

std::optional<Timestamp> GardenOverview::parseDayKey(std::string_view key, const ReadingCalendar& calendar) {
  std::vector<std::int64_t> parts;
  std::size_t start = 0;
  // Empty pieces, and pieces parseInt64 rejects, are dropped rather than failing the key, so
  // "2024--03-05" still yields three parts. A dash is always a separator, so no part can be
  // negative. The final piece sets start to one past the size, which ends the loop.
  while (start <= key.size()) {
    const std::size_t dash = std::min(key.find('-', start), key.size());
    const std::string_view piece = key.substr(start, dash - start);
    if (!piece.empty())
      if (auto value = text::parseInt64(piece)) parts.push_back(*value);
    start = dash + 1;
  }
  if (parts.size() != 3) return std::nullopt;
  // Out-of-range months and days roll over as a lenient calendar does; years are kept within
  // what a timestamp holds.
  const std::int64_t year = parts[0], month = parts[1], day = parts[2];
  // Bounding the raw parts first keeps the month and day arithmetic below from overflowing.
  if (year < 1700 || year > 2200 || month < -10000 || month > 10000 || day < -100000 || day > 100000)
    return std::nullopt;
  // Counts months from year 0 so that excess months carry into the year: 2024-14 gives index
  // 24301, which is year 2025 and month 2. Month 0 becomes December of the year before.
  const std::int64_t monthIndex = year * 12 + (month - 1);
  const std::int64_t normalYear = monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12;
  const auto normalMonth = static_cast<unsigned>(monthIndex - normalYear * 12 + 1);
  using namespace std::chrono;
  // Adding the day as an offset from the first of the month lets it roll over: 2023-02-30 is
  // February 1 plus 29 days, March 2.
  const sys_days date = sys_days{std::chrono::year{static_cast<int>(normalYear)} / std::chrono::month{normalMonth} / 1} +
                        days{day - 1};
  // Checked again because a large month or day can carry an accepted year out of the range.
  if (date < sys_days{std::chrono::year{1700} / 1 / 1} || date > sys_days{std::chrono::year{2200} / 12 / 31})
    return std::nullopt;
  // Noon UTC of the date, moved by however many days the zone's local date differs.
  Timestamp guess = Timestamp(date) + hours(12);
  // In a zone 13 hours ahead, noon UTC is already 01:00 on the next local date; the difference is
  // then -1 day, and the guess moves back onto the wanted date.
  const calendar::LocalDate local = calendar::localDate(guess, calendar.zoneId);
  const sys_days localDays = sys_days{std::chrono::year{local.year} / std::chrono::month{static_cast<unsigned>(local.month)} /
                                      std::chrono::day{static_cast<unsigned>(local.day)}};
  guess += date - localDays;
  return calendar.startOfDay(guess);
}

GardenStreak GardenOverview::streak(std::span<const std::string> completionDays, Timestamp asOf,
                                    const ReadingCalendar& calendar) {
  std::map<std::string, Timestamp> days;
  std::optional<std::pair<Timestamp, std::string>> last;
  for (const std::string& key : completionDays) {
    // Skips only identical text. "2024-3-5" and "2024-03-05" both stay in the map and are merged
    // later, by day offset.
    if (days.contains(key)) continue;
    const std::optional<Timestamp> day = parseDayKey(key, calendar);
    if (!day) continue;
    days.emplace(key, *day);
    // Strictly later, so when several keys name the latest day, the first one met is reported, in
    // its original spelling.
    if (!last || *day > last->first) last.emplace(*day, key);
  }
  // Past this point at least one day exists, which is what lets longest start at 1 and
  // offsets.back() be called.
  if (days.empty()) return GardenStreak::empty();
  // The map is ordered by key text, not by date: "2024-10-1" sorts before "2024-9-1". The earliest
  // day therefore has to be searched for.
  Timestamp earliest = days.begin()->second;
  for (const auto& [key, day] : days) earliest = std::min(earliest, day);
  const Timestamp base = calendar.startOfDay(earliest);
  std::set<std::int64_t> offsetSet;  // one per calendar day, however many keys name it
  for (const auto& [key, day] : days) offsetSet.insert(calendar.daysBetween(base, day));
  // Copied from the ordered set, so the offsets are ascending and distinct, as both run counts
  // below require.
  const std::vector<std::int64_t> offsets(offsetSet.begin(), offsetSet.end());

  std::int64_t longest = 1;
  std::int64_t run = 1;
  for (std::size_t i = 1; i < offsets.size(); ++i) {
    // A gap restarts the run at 1: offsets 0, 1, 2, 5, 6 give runs 1, 2, 3, 1, 2 and a longest of
    // 3.
    run = offsets[i] == offsets[i - 1] + 1 ? run + 1 : 1;
    longest = std::max(longest, run);
  }
  const std::int64_t today = calendar.daysBetween(base, asOf);
  const std::int64_t latest = offsets.back();
  std::int64_t current = 0;
  // A day without a completion so far does not end the streak until it has passed. With offsets 0,
  // 1, 2, 5, 6 the current streak is 2 on days 6 and 7, and 0 on day 8. If the latest completion
  // lies after asOf's day, it is 0 too.
  if (today == latest || today == latest + 1) {
    current = 1;
    // Walks back from the latest day while the days stay adjacent.
    for (std::size_t i = offsets.size() - 1; i > 0 && offsets[i - 1] == offsets[i] - 1; --i) ++current;
  }
  return GardenStreak(current, longest, static_cast<std::int64_t>(offsets.size()), last->second);
}

GardenCodexOverview GardenOverview::codexOverview(const FocusSanctuaryEvolutionSnapshot& evolution,
                                                  const FocusSanctuaryMotivationSnapshot& motivation,
                                                  const FocusSanctuaryFeatureFlags& flags) {
  GardenCodexOverview overview;
  for (const auto& [id, entry] : motivation.codex) overview.collectedSpecies.push_back(entry);
  std::stable_sort(overview.collectedSpecies.begin(), overview.collectedSpecies.end(),
                   [](const FocusCodexEntry& a, const FocusCodexEntry& b) {
                     // Newest adoption first; equal times are ordered by creature id so the list
                     // is repeatable.
                     if (a.firstAdoptedAt != b.firstAdoptedAt) return a.firstAdoptedAt > b.firstAdoptedAt;
                     return a.creatureId < b.creatureId;
                   });
  overview.discoveredCount = static_cast<std::int64_t>(motivation.codex.size());
  overview.totalCatalogCount = std::max<std::int64_t>(0, FocusSanctuaryMotivationSnapshot::totalCatalogCount());
  overview.tier = evolution.tier;
  overview.growthEnergy = std::max<std::int64_t>(0, evolution.growthEnergy);
  // With the economy off these fields keep their defaults, so an empty purity or mergeCount means
  // "not applicable" rather than zero.
  if (flags.sanctuaryEconomyEnabled) {
    overview.purity = evolution.purity;
    overview.fragments = evolution.fragments;
    // Tiers without a fragment get no entry, so readers of the map must treat a missing tier as 0.
    for (const FocusEvolutionFragment& fragment : evolution.fragments) ++overview.fragmentTierDistribution[fragment.tier];
    overview.mergeCount = evolution.mergeCount;
  }
  return overview;
}

// Keeps the shared writer handle and its own copies of the flags and calendar, not a reference to
// database itself.
GardenOverviewQuery::GardenOverviewQuery(const DezavIdazirod& database, FocusSanctuaryFeatureFlags flags,
                                         ReadingCalendar calendar)
    : dbWriter_(database.dbWriter()), flags_(flags), calendar_(std::move(calendar)) {}

GardenOverviewQuery::CompletedRows GardenOverviewQuery::fetchCompletedRows() const {
  return dbWriter_->read([](Connection& db) {
    CompletedRows out;
    // Ids of articles with a blank topic, the only ones whose highlights can affect the result.
    std::vector<std::int64_t> untopical;
    {
      // The enclosing block releases this statement before the highlight queries use the same
      // connection. The condition also leaves out NULL, since comparing NULL with '' is not true
      // in SQL.
      auto statement = db.cachedStatement("SELECT id, topic, completed_at AS completedAt\nFROM articles\nWHERE completed_at != ''");
      while (statement->step()) {
        CompletedRow row{metrics_detail::integerColumn(*statement, 0), std::string(metrics_detail::textColumn(*statement, 1)),
                metrics_detail::timeColumn(*statement, 2)};
        // Must match the blank test in resolvedTopic; a narrower one would leave some articles
        // without their highlight topics. It runs before the row is moved away.
        if (text::trimWhitespace(row.topic).empty()) untopical.push_back(row.id);
        out.rows.push_back(std::move(row));
      }
    }
    // 1200 ids go out as batches of 500, 500 and 200. With no ids the loop does not run, so an
    // empty IN list is never built.
    for (std::size_t begin = 0; begin < untopical.size(); begin += kIdsPerStatement) {
      const std::size_t end = std::min(untopical.size(), begin + kIdsPerStatement);
      std::string sql = "SELECT article_id AS articleId, topic\nFROM highlights\nWHERE article_id IN (";
      StatementArguments arguments;
      for (std::size_t i = begin; i < end; ++i) {
        sql += i == begin ? "?" : ", ?";
        arguments.append(untopical[i]);
      }
      sql += ")";
      // A highlight topic without text is stored as an empty string, which resolvedTopic skips.
      // Row order is irrelevant because topics are only counted.
      for (const Row& row : db.fetchAll(sql, arguments))
        out.highlightTopics[row.get<std::int64_t>("articleId")].push_back(
            row.value("topic").text() ? *row.value("topic").text() : std::string());
    }
    return out;
  });
}

std::vector<GardenTopicCluster> GardenOverviewQuery::completedTopicClusters() const {
  const CompletedRows completed = fetchCompletedRows();
  return GardenOverview::topicClusters(completed.rows, completed.highlightTopics);
}

GardenStreak GardenOverviewQuery::readingStreak(Timestamp asOf) const {
  const std::vector<std::string> keys = dbWriter_->read([&](Connection& db) {
    std::vector<std::string> out;
    auto statement = db.cachedStatement("SELECT completed_at FROM articles WHERE completed_at != ''");
    while (statement->step()) {
      // A completion time that cannot be read adds no day here, although its article still appears
      // in the topic clusters, without a time.
      if (auto time = metrics_detail::timeColumn(*statement, 0)) out.push_back(calendar_.dayKey(*time));
    }
    return out;
  });
  return GardenOverview::streak(keys, asOf, calendar_);
}

// The clusters and the streak each run their own read, and an error from either leaves without a
// snapshot. asOf affects only the streak.
GardenOverviewSnapshot GardenOverviewQuery::overview(const FocusSanctuaryEvolutionSnapshot& evolution,
                                                     const FocusSanctuaryMotivationSnapshot& motivation,
                                                     Timestamp asOf) const {
  GardenOverviewSnapshot snapshot;
  snapshot.topicClusters = completedTopicClusters();
  snapshot.streak = readingStreak(asOf);
  snapshot.codex = GardenOverview::codexOverview(evolution, motivation, flags_);
  snapshot.economyEnabled = flags_.sanctuaryEconomyEnabled;
  return snapshot;
}

}  // namespace ls

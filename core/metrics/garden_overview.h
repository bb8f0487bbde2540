#pragma once

// The garden: what the user has finished reading, as topic clusters (biggest first, the
// unclassified topic last), a streak of calendar days with a completion, and an overview of what
// the focus sanctuary has grown. GardenOverview holds the pure rules; GardenOverviewQuery reads the
// completed articles and assembles the snapshot. Nothing here writes.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/metrics/reading_calendar.h"
#include "core/sanctuary/focus_evolution_fragment.h"
#include "core/sanctuary/focus_evolution_tier.h"
#include "core/sanctuary/focus_sanctuary_evolution_store.h"
#include "core/sanctuary/focus_sanctuary_feature_flags.h"
#include "core/sanctuary/focus_sanctuary_motivation.h"
#include "core/time/timestamp.h"

namespace ls {

class DatabaseWriter;
class DezavIdazirod;

struct GardenTopicCluster {
  std::string topic;  // also the cluster's identity
  std::vector<std::int64_t> articleIds;  // most recently completed first
  std::optional<Timestamp> latestCompletedAt;

  const std::string& id() const { return topic; }
  std::int64_t articleCount() const { return static_cast<std::int64_t>(articleIds.size()); }
  friend bool operator==(const GardenTopicCluster&, const GardenTopicCluster&) = default;
};

struct GardenStreak {
  GardenStreak() = default;
  // Negative counts become 0.
  GardenStreak(std::int64_t current, std::int64_t longest, std::int64_t activeDayCount,
               std::optional<std::string> lastCompletionDay);
  static GardenStreak empty() { return {}; }

  std::int64_t current = 0;  // the run ending today or yesterday, else 0
  std::int64_t longest = 0;
  std::int64_t activeDayCount = 0;
  std::optional<std::string> lastCompletionDay;  // day key

  friend bool operator==(const GardenStreak&, const GardenStreak&) = default;
};

struct GardenCodexOverview {
  FocusEvolutionTier tier = FocusEvolutionTier::egg;
  std::int64_t growthEnergy = 0;
  std::vector<FocusCodexEntry> collectedSpecies;  // newest adoption first
  std::int64_t discoveredCount = 0;
  std::int64_t totalCatalogCount = 0;
  // Only with the sanctuary economy on:
  std::optional<double> purity;
  std::vector<FocusEvolutionFragment> fragments;
  std::map<FocusEvolutionTier, std::int64_t> fragmentTierDistribution;
  std::optional<std::int64_t> mergeCount;

  friend bool operator==(const GardenCodexOverview&, const GardenCodexOverview&) = default;
};

struct GardenOverviewSnapshot {
  std::vector<GardenTopicCluster> topicClusters;
  GardenStreak streak;
  GardenCodexOverview codex;
  bool economyEnabled = false;
  friend bool operator==(const GardenOverviewSnapshot&, const GardenOverviewSnapshot&) = default;
};

struct GardenOverview {
  struct CompletedArticleRow {
    std::int64_t id = 0;
    std::string topic;  // as stored
    std::optional<Timestamp> completedAt;
    friend bool operator==(const CompletedArticleRow&, const CompletedArticleRow&) = default;
  };

  static constexpr std::string_view unclassifiedTopic = "未分类";

  static std::vector<GardenTopicCluster> topicClusters(
      std::span<const CompletedArticleRow> completedArticles,
      const std::map<std::int64_t, std::vector<std::string>>& highlightTopicsByArticle);
  // The trimmed own topic; else the most frequent highlight topic (ties: first in code-point
  // order); else the unclassified topic.
  static std::string resolvedTopic(std::string_view articleTopic, std::span<const std::string> highlightTopics);
  // Keys that do not parse are ignored; two forms of one day count as one day.
  static GardenStreak streak(std::span<const std::string> completionDays, Timestamp asOf,
                             const ReadingCalendar& calendar);
  // "yyyy-mm-dd" with any number of digits per part; the start of that day, or nothing.
  static std::optional<Timestamp> parseDayKey(std::string_view key, const ReadingCalendar& calendar);
  static GardenCodexOverview codexOverview(const FocusSanctuaryEvolutionSnapshot& evolution,
                                           const FocusSanctuaryMotivationSnapshot& motivation,
                                           const FocusSanctuaryFeatureFlags& flags);
};

class GardenOverviewQuery {
 public:
  GardenOverviewQuery(const DezavIdazirod& database, FocusSanctuaryFeatureFlags flags, ReadingCalendar calendar);

  // Each throws the database's errors.
  std::vector<GardenTopicCluster> completedTopicClusters() const;
  GardenStreak readingStreak(Timestamp asOf) const;
  GardenOverviewSnapshot overview(const FocusSanctuaryEvolutionSnapshot& evolution,
                                  const FocusSanctuaryMotivationSnapshot& motivation, Timestamp asOf) const;

 private:
  struct CompletedRows {
    std::vector<GardenOverview::CompletedArticleRow> rows;
    std::map<std::int64_t, std::vector<std::string>> highlightTopics;
  };
  CompletedRows fetchCompletedRows() const;

  std::shared_ptr<DatabaseWriter> dbWriter_;
  FocusSanctuaryFeatureFlags flags_;
  ReadingCalendar calendar_;
};

}  // namespace ls

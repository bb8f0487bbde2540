// The garden: topic resolution and clustering, the completion-day streak and day keys, the codex
// overview under the economy switch, and the query over a migrated database.
#include "core/metrics/garden_overview.h"

#include <gtest/gtest.h>

#include "tests/core/metrics/metrics_test_database.h"
#include "tests/core/metrics/metrics_test_support.h"

namespace ls {
namespace {

using metrics_test::t;
using G = GardenOverview;
using Row = G::CompletedArticleRow;

const ReadingCalendar kShanghai{"Asia/Shanghai", 2};

TEST(GardenOverviewTest, TopicResolution) {
  // Blank and 未分类 entries have no vote. After trimming, 经济 and 科技 have two votes each, so the tie
  // has to be broken.
  const std::vector<std::string> mixed{"未分类", "", "经济", " 经济 ", "科技", "科技"};
  EXPECT_EQ(G::resolvedTopic("  ", mixed), "科技");  // equal counts: 科 (U+79D1) before 经 (U+7ECF)
  EXPECT_EQ(G::resolvedTopic("", std::vector<std::string>{"未分类", " "}), "未分类");
  // An article's own topic, once trimmed, wins over the highlight topics.
  EXPECT_EQ(G::resolvedTopic(" 科技 ", mixed), "科技");
  // An explicit 未分类 is kept; only a blank topic is filled from the highlights.
  EXPECT_EQ(G::resolvedTopic("未分类", mixed), "未分类");
}

TEST(GardenOverviewTest, ClustersAreOrderedBySizeThenRecencyThenTopicWithUnclassifiedLast) {
  const Timestamp d = t("2024-03-07T00:00:00Z");
  std::vector<Row> rows;
  // Ten articles make this the largest cluster and d is the latest time, yet 未分类 still has to come
  // last.
  for (int i = 1; i <= 10; ++i) rows.push_back({i, "", d});
  rows.push_back({20, "经济", d});
  rows.push_back({21, "科技", d});
  rows.push_back({22, "历史", d - std::chrono::hours(1)});
  // An article without a completion time counts towards the cluster's size but goes last among its
  // ids and does not affect the latest time.
  rows.push_back({30, "读书", std::nullopt});
  rows.push_back({31, "读书", d - std::chrono::hours(5)});
  rows.push_back({32, "读书", d - std::chrono::hours(5)});
  const auto clusters = G::topicClusters(rows, {});
  std::vector<std::string> topics;
  for (const auto& c : clusters) topics.push_back(c.topic);
  EXPECT_EQ(topics, (std::vector<std::string>{"读书", "科技", "经济", "历史", "未分类"}));
  // 32 and 31 were completed at the same moment, so the higher id goes first.
  EXPECT_EQ(clusters[0].articleIds, (std::vector<std::int64_t>{32, 31, 30}));
  EXPECT_EQ(clusters[0].latestCompletedAt, d - std::chrono::hours(5));
  EXPECT_EQ(clusters[4].articleCount(), 10);
  EXPECT_TRUE(G::topicClusters({}, {}).empty());
}

TEST(GardenOverviewTest, DayKeys) {
  // Midnight in Shanghai is 16:00 UTC on the day before.
  EXPECT_EQ(G::parseDayKey("2024-03-07", kShanghai), t("2024-03-06T16:00:00Z"));
  // Empty parts between hyphens are skipped, and the next line shows that leading zeros are
  // optional.
  EXPECT_EQ(G::parseDayKey("2024--03-07", kShanghai), t("2024-03-06T16:00:00Z"));
  EXPECT_EQ(G::parseDayKey("2024-3-7", kShanghai), t("2024-03-06T16:00:00Z"));
  // A day just past the end of its month rolls over: 30 February 2024 becomes 1 March.
  EXPECT_EQ(G::parseDayKey("2024-02-30", ReadingCalendar{"UTC", 1}), t("2024-03-01T00:00:00Z"));
  // These two zones lie 14 hours ahead of UTC and 11 hours behind, so the same key gives instants
  // 25 hours apart.
  EXPECT_EQ(G::parseDayKey("2024-03-07", ReadingCalendar{"Pacific/Kiritimati", 1}), t("2024-03-06T10:00:00Z"));
  EXPECT_EQ(G::parseDayKey("2024-03-07", ReadingCalendar{"Pacific/Pago_Pago", 1}), t("2024-03-07T11:00:00Z"));
  // Rolling over has limits: absurd years, months and days are refused, as are keys with two or
  // four parts or with a time attached.
  for (const char* bad : {"2024-03-07T10:00", "abc", "", "2024-03", "2024-03-07-01", "99999999999-01-01",
                          "2200-9999-01", "2200-01-99999"})
    EXPECT_EQ(G::parseDayKey(bad, kShanghai), std::nullopt) << bad;
}

TEST(GardenOverviewTest, Streaks) {
  // Five different valid days, with a longest run from the 4th to the 6th. The repeated 6th counts
  // once and the unreadable entry is ignored.
  const std::vector<std::string> days{"2024-03-01", "2024-03-02", "2024-03-04", "2024-03-05",
                                      "2024-03-06", "2024-03-06", "not a day"};
  // The arguments of GardenStreak are the current run, the longest run, the number of active days
  // and the last day. Here it is the 7th in Shanghai, and a run that ended yesterday still counts
  // as current.
  EXPECT_EQ(G::streak(days, t("2024-03-07T02:00:00Z"), kShanghai), GardenStreak(3, 3, 5, "2024-03-06"));
  EXPECT_EQ(G::streak(days, t("2024-03-06T02:00:00Z"), kShanghai), GardenStreak(3, 3, 5, "2024-03-06"));
  // Two days after the last active day the current run is 0, while the other figures stay.
  EXPECT_EQ(G::streak(days, t("2024-03-08T02:00:00Z"), kShanghai), GardenStreak(0, 3, 5, "2024-03-06"));
  EXPECT_EQ(G::streak(days, t("2024-03-03T02:00:00Z"), kShanghai).current, 0);  // before the last day
  EXPECT_EQ(G::streak(std::vector<std::string>{"2024-03-07"}, t("2024-03-07T02:00:00Z"), kShanghai),
            GardenStreak(1, 1, 1, "2024-03-07"));
  // Two forms of one day are one active day.
  EXPECT_EQ(G::streak(std::vector<std::string>{"2024-3-6", "2024-03-06", "2024-03-07"}, t("2024-03-07T02:00:00Z"),
                      kShanghai),
            GardenStreak(2, 2, 2, "2024-03-07"));
  EXPECT_EQ(G::streak({}, t("2024-03-07T02:00:00Z"), kShanghai), GardenStreak::empty());
  // Negative counts are raised to 0, which makes the value equal to the empty streak.
  EXPECT_EQ(GardenStreak(-1, -2, -3, std::nullopt), GardenStreak::empty());
}

FocusEvolutionFragment fragment(FocusEvolutionTier tier) {
  FocusEvolutionFragment f;
  f.tier = tier;
  return f;
}

TEST(GardenOverviewTest, TheCodexOverviewShowsTheEconomyOnlyWhenItIsOn) {
  FocusSanctuaryEvolutionSnapshot evolution;
  evolution.tier = FocusEvolutionTier::growing;
  evolution.growthEnergy = 120;
  evolution.purity = 0.5;
  evolution.mergeCount = 2;
  evolution.fragments = {fragment(FocusEvolutionTier::egg), fragment(FocusEvolutionTier::hatchling),
                         fragment(FocusEvolutionTier::egg)};
  FocusSanctuaryMotivationSnapshot motivation;
  const Timestamp d = t("2024-03-07T00:00:00Z");
  // The keys go in unsorted. The overview lists the latest discovery first, so c leads, and a
  // comes before b because their times are equal.
  motivation.codex["b"] = FocusCodexEntry("b", d, 1, "forest", std::nullopt);
  motivation.codex["a"] = FocusCodexEntry("a", d, 1, "forest", std::nullopt);
  motivation.codex["c"] = FocusCodexEntry("c", d + std::chrono::hours(1), 1, "sea", std::nullopt);

  const GardenCodexOverview off = G::codexOverview(evolution, motivation, FocusSanctuaryFeatureFlags::default_);
  EXPECT_EQ(off.tier, FocusEvolutionTier::growing);
  EXPECT_EQ(off.growthEnergy, 120);
  ASSERT_EQ(off.collectedSpecies.size(), 3u);
  EXPECT_EQ(off.collectedSpecies[0].creatureId, "c");
  EXPECT_EQ(off.collectedSpecies[1].creatureId, "a");
  EXPECT_EQ(off.discoveredCount, 3);
  EXPECT_EQ(off.totalCatalogCount, FocusSanctuaryMotivationSnapshot::totalCatalogCount());
  // The snapshot does hold a purity, merges and fragments; with the default flags they are held
  // back, while tier and growth energy are shown regardless.
  EXPECT_FALSE(off.purity);
  EXPECT_FALSE(off.mergeCount);
  EXPECT_TRUE(off.fragments.empty());
  EXPECT_TRUE(off.fragmentTierDistribution.empty());

  const GardenCodexOverview on = G::codexOverview(evolution, motivation, FocusSanctuaryFeatureFlags(true, false, true));
  EXPECT_EQ(on.purity, 0.5);
  EXPECT_EQ(on.mergeCount, 2);
  EXPECT_EQ(on.fragments, evolution.fragments);
  // Counts fragments per tier: two eggs and one hatchling.
  EXPECT_EQ(on.fragmentTierDistribution,
            (std::map<FocusEvolutionTier, std::int64_t>{{FocusEvolutionTier::egg, 2}, {FocusEvolutionTier::hatchling, 1}}));
}

TEST(GardenOverviewQueryTest, ReadsCompletedArticlesWithTheirHighlightTopics) {
  metrics_test::MetricsTestDatabase db;
  // The topic is only blanks, so the highlights decide: 科技 appears twice and 经济 once.
  const std::int64_t blank = db.insertArticle("text", "", 0, 0, "2024-03-06T02:00:00Z", "  ");
  db.insertHighlight(blank, std::nullopt, "科技");
  db.insertHighlight(blank, std::nullopt, "经济");
  db.insertHighlight(blank, std::nullopt, "科技");
  const std::int64_t economy = db.insertArticle("text", "", 0, 0, "2024-03-05T02:00:00Z", "经济");
  // The completion time cannot be read but is not empty, so the article counts as completed
  // without a date: it joins a cluster and adds no day to the streak.
  const std::int64_t broken = db.insertArticle("text", "", 0, 0, "yesterday", "");
  db.insertArticle("text", "", 0, 0, "", "科技");  // not completed

  const GardenOverviewQuery query(db.database, FocusSanctuaryFeatureFlags::default_, kShanghai);
  const auto clusters = query.completedTopicClusters();
  // The three clusters have one article each, so recency puts 科技 before 经济, and 未分类 closes the
  // list.
  ASSERT_EQ(clusters.size(), 3u);
  EXPECT_EQ(clusters[0], (GardenTopicCluster{"科技", {blank}, t("2024-03-06T02:00:00Z")}));
  EXPECT_EQ(clusters[1], (GardenTopicCluster{"经济", {economy}, t("2024-03-05T02:00:00Z")}));
  EXPECT_EQ(clusters[2], (GardenTopicCluster{"未分类", {broken}, std::nullopt}));

  const GardenOverviewSnapshot snapshot = query.overview({}, {}, t("2024-03-07T01:00:00Z"));
  EXPECT_EQ(snapshot.topicClusters, clusters);
  // Both readable completions fall at 10:00 Shanghai time, on the 5th and the 6th. It is now the
  // 7th there, so the run of two is still current.
  EXPECT_EQ(snapshot.streak, GardenStreak(2, 2, 2, "2024-03-06"));
  EXPECT_FALSE(snapshot.economyEnabled);
  EXPECT_FALSE(snapshot.codex.purity);
}

TEST(GardenOverviewQueryTest, ManyUnclassifiedArticlesAreReadInSeveralStatements) {
  metrics_test::MetricsTestDatabase db;
  db.writer->write([](Connection& c) {
    // No article here has a topic of its own, so the topic of each must come from its highlight.
    // Reading them in batches must neither lose nor repeat an article where two batches meet,
    // which the count of 1200 checks.
    for (int i = 0; i < 1200; ++i) {
      c.execute(
          "INSERT INTO articles (title, kind, completed_at, created_at, updated_at)"
          " VALUES ('a', 'text', '2024-03-06T02:00:00Z', '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z')");
      c.execute("INSERT INTO highlights (article_id, excerpt, topic, created_at) VALUES (?, 'x', '读书', '2024-01-01T00:00:00Z')",
                {c.lastInsertedRowID()});
    }
  });
  const auto clusters = GardenOverviewQuery(db.database, {}, kShanghai).completedTopicClusters();
  ASSERT_EQ(clusters.size(), 1u);
  EXPECT_EQ(clusters[0].topic, "读书");
  EXPECT_EQ(clusters[0].articleCount(), 1200);
}

}  // namespace
}  // namespace ls

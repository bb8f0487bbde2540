/*
 * Runs the timing store against an in-memory database, from writing samples to reading them back
 * as reports and profiles. Tests record items and runs through the store, then check the result
 * either with direct SQL through the writer or through prune, calibrationReport and profiles.
 * Items and runs are tied together by run id, and the run carries the model version that decides
 * whether its items count. Ages are measured from one fixed time, so the results do not depend on
 * the clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/db/connection.h"
#include "core/db/database_error.h"
#include "core/db/database_writer.h"
#include "core/importtiming/import_timing_store.h"
#include "core/storage/dezav_idazirod.h"
#include "core/time/timestamp.h"

namespace ls {
namespace {

using Phase = ImportProgressPhase;
using O = ImportTimingOutcome;

// 2024-06-01T00:00:00Z
const Timestamp kStoredAt = timestampFromSeconds(1'717'200'000);

Timestamp daysAgo(int days) { return kStoredAt - std::chrono::hours(24 * days); }

// Derives organizing as a quarter of the capture time and fixes persistence at 10 ms, so one
// number describes an item. The id of 0 is a placeholder, since the store assigns its own.
ImportTimingItemSample item(std::string runID, std::string domain, double capture, Timestamp at, O outcome = O::succeeded,
                            std::string source = "chrome_extension") {
  return ImportTimingItemSample(0, std::move(runID), std::move(source), std::move(domain), CapturePath::perHostRule,
                                capture, capture / 4, 10, outcome, at);
}

// The phases add up to 1000, the default total. Tests that need to recognise a run in a report
// pass another total.
ImportTimingRunSample run(std::string runID, std::int64_t version, Timestamp at, double total = 1000,
                          O outcome = O::succeeded, std::int64_t candidates = 3) {
  return ImportTimingRunSample(std::move(runID), version, "chrome_extension", 4, candidates,
                               {{Phase::scanning, 100}, {Phase::filtering, 20}, {Phase::capturing, 600},
                                {Phase::organizing, 200}, {Phase::finalizing, 80}},
                               total, 800, 1500, outcome, at);
}

class ImportTimingStoreTest : public testing::Test {
 protected:
  // Falls back to -1, so a query without a value cannot pass for a count of 0.
  std::int64_t count(const std::string& sql) {
    return writer.read([&](Connection& db) { return db.fetchScalar<std::int64_t>(sql).value_or(-1); });
  }

  // Has to be declared before the writer and the store, which are initialised from it. Members are
  // destroyed in reverse order, so it also outlives them.
  DezavIdazirod database = DezavIdazirod::inMemory();
  DatabaseWriter& writer = *database.dbWriter();
  ImportTimingStore store{database};
};

TEST_F(ImportTimingStoreTest, RecordsAnItemWithEveryColumn) {
  const ImportTimingItemSample stored =
      store.record(ImportTimingItemSample(42, "run-1", "wechat", "mp.weixin.qq.com", CapturePath::fallbackUrlFetch, 1500.5,
                                          300.25, 12, O::timedOut, kStoredAt));
  EXPECT_GT(stored.id, 0);
  // The id of the sample passed in is ignored; the returned copy carries the id of the new row,
  // which the query below relies on.
  EXPECT_NE(stored.id, 42);
  const auto row = writer.read([&](Connection& db) {
    return db.fetchOne("SELECT * FROM import_timing_items WHERE id = ?", {stored.id});
  });
  // Stops the test when the row is missing, because the lines below dereference it.
  ASSERT_TRUE(row);
  EXPECT_EQ(row->get<std::string>("run_id"), "run-1");
  EXPECT_EQ(row->get<std::string>("source_key"), "wechat");
  EXPECT_EQ(row->get<std::string>("domain"), "mp.weixin.qq.com");
  EXPECT_EQ(row->get<std::string>("capture_path"), "fallback_url_fetch");
  EXPECT_EQ(row->get<double>("capture_ms"), 1500.5);
  EXPECT_EQ(row->get<double>("organize_ms"), 300.25);
  EXPECT_EQ(row->get<double>("persistence_ms"), 12);
  EXPECT_EQ(row->get<std::string>("outcome"), "timed_out");
  EXPECT_EQ(row->get<std::string>("occurred_at"), "2024-06-01T00:00:00Z");
}

TEST_F(ImportTimingStoreTest, ValuesAssignedAfterConstructionAreStillClampedOnWrite) {
  // The fields can be changed after the constructor has cleaned them, so the store has to apply
  // the same limits again when it writes.
  ImportTimingItemSample sample = item("run", "a.com", 100, kStoredAt);
  sample.captureMilliseconds = std::numeric_limits<double>::quiet_NaN();  // would bind as NULL
  sample.organizeMilliseconds = -4;
  EXPECT_NO_THROW(store.record(sample));
  EXPECT_EQ(count("SELECT COUNT(*) FROM import_timing_items WHERE capture_ms = 0 AND organize_ms = 0"), 1);

  ImportTimingRunSample sampleRun = run("r", 3, kStoredAt);
  sampleRun.totalMilliseconds = std::numeric_limits<double>::quiet_NaN();
  // Below the lower prediction of 800 that the helper sets, so 800 is what must be stored.
  sampleRun.predictedUpperMilliseconds = 1;
  EXPECT_NO_THROW(store.record(sampleRun));
  EXPECT_EQ(count("SELECT COUNT(*) FROM import_timing_runs WHERE total_ms = 0 AND predicted_upper_ms = 800"), 1);
}

TEST_F(ImportTimingStoreTest, RecordingARunAgainReplacesIt) {
  store.record(run("run-1", 3, daysAgo(1), 1000));
  // The run id is the key: the second record overwrites the total and the outcome instead of
  // adding a row.
  store.record(run("run-1", 3, daysAgo(1), 2500, O::failed));
  EXPECT_EQ(count("SELECT COUNT(*) FROM import_timing_runs"), 1);
  const auto report = store.calibrationReport(3, 10);
  ASSERT_EQ(report.rows.size(), 1u);
  EXPECT_EQ(report.rows[0].totalMilliseconds, 2500);
  EXPECT_EQ(report.rows[0].outcome, O::failed);
  // The phases must come back complete and unmixed after the replacement, each with its own
  // duration.
  EXPECT_EQ(report.rows[0].phaseMilliseconds,
            (std::map<Phase, double>{{Phase::scanning, 100}, {Phase::filtering, 20}, {Phase::capturing, 600},
                                     {Phase::organizing, 200}, {Phase::finalizing, 80}}));
}

TEST_F(ImportTimingStoreTest, PruneDropsSamplesOlderThanNinetyDays) {
  store.record(run("old", 3, daysAgo(91)));
  // Exactly ninety days old is still kept. The limit applies to runs and items alike, so one of
  // the three goes from each table.
  store.record(run("edge", 3, daysAgo(90)));
  store.record(run("new", 3, daysAgo(1)));
  store.record(item("old", "a.com", 1, daysAgo(91)));
  store.record(item("edge", "a.com", 1, daysAgo(90)));
  store.record(item("new", "a.com", 1, daysAgo(1)));
  // The current time is passed in, which lets the test place samples exactly on the limit.
  store.prune(kStoredAt);
  EXPECT_EQ(count("SELECT COUNT(*) FROM import_timing_runs WHERE run_id = 'old'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM import_timing_runs"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM import_timing_items WHERE run_id = 'old'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM import_timing_items"), 2);
}

TEST_F(ImportTimingStoreTest, PruneKeepsTheNewestHundredItemsOfEachDomain) {
  // The capture time equals the index and each item is a minute newer than the last, so the value
  // tells the age. Of 105 items the oldest five, 0 to 4, must go, and the smallest one left is 5.
  // All are younger than ninety days, so just the cap can remove them.
  for (int i = 0; i < 105; ++i) store.record(item("run", "busy.com", i, daysAgo(50) + std::chrono::minutes(i)));
  // Equal times: the later row counts as newer.
  for (int i = 0; i < 102; ++i) store.record(item("run", "same-time.com", i, daysAgo(2)));
  // A domain below the cap loses nothing, which shows that the hundred is counted per domain and
  // not over the table.
  for (int i = 0; i < 3; ++i) store.record(item("run", "quiet.com", i, daysAgo(3)));
  store.prune(kStoredAt);
  EXPECT_EQ(count("SELECT COUNT(*) FROM import_timing_items WHERE domain = 'busy.com'"), 100);
  EXPECT_EQ(count("SELECT MIN(capture_ms) FROM import_timing_items WHERE domain = 'busy.com'"), 5);
  EXPECT_EQ(count("SELECT COUNT(*) FROM import_timing_items WHERE domain = 'same-time.com'"), 100);
  // Two of the 102 items are over the cap. With equal times the order of storing decides, so items
  // 0 and 1 are dropped.
  EXPECT_EQ(count("SELECT MIN(capture_ms) FROM import_timing_items WHERE domain = 'same-time.com'"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM import_timing_items WHERE domain = 'quiet.com'"), 3);
}

TEST_F(ImportTimingStoreTest, CalibrationReportTakesTheNewestRunsOfItsVersion) {
  // Stored out of time order on purpose, so the report has to sort by time rather than return the
  // rows as they were written.
  store.record(run("a", 3, daysAgo(3)));
  store.record(run("b", 3, daysAgo(1), 3000));
  store.record(run("c", 3, daysAgo(2)));
  store.record(run("d", 3, daysAgo(1), 4000));  // same time as b, stored later
  store.record(run("stale-1", 2, daysAgo(1)));
  store.record(run("stale-2", 4, daysAgo(5)));

  const auto report = store.calibrationReport(3, 3);
  EXPECT_EQ(report.modelVersion, 3);
  // Runs of any other version are stale, newer ones too: here one of version 2 and one of version
  // 4.
  EXPECT_EQ(report.excludedStaleRunCount, 2);
  ASSERT_EQ(report.rows.size(), 3u);
  // The newest come first. Runs d and b share a time, so the one stored later leads, and the limit
  // of 3 leaves out the oldest, a.
  EXPECT_EQ(report.rows[0].totalMilliseconds, 4000);
  EXPECT_EQ(report.rows[1].totalMilliseconds, 3000);
  EXPECT_EQ(report.rows[2].totalMilliseconds, 1000);

  // A limit of zero or less gives no rows, but the stale count does not depend on the limit.
  for (const std::int64_t limit : {0, -1}) {
    const auto none = store.calibrationReport(3, limit);
    EXPECT_TRUE(none.rows.empty());
    EXPECT_EQ(none.excludedStaleRunCount, 2);
  }
  // No run has version 7, so all six stored runs are counted as stale.
  EXPECT_EQ(store.calibrationReport(7, 30).excludedStaleRunCount, 6);
}

TEST_F(ImportTimingStoreTest, CalibrationTextCarriesNoDomainOrRunIdentifier) {
  store.record(run("5F0B6C1E-2C1D-4E8A-9E3F-1A2B3C4D5E6F", 3, daysAgo(1)));
  store.record(item("5F0B6C1E-2C1D-4E8A-9E3F-1A2B3C4D5E6F", "private.example.org", 500, daysAgo(1)));
  const std::string text = store.calibrationReport(3, 30).text();
  EXPECT_EQ(text.find("example"), std::string::npos) << text;
  EXPECT_EQ(text.find("5F0B6C1E"), std::string::npos) << text;
  // Makes sure the run did reach the report; an empty text would pass the two searches above as
  // well.
  EXPECT_NE(text.find("run_count: 1"), std::string::npos) << text;
}

TEST_F(ImportTimingStoreTest, ProfilesUseMeasuredItemsOfRecordedRunsOfTheVersion) {
  store.record(run("v3", 3, daysAgo(2)));
  store.record(run("v2", 2, daysAgo(2)));
  // An item counts only if its run is recorded with the version asked for. The two 90000 ms items
  // below fail this, one through its version and one through its missing run, and either would be
  // plain to see in the mean of 1000.
  for (int i = 0; i < 4; ++i) store.record(item("v3", "a.com", 1000, daysAgo(2)));
  // Cut off by the watchdog: says nothing about how long a.com takes.
  store.record(item("v3", "a.com", 0, daysAgo(2), O::timedOut));
  store.record(item("v3", "a.com", 0, daysAgo(2), O::cancelled));
  store.record(item("v2", "a.com", 90000, daysAgo(2)));
  store.record(item("never-recorded", "a.com", 90000, daysAgo(2)));
  store.record(item("v3", "b.com", 3000, daysAgo(2)));
  store.record(item("v3", "mp.weixin.qq.com", 5000, daysAgo(2), O::succeeded, "wechat"));

  // The second item has no domain, so its history has to come from its source.
  const std::vector<ImportWorkItem> items = {{"chrome_extension", "a.com"}, {"wechat", ""}};
  const ImportTimingHierarchy history = store.profiles(items, 3);
  ASSERT_TRUE(history.domainProfiles.count({"chrome_extension", "a.com"}));
  const auto& a = history.domainProfiles.at({"chrome_extension", "a.com"});
  EXPECT_EQ(a.capture.count, 4);
  EXPECT_EQ(a.capture.mean, 1000);
  // Organizing includes persistence here: 1000 / 4 is 250, and the fixed 10 ms make it 260.
  EXPECT_EQ(a.organize.mean, 260);
  // The source profile reads the source's other domains too, and the WeChat source its own.
  EXPECT_EQ(history.sourceProfiles.at("chrome_extension").capture.count, 5);
  EXPECT_EQ(history.sourceProfiles.at("wechat").capture.mean, 5000);
  EXPECT_EQ(history.runs.runCount, 1);
  // The one run of version 3 has 3 candidates of 4 scanned; with the default of 2 of 2 that gives
  // 5 / 6.
  EXPECT_DOUBLE_EQ(history.runs.candidateRatio, (3.0 + 2.0) / (4.0 + 2.0));
}

TEST_F(ImportTimingStoreTest, ProfilesOfAnEmptyStoreAreTheEmptyHierarchy) {
  const std::vector<ImportWorkItem> items = {{"chrome_extension", "a.com"}};
  // With nothing recorded the result equals the empty hierarchy, with no blank profiles for the
  // items asked about. The same holds when no items are asked about.
  EXPECT_EQ(store.profiles(items, 3), ImportTimingHierarchy::empty());
  EXPECT_EQ(store.profiles({}, 3), ImportTimingHierarchy::empty());
}

TEST_F(ImportTimingStoreTest, DatabaseErrorsReachTheCaller) {
  // Removing the table makes the next statements on it fail. Recording an item, pruning and
  // reading profiles all use it, and each has to pass the error on instead of returning as if it
  // had worked.
  writer.write([](Connection& db) { db.execute("DROP TABLE import_timing_items"); });
  EXPECT_THROW(store.record(item("run", "a.com", 1, kStoredAt)), DatabaseError);
  EXPECT_THROW(store.prune(kStoredAt), DatabaseError);
  const std::vector<ImportWorkItem> items = {{"chrome_extension", "a.com"}};
  EXPECT_THROW(store.profiles(items, 3), DatabaseError);
}

}  // namespace
}  // namespace ls

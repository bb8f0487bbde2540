// Sealing sessions left open: the sealing time, the spared session, one transaction for all,
// the clean-up run afterwards, and the start-up log lines.
#include "core/metrics/orphan_session_sealing.h"

#include <gtest/gtest.h>

#include <mutex>

#include "core/db/database_error.h"
#include "core/json/json.h"
#include "core/log/log.h"
#include "tests/core/metrics/metrics_test_database.h"
#include "tests/core/metrics/metrics_test_support.h"

namespace ls {
namespace {

using metrics_test::t;

// Gives the version recorded by the last completed clean-up, or nothing when none is recorded.
constexpr const char* kVersionQuery = "SELECT value FROM settings WHERE key = 'reading_stats_cleanup.completed_version'";

// Takes over the global log sink for its own lifetime and keeps the sealing records. Create it
// after any set-up whose log lines should not be counted.
class LogCapture {
 public:
  LogCapture() {
    previous_ = setLogSink([this](const LogRecord& record) {
      std::lock_guard lock(mutex_);
      // Records of other categories are dropped, so the tests can expect exact counts.
      if (record.category == "reading-session-orphan-sealing") records_.push_back(record);
    });
  }
  // The sink holds this object's address, so the former sink is put back here, before the members
  // are destroyed.
  ~LogCapture() { setLogSink(previous_); }
  // Returns a copy made under the lock, since the background clean-up may log from another thread.
  std::vector<LogRecord> records() {
    std::lock_guard lock(mutex_);
    return records_;
  }

 private:
  std::mutex mutex_;
  std::vector<LogRecord> records_;
  LogSink previous_;
};

class OrphanSessionSealingTest : public testing::Test {
 protected:
  // A new sealer for each call, so nothing but the database and the clock carries over between two
  // runs.
  ReadingSessionOrphanSealer sealer() const {
    return ReadingSessionOrphanSealer(db.database, clock, ReadingCalendar{"UTC", 2});
  }
  // Empty while the session is open.
  std::optional<std::string> endOf(std::int64_t session) {
    return db.text("SELECT ended_at FROM reading_sessions WHERE id = ?", {session});
  }

  // Mutable because sealer() is const yet passes the database on as a non-const object.
  mutable metrics_test::MetricsTestDatabase db;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(t("2024-03-07T12:00:00Z"));
  // Declared after db, since its initialiser inserts into that database.
  std::int64_t article = db.insertArticle();
};

// The events are inserted out of time order: 09:40 comes before 09:30. The end must be the latest
// time, 09:40, not that of the last row inserted. A session without events ends at its own start
// and so gets no length.
TEST_F(OrphanSessionSealingTest, EndsEachOrphanAtItsLastEventOrItsStart) {
  const std::int64_t withEvents = db.insertSession(article, "2024-03-07T09:00:00Z", std::nullopt);
  db.insertEvent(withEvents, article, "idle", "2024-03-07T09:20:00Z", 60);
  db.insertEvent(withEvents, article, "manual_checkpoint", "2024-03-07T09:40:00Z");
  db.insertEvent(withEvents, article, "progress", "2024-03-07T09:30:00Z");
  const std::int64_t withoutEvents = db.insertSession(article, "2024-03-07T10:00:00Z", std::nullopt);
  const std::int64_t ended = db.insertSession(article, "2024-03-07T08:00:00Z", "2024-03-07T08:10:00Z");
  const std::int64_t spared = db.insertSession(article, "2024-03-07T11:00:00Z", std::nullopt);

  const ReadingSessionOrphanSealingReport report = sealer().seal(spared, "app_startup");
  EXPECT_EQ(report.reason, "app_startup");
  EXPECT_EQ(report.generatedAt, "2024-03-07T12:00:00Z");
  // Three sessions are open, but the spared one is left out of the count as well as of the
  // sealing.
  EXPECT_EQ(report.totalOrphanSessions, 2);
  EXPECT_EQ(report.sealedSessionIds, (std::vector<std::int64_t>{withEvents, withoutEvents}));
  EXPECT_EQ(endOf(withEvents), "2024-03-07T09:40:00Z");
  EXPECT_EQ(endOf(withoutEvents), "2024-03-07T10:00:00Z");
  EXPECT_EQ(endOf(ended), "2024-03-07T08:10:00Z");
  EXPECT_EQ(endOf(spared), std::nullopt);

  // Sealed sessions are no longer open, so a repeated run finds nothing.
  const ReadingSessionOrphanSealingReport again = sealer().seal(spared, "app_startup");
  EXPECT_EQ(again.totalOrphanSessions, 0);
  EXPECT_TRUE(again.sealedSessionIds.empty());
}

TEST_F(OrphanSessionSealingTest, TheCleanupRunsAfterwardsWhenDueEvenWithoutOrphans) {
  // Sealing alone already runs the clean-up, as the recorded version shows.
  const ReadingSessionOrphanSealingReport report = sealer().seal(std::nullopt, "app_startup");
  EXPECT_EQ(report.totalOrphanSessions, 0);
  EXPECT_EQ(db.text(kVersionQuery), "u104_w28_character_recount_v2");

  const OrphanSealingAndCleanup both = sealer().sealAndCleanupMetrics(std::nullopt, "manual");
  EXPECT_EQ(both.sealing.reason, "manual");
  // Empty because the version recorded by the first run closes the gate.
  EXPECT_FALSE(both.cleanup);

  // Through the database alone, on a database whose clean-up is due again.
  db.execute("UPDATE settings SET value = 'older' WHERE key = 'reading_stats_cleanup.completed_version'");
  const OrphanSealingAndCleanup viaDatabase = sealOrphanReadingSessionsAndCleanupMetrics(db.database, std::nullopt, "x");
  EXPECT_EQ(viaDatabase.sealing.reason, "x");
  // Empty although the version was brought up to date: sealing has already run the clean-up by the
  // time the separate step looks at the gate. An empty field here does not mean that no clean-up
  // took place.
  EXPECT_FALSE(viaDatabase.cleanup);
  EXPECT_EQ(db.text(kVersionQuery), "u104_w28_character_recount_v2");
}

// The trigger aborts the update of b alone. Were each session committed by itself, a could stay
// ended; with one transaction both remain open.
TEST_F(OrphanSessionSealingTest, AFailedSealLeavesEveryOrphanOpen) {
  const std::int64_t a = db.insertSession(article, "2024-03-07T09:00:00Z", std::nullopt);
  const std::int64_t b = db.insertSession(article, "2024-03-07T10:00:00Z", std::nullopt);
  db.execute(
      "CREATE TRIGGER fail_second BEFORE UPDATE OF ended_at ON reading_sessions WHEN OLD.id = " + std::to_string(b) +
      " BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  EXPECT_THROW(sealer().seal(std::nullopt, "app_startup"), DatabaseError);
  EXPECT_EQ(endOf(a), std::nullopt);
  EXPECT_EQ(endOf(b), std::nullopt);
}

// A run without orphans still returns a sealing report but logs nothing. With one orphan the line
// reads sealed=1/1.
TEST_F(OrphanSessionSealingTest, StartUpLogsTheCountOnlyWhenThereWereOrphans) {
  LogCapture capture;
  ASSERT_TRUE(sealOrphanReadingSessionsAtStartup(sealer()).sealing);
  EXPECT_TRUE(capture.records().empty());

  db.insertSession(article, "2024-03-07T09:00:00Z", std::nullopt);
  const auto report = sealOrphanReadingSessionsAtStartup(sealer()).sealing;
  ASSERT_TRUE(report);
  EXPECT_EQ(report->reason, "app_startup");
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].level, LogLevel::Info);
  EXPECT_EQ(capture.records()[0].message, "startup orphan sealing sealed=1/1");
}

// The failure is caught and logged rather than thrown to the caller. Both fields stay empty, so no
// clean-up is started after a sealing that failed.
TEST_F(OrphanSessionSealingTest, StartUpLogsAFailureAndGoesOn) {
  LogCapture capture;
  db.insertSession(article, "2024-03-07T09:00:00Z", std::nullopt);
  db.execute("CREATE TRIGGER fail BEFORE UPDATE ON reading_sessions BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  const StartupOrphanSealing startup = sealOrphanReadingSessionsAtStartup(sealer());
  EXPECT_FALSE(startup.sealing);
  EXPECT_FALSE(startup.cleanup);
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].level, LogLevel::Error);
  EXPECT_NE(capture.records()[0].message.find("startup orphan sealing failed error="), std::string::npos);
  EXPECT_NE(capture.records()[0].message.find("disk full"), std::string::npos);
}

// At start-up the sealing is done when the step returns; the clean-up follows in the background
// and is logged as the sealing when it fails.
TEST_F(OrphanSessionSealingTest, StartUpLeavesTheCleanupToAJobOfItsOwn) {
  const std::int64_t open = db.insertSession(article, "2024-03-07T09:00:00Z", std::nullopt);
  StartupOrphanSealing startup = sealOrphanReadingSessionsAtStartup(sealer());
  // Checked before wait(), because the sealing must not depend on the background job.
  EXPECT_EQ(endOf(open), "2024-03-07T09:00:00Z");
  ASSERT_TRUE(startup.cleanup);
  const auto cleanup = startup.cleanup->wait();
  ASSERT_TRUE(cleanup);
  EXPECT_EQ(cleanup->reason, "app_startup");
  EXPECT_EQ(db.text(kVersionQuery), "u104_w28_character_recount_v2");

  // Capturing starts after the first run, so the single record expected below comes from the
  // second.
  LogCapture capture;
  // The version is set back before the trigger exists, as the trigger would abort this update too.
  db.execute("UPDATE settings SET value = 'older' WHERE key = 'reading_stats_cleanup.completed_version'");
  db.execute("CREATE TRIGGER fail BEFORE UPDATE ON settings BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  startup = sealOrphanReadingSessionsAtStartup(sealer());
  ASSERT_TRUE(startup.sealing && startup.cleanup);
  // The job's exception reaches whoever waits for it, in addition to the log line.
  EXPECT_THROW(startup.cleanup->wait(), DatabaseError);
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].level, LogLevel::Error);
  EXPECT_NE(capture.records()[0].message.find("startup orphan sealing failed error="), std::string::npos);
  // A failed clean-up records no completion, so the gate stays open for the next run.
  EXPECT_EQ(db.text(kVersionQuery), "older");
}

// The ids keep their order, 4 before 2, while the keys come out sorted. The total is stored by
// itself and not derived from the ids: it stays 3 beside two of them.
TEST(OrphanSealingReportCodingTest, RoundTripsWithItsKeys) {
  const ReadingSessionOrphanSealingReport report{"app_startup", "2024-03-07T12:00:00Z", 3, {4, 2}};
  const Json json = report;
  EXPECT_EQ(json.dump(),
            R"({"generatedAt":"2024-03-07T12:00:00Z","reason":"app_startup","sealedSessionIds":[4,2],"totalOrphanSessions":3})");
  EXPECT_EQ(json.get<ReadingSessionOrphanSealingReport>(), report);
}

}  // namespace
}  // namespace ls

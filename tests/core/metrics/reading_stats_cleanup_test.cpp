// The clean-up on a migrated database: the version gate, what an apply run writes (merged events
// and highlights included), the dry run, and that a failing run writes nothing.
#include "core/metrics/reading_stats_cleanup.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <stop_token>

#include "core/db/database_error.h"
#include "core/json/json.h"
#include "core/storage/stored_values.h"
#include "tests/core/metrics/metrics_test_database.h"
#include "tests/core/metrics/metrics_test_support.h"

namespace ls {
namespace {

using metrics_test::t;

// Thursday 2024-03-07 12:00 UTC; the sessions below lie in this week.
const Timestamp kNow = t("2024-03-07T12:00:00Z");
const ReadingCalendar kCalendar{"UTC", 2};
// Gives nothing until a run has recorded its completion.
constexpr const char* kVersionQuery = "SELECT value FROM settings WHERE key = 'reading_stats_cleanup.completed_version'";

// Returns the stored text form, since the insert helpers take times as text.
std::string at(const std::string& time) { return "2024-03-07T" + time + ":00Z"; }

// Every row the clean-up may change or must leave alone.
std::string dumpRows(metrics_test::MetricsTestDatabase& db) {
  return db.writer->read([](Connection& c) {
    std::string out;
    // updated_at is among the columns so that a changed article timestamp shows up, and the
    // settings so that a recorded version does.
    for (const char* sql : {"SELECT id, started_at, ended_at, pages_read, completed_minimum_loop FROM reading_sessions",
                            "SELECT id, session_id FROM reading_events", "SELECT id, session_id FROM highlights",
                            "SELECT id, character_count, word_count, updated_at FROM articles",
                            "SELECT key, value FROM settings"}) {
      for (const Row& row : c.fetchAll(sql)) {
        // The separators keep neighbouring values apart: without them 1 and 23 would read the same
        // as 12 and 3.
        for (int i = 0; i < row.columnCount(); ++i) out += storage::lenientText(row.value(i)) + "|";
        out += "\n";
      }
    }
    return out;
  });
}

class ReadingStatsCleanupTest : public testing::Test {
 protected:
  // Builds a new clean-up for each call, so two runs in a test share nothing but the database and
  // the clock.
  ReadingStatsCleanup cleanup() const { return ReadingStatsCleanup(db.database, clock, kCalendar); }

  // Two overlapping sessions, a merged one with an event and a highlight, an implausible one and
  // an article whose counts are stale.
  void seedFaults() {
    // Both counts are wrong for this text, which gives 10 characters and 2 words. The completion
    // time lies in the current week.
    article = db.insertArticle("text", "<p>Hello world</p>", 99, 99, at("11:59"));
    // The covering session has fewer pages than the inner one and no completed loop, so a merge
    // that forgot to carry either over would show.
    first = db.insertSession(article, at("10:00"), at("11:00"), 3, false);
    inner = db.insertSession(article, at("10:10"), at("10:20"), 5, true);
    // Starts ten minutes before the first session ends, so it is to be trimmed to 11:00.
    later = db.insertSession(article, at("10:50"), at("11:30"));
    // Five hours long, over the four-hour limit, with its only event forty minutes in.
    longOne = db.insertSession(article, at("00:00"), at("05:00"));
    innerEvent = db.insertEvent(inner, article, "idle", at("10:15"), 60);
    db.insertEvent(longOne, article, "progress", at("00:40"));
    highlight = db.insertHighlight(article, inner);
  }

  std::string dump() const { return dumpRows(db); }

  // Mutable so that the const helpers can use the database as a non-const object.
  mutable metrics_test::MetricsTestDatabase db;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kNow);
  std::int64_t article = 0, first = 0, inner = 0, later = 0, longOne = 0, innerEvent = 0, highlight = 0;
};

// The stored version must match exactly. An empty text, an older version and the current one with
// a trailing space each make the clean-up run.
TEST_F(ReadingStatsCleanupTest, TheGateRunsUnlessTheCurrentVersionIsRecorded) {
  for (const char* stored : {"", "u104_w28_character_recount_v1", "u104_w28_character_recount_v2 "}) {
    // Replaces the row, because from the second round on the previous run has already stored one.
    db.execute("INSERT OR REPLACE INTO settings (key, value) VALUES ('reading_stats_cleanup.completed_version', ?)",
               {stored});
    const auto report = cleanup().runIfNeeded("test");
    ASSERT_TRUE(report) << stored;
    EXPECT_EQ(report->mode, ReadingStatsCleanupMode::apply);
    EXPECT_EQ(db.text(kVersionQuery), "u104_w28_character_recount_v2");
  }
  // Added once the version is current. Its count stays 1 instead of becoming 5, so the closed gate
  // skips the repair itself and not just the report.
  const std::int64_t stale = db.insertArticle("text", "<p>Hello</p>", 1, 1);
  EXPECT_FALSE(cleanup().runIfNeeded("test"));
  EXPECT_EQ(db.scalar<std::int64_t>("SELECT character_count FROM articles WHERE id = ?", {stale}), 1);
}

// With no rows at all the run still counts as completed and records the version, so the next start
// has no clean-up to do.
TEST_F(ReadingStatsCleanupTest, AnEmptyDatabaseGivesAnEmptyReportAndRecordsCompletion) {
  const auto report = cleanup().runIfNeeded("app_startup");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->reason, "app_startup");
  EXPECT_EQ(report->generatedAt, "2024-03-07T12:00:00Z");
  EXPECT_EQ(report->before, ReadingStatsCleanupMetricsSnapshot{});
  EXPECT_EQ(report->after, ReadingStatsCleanupMetricsSnapshot{});
  EXPECT_TRUE(report->removedSessionIds.empty() && report->clampedSessionIds.empty() &&
              report->recalculatedArticleIds.empty() && report->trimmedSessionIds.empty());
  EXPECT_EQ(db.text(kVersionQuery), "u104_w28_character_recount_v2");
}

TEST_F(ReadingStatsCleanupTest, ApplyRepairsWithoutLosingReadingTime) {
  seedFaults();
  const ReadingStatsCleanupReport report = cleanup().run(ReadingStatsCleanupMode::apply, "test");
  // The inner session is reported as removed, though its contents live on in the session that
  // covers it.
  EXPECT_EQ(report.removedSessionIds, std::vector<std::int64_t>{inner});
  EXPECT_EQ(report.trimmedSessionIds, std::vector<std::int64_t>{later});
  EXPECT_EQ(report.clampedSessionIds, std::vector<std::int64_t>{longOne});
  EXPECT_EQ(report.recalculatedArticleIds, std::vector<std::int64_t>{article});
  EXPECT_EQ(report.overlappingSessionsRemoved, 1);
  EXPECT_EQ(report.overlappingSessionsTrimmed, 1);
  EXPECT_EQ(report.abnormalDurationsClamped, 1);
  EXPECT_EQ(report.characterCountsRecalculated, 1);

  // The merged session's event, highlight and progress now belong to the session covering it.
  EXPECT_FALSE(db.scalar<std::int64_t>("SELECT id FROM reading_sessions WHERE id = ?", {inner}));
  EXPECT_EQ(db.scalar<std::int64_t>("SELECT session_id FROM reading_events WHERE id = ?", {innerEvent}), first);
  EXPECT_EQ(db.scalar<std::int64_t>("SELECT session_id FROM highlights WHERE id = ?", {highlight}), first);
  // The greater of 3 and 5 pages is kept, not their sum of 8. The completed loop carries over if
  // the merged session had it.
  EXPECT_EQ(db.scalar<std::int64_t>("SELECT pages_read FROM reading_sessions WHERE id = ?", {first}), 5);
  EXPECT_EQ(db.scalar<std::int64_t>("SELECT completed_minimum_loop FROM reading_sessions WHERE id = ?", {first}), 1);
  EXPECT_EQ(db.text("SELECT started_at FROM reading_sessions WHERE id = ?", {later}), at("11:00"));
  EXPECT_EQ(db.text("SELECT ended_at FROM reading_sessions WHERE id = ?", {longOne}), at("00:40"));
  EXPECT_EQ(db.scalar<std::int64_t>("SELECT character_count FROM articles WHERE id = ?", {article}), 10);
  EXPECT_EQ(db.scalar<std::int64_t>("SELECT word_count FROM articles WHERE id = ?", {article}), 2);
  // A recount does not count as an edit, so the update time stays that of the insert.
  EXPECT_EQ(db.text("SELECT updated_at FROM articles WHERE id = ?", {article}), "2024-01-01T00:00:00Z");

  // Before: 60 + 10 - 1 (idle) + 40 minutes, the overlap counted twice, the long session not at all.
  // After: 10:00-11:30 once less the minute idle, plus the clamped 40 minutes.
  EXPECT_EQ(report.before.weekActiveMinutes, 109);
  EXPECT_EQ(report.after.weekActiveMinutes, 129);
  EXPECT_EQ(report.after.articlesCompleted, 1);

  // A second run finds nothing more to do.
  const ReadingStatsCleanupReport again = cleanup().run(ReadingStatsCleanupMode::apply, "test");
  EXPECT_TRUE(again.removedSessionIds.empty() && again.trimmedSessionIds.empty() && again.clampedSessionIds.empty() &&
              again.recalculatedArticleIds.empty());
  // Nothing was left to repair, so the figures start where the first run ended.
  EXPECT_EQ(again.before, report.after);
}

TEST_F(ReadingStatsCleanupTest, ADryRunWritesNothingAndForeseesTheApplyRun) {
  seedFaults();
  const std::string stored = dump();
  const ReadingStatsCleanupReport preview = cleanup().preview("test");
  EXPECT_EQ(preview.mode, ReadingStatsCleanupMode::dryRun);
  // The dump covers the settings too, so a dry run also leaves the gate as it was.
  EXPECT_EQ(dump(), stored);
  EXPECT_FALSE(db.text(kVersionQuery));

  ReadingStatsCleanupReport applied = cleanup().run(ReadingStatsCleanupMode::apply, "test");
  // The mode is the one field in which the two reports should differ. Setting it equal lets the
  // rest be compared whole.
  applied.mode = ReadingStatsCleanupMode::dryRun;
  EXPECT_EQ(applied, preview);
}

TEST_F(ReadingStatsCleanupTest, AFailureAnywhereLeavesTheDatabaseAsItWas) {
  seedFaults();
  // The last repair, the recount, fails after the sessions were already rewritten.
  db.execute(
      "CREATE TRIGGER fail_recount BEFORE UPDATE OF character_count ON articles "
      "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  // Taken after the trigger is in place and before the run, so it holds the unrepaired rows.
  const std::string stored = dump();
  EXPECT_THROW(cleanup().run(ReadingStatsCleanupMode::apply, "test"), DatabaseError);
  // The single article's sessions and its recount share one write, so the abort in the recount
  // also undoes the merge, the trim and the clamp.
  EXPECT_EQ(dump(), stored);
  EXPECT_FALSE(db.text(kVersionQuery));
}

// Unreadable times take a row out of the figures without stopping the run. The article does not
// count as completed, the session with unreadable times is not clamped, and just the session from
// 10:00 to 10:05 gives minutes.
TEST_F(ReadingStatsCleanupTest, UnreadableRowsDoNotStopTheJob) {
  const std::int64_t a = db.insertArticle("text", "<p>a</p>", 1, 1, "not a time");
  db.insertSession(a, "garbage", "also garbage");
  const std::int64_t s = db.insertSession(a, at("10:00"), at("10:05"));
  // The 40 seconds would be deducted for an idle event; as progress they are not, which leaves the
  // full five minutes.
  db.insertEvent(s, a, "teleport", "never", 40);
  const ReadingStatsCleanupReport report = cleanup().run(ReadingStatsCleanupMode::apply, "test");
  EXPECT_TRUE(report.clampedSessionIds.empty());
  EXPECT_EQ(report.after.articlesCompleted, 0);
  EXPECT_EQ(report.after.weekActiveMinutes, 5);  // the unknown event type reads as progress
}

// Libraries as an earlier version left them. Articles go by id a batch per write; wherever the
// batches end, the rows and the report are those of one write over the whole library, and the
// report is the one the dry run foresees.
using Seed = void (*)(metrics_test::MetricsTestDatabase&);

// The same faults as the fixture's, as a free function, so that it can be passed as a Seed and
// fill several databases alike.
void seedEveryKindOfFault(metrics_test::MetricsTestDatabase& db) {
  const std::int64_t a = db.insertArticle("text", "<p>Hello world</p>", 99, 99, at("11:59"));
  db.insertSession(a, at("10:00"), at("11:00"), 3, false);
  const std::int64_t inner = db.insertSession(a, at("10:10"), at("10:20"), 5, true);
  db.insertSession(a, at("10:50"), at("11:30"));
  const std::int64_t longOne = db.insertSession(a, at("00:00"), at("05:00"));
  db.insertEvent(inner, a, "idle", at("10:15"), 60);
  db.insertEvent(longOne, a, "progress", at("00:40"));
  db.insertHighlight(a, inner);
}

// Ten articles, two of them since deleted, pdfs among them; each with a covering session, one
// inside it with an event and a highlight, one overlapping its end, one too long and one still open.
void seedAGappedLibrary(metrics_test::MetricsTestDatabase& db) {
  for (int i = 0; i < 10; ++i) {
    // The hours cycle through 10, 11 and 12. Sessions of different articles may share times
    // without counting as overlapping.
    const std::string hour = std::to_string(10 + i % 3);
    // Articles 1, 5 and 9 of the loop are pdfs, which the recount leaves alone. The counts stored
    // for the text articles are wrong throughout.
    const std::int64_t a = db.insertArticle(i % 4 == 1 ? "pdf" : "text", "<p>第" + std::to_string(i) + "篇 words here</p>",
                                            i % 2 ? 6 : 1, i % 2 ? 3 : 1, i % 3 ? "" : at("11:59"));
    const std::int64_t covering = db.insertSession(a, at(hour + ":00"), at(hour + ":40"), i % 5, false);
    const std::int64_t inner = db.insertSession(a, at(hour + ":05"), at(hour + ":15"), 7, i % 2 == 0);
    db.insertSession(a, at(hour + ":30"), at(hour + ":50"));
    // About six hours long. Its event shortly after 01:10 becomes the new end, well clear of the
    // other sessions.
    const std::int64_t longOne = db.insertSession(a, at("00:0" + std::to_string(i % 10)), at("06:00"));
    // Without an end it is neither merged nor trimmed, even where its start falls inside a
    // covering session.
    db.insertSession(a, at("11:0" + std::to_string(i % 10)), std::nullopt);
    // From 30 seconds up, so each of these idle events is long enough to be deducted.
    db.insertEvent(inner, a, "idle", at(hour + ":10"), 30 + i);
    db.insertEvent(covering, a, "progress", at(hour + ":20"));
    db.insertEvent(longOne, a, "progress", at("01:1" + std::to_string(i % 10)));
    db.insertHighlight(a, inner);
    // Removes ids 4 and 8, which leaves 1, 2, 3, 5, 6, 7, 9 and 10. A batch therefore has to count
    // the articles it finds, not a span of ids.
    if (i == 3 || i == 7) db.execute("DELETE FROM articles WHERE id = ?", {a});
  }
}

void seedNothingToRepair(metrics_test::MetricsTestDatabase& db) {
  for (int i = 0; i < 3; ++i) {
    // The counts 10 and 2 are right for this text, and the two sessions touch at 09:30 without
    // overlapping.
    const std::int64_t a = db.insertArticle("text", "<p>Hello world</p>", 10, 2);
    db.insertSession(a, at("09:00"), at("09:30"));
    db.insertSession(a, at("09:30"), at("10:00"));
  }
}

struct Outcome {
  std::string rows;
  ReadingStatsCleanupReport report;
};

// Seeds a new database, runs the gate with the given batch size and returns the rows together with
// the report. The pacing callback runs once for each batch, so writes, when given, ends up as the
// number of batches.
Outcome applyInBatchesOf(Seed seed, int articlesPerWrite, int* writes = nullptr) {
  metrics_test::MetricsTestDatabase db;
  seed(db);
  const ReadingStatsCleanupPacing pacing{articlesPerWrite, [writes] {
                                           if (writes) ++*writes;
                                         }};
  auto report = ReadingStatsCleanup(db.database, std::make_shared<ManualClock>(kNow), kCalendar, pacing)
                    .runIfNeeded("test");
  // A fresh database has no recorded version, so the gate runs and the report is there; value()
  // would throw otherwise.
  return {dumpRows(db), report.value()};
}

TEST(ReadingStatsCleanupBatchTest, WhereverTheBatchesEndTheRepairIsThatOfOneWrite) {
  const struct {
    const char* name;
    Seed seed;
    // The articles left after seeding, from which the expected number of writes is worked out.
    int articles;
  } libraries[] = {{"every kind of fault", &seedEveryKindOfFault, 1},
                   {"a gapped library", &seedAGappedLibrary, 8},
                   {"nothing to repair", &seedNothingToRepair, 3},
                   {"an empty library", [](metrics_test::MetricsTestDatabase&) {}, 0}};
  for (const auto& library : libraries) {
    SCOPED_TRACE(library.name);
    // A batch of 1000 holds each of these libraries whole, which gives the single write the others
    // are measured against.
    const Outcome whole = applyInBatchesOf(library.seed, 1000);
    metrics_test::MetricsTestDatabase fresh;
    // The dry run needs an unrepaired copy, so the library is seeded once more into a database of
    // its own.
    library.seed(fresh);
    ReadingStatsCleanupReport preview = ReadingStatsCleanup(fresh.database, std::make_shared<ManualClock>(kNow),
                                                            kCalendar).preview("test");
    preview.mode = ReadingStatsCleanupMode::apply;
    EXPECT_EQ(whole.report, preview);
    for (int perWrite : {1, 2, 3}) {
      int writes = 0;
      const Outcome batched = applyInBatchesOf(library.seed, perWrite, &writes);
      EXPECT_EQ(batched.rows, whole.rows) << perWrite << " per write";
      EXPECT_EQ(batched.report, whole.report) << perWrite << " per write";
      // Rounds up: 8 articles at 3 per write take (8 + 2) / 3 = 3 writes. The empty library takes
      // none, yet its run still has to give a report.
      EXPECT_EQ(writes, (library.articles + perWrite - 1) / perWrite) << perWrite << " per write";
    }
  }
  // The gapped library has something of every kind to repair.
  const ReadingStatsCleanupReport gapped = applyInBatchesOf(&seedAGappedLibrary, 1000).report;
  // One inner, one overlapping and one overlong session for each of the eight remaining articles,
  // the pdfs included.
  EXPECT_EQ(gapped.overlappingSessionsRemoved, 8);
  EXPECT_EQ(gapped.overlappingSessionsTrimmed, 8);
  EXPECT_EQ(gapped.abnormalDurationsClamped, 8);
  // Just the five text articles among the eight; the other three are pdfs.
  EXPECT_EQ(gapped.characterCountsRecalculated, 5);
}

// A run cut short (the process killed between two writes, a write that fails, a stop asked for)
// leaves each article repaired wholly or not at all and records no completion; the next run
// finishes the job with the rows an uninterrupted run gives.
TEST(ReadingStatsCleanupBatchTest, ARunCutShortIsFinishedByTheNextOne) {
  const std::string uninterrupted = applyInBatchesOf(&seedAGappedLibrary, 1000).rows;
  enum class Cut { killed, failedWrite, stopped };
  for (Cut cut : {Cut::killed, Cut::failedWrite, Cut::stopped}) {
    SCOPED_TRACE(static_cast<int>(cut));
    metrics_test::MetricsTestDatabase db;
    seedAGappedLibrary(db);
    const std::string before = dumpRows(db);
    const auto clock = std::make_shared<ManualClock>(kNow);
    std::stop_source stop;
    int writes = 0;
    // Batches of two are the ids 1 and 2, 3 and 5, 6 and 7, then 9 and 10. The callback lets the
    // first pass and acts after the second write, so two batches are committed when the run is
    // cut.
    const ReadingStatsCleanupPacing pacing{2, [&] {
                                             if (++writes < 2) return;
                                             // Thrown between two writes, it stands in for a
                                             // process that ends there: no further batch is begun.
                                             if (cut == Cut::killed) throw std::runtime_error("killed");
                                             if (cut == Cut::stopped) stop.request_stop();
                                           }};
    if (cut == Cut::failedWrite)  // the third batch's recount fails after its sessions were rewritten
      db.execute(
          "CREATE TRIGGER fail_recount BEFORE UPDATE OF character_count ON articles WHEN OLD.id = 7 "
          "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    const ReadingStatsCleanup cleanup(db.database, clock, kCalendar, pacing);
    switch (cut) {
      case Cut::killed: EXPECT_THROW(cleanup.runIfNeeded("test"), std::runtime_error); break;
      case Cut::failedWrite: EXPECT_THROW(cleanup.runIfNeeded("test"), DatabaseError); break;
      // A stop is not an error: the run returns without a report instead of throwing.
      case Cut::stopped: EXPECT_FALSE(cleanup.runIfNeeded("test", stop.get_token())); break;
    }
    // With no version recorded the gate stays open, and that is what makes the next run finish the
    // work.
    EXPECT_FALSE(db.text(kVersionQuery));
    const std::string partly = dumpRows(db);
    // Different from both the start and the finished state, so the run really was cut in the
    // middle.
    EXPECT_NE(partly, before);
    EXPECT_NE(partly, uninterrupted);
    // The third batch (articles 6 and 7) is untouched whichever way the run ended.
    EXPECT_EQ(db.scalar<std::int64_t>("SELECT count(*) FROM reading_sessions WHERE article_id IN (6, 7)"), 10);
    // Just one of the three cases creates the trigger, hence IF EXISTS. Left in place it would
    // abort the next run as well.
    db.execute("DROP TRIGGER IF EXISTS fail_recount");

    ASSERT_TRUE(ReadingStatsCleanup(db.database, clock, kCalendar).runIfNeeded("test"));
    // Articles already repaired come through the second run unchanged, so the rows match those of
    // a run done in one go.
    EXPECT_EQ(dumpRows(db), uninterrupted);
  }
}

// The job repairs the articles there were when it started, never one added while it runs.
TEST(ReadingStatsCleanupBatchTest, AJobRunsTheGateInTheBackground) {
  metrics_test::MetricsTestDatabase db;
  seedEveryKindOfFault(db);
  const auto clock = std::make_shared<ManualClock>(kNow);
  std::int64_t added = 0;
  const ReadingStatsCleanupPacing pacing{1, [&] {
                                           // Adds the article on the first call alone, with counts
                                           // that a recount would change.
                                           if (!added) added = db.insertArticle("text", "<p>New</p>", 50, 50);
                                         }};
  {
    const ReadingStatsCleanupJob job(ReadingStatsCleanup(db.database, clock, kCalendar, pacing), "app_startup");
    // Waiting also makes it certain that the callback has set added before this thread reads it
    // below.
    const auto report = job.wait();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->reason, "app_startup");
    EXPECT_EQ(report->overlappingSessionsRemoved, 1);
    // The seeded article alone; the one added during the run is not in the report.
    EXPECT_EQ(report->recalculatedArticleIds, std::vector<std::int64_t>{1});
  }
  // Still the wrong count it was inserted with. As the version is now recorded, later runs through
  // the gate pass it by too.
  EXPECT_EQ(db.scalar<std::int64_t>("SELECT character_count FROM articles WHERE id = ?", {added}), 50);
  EXPECT_EQ(db.text(kVersionQuery), "u104_w28_character_recount_v2");
  const ReadingStatsCleanupJob again(ReadingStatsCleanup(db.database, clock, kCalendar), "app_startup");
  // The gate is closed, so the job ends without a report, and waiting for it gives an empty
  // result.
  EXPECT_FALSE(again.wait());
}

TEST(ReadingStatsCleanupCodingTest, ModesAndReportsRoundTrip) {
  EXPECT_EQ(readingStatsCleanupModeFromRaw("dry_run"), ReadingStatsCleanupMode::dryRun);
  EXPECT_EQ(readingStatsCleanupModeFromRaw("apply"), ReadingStatsCleanupMode::apply);
  // The raw names are case-sensitive, and an unknown one gives nothing rather than a default mode.
  EXPECT_FALSE(readingStatsCleanupModeFromRaw("Apply"));
  // Fields that are not set are left out instead of being written as null.
  EXPECT_EQ(Json(ReadingStatsCleanupProgress{}).dump(), "{}");

  ReadingStatsCleanupReport report;
  report.mode = ReadingStatsCleanupMode::apply;
  report.reason = "app_startup";
  report.generatedAt = "2024-03-07T12:00:00Z";
  // Three different figures on each side, so that swapped fields would not survive the round trip
  // unnoticed.
  report.before = {1, 2, 3};
  report.after = {4, 5, 6};
  report.removedSessionIds = {7};
  report.overlappingSessionsRemoved = 1;
  const Json json = report;
  EXPECT_EQ(json.at("mode"), "apply");
  EXPECT_EQ(json.at("before").at("weekActiveMinutes"), 1);
  EXPECT_EQ(json.get<ReadingStatsCleanupReport>(), report);
  Json missing = json;
  missing.erase("after");
  // A report without one of its snapshots is refused; the missing figures are not read as zeros.
  EXPECT_ANY_THROW(missing.get<ReadingStatsCleanupReport>());
}

}  // namespace
}  // namespace ls

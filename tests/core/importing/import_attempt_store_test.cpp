/*
 * Exercises the log of import attempts against a real SQLite file, along with the summaries
 * computed from it. Attempts go in through record() or, for rows that the store would not write
 * itself, through plain SQL, and come back through all(), attempts() and the statistics. The store
 * tests share a fixture that opens a fresh database in a temporary directory. The later tests call
 * the failure summary directly on attempts held in memory, so they need no database and can place
 * times exactly on the window edges.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/db/connection.h"
#include "core/db/database_error.h"
#include "core/db/database_writer.h"
#include "core/importing/import_attempt_store.h"
#include "core/json/json.h"
#include "core/storage/dezav_idazirod.h"
#include "core/time/timestamp.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

using R = ImportAttemptResult;
using W = ImportWarning;

// 2024-01-02T03:04:05Z
const Timestamp kT0 = timestampFromSeconds(1'704'164'645);

// Whole seconds only: the cast drops a fraction. Negative values give times before kT0.
Timestamp at(double secondsAfterT0) { return kT0 + std::chrono::seconds(static_cast<long long>(secondsAfterT0)); }

// Supplies ordinary values for what a test does not care about. The domain is used twice among the
// arguments and is therefore not moved, as their order of evaluation is unspecified. There is no
// failure code parameter, so a test that needs one sets the field afterwards.
ImportAttempt attempt(std::string domain, R result, Timestamp occurredAt, std::vector<W> warnings = {},
                      std::string reason = {}, bool usedFallback = false) {
  return ImportAttempt(0, domain, "https://" + domain + "/p", ImportSourceKind::normalWeb, CapturePath::readabilityFallback,
                       result, ImportEntryPoint::chromeExtension, ImportSanitizationMode::generic,
                       ImportImageCounts(3, 2, 1), 1200, 85.5, std::nullopt, std::move(warnings), usedFallback, 640,
                       std::nullopt, "readability", std::move(reason), false, occurredAt);
}

// GoogleTest builds a new fixture object for each test, so rows and ids from one test cannot reach
// another.
class ImportAttemptStoreTest : public testing::Test {
 protected:
  // Goes round the store, which lets a test write unreadable values, leave out columns or drop the
  // table.
  void exec(const std::string& sql, const StatementArguments& arguments = {}) {
    writer.write([&](Connection& db) { db.execute(sql, arguments); });
  }
  // Substitutes "<null>" for a missing value, so an expected empty text proves that the column
  // holds a text and not NULL.
  std::string text(const std::string& sql) {
    return writer.read([&](Connection& db) { return db.fetchScalar<std::string>(sql).value_or("<null>"); });
  }

  // The member order matters. The database opens its file inside dir, and writer and store are
  // built from the database, so dir comes first. Destruction runs in reverse, so the database goes
  // before the directory it lives in.
  test::TempDir dir;
  DezavIdazirod database{(dir / "larkspan.sqlite").string(), ImportedHtmlStartupResanitization::skip};
  DatabaseWriter& writer = *database.dbWriter();
  ImportAttemptStore store{database};
};

TEST_F(ImportAttemptStoreTest, RecordsAndReadsBackEveryField) {
  // The id 99 is a decoy that the store has to replace. The repeated authWall checks that warnings
  // keep their order and duplicates. No length bucket is passed, so it has to be derived from the
  // length: 1500 falls into "500_1999".
  ImportAttempt original(99, "example.com", "https://example.com/a/_id", ImportSourceKind::wechat,
                         CapturePath::perHostRule, R::systemDiagnostic, ImportEntryPoint::articleLink,
                         ImportSanitizationMode::weChatArticle, ImportImageCounts(5, 4, 3), 4096, 1234.5,
                         ImportFailureCode::timeout, {W::authWall, W::fetchFailed, W::authWall}, true, 1500,
                         std::nullopt, "wechat_dom", "chrome_automation_watchdog_timeout", true, kT0);
  const ImportAttempt stored = store.record(original);
  EXPECT_GT(stored.id, 0);
  EXPECT_NE(stored.id, 99);

  // Only the id may differ from what was handed in, so any other field lost or changed on the way
  // to the table and back shows up here.
  ImportAttempt expected = original;
  expected.id = stored.id;
  EXPECT_EQ(stored, expected);
  ASSERT_EQ(store.all().size(), 1u);
  EXPECT_EQ(store.all()[0], expected);
  EXPECT_EQ(text("SELECT warnings FROM import_attempts"), "[\"auth_wall\",\"fetch_failed\",\"auth_wall\"]");
  EXPECT_EQ(text("SELECT occurred_at FROM import_attempts"), "2024-01-02T03:04:05Z");
  EXPECT_EQ(text("SELECT content_length_bucket FROM import_attempts"), "500_1999");
}

TEST_F(ImportAttemptStoreTest, AbsentValuesAreStoredAsEmptyTexts) {
  store.record(attempt("example.com", R::ok, kT0));
  // An absent failure code is written as an empty text and an absent warning list as an empty JSON
  // array, yet both read back as absent.
  EXPECT_EQ(text("SELECT failure_code FROM import_attempts"), "");
  EXPECT_EQ(text("SELECT warnings FROM import_attempts"), "[]");
  const auto read = store.all();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].failureCode, std::nullopt);
  EXPECT_TRUE(read[0].warnings.empty());
}

TEST_F(ImportAttemptStoreTest, NewestFirstAndLaterInsertFirstOnEqualTimes) {
  // The first two share a time, so only the later insert can decide between them. The third is
  // inserted later but is older, which shows that time ranks before insertion order.
  const auto first = store.record(attempt("a.com", R::ok, kT0));
  const auto second = store.record(attempt("a.com", R::ok, kT0));
  const auto older = store.record(attempt("a.com", R::ok, at(-60)));
  const auto newer = store.record(attempt("b.com", R::ok, at(60)));
  std::vector<std::int64_t> ids;
  for (const auto& a : store.all()) ids.push_back(a.id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{newer.id, second.id, first.id, older.id}));

  ids.clear();
  for (const auto& a : store.attempts("a.com")) ids.push_back(a.id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{second.id, first.id, older.id}));
  // Looking up a domain respects case; the stored spelling has to be given.
  EXPECT_TRUE(store.attempts("A.com").empty());
}

TEST_F(ImportAttemptStoreTest, ReadsOddRowsWithFallbacks) {
  // Unknown words, negative numbers, a flag of 2 and an empty time go into one row, which must
  // still be read rather than refused. The two rows after it cover a warning list that is not
  // JSON, a time that does not parse, and a list with one unknown name.
  exec(
      "INSERT INTO import_attempts (domain, source_url, source_kind, capture_path, result, entry_point,"
      " sanitization_mode, image_discovered_count, image_materialized_count, image_retained_count,"
      " content_byte_count, duration_ms, failure_code, warnings, used_fallback, content_length,"
      " content_length_bucket, extractor, failure_reason, is_functional_surface, occurred_at)"
      " VALUES ('d.com', '', 'myspace', 'carrier_pigeon', 'exploded', 'fax', 'bleach', -1, -2, -3, -4, -5.5,"
      " 'gremlins', '[\"auth_wall\",\"imaginary\",7]', 2, 150, 'huge', '', '', 0, '')");
  exec(
      "INSERT INTO import_attempts (domain, capture_path, result, warnings, content_length, occurred_at, failure_code)"
      " VALUES ('d.com', 'unknown', 'ok', 'not json', 5, 'yesterday', 'timeout')");
  exec(
      "INSERT INTO import_attempts (domain, capture_path, result, warnings, content_length, occurred_at)"
      " VALUES ('d.com', 'unknown', 'ok', '[\"auth_wall\",\"imaginary\"]', 5, '2020-01-01T00:00:00Z')");
  // Ordered by the stored text: "yesterday", then the real time, then the empty text.
  const auto read = store.attempts("d.com");
  // The checks below index the rows, so a wrong count has to stop the test first.
  ASSERT_EQ(read.size(), 3u);
  const ImportAttempt& unreadableTime = read[0];
  // A time that cannot be read becomes the zero timestamp in the result, but the row was still
  // sorted by its stored text, which is why it comes first.
  EXPECT_EQ(unreadableTime.occurredAt, Timestamp{});
  EXPECT_TRUE(unreadableTime.warnings.empty());
  EXPECT_EQ(unreadableTime.failureCode, ImportFailureCode::timeout);

  const ImportAttempt& legacy = read[1];
  // An unknown name is dropped and its neighbour kept, unlike the list holding a number, which is
  // discarded whole.
  EXPECT_EQ(legacy.warnings, std::vector<W>{W::authWall});
  EXPECT_EQ(legacy.contentLengthBucket, ImportContentLengthBucket::zero);  // the column default
  EXPECT_EQ(legacy.entryPoint, ImportEntryPoint::unknown);
  EXPECT_EQ(legacy.sourceKind, ImportSourceKind::normalWeb);

  const ImportAttempt& odd = read[2];
  EXPECT_EQ(odd.sourceKind, ImportSourceKind::normalWeb);
  EXPECT_EQ(odd.capturePath, CapturePath::unknown);
  // An unknown result reads as failed, not as ok, so an unreadable row does not raise the success
  // figures.
  EXPECT_EQ(odd.result, R::failed);
  EXPECT_EQ(odd.entryPoint, ImportEntryPoint::unknown);
  EXPECT_EQ(odd.sanitizationMode, ImportSanitizationMode::notApplicable);
  // Negative counts, sizes and durations are raised to zero.
  EXPECT_EQ(odd.imageCounts, ImportImageCounts(0, 0, 0));
  EXPECT_EQ(odd.contentByteCount, 0);
  EXPECT_EQ(odd.durationMilliseconds, 0);
  EXPECT_EQ(odd.failureCode, std::nullopt);
  EXPECT_TRUE(odd.warnings.empty());  // an array holding a number is no list of texts
  EXPECT_TRUE(odd.usedFallback);
  EXPECT_EQ(odd.contentLength, 150);
  // The stored bucket "huge" is unknown, so the bucket is worked out again from the length of 150.
  EXPECT_EQ(odd.contentLengthBucket, ImportContentLengthBucket::under500);
  EXPECT_EQ(odd.occurredAt, Timestamp{});
}

TEST_F(ImportAttemptStoreTest, RowsFromBeforeTheLaterColumnsReadWithTheirDefaults) {
  exec(
      "INSERT INTO import_attempts (domain, capture_path, result, content_length, occurred_at)"
      " VALUES ('old.com', 'per_host_rule', 'needs_review', 800, '2023-05-05T05:05:05Z')");
  const auto read = store.all();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].sourceKind, ImportSourceKind::normalWeb);
  // The length is 800, but the column default is a readable bucket and so is taken as it stands;
  // recalculation happens only for an unreadable one.
  EXPECT_EQ(read[0].contentLengthBucket, ImportContentLengthBucket::zero);
  EXPECT_EQ(read[0].extractor, "");
  EXPECT_FALSE(read[0].isFunctionalSurface);
  EXPECT_EQ(read[0].sanitizationMode, ImportSanitizationMode::notApplicable);
  EXPECT_EQ(read[0].durationMilliseconds, 0);
  EXPECT_EQ(read[0].failureCode, std::nullopt);
}

TEST_F(ImportAttemptStoreTest, RecentDiagnosticEvents) {
  EXPECT_TRUE(store.recentDiagnosticEvents(5).empty());
  // Sixty attempts are more than the 50 events that one call returns, and their mixed-case domain
  // must come out in lower case.
  for (int i = 0; i < 60; ++i) store.record(attempt("Example.COM", R::ok, at(i)));
  // This attempt is the newest. Its domain is not a valid host name and has to come out empty, and
  // the event expected below has no place for the failure reason.
  auto failed = attempt("bad domain!", R::systemDiagnostic, at(100), {W::fetchFailed}, "secret reason");
  failed.failureCode = ImportFailureCode::network;
  store.record(failed);

  EXPECT_TRUE(store.recentDiagnosticEvents(0).empty());
  EXPECT_TRUE(store.recentDiagnosticEvents(-3).empty());
  // The table holds 61 rows, so the result is cut by the cap and not by a lack of data. Zero and
  // negative limits give an empty list.
  EXPECT_EQ(store.recentDiagnosticEvents(500).size(), 50u);
  const auto events = store.recentDiagnosticEvents(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], ImportDiagnosticEvent(at(100), "", ImportEntryPoint::chromeExtension, ImportSourceKind::normalWeb,
                                             R::systemDiagnostic, ImportFailureCode::network,
                                             ImportSanitizationMode::generic, ImportImageCounts(3, 2, 1), 1200, 85.5));
  EXPECT_EQ(events[1].domain(), "example.com");
  // The last of the sixty was recorded 59 seconds after kT0, so it follows directly after the
  // failed one.
  EXPECT_EQ(events[1].occurredAt(), at(59));
}

TEST_F(ImportAttemptStoreTest, DomainStats) {
  EXPECT_TRUE(store.domainStats().empty());
  // b.com: six attempts; a.com and c.com five each.
  for (R result : {R::ok, R::ok, R::needsReview, R::skipped, R::systemDiagnostic, R::sourceFailed})
    store.record(attempt("b.com", result, at(1), {}, {}, result == R::ok));
  store.record(attempt("b.com", R::failed, at(5)));  // seventh, latest
  // The first three attempts carry one authWall each and the last two carry appShell twice, so
  // counting attempts and counting occurrences would name different winners.
  for (int i = 0; i < 5; ++i)
    store.record(attempt("c.com", R::ok, at(i), i < 3 ? std::vector<W>{W::authWall} : std::vector<W>{W::appShell, W::appShell}));
  // Times run backwards from kT0, so the latest attempt is the first inserted; taking the last row
  // instead would give a wrong time.
  for (int i = 0; i < 5; ++i) store.record(attempt("a.com", R::ok, at(-i)));

  const auto stats = store.domainStats();
  ASSERT_EQ(stats.size(), 3u);
  // The larger total comes first, 7 against 5 and 5, and equal totals are ordered by domain,
  // although c.com was recorded before a.com.
  EXPECT_EQ(stats[0].domain, "b.com");
  EXPECT_EQ(stats[1].domain, "a.com");
  EXPECT_EQ(stats[2].domain, "c.com");

  const DomainCaptureStat& b = stats[0];
  EXPECT_EQ(b.total, 7);
  EXPECT_EQ(b.okCount, 2);
  EXPECT_EQ(b.needsReviewCount, 1);
  EXPECT_EQ(b.skippedCount, 1);
  EXPECT_EQ(b.systemDiagnosticCount, 1);
  EXPECT_EQ(b.sourceFailedCount, 1);
  EXPECT_EQ(b.failedCount, 1);
  EXPECT_EQ(b.fallbackCount, 2);
  EXPECT_EQ(b.topWarning, std::nullopt);
  EXPECT_EQ(b.lastAttemptAt, at(5));
  // The total includes skipped and diagnostic attempts, so they lower the rate: 2 of 7, not 2 of
  // the 5 that remain without them.
  EXPECT_DOUBLE_EQ(b.successRate(), 2.0 / 7.0);

  EXPECT_EQ(stats[1].lastAttemptAt, at(0));
  // Three auth walls against two attempts with two app shells each: four app shells win.
  EXPECT_EQ(stats[2].topWarning, W::appShell);
}

TEST_F(ImportAttemptStoreTest, TopWarningTieGoesToTheSmallerRawText) {
  // Both warnings occur three times. authWall is listed first, so taking the first one met would
  // give the other answer.
  for (int i = 0; i < 3; ++i) store.record(attempt("t.com", R::ok, at(i), {W::authWall, W::appShell}));
  EXPECT_EQ(store.domainStats()[0].topWarning, W::appShell);  // "app_shell" < "auth_wall"
}

TEST_F(ImportAttemptStoreTest, FailurePatternSummaryReadsEveryAttempt) {
  store.record(attempt("a.com", R::failed, at(-3600), {}, "network down"));
  // The reason differs from the first only in surrounding blanks, which are trimmed before
  // grouping, so the two form one pattern with a count of 2. The system diagnostic below has the
  // same reason but is no failure for this summary.
  store.record(attempt("a.com", R::failed, at(-60), {}, " network down\n"));
  store.record(attempt("a.com", R::systemDiagnostic, at(-60), {}, "network down"));
  const auto summary = store.failurePatternSummary(7, kT0, "UTC");
  EXPECT_EQ(summary.totalFailures, 2);
  EXPECT_EQ(summary.windowDays, 7);
  EXPECT_EQ(summary.patterns, (std::vector<ImportFailurePattern>{{"a.com", "network down", 2}}));
}

TEST_F(ImportAttemptStoreTest, ErrorsReachTheCaller) {
  // With the table gone, writing and reading both fail in SQLite. The error has to come through,
  // since an empty list would look like a log without attempts.
  exec("DROP TABLE import_attempts");
  EXPECT_THROW(store.record(attempt("a.com", R::ok, kT0)), DatabaseError);
  EXPECT_THROW(store.all(), DatabaseError);
  EXPECT_THROW(store.recentDiagnosticEvents(3), DatabaseError);
}

TEST(ImportDiagnosticsSummaryQueryTest, FailurePatterns) {
  const Timestamp now = kT0;
  const Timestamp dayAgo = now - std::chrono::hours(24);
  // Both ends of the window are included, so the attempts exactly at now and a day earlier count,
  // while those one second outside do not. That leaves two for b.com, two for a.com and one for
  // c.com, 5 in total. Only the result failed counts.
  std::vector<ImportAttempt> attempts = {
      attempt("b.com", R::failed, dayAgo, {}, "timeout"),                              // at the window start
      attempt("b.com", R::failed, now, {}, "timeout"),                                 // at now
      attempt("b.com", R::failed, now + std::chrono::seconds(1), {}, "timeout"),       // after now
      attempt("b.com", R::failed, dayAgo - std::chrono::seconds(1), {}, "timeout"),   // before the start
      attempt("a.com", R::failed, now, {}, "timeout"),
      attempt("a.com", R::failed, now, {}, " \n"),
      attempt("c.com", R::failed, now, {}, "timeout"),
      attempt("c.com", R::sourceFailed, now, {}, "timeout"),
      attempt("c.com", R::systemDiagnostic, now, {}, "timeout"),
  };
  // Zero and negative day counts are raised to 1, so the three runs must give the same summary.
  for (std::int64_t days : {std::int64_t{0}, std::int64_t{-4}, std::int64_t{1}}) {
    SCOPED_TRACE(days);
    const auto summary = ImportDiagnosticsSummaryQuery::failurePatterns(attempts, days, now, "UTC");
    EXPECT_EQ(summary.windowDays, 1);
    EXPECT_EQ(summary.totalFailures, 5);
    // Patterns are ordered by falling count, then by domain, then by reason. A blank reason is
    // shown as "(unknown)", which sorts before "timeout" because a bracket precedes the letters.
    EXPECT_EQ(summary.patterns, (std::vector<ImportFailurePattern>{
                                    {"b.com", "timeout", 2},
                                    {"a.com", "(unknown)", 1},
                                    {"a.com", "timeout", 1},
                                    {"c.com", "timeout", 1},
                                }));
  }
  const auto empty = ImportDiagnosticsSummaryQuery::failurePatterns({}, 7, now, "UTC");
  EXPECT_TRUE(empty.patterns.empty());
  EXPECT_EQ(empty.totalFailures, 0);
  // The window length is reported as asked for even when there was nothing to count.
  EXPECT_EQ(empty.windowDays, 7);
}

TEST(ImportDiagnosticsSummaryQueryTest, CalendarDaysFollowTheTimeZone) {
  // 2024-03-31T12:00:00Z; Berlin moved its clocks forward that night, so its day before is 23 hours.
  const Timestamp now = *parseTimestamp("2024-03-31T12:00:00Z");
  // The attempt is at 12:30 UTC on 30 March. One day back in UTC is 12:00, so it lies inside. In
  // Berlin now is 14:00 summer time, and 14:00 on the day before was still winter time, 13:00 UTC,
  // so it lies outside. Subtracting a fixed 24 hours would count it in both.
  const std::vector<ImportAttempt> attempts = {
      attempt("a.com", R::failed, now - std::chrono::minutes(23 * 60 + 30), {}, "x"),
  };
  EXPECT_EQ(ImportDiagnosticsSummaryQuery::failurePatterns(attempts, 1, now, "UTC").totalFailures, 1);
  EXPECT_EQ(ImportDiagnosticsSummaryQuery::failurePatterns(attempts, 1, now, "Europe/Berlin").totalFailures, 0);
}

TEST(ImportDiagnosticsSummaryQueryTest, DomainsHoldingTheSeparatorStayWhole) {
  // Joined with \x1f, the two pairs of domain and reason would give the same key and merge into
  // one pattern. The literal is split after \x1f because a following b would be read as another
  // hexadecimal digit.
  const std::vector<ImportAttempt> attempts = {
      attempt("a\x1f" "b", R::failed, kT0, {}, "r"),
      attempt("a", R::failed, kT0, {}, "b\x1f" "r"),
  };
  const auto summary = ImportDiagnosticsSummaryQuery::failurePatterns(attempts, 1, kT0, "UTC");
  // Two patterns with a count of 1 must remain. The domain "a" comes first because it is a prefix
  // of the other.
  EXPECT_EQ(summary.patterns, (std::vector<ImportFailurePattern>{{"a", "b\x1f" "r", 1}, {"a\x1f" "b", "r", 1}}));
}

TEST(ImportFailurePatternTest, JsonKeys) {
  const Json json = ImportFailurePattern{"a.com", "timeout", 3};
  // The key is failureReason in camel case, unlike the failure_reason column of the table. The
  // next line reads the JSON back, so writer and reader have to use the same names.
  EXPECT_EQ(json, Json::parse(R"({"domain":"a.com","failureReason":"timeout","count":3})"));
  EXPECT_EQ(json.get<ImportFailurePattern>(), (ImportFailurePattern{"a.com", "timeout", 3}));
}

}  // namespace
}  // namespace ls

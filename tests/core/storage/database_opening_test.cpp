/*
 * Covers the opening of a database file: migration, the repair of stored import quality, and the
 * re-cleaning of stored HTML. Most tests open the same file twice. A first opening, in a block of
 * its own so that it is closed again, plants rows with plain SQL; a second one with chosen
 * services and a chosen mode does the work, and the rows are then read back. The fake gate and the
 * sanitisers record or count their calls, so a test can also tell that a step was left out.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/db/database_error.h"
#include "core/db/database_pool.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/database_schema.h"
#include "core/storage/dezav_idazirod.h"
#include "tests/core/storage/database_test_fixture.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

using storage_test::count;
using storage_test::exec;
using storage_test::text;

// A gate that answers per article text, records its inputs, and may fail on one text.
struct FakeGate {
  // A text that is not listed gets no warnings and so the status ok.
  std::map<std::string, std::vector<ImportWarning>> answers;
  std::string failOn = "<none>";
  // Shared, because the gate handed to the database is a copy: its calls must land in the list the
  // test looks at.
  std::shared_ptr<std::vector<QualityAssessmentInput>> calls = std::make_shared<std::vector<QualityAssessmentInput>>();

  ImportQualityGate gate() const {
    // Copies the answers and the failing text, so the gate does not depend on this object's
    // lifetime, but changes made to them after this call are not seen.
    return [answers = answers, failOn = failOn, calls = calls](const QualityAssessmentInput& input) {
      calls->push_back(input);
      if (input.text == failOn) throw std::runtime_error("gate failed");
      ImportQualityAssessment result;
      if (auto found = answers.find(input.text); found != answers.end()) result.importWarnings = found->second;
      result.qualityStatus = qualityStatusForWarnings(result.importWarnings);
      return result;
    };
  }
};

// An empty gate switches off the quality repair, so an opening leaves the stored status and
// warnings as they are. Tests use it to look at rows without altering them.
DezavIdazirodServices withoutGate(ImportedHtmlSanitizer sanitizer = {}) {
  DezavIdazirodServices services;
  services.assessImportQuality = nullptr;
  services.sanitizeImportedHtml = std::move(sanitizer);
  return services;
}

// Gives each test a directory of its own and one path in it. Since open() uses that path every
// time, an opening finds what the previous one left behind.
class DatabaseOpeningTest : public testing::Test {
 protected:
  std::string path() const { return (dir / "larkspan.sqlite").string(); }

  // By default stored HTML is not re-cleaned, but the quality repair still runs with the standard
  // gate. A test that must keep stored warnings has to pass withoutGate().
  DezavIdazirod open(DezavIdazirodServices services = {},
                     ImportedHtmlStartupResanitization mode = ImportedHtmlStartupResanitization::skip) {
    return DezavIdazirod(path(), mode, std::move(services));
  }

  // Writes past the store, so warnings can be anything, even text that is not JSON. The status is
  // always ok, whatever the warnings say, and the times are fixed and old, so that any later
  // change by a repair is visible.
  std::int64_t insert(DatabaseWriter& writer, const std::string& content, const std::string& warnings,
                      const std::string& sourceUrl = "https://example.com/a") {
    return writer.write([&](Connection& db) {
      db.execute(
          "INSERT INTO articles (title, kind, source_url, content, content_html, created_at, updated_at,"
          " quality_status, import_warnings) VALUES ('t', 'text', ?, ?, ?, ?, ?, 'ok', ?)",
          {sourceUrl, content, "<p>" + content + "</p>", "2024-01-01T00:00:00Z", "2024-01-01T00:00:00Z",
           warnings});
      return db.lastInsertedRowID();
    });
  }

  // Gives status and warnings as one text, for example "ok []", so that one comparison covers
  // both.
  std::string stored(DatabaseWriter& writer, std::int64_t id) {
    return text(writer, "SELECT quality_status || ' ' || import_warnings FROM articles WHERE id = ?", {id});
  }

  test::TempDir dir;
};

TEST_F(DatabaseOpeningTest, NewFileIsMigratedInWalMode) {
  auto database = open();
  // WAL is asked of the file database only; the in-memory one below reports the journal mode
  // "memory".
  EXPECT_EQ(text(*database.dbWriter(), "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(count(*database.dbWriter(), "PRAGMA foreign_keys"), 1);
  EXPECT_TRUE(makeDatabaseMigrator().hasCompletedMigrations(*database.dbWriter()));
}

TEST_F(DatabaseOpeningTest, InMemoryDatabasesAreIndependentAndComplete) {
  // Each call makes a separate database, fully migrated: a row in the first must not appear in the
  // second.
  auto first = DezavIdazirod::inMemory();
  auto second = DezavIdazirod::inMemory();
  EXPECT_TRUE(makeDatabaseMigrator().hasCompletedMigrations(*first.dbWriter()));
  EXPECT_EQ(text(*first.dbWriter(), "PRAGMA journal_mode"), "memory");
  storage_test::insertArticleRow(*first.dbWriter());
  EXPECT_EQ(count(*first.dbWriter(), "SELECT COUNT(*) FROM articles"), 1);
  EXPECT_EQ(count(*second.dbWriter(), "SELECT COUNT(*) FROM articles"), 0);
}

TEST_F(DatabaseOpeningTest, UnopenablePathFails) {
  // SQLite creates a missing file but not a missing directory, so this path cannot be opened.
  EXPECT_THROW(DezavIdazirod((dir / "missing" / "db.sqlite").string(), ImportedHtmlStartupResanitization::skip),
               DatabaseError);
  // The stream is a temporary and closes at the end of the statement, so the 4096 bytes are in the
  // file before it is opened. They are not a database header, and the opening must fail without
  // starting afresh.
  std::ofstream((dir / "junk.sqlite").string()) << std::string(4096, 'x');
  EXPECT_THROW(DezavIdazirod((dir / "junk.sqlite").string(), ImportedHtmlStartupResanitization::skip), DatabaseError);
}

// A newer build migrated this file further; the older one opens it as it is, never erasing.
TEST_F(DatabaseOpeningTest, ADatabaseFromANewerBuildOpensAndKeepsItsData) {
  std::int64_t article = 0;
  {
    DatabasePool pool(path());
    // Stops at a named earlier step, which leaves work for this build to do. The unknown
    // identifier recorded below then makes the file newer and incomplete at once.
    makeDatabaseMigrator().migrate(pool, "v13_import_diagnostic_events");
    article = storage_test::insertArticleRow(pool, "kept");
    pool.write([](Connection& db) {
      db.execute("CREATE TABLE from_a_newer_build (x TEXT)");
      db.execute("INSERT INTO from_a_newer_build VALUES ('kept')");
      // This build has no step of that name. It must neither refuse the file because of it nor
      // remove the record, as the last check confirms.
      db.execute("INSERT INTO ls_migrations (identifier) VALUES ('v15_from_a_newer_build')");
    });
  }
  // The optional lets the object be built inside the assertion and still live for the rest of the
  // test.
  std::optional<DezavIdazirod> database;
  ASSERT_NO_THROW(database.emplace(open(withoutGate())));
  DatabaseWriter& writer = *database->dbWriter();
  EXPECT_EQ(text(writer, "SELECT title FROM articles WHERE id = ?", {article}), "kept");
  EXPECT_EQ(text(writer, "SELECT x FROM from_a_newer_build"), "kept");
  // The step it knows and had not run yet still runs.
  EXPECT_TRUE(makeDatabaseMigrator().hasCompletedMigrations(writer));
  EXPECT_EQ(count(writer, "SELECT COUNT(*) FROM pragma_table_info('articles') WHERE name = 'score_reason'"), 1);
  EXPECT_EQ(count(writer, "SELECT COUNT(*) FROM ls_migrations WHERE identifier = 'v15_from_a_newer_build'"), 1);
}

// Plants five articles, all with the status ok, and opens the file again with a gate that answers
// by their text. Whatever was stored, the gate's answer must replace it.
TEST_F(DatabaseOpeningTest, RepairRewritesEveryArticleFromTheGate) {
  std::int64_t plain, notJson, fallback, ordered, soft;
  {
    auto database = open();
    auto& writer = *database.dbWriter();
    plain = insert(writer, "plain", "[\"bad_title\"]");
    notJson = insert(writer, "not json", "not json");
    fallback = insert(writer, "fallback", "[\"fallback_url_fetch\",\"no_such_warning\"]");
    ordered = insert(writer, "ordered", "[]");
    soft = insert(writer, "soft", "[\"short_text\"]");
  }
  FakeGate gate;
  // The answers hold a duplicate and an order that differs from the stored one, to show what the
  // repair does with them: it writes each warning once and in a fixed order, so missing_images and
  // short_text come out the other way round. The text "plain" has no entry, so its bad_title is
  // cleared.
  gate.answers = {{"fallback", {ImportWarning::fallbackUrlFetch, ImportWarning::fallbackUrlFetch}},
                  {"ordered", {ImportWarning::missingImages, ImportWarning::shortText}},
                  {"soft", {ImportWarning::shortReadableContent}},
                  {"not json", {ImportWarning::emptyDomText}}};
  auto database = open({gate.gate(), {}, "fake gate"});
  auto& writer = *database.dbWriter();

  EXPECT_EQ(stored(writer, plain), "ok []");
  EXPECT_EQ(stored(writer, notJson), "needs_review [\"empty_dom_text\"]");
  EXPECT_EQ(stored(writer, fallback), "ok [\"fallback_url_fetch\"]");
  // Status follows from the new warnings: short_text calls for a review, while
  // short_readable_content and fallback_url_fetch leave the article ok.
  EXPECT_EQ(stored(writer, ordered), "needs_review [\"short_text\",\"missing_images\"]");
  EXPECT_EQ(stored(writer, soft), "ok [\"short_readable_content\"]");
  // The repair must not touch the update time, or it would reorder a list that shows the newest
  // first.
  EXPECT_EQ(count(writer, "SELECT COUNT(*) FROM articles WHERE updated_at != '2024-01-01T00:00:00Z'"), 0);

  ASSERT_EQ(gate.calls->size(), 5u);
  for (const auto& input : *gate.calls) {
    SCOPED_TRACE(input.text);
    // The gate learns of the fallback from the stored warnings, read before they are replaced. The
    // unknown word stored beside it does not get in the way.
    EXPECT_EQ(input.usedFallback, input.text == "fallback");
    EXPECT_EQ(input.html, "<p>" + input.text + "</p>");
    EXPECT_EQ(input.sourceUrl, "https://example.com/a");
    EXPECT_EQ(input.contentTemplate, ImportContentTemplate::standard);
    EXPECT_FALSE(input.captureMetadataHtml.has_value());
  }
}

// The gate throws on one of two articles. The error must reach whoever opens the file, and the
// other article must keep its old warnings even if it had already been judged: the repair takes
// effect as a whole or not at all.
TEST_F(DatabaseOpeningTest, FailingRepairChangesNothingAndFailsTheOpening) {
  std::int64_t first;
  {
    auto database = open();
    first = insert(*database.dbWriter(), "first", "[\"bad_title\"]");
    insert(*database.dbWriter(), "second", "[\"bad_title\"]");
  }
  FakeGate gate;
  gate.failOn = "second";
  EXPECT_THROW(open({gate.gate(), {}, "fake gate"}), std::runtime_error);

  // Opened without a gate, since a working repair at this point would hide what the failed one
  // left.
  auto database = open(withoutGate());
  EXPECT_EQ(stored(*database.dbWriter(), first), "ok [\"bad_title\"]");
}

TEST_F(DatabaseOpeningTest, WithoutAGateStoredQualityIsKept) {
  {
    auto database = open();
    insert(*database.dbWriter(), "a", "[\"bad_title\"]");
  }
  auto database = open(withoutGate());
  EXPECT_EQ(stored(*database.dbWriter(), 1), "ok [\"bad_title\"]");
}

// In deferred mode the opening runs neither gate nor sanitiser, so both records stay empty and
// there is no repair report. The work is done when the caller asks for it.
TEST_F(DatabaseOpeningTest, ADeferredOpeningLeavesTheRepairAndTheRecleaningToTheCaller) {
  {
    auto database = open(withoutGate());
    insert(*database.dbWriter(), "a", "[\"bad_title\"]");
  }
  FakeGate gate;
  std::atomic<int> cleanings{0};
  ImportedHtmlSanitizer counting = [&](std::string_view html, std::optional<std::string_view>) {
    ++cleanings;
    return std::string(html);
  };
  auto database = open({gate.gate(), counting, "fake gate"}, ImportedHtmlStartupResanitization::deferred);
  EXPECT_TRUE(gate.calls->empty());
  EXPECT_EQ(cleanings, 0);
  EXPECT_FALSE(database.startupImportQualityRepair().has_value());
  EXPECT_EQ(stored(*database.dbWriter(), 1), "ok [\"bad_title\"]");

  database.runStartupRepairs({});
  // The fake gate has no answer for this text, so the repair clears the stored warning.
  EXPECT_EQ(stored(*database.dbWriter(), 1), "ok []");
}

TEST_F(DatabaseOpeningTest, TheImportQualityGateIsTheDefault) {
  {
    auto database = open(withoutGate());
    insert(*database.dbWriter(), "", "[]");
    // With empty content the helper still stores an empty paragraph; this removes it, so the
    // article has neither text nor HTML.
    exec(*database.dbWriter(), "UPDATE articles SET content_html = ''");
  }
  auto database = open();
  EXPECT_EQ(stored(*database.dbWriter(), 1),
            "needs_review [\"short_text\",\"empty_dom_text\",\"empty_reader_surface\"]");
}

// Nothing stored says an article was a WeChat short post; one stored without short_text that the
// standard expectations call short passed the gate as a short post and is judged as one again.
TEST_F(DatabaseOpeningTest, WeChatShortPostsKeepTheirShortPostJudgement) {
  const std::string wechat = "https://mp.weixin.qq.com/s/abc";
  std::int64_t shortPost, shortArticle, web;
  {
    auto database = open();
    auto& writer = *database.dbWriter();
    shortPost = insert(writer, "post", "[]", wechat);
    shortArticle = insert(writer, "short", "[\"short_text\"]", wechat);
    web = insert(writer, "web", "[]");
  }
  // Calls everything short under the standard template and nothing under another one, so the
  // stored result reveals which template the article was judged with.
  ImportQualityGate gate = [](const QualityAssessmentInput& input) {
    ImportQualityAssessment result;
    if (input.contentTemplate == ImportContentTemplate::standard) result.importWarnings = {ImportWarning::shortText};
    result.qualityStatus = qualityStatusForWarnings(result.importWarnings);
    return result;
  };
  auto database = open({gate, {}, "fake gate"});
  // From WeChat and stored without short_text, so it is judged as a short post and stays ok. The
  // second has the warning and the third another address; either is enough for the standard
  // judgement.
  EXPECT_EQ(stored(*database.dbWriter(), shortPost), "ok []");
  EXPECT_EQ(stored(*database.dbWriter(), shortArticle), "needs_review [\"short_text\"]");
  EXPECT_EQ(stored(*database.dbWriter(), web), "needs_review [\"short_text\"]");
}

// --- stored-HTML re-cleaning ---

class ResanitizationTest : public DatabaseOpeningTest {
 protected:
  // Two articles with HTML, and a third without, which the re-cleaning passes over: its total is
  // 2. The opening uses the mode skip, so no version has been recorded when a test starts.
  void SetUp() override {
    auto database = open();
    auto& writer = *database.dbWriter();
    a = insert(writer, "a", "[]");
    b = insert(writer, "b", "[]", "https://x.com/someone/status/1");
    storage_test::insertArticleRow(writer, "no html");
  }

  // Upper-cases the HTML and counts its calls.
  ImportedHtmlSanitizer sanitizer() {
    // Keeps a pointer to the fixture, so it must not be called after the test has ended. The
    // change of case is easy to see and keeps the length.
    return [this](std::string_view html, std::optional<std::string_view> baseUrl) {
      // The cleaning may run on a thread other than the test's, and the list of calls is shared.
      std::lock_guard lock(mutex);
      seen.emplace_back(std::string(html) + " @" + std::string(baseUrl.value_or("-")));
      std::string out(html);
      // toupper is undefined for negative values, which a plain char can have, hence the cast to
      // unsigned char.
      for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return out;
    };
  }
  // Reads the record that a complete pass leaves in the settings; the helper gives "<null>" when
  // there is none.
  std::string version(DatabaseWriter& writer) {
    return text(writer, "SELECT value FROM settings WHERE key = ?", {kImportedHtmlResanitizationVersionKey});
  }

  std::int64_t a = 0, b = 0;
  std::mutex mutex;
  std::vector<std::string> seen;
};

TEST_F(ResanitizationTest, RunIfNeededCleansOnceAndRecordsTheVersion) {
  {
    auto database = open(withoutGate(sanitizer()), ImportedHtmlStartupResanitization::runIfNeeded);
    auto& writer = *database.dbWriter();
    EXPECT_EQ(text(writer, "SELECT content_html FROM articles WHERE id = ?", {a}), "<P>A</P>");
    // The length column is written along with the HTML: 3 for the opening tag, 1 for the letter
    // and 4 for the closing tag make 8.
    EXPECT_EQ(count(writer, "SELECT html_length FROM articles WHERE id = ?", {a}), 8);
    // Re-cleaning is upkeep, not an edit, so the update time stays as it was.
    EXPECT_EQ(text(writer, "SELECT updated_at FROM articles WHERE id = ?", {a}), "2024-01-01T00:00:00Z");
    EXPECT_EQ(version(writer), "s16_content_html_resanitization_v3");
  }
  // Each article is cleaned once with its address as the base. The one from x.com reaches the
  // sanitiser already wrapped in a main element that marks its source; the other is passed as
  // stored.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "<p>a</p> @https://example.com/a",
                      "<main data-larkspan-source=\"x\"><p>b</p></main> @https://x.com/someone/status/1"}));
  seen.clear();
  // The recorded version makes a further pass unnecessary, so the sanitiser is not called.
  open(withoutGate(sanitizer()), ImportedHtmlStartupResanitization::runIfNeeded);
  EXPECT_TRUE(seen.empty());
  // The mode run ignores the record and cleans both articles again, whereas skip cleans nothing.
  open(withoutGate(sanitizer()), ImportedHtmlStartupResanitization::run);
  EXPECT_EQ(seen.size(), 2u);
  seen.clear();
  open(withoutGate(sanitizer()), ImportedHtmlStartupResanitization::skip);
  EXPECT_TRUE(seen.empty());
}

// Stopped (as at quit) after the first article, a run records where it got to, not its completion;
// the next one cleans the rest.
TEST_F(ResanitizationTest, AStoppedRunIsTakenUpWhereItStopped) {
  auto database = open(withoutGate(sanitizer()));
  std::stop_source quit;
  // Asks for the stop in the middle of the first article but still returns its cleaned HTML. That
  // article is therefore written, and the stop takes effect before the next one.
  ImportedHtmlSanitizer quitting = [&, upper = sanitizer()](std::string_view html, std::optional<std::string_view> base) {
    quit.request_stop();
    return upper(html, base);
  };
  const auto stopped = resanitizeImportedHtmlIfNeeded(*database.dbWriter(), quitting, "manual", quit.get_token());
  ASSERT_TRUE(stopped.has_value());
  EXPECT_TRUE(stopped->stopped);
  EXPECT_EQ(stopped->changedArticleIds, (std::vector<std::int64_t>{a}));
  // Recording completion here would make later runs believe that the second article was done.
  EXPECT_FALSE(stopped->completionRecorded);

  // From here on the list shows only the calls of the run that continues.
  seen.clear();
  auto report = database.resanitizeImportedHtmlContentIfNeeded("manual");
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->reason, "manual");
  // The total counts both articles, although only the second was left to clean.
  EXPECT_EQ(report->totalArticles, 2);
  EXPECT_EQ(report->changedArticleIds, (std::vector<std::int64_t>{b}));
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_TRUE(report->completionRecorded);
  // The work is now recorded as complete, so there is no run and no report.
  EXPECT_FALSE(database.resanitizeImportedHtmlContentIfNeeded("again").has_value());
}

TEST_F(ResanitizationTest, OpenerSchedulesWithoutWaiting) {
  // Lets the test wait for work on another thread without a fixed delay.
  std::promise<void> cleaned;
  auto done = cleaned.get_future();
  std::atomic<int> calls{0};
  ImportedHtmlSanitizer signalling = [&](std::string_view html, std::optional<std::string_view>) {
    // Signals on exactly the second call. Setting a promise twice throws, so the comparison must
    // be with one number, not with "at least". The atomic counter is needed because the sanitiser
    // runs away from the test's thread.
    if (++calls == 2) cleaned.set_value();
    return std::string(html) + "!";
  };
  {
    auto database = open(withoutGate(signalling), ImportedHtmlStartupResanitization::scheduleIfNeeded);
    // Without the wait the object could go before the scheduled pass had cleaned anything.
    done.wait();
  }
  // The pass was stopped and waited for as the object went, after the write of the article at hand.
  auto database = open();
  // The second opening does not clean, so the mark found here can only come from the scheduled
  // pass.
  EXPECT_EQ(text(*database.dbWriter(), "SELECT content_html FROM articles WHERE id = ?", {a}), "<p>a</p>!");
}

TEST_F(ResanitizationTest, EmptiedArticleIsKeptAndTheRunFails) {
  ImportedHtmlSanitizer emptiesA = [](std::string_view html, std::optional<std::string_view>) {
    // A single space stands for an emptied article: blank output is treated like no output.
    return html == "<p>a</p>" ? std::string(" ") : std::string(html) + "!";
  };
  try {
    open(withoutGate(emptiesA), ImportedHtmlStartupResanitization::runIfNeeded);
    // Reached only if the opening succeeds, which would mean the empty result had gone unnoticed.
    FAIL() << "expected the opening to fail";
  } catch (const RadovIruzi& error) {
    EXPECT_EQ(error, RadovIruzi::internalInconsistency("sanitizer returned empty imported HTML"));
  }
  auto database = open();
  auto& writer = *database.dbWriter();
  EXPECT_EQ(text(writer, "SELECT content_html FROM articles WHERE id = ?", {a}), "<p>a</p>");
  // The failure is raised only after the other article has been cleaned and written, so one bad
  // article does not hold up the rest.
  EXPECT_NE(text(writer, "SELECT content_html FROM articles WHERE id = ?", {b}), "<p>b</p>");
  // No version is recorded, so the pass still counts as due at a later start.
  EXPECT_EQ(version(writer), "<null>");
}

TEST_F(ResanitizationTest, ArticleChangedMeanwhileIsLeftToTheNewerWriter) {
  auto database = open();
  auto writer = database.dbWriter();
  ImportedHtmlSanitizer racing = [&](std::string_view html, std::optional<std::string_view>) {
    // Changes the article while its old HTML is being cleaned, that is, between the read and the
    // write back. The result is then based on HTML that is no longer stored.
    if (html == "<p>a</p>") exec(*writer, "UPDATE articles SET content_html = '<p>edited</p>' WHERE id = ?", {a});
    return std::string(html) + "!";
  };
  auto report = resanitizeImportedHtml(*writer, racing, ImportedHtmlResanitizationMode::apply, "test");
  // The edited article is reported as stale and keeps the edit; the other one is cleaned as usual.
  EXPECT_EQ(report.staleArticleIds, (std::vector<std::int64_t>{a}));
  EXPECT_EQ(report.changedArticleIds, (std::vector<std::int64_t>{b}));
  EXPECT_EQ(text(*writer, "SELECT content_html FROM articles WHERE id = ?", {a}), "<p>edited</p>");
}

TEST_F(ResanitizationTest, DryRunAndMissingSanitizerWriteNothing) {
  // Names a single service, so the others keep their defaults. The database has no sanitiser of
  // its own, and the dry run is given one directly.
  auto database = open(DezavIdazirodServices{.sanitizeImportedHtml = nullptr});
  auto& writer = *database.dbWriter();
  auto dry = resanitizeImportedHtml(writer, sanitizer(), ImportedHtmlResanitizationMode::dryRun, "test");
  // A dry run calls the sanitiser and reports what would change, but writes neither HTML nor
  // version.
  EXPECT_EQ(dry.changedArticleIds.size(), 2u);
  EXPECT_FALSE(dry.completionRecorded);
  auto none = database.resanitizeImportedHtmlContent("test");
  // Without a sanitiser the report says so, which tells this case apart from a pass that found
  // nothing to change.
  EXPECT_FALSE(none.sanitizerAvailable);
  EXPECT_EQ(text(writer, "SELECT content_html FROM articles WHERE id = ?", {a}), "<p>a</p>");
  EXPECT_EQ(version(writer), "<null>");
}

// The opener's own sanitiser is the reader-dialect one: stored HTML that slipped past an older
// cleaner loses its script on the next start.
TEST_F(DatabaseOpeningTest, TheDefaultRecleaningRemovesScriptFromStoredHtml) {
  std::int64_t id = 0;
  {
    auto database = open();
    auto& writer = *database.dbWriter();
    id = insert(writer, "a", "[]");
    // The helper wraps the text in a plain paragraph, which needs no cleaning, so the HTML is
    // replaced with one that does.
    writer.write([&](Connection& db) {
      db.execute("UPDATE articles SET content_html = ? WHERE id = ?",
                 {"<p onclick=\"x()\">a<script>alert(1)</script></p>", id});
    });
  }
  auto database = open({}, ImportedHtmlStartupResanitization::runIfNeeded);
  // Both the onclick attribute and the script element, with the code inside it, are gone, while
  // the paragraph and its text remain.
  EXPECT_EQ(text(*database.dbWriter(), "SELECT content_html FROM articles WHERE id = ?", {id}), "<p>a</p>");
}

}  // namespace
}  // namespace ls

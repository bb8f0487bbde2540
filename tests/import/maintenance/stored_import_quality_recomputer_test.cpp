/*
 * Judges stored articles a second time after the import quality gate has changed, and checks what
 * is rewritten, what is left alone and when the run counts as done. Articles are stored while the
 * gate's flag is off, so they start as "ok"; a test then turns the flag on and runs a
 * recomputation over the whole library or for one article. Results are read back with plain SQL.
 * The version kept in the settings is the shared state that links runs: once it is recorded, the
 * next startup run does nothing.
 */
#include "import/maintenance/stored_import_quality_recomputer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/log/log.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/article_store.h"
#include "core/storage/settings_store.h"
#include "core/storage/stored_import_quality_recomputation.h"

namespace ls {
namespace {

// A gate whose verdict the test changes after the articles are stored (the database's opener
// judges every article once with it when it opens).
struct SwitchableGate {
  // The gate copies this pointer, not the flag's value, so a gate already handed to the database
  // follows later changes and does not depend on the struct staying alive. The flag is atomic, so
  // the gate may read it on another thread than the one that sets it.
  std::shared_ptr<std::atomic<bool>> flagsShortText = std::make_shared<std::atomic<bool>>(false);
  ImportQualityGate gate() const {
    return [flag = flagsShortText](const QualityAssessmentInput& input) {
      ImportQualityAssessment assessment;
      // The size is in bytes, not characters: in UTF-8 "短" has 3 and "也短" has 6, both under 10,
      // while "a long enough text" has 18.
      if (*flag && input.text.size() < 10) {
        assessment.qualityStatus = ImportQualityStatus::needsReview;
        assessment.importWarnings = {ImportWarning::shortText};
      }
      // With the flag off, or for longer text, this is the untouched default, which the tests see
      // stored as "ok".
      return assessment;
    };
  }
};

class StoredImportQualityRecomputerTest : public ::testing::Test {
 protected:
  // The content is also the end of the source URL, so different contents give articles with
  // different URLs. A test that stores the same content twice would store the same URL twice.
  std::int64_t add(const std::string& content) {
    ArticleStore::CreateInput input;
    input.title = "文章";
    input.sourceUrl = "https://example.com/" + content;
    input.content = content;
    input.contentHtml = "<p>" + content + "</p>";
    return ArticleStore(database).create(input).id;
  }
  // The statement must yield one text value and take one parameter, the article's id. An empty
  // result turns into "<null>", so a comparison fails with a readable value.
  std::string column(const std::string& sql, std::int64_t id) {
    return database.dbWriter()->read(
        [&](Connection& db) { return db.fetchScalar<std::string>(sql, {id}).value_or("<null>"); });
  }

  // This must stay declared before the database: members are initialised in declaration order, and
  // the database's initialiser calls the gate's method.
  SwitchableGate gate;
  // No version of the gate's rules: the opener's repair records nothing, as a library from before
  // the gate changed holds no record.
  DezavIdazirod database = DezavIdazirod::inMemory({gate.gate(), nullptr, ""});
};

TEST_F(StoredImportQualityRecomputerTest, RecomputesOnceAndKeepsTheLibraryOrder) {
  const auto shortId = add("短");
  const auto longId = add("a long enough text");
  // Taken before any recomputation, so the comparison further down can show that a new verdict
  // does not count as an edit of the article.
  const std::string updatedBefore = column("SELECT updated_at FROM articles WHERE id = ?", shortId);
  *gate.flagsShortText = true;

  // A dry run reports the article that would change but writes neither its status nor the version.
  // Had it recorded the version, the startup run below would find nothing to do.
  const auto dryRun = recomputeStoredImportQuality(*database.dbWriter(), gate.gate(),
                                                   StoredImportQualityRecomputationMode::dryRun, "check");
  EXPECT_EQ(dryRun.changedArticleIds, std::vector<std::int64_t>{shortId});
  EXPECT_FALSE(dryRun.completionRecorded);
  EXPECT_EQ(column("SELECT quality_status FROM articles WHERE id = ?", shortId), "ok");

  DefaultStoredImportQualityRecomputer recomputer(database);
  const auto report = recomputer.recomputeIfNeeded("app_startup", {});
  ASSERT_TRUE(report);
  // Both articles are judged, yet just the short one is listed as changed, because the long one
  // gets the verdict it already had.
  EXPECT_EQ(report->totalArticles, 2);
  EXPECT_EQ(report->processedArticles, 2);
  EXPECT_EQ(report->changedArticleIds, std::vector<std::int64_t>{shortId});
  EXPECT_TRUE(report->failures.empty());
  EXPECT_TRUE(report->completionRecorded);
  EXPECT_EQ(column("SELECT quality_status FROM articles WHERE id = ?", shortId), "needs_review");
  EXPECT_EQ(column("SELECT import_warnings FROM articles WHERE id = ?", shortId), "[\"short_text\"]");
  EXPECT_EQ(column("SELECT quality_status FROM articles WHERE id = ?", longId), "ok");
  EXPECT_EQ(column("SELECT updated_at FROM articles WHERE id = ?", shortId), updatedBefore);
  EXPECT_EQ(SettingsStore(database).get(std::string(kStoredImportQualityRecomputationVersionKey)),
            std::string(kStoredImportQualityRecomputationVersion));

  *gate.flagsShortText = false;
  // The flag is off again, so judging once more would bring the short article back to "ok". That
  // it stays "needs_review" proves the recorded version stopped the run before any article was
  // judged.
  EXPECT_EQ(recomputer.recomputeIfNeeded("app_startup", {}), std::nullopt);
  EXPECT_EQ(column("SELECT quality_status FROM articles WHERE id = ?", shortId), "needs_review");
}

// A library larger than one write: every article is judged once, a failure on one leaves the
// others written and the run not recorded as done.
TEST_F(StoredImportQualityRecomputerTest, ALargeLibraryIsWrittenWholeAcrossItsWrites) {
  std::vector<std::int64_t> ids, shortIds;
  for (int i = 0; i < 150; ++i) {
    // Each tenth article is short, i = 0, 10, up to 140, which makes 15. Number 70 is left out of
    // the expected list because its judging throws, so 14 changes remain, in the order the
    // articles were stored.
    ids.push_back(add(i % 10 == 0 ? "短" + std::to_string(i) : "a long enough text " + std::to_string(i)));
    if (i % 10 == 0 && i != 70) shortIds.push_back(ids.back());
  }
  const std::int64_t failing = ids[70];
  const ImportQualityGate shortText = gate.gate();
  // This local gate hides the fixture's member of the same name, hence the explicit "this" below.
  // It captures by reference, so the inner gate must live until the recomputation has returned.
  const ImportQualityGate gate = [&](const QualityAssessmentInput& input) {
    if (input.text == "短70") throw std::runtime_error("judge failed");
    return shortText(input);
  };
  *this->gate.flagsShortText = true;

  const auto report = recomputeStoredImportQuality(*database.dbWriter(), gate,
                                                   StoredImportQualityRecomputationMode::apply, "app_startup");
  EXPECT_EQ(report.totalArticles, 150);
  EXPECT_EQ(report.processedArticles, 149);
  EXPECT_EQ(report.changedArticleIds, shortIds);
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].articleId, failing);
  EXPECT_FALSE(report.completionRecorded);
  for (std::int64_t id : shortIds)
    EXPECT_EQ(column("SELECT quality_status FROM articles WHERE id = ?", id), "needs_review") << id;
  // The article whose judging threw keeps its earlier status. The last one, 149, is long and
  // rightly stays "ok".
  EXPECT_EQ(column("SELECT quality_status FROM articles WHERE id = ?", failing), "ok");
  EXPECT_EQ(column("SELECT quality_status FROM articles WHERE id = ?", ids[149]), "ok");
}

TEST_F(StoredImportQualityRecomputerTest, TheStartupRunLogsItsOutcome) {
  add("短");
  *gate.flagsShortText = true;
  std::mutex mutex;
  std::vector<LogRecord> records;
  // The sink writes to locals by reference, so the previous sink has to be put back before they go
  // out of scope. Filtering on the category keeps other log records out of the exact count below.
  const LogSink previous = setLogSink([&](const LogRecord& record) {
    std::lock_guard lock(mutex);
    if (record.category == "stored-import-quality-recomputation") records.push_back(record);
  });
  DefaultStoredImportQualityRecomputer recomputer(database);
  const auto report = recomputer.recomputeIfNeeded("app_startup", {});
  ASSERT_TRUE(report);

  // The version lives in this table, so without it the second startup run must fail. The error has
  // to reach the caller as well as the log.
  database.dbWriter()->write([](Connection& db) { db.execute("DROP TABLE settings"); });
  EXPECT_ANY_THROW(recomputer.recomputeIfNeeded("app_startup", {}));
  setLogSink(previous);

  std::lock_guard lock(mutex);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].subsystem, "com.quarnel.larkspan");
  EXPECT_EQ(records[0].message, "startup recompute ok reason=app_startup processed=1 changed=1 failures=0");
  EXPECT_EQ(records[1].level, LogLevel::Error);
  EXPECT_TRUE(records[1].message.starts_with("startup recompute failed reason=app_startup error=")) << records[1].message;
}

TEST_F(StoredImportQualityRecomputerTest, WithoutAGateNothingChangesOrIsRecorded) {
  // A second database opened without a gate; the fixture's own is not used here. The run still
  // returns a report, but records no version, so a later run with a gate is not taken as already
  // done.
  DezavIdazirod ungated = DezavIdazirod::inMemory({nullptr, nullptr});
  const auto report = recomputeStoredImportQualityIfNeeded(*ungated.dbWriter(), nullptr, "app_startup");
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->gateAvailable);
  EXPECT_FALSE(report->completionRecorded);
  EXPECT_EQ(SettingsStore(ungated).get(std::string(kStoredImportQualityRecomputationVersionKey)), std::nullopt);
}

TEST_F(StoredImportQualityRecomputerTest, OneArticle) {
  const auto shortId = add("短");
  // This text is short enough to be flagged too, so its unchanged status shows that the call
  // touches the requested article alone.
  const auto otherId = add("也短");
  *gate.flagsShortText = true;

  const Article article = database.recomputeStoredImportQualityForArticle(shortId, "wechat-damaged-article-rebuild");
  EXPECT_EQ(article.id, shortId);
  EXPECT_EQ(article.qualityStatus, ImportQualityStatus::needsReview);
  EXPECT_EQ(article.importWarnings, std::vector<ImportWarning>{ImportWarning::shortText});
  // Only that article, and no version is recorded.
  EXPECT_EQ(column("SELECT quality_status FROM articles WHERE id = ?", otherId), "ok");
  EXPECT_EQ(SettingsStore(database).get(std::string(kStoredImportQualityRecomputationVersionKey)), std::nullopt);

  try {
    database.recomputeStoredImportQualityForArticle(9999, "x");
    // FAIL records the failure and returns from the test rather than throwing, so the handler
    // below does not swallow it.
    FAIL() << "expected notFound";
  } catch (const RadovIruzi& error) {
    EXPECT_EQ(error.kind(), RadovIruzi::Kind::notFound);
    EXPECT_STREQ(error.what(), "article 9999");
  }
}

}  // namespace
}  // namespace ls

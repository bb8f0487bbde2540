/*
 * Runs the backfill job that replaces remote images in stored articles, over an in-memory database
 * and a localizer with scripted answers. The job picks the articles with remote images, hands each
 * one's HTML and source URL to the localizer, writes the result back and records a version in the
 * settings once nothing is left unresolved. That version makes later runs skip the work, so many
 * tests check both the report and what was stored. Answers are keyed by the exact HTML and must be
 * set before the job runs.
 */
#include "import/maintenance/stored_article_image_backfill.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/settings_store.h"
#include "import/images/article_image_localizer.h"

namespace ls {
namespace {

using Code = StoredArticleImageBackfillDiagnosticCode;

// A local image address with 64 letters in the place of the file name. No such file has to exist,
// because these tests look only at the HTML.
const std::string kLocal = "larkspan-image://article-images/" + std::string(64, 'a');

// Answers each HTML as scripted; unscripted HTML comes back unchanged with nothing localised.
class ScriptedLocalizer final : public ArticleImageLocalizing {
 public:
  using ArticleImageLocalizing::localizeImages;
  ArticleImageLocalizationReport localizeImages(std::string_view html, std::string_view articleUrl, HttpClient&,
                                                std::stop_token) const override {
    // The method is const, so the lock and the call records are mutable. The tests read the
    // records without the lock, once the job has returned.
    std::lock_guard lock(mutex_);
    calls.emplace_back(html);
    articleUrls.emplace_back(articleUrl);
    // Runs after the job has read the article and before it can write the result, which is the
    // moment to play a competing change. The lock is still held, so the hook must not call this
    // localizer again.
    if (beforeAnswer) beforeAnswer(std::string(html));
    if (auto it = answers.find(std::string(html)); it != answers.end()) return it->second;
    // Reports one remote image, none localized and no failure, whatever the HTML holds.
    return {std::string(html), 1, 0, {}};
  }

  std::map<std::string, ArticleImageLocalizationReport> answers;
  std::function<void(const std::string&)> beforeAnswer;
  // calls and articleUrls grow together, so the same index in both belongs to one call.
  mutable std::vector<std::string> calls;
  mutable std::vector<std::string> articleUrls;

 private:
  mutable std::mutex mutex_;
};

class StoredArticleImageBackfillTest : public ::testing::Test {
 protected:
  std::int64_t add(const std::string& html, std::vector<ImportWarning> warnings = {}) {
    ArticleStore::CreateInput input;
    input.title = "文章";
    input.sourceUrl = "https://example.com/" + std::to_string(++created_);
    input.content = "正文";
    input.contentHtml = html;
    input.importWarnings = std::move(warnings);
    return articles.create(input).id;
  }
  // The id must exist, as the optional is dereferenced without a check.
  Article get(std::int64_t id) { return *articles.get(id); }
  // Empty when no version has been recorded, which tells an unfinished backfill from a finished
  // one.
  std::optional<std::string> storedVersion() {
    return SettingsStore(database).get(std::string(kStoredArticleImageBackfillVersionKey));
  }
  // A new job each time, so anything a second run knows about the first comes from the database.
  StoredArticleImageBackfill job() { return StoredArticleImageBackfill(database, localizer); }

  // Must stay above articles, which is built from it: members are initialised in the order of
  // their declaration.
  DezavIdazirod database = DezavIdazirod::inMemory({nullptr, nullptr});
  ArticleStore articles{database};
  std::shared_ptr<ScriptedLocalizer> localizer = std::make_shared<ScriptedLocalizer>();

 private:
  int created_ = 0;
};

TEST_F(StoredArticleImageBackfillTest, LocalisesStoredArticlesAndRecordsCompletion) {
  // The same image twice, so the counts below show occurrences: one article, two localized images.
  const std::string remote = "<p>x</p><img src=\"https://img.example/a.png\"><img src=\"https://img.example/a.png\">";
  const std::string localized = "<p>x</p><img src=\"" + kLocal + "\"><img src=\"" + kLocal + "\">";
  const auto withImages = add(remote, {ImportWarning::shortReadableContent});
  const auto withoutImages = add("<p>无图</p>");
  const auto alreadyLocal = add("<img src=\"" + kLocal + "\">");
  localizer->answers[remote] = {localized, 2, 2, {}};

  // Three articles are looked at, but only the one with remote images is a candidate. The one
  // without images and the one already local never reach the localizer.
  const StoredArticleImageBackfillReport report = job().backfillIfNeeded("test");

  EXPECT_EQ(report.totalArticles, 3);
  EXPECT_EQ(report.candidateArticles, 1);
  EXPECT_EQ(report.processedArticles, 1);
  EXPECT_EQ(report.repairedArticles, 1);
  EXPECT_EQ(report.localizedImages, 2);
  EXPECT_EQ(report.failedImages, 0);
  EXPECT_EQ(report.changedArticleIds, std::vector<std::int64_t>{withImages});
  EXPECT_TRUE(report.unresolvedArticleIds.empty());
  EXPECT_TRUE(report.failures.empty());
  EXPECT_TRUE(report.completionRecorded);
  EXPECT_FALSE(report.skippedCompletedVersion);
  EXPECT_EQ(localizer->calls, std::vector<std::string>{remote});
  // Whether the article came from the user's own network decides which images may be fetched.
  EXPECT_EQ(localizer->articleUrls, std::vector<std::string>{get(withImages).sourceUrl});

  const Article repaired = get(withImages);
  EXPECT_EQ(repaired.contentHtml, localized);
  // With no failures the quality stays as it was: the warning from the import is kept, and it
  // doesn't turn the status into needsReview.
  EXPECT_EQ(repaired.qualityStatus, ImportQualityStatus::ok);
  EXPECT_EQ(repaired.importWarnings, std::vector<ImportWarning>{ImportWarning::shortReadableContent});
  EXPECT_EQ(get(withoutImages).contentHtml, "<p>无图</p>");
  EXPECT_EQ(get(alreadyLocal).contentHtml, "<img src=\"" + kLocal + "\">");
  EXPECT_EQ(storedVersion(), std::string(kStoredArticleImageBackfillVersion));

  // The version is current now: nothing is looked at again.
  const auto again = job().backfillIfNeeded("test");
  EXPECT_TRUE(again.skippedCompletedVersion);
  EXPECT_FALSE(again.completionRecorded);
  // Zero although three articles are stored, so the version is checked before the articles are
  // counted.
  EXPECT_EQ(again.totalArticles, 0);
  EXPECT_EQ(localizer->calls.size(), 1u);
}

TEST_F(StoredArticleImageBackfillTest, AnOlderVersionRunsAgain) {
  // Only the current version text causes a skip; any other stored value counts as not done. The
  // library is empty here, so the run completes at once.
  SettingsStore(database).set(std::string(kStoredArticleImageBackfillVersionKey), "u6_older");
  const auto report = job().backfillIfNeeded("test");
  EXPECT_FALSE(report.skippedCompletedVersion);
  EXPECT_TRUE(report.completionRecorded);
}

TEST_F(StoredArticleImageBackfillTest, ImagesThatStayRemoteLeaveTheArticleUnresolved) {
  const ArticleImageLocalizationFailure timeout{"slow.example", 1, ImportFailureCode::timeout,
                                                "image_localization_timeout"};
  const std::string partial = "<img src=\"https://ok.example/1.png\"><img src=\"https://slow.example/2.png\">";
  const std::string partialAfter = "<img src=\"" + kLocal + "\"><img src=\"https://slow.example/2.png\">";
  const std::string none = "<p>y</p><img src=\"https://slow.example/3.png\">";
  const auto partialId = add(partial);
  const auto noneId = add(none);
  // Two remote images, one localized, one timed out. The next answer leaves its article's only
  // image remote, so its HTML is unchanged.
  localizer->answers[partial] = {partialAfter, 2, 1, {timeout}};
  localizer->answers[none] = {none, 1, 0, {timeout}};

  const auto report = job().backfill("test");

  EXPECT_EQ(report.candidateArticles, 2);
  EXPECT_EQ(report.processedArticles, 2);
  EXPECT_EQ(report.repairedArticles, 1);
  EXPECT_EQ(report.localizedImages, 1);
  // One timeout from each article adds up to 2.
  EXPECT_EQ(report.failedImages, 2);
  EXPECT_EQ(report.changedArticleIds, std::vector<std::int64_t>{partialId});
  // The partly repaired article is listed both as changed and as unresolved, because one of its
  // images is still remote.
  EXPECT_EQ(report.unresolvedArticleIds, (std::vector<std::int64_t>{partialId, noneId}));
  // The code tells how far an article got: localizationIncomplete when some images were replaced,
  // imageLocalizationFailed when none were. The localizer's own failures are carried along.
  const std::vector<StoredArticleImageBackfillFailure> expected = {
      {partialId, Code::localizationIncomplete, {timeout}, ""},
      {noneId, Code::imageLocalizationFailed, {timeout}, ""},
  };
  EXPECT_EQ(report.failures, expected);
  EXPECT_FALSE(report.completionRecorded);
  // With no version stored, the next backfillIfNeeded does the work again and can retry the images
  // that failed.
  EXPECT_EQ(storedVersion(), std::nullopt);

  // What was stored is kept, and the article says that images are missing.
  const Article partialArticle = get(partialId);
  EXPECT_EQ(partialArticle.contentHtml, partialAfter);
  EXPECT_EQ(partialArticle.qualityStatus, ImportQualityStatus::needsReview);
  EXPECT_EQ(partialArticle.importWarnings, std::vector<ImportWarning>{ImportWarning::missingImages});
  const Article untouched = get(noneId);
  EXPECT_EQ(untouched.contentHtml, none);
  // Nothing was replaced in this article, so it isn't written at all: its status stays ok,
  // although its image failed.
  EXPECT_EQ(untouched.qualityStatus, ImportQualityStatus::ok);
}

// An article re-imported while its images were downloading keeps the new import.
TEST_F(StoredArticleImageBackfillTest, AnArticleChangedMeanwhileIsLeftToTheNewerWrite) {
  const std::string remote = "<img src=\"https://img.example/a.png\">";
  const auto id = add(remote);
  localizer->answers[remote] = {"<img src=\"" + kLocal + "\">", 1, 1, {}};
  // Rewrites the article from inside the localizer call, so the HTML the job read is out of date
  // by the time it tries to save.
  localizer->beforeAnswer = [&](const std::string&) {
    articles.setManualContent(id, "新标题", "新正文", "<p>用户补全</p>", ImportQualityStatus::ok, {});
  };

  const auto report = job().backfill("test");

  EXPECT_EQ(report.repairedArticles, 0);
  // The article counts as unresolved, which also holds back the version, so a later run looks at
  // its new content.
  EXPECT_EQ(report.unresolvedArticleIds, std::vector<std::int64_t>{id});
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].code, Code::staleWrite);
  EXPECT_EQ(report.failures[0].articleId, id);
  EXPECT_EQ(get(id).contentHtml, "<p>用户补全</p>");
  EXPECT_FALSE(report.completionRecorded);
}

// Without a settings table the version can neither be read nor written; the articles are still
// repaired, and both failures are reported.
TEST_F(StoredArticleImageBackfillTest, CompletionStateFailuresDoNotStopTheRepair) {
  const std::string remote = "<img src=\"https://img.example/a.png\">";
  const auto id = add(remote);
  localizer->answers[remote] = {"<img src=\"" + kLocal + "\">", 1, 1, {}};
  // Takes away only the settings table; the articles stay readable and writable.
  database.dbWriter()->write([](Connection& db) { db.execute("DROP TABLE settings"); });

  const auto report = job().backfillIfNeeded("test");

  EXPECT_EQ(report.repairedArticles, 1);
  EXPECT_EQ(get(id).contentHtml, "<img src=\"" + kLocal + "\">");
  // Exactly one failure: after a failed read this run doesn't report a failed write as well. It
  // belongs to no article, hence the empty id.
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].code, Code::completionStateReadFailed);
  EXPECT_EQ(report.failures[0].articleId, std::nullopt);
  EXPECT_FALSE(report.failures[0].message.empty());
  EXPECT_FALSE(report.completionRecorded);

  // Run on its own (no read), the write fails instead.
  localizer->answers.clear();
  const auto direct = job().backfill("test");
  ASSERT_EQ(direct.failures.size(), 1u);
  EXPECT_EQ(direct.failures[0].code, Code::completionStateWriteFailed);
  EXPECT_FALSE(direct.completionRecorded);
}

TEST_F(StoredArticleImageBackfillTest, AnUnreadableLibraryIsAPersistenceFailure) {
  // SQLite ignores a change of foreign_keys inside a transaction, so this has to run outside one.
  // With the keys on, dropping the table would first delete its rows and run into the tables that
  // refer to them.
  database.dbWriter()->writeWithoutTransaction([](Connection& db) {
    db.execute("PRAGMA foreign_keys = OFF");
    db.execute("DROP TABLE articles");
  });
  const auto report = job().backfill("test");
  // The error is returned in the report instead of being thrown, and no version is recorded, so an
  // unreadable library isn't taken for an empty one.
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].code, Code::persistenceFailed);
  EXPECT_EQ(report.failures[0].articleId, std::nullopt);
  EXPECT_FALSE(report.completionRecorded);
  EXPECT_EQ(storedVersion(), std::nullopt);
}

TEST_F(StoredArticleImageBackfillTest, AStoppedRunRepairsNothingMoreAndRecordsNothing) {
  const std::string remote = "<img src=\"https://img.example/a.png\">";
  add(remote);
  localizer->answers[remote] = {"<img src=\"" + kLocal + "\">", 1, 1, {}};
  std::stop_source stop;
  // Stopped before the start, so not even the first article is repaired.
  stop.request_stop();
  const auto stopped = job().backfillIfNeeded("app_startup", stop.get_token());
  EXPECT_EQ(stopped.repairedArticles, 0);
  EXPECT_FALSE(stopped.completionRecorded);
  EXPECT_EQ(storedVersion(), std::nullopt);

  // The same call without the stop finds no version and does the whole job, so a stop costs
  // nothing but time.
  const auto report = job().backfillIfNeeded("app_startup");
  EXPECT_EQ(report.repairedArticles, 1);
  EXPECT_TRUE(report.completionRecorded);
}

TEST(StoredArticleImageBackfillDiagnosticCode, RawTexts) {
  const std::pair<Code, const char*> cases[] = {
      {Code::completionStateReadFailed, "completion_state_read_failed"},
      {Code::imageLocalizationFailed, "image_localization_failed"},
      {Code::localizationIncomplete, "localization_incomplete"},
      {Code::persistenceFailed, "persistence_failed"},
      {Code::staleWrite, "stale_write"},
      {Code::completionStateWriteFailed, "completion_state_write_failed"},
  };
  // Ties the table to the enum: a code added there without a row here fails the test.
  ASSERT_EQ(allCases<Code>().size(), std::size(cases));
  for (const auto& [code, raw] : cases) {
    // Checked both ways, from code to text and back, so that a text written earlier can still be
    // read.
    EXPECT_EQ(toRaw(code), raw);
    EXPECT_EQ(fromRaw<Code>(raw), code);
  }
  // Matching is exact, capitals included, and an unknown text gives no value instead of a default
  // code.
  EXPECT_EQ(fromRaw<Code>("Stale_Write"), std::nullopt);
}

}  // namespace
}  // namespace ls

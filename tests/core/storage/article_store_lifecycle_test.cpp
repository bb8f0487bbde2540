/*
 * Follows an article through the states it takes after import: completed, reopened, archived,
 * restored, annotated and deleted, along with the page count backfill and the lookup by duplicate
 * key. The clock moves only when a test advances it, so rows written without an advance share one
 * time and expose the tie-breaking order. Reading status is checked against the completion time
 * and the reading sessions together, which is why some tests insert session rows directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/records/radov_iruzi.h"
#include "tests/core/storage/database_test_fixture.h"

namespace ls {
namespace {

using storage_test::articleInput;
using storage_test::ArticleStoreTest;
using storage_test::count;
using storage_test::exec;
using storage_test::kT0;
using storage_test::text;

using std::chrono::minutes;

class ArticleLifecycleTest : public ArticleStoreTest {
 protected:
  void SetUp() override { id = store.create(articleInput()).id; }
  std::int64_t session(std::int64_t articleId) {
    // The insert and the read of its row id share one write on one connection, so the id belongs
    // to this session.
    return writer.write([&](Connection& db) {
      db.execute("INSERT INTO reading_sessions (article_id, started_at) VALUES (?, 't')", {articleId});
      return db.lastInsertedRowID();
    });
  }
  std::int64_t id = 0;
};

// Comparing the whole error ties it to the id asked for, not just to its kind. Other exception
// types escape and fail the test.
template <class F>
void expectNotFound(F&& operation, std::int64_t id) {
  try {
    operation();
    ADD_FAILURE() << "expected notFound";
  } catch (const RadovIruzi& error) {
    EXPECT_EQ(error, RadovIruzi::notFound("article " + std::to_string(id)));
  }
}

TEST_F(ArticleLifecycleTest, CompletingTwiceKeepsTheFirstTime) {
  clock->advance(minutes(1));
  EXPECT_EQ(store.complete(id).completedAt, kT0 + minutes(1));
  clock->advance(minutes(1));
  const Article article = store.complete(id);
  // The second call still counts as a change, so updatedAt moves on while the completion time
  // stays at the first minute.
  EXPECT_EQ(article.completedAt, kT0 + minutes(1));
  EXPECT_EQ(article.updatedAt, kT0 + minutes(2));
  EXPECT_EQ(article.readingStatus, ReadingStatus::closedLoop);
}

// A session passed to complete is marked only if it belongs to that article. With another
// article's session the completion itself still goes through, but the flag on that session stays
// 0.
TEST_F(ArticleLifecycleTest, SessionMarksTheLoopOnlyForItsOwnArticle) {
  const auto other = store.create(articleInput("other")).id;
  const auto otherSession = session(other);
  session(id);
  store.complete(id, otherSession);
  EXPECT_EQ(count(writer, "SELECT completed_minimum_loop FROM reading_sessions WHERE id = ?", {otherSession}), 0);
  EXPECT_TRUE(store.get(id)->completedAt.has_value());
  // Reopening drops back to started, since the article has a session but none that finished the
  // loop.
  EXPECT_EQ(store.reopenToInbox(id).readingStatus, ReadingStatus::started);

  const auto own = session(id);
  store.complete(id, own);
  // Once its own session carries the mark, the article stays closedLoop even after reopening,
  // because the status then rests on the session.
  EXPECT_EQ(store.reopenToInbox(id).readingStatus, ReadingStatus::closedLoop);
  store.complete(other, 999);  // no such session: no error
}

TEST_F(ArticleLifecycleTest, ReopenWithoutSessionsIsNew) {
  store.complete(id);
  EXPECT_EQ(store.reopenToInbox(id).readingStatus, ReadingStatus::new_);
}

TEST_F(ArticleLifecycleTest, ArchiveAndRestoreKeepCompletion) {
  store.complete(id);
  clock->advance(minutes(1));
  Article article = store.archive(id);
  EXPECT_EQ(article.archivedAt, kT0 + minutes(1));
  clock->advance(minutes(1));
  // Archiving again keeps the first time, as completing does.
  EXPECT_EQ(store.archive(id).archivedAt, kT0 + minutes(1));
  article = store.restore(id);
  EXPECT_FALSE(article.archivedAt.has_value());
  // Completion was recorded before the clock moved, so it must still read kT0 after the round
  // trip.
  EXPECT_EQ(article.completedAt, kT0);
}

TEST_F(ArticleLifecycleTest, MissingArticles) {
  expectNotFound([&] { store.complete(42); }, 42);
  expectNotFound([&] { store.archive(42); }, 42);
  expectNotFound([&] { store.restore(42); }, 42);
  expectNotFound([&] { store.reopenToInbox(42); }, 42);
  expectNotFound([&] { store.updateClassification(42, {"a"}, "t"); }, 42);
  expectNotFound([&] { store.updateRelevance(42, 1, "r"); }, 42);
  expectNotFound([&] { store.updateScoreComponents(42, 1, 2, "c", "r"); }, 42);
  expectNotFound([&] { store.updateTranslation(42, "t", "c", "en"); }, 42);
  // Setting the key of a missing article is silently without effect, unlike the calls above, and
  // the final count shows that no row was created for it.
  store.updateSourceUrlDedup(42, "key");
  EXPECT_EQ(store.readingAssets(42), ArticleStore::ReadingAssets{});
  EXPECT_EQ(count(writer, "SELECT COUNT(*) FROM articles"), 1);
}

TEST_F(ArticleLifecycleTest, DeleteReportsWhetherARowWent) {
  EXPECT_TRUE(store.delete_(id));
  EXPECT_FALSE(store.delete_(id));
}

TEST_F(ArticleLifecycleTest, ReadingAssetsCountWhatDeletionWouldDestroy) {
  session(id);
  session(id);
  exec(writer, "INSERT INTO highlights (article_id, excerpt, created_at) VALUES (?, 'x', 't')", {id});
  exec(writer, "INSERT INTO notes (article_id, updated_at) VALUES (?, 't')", {id});
  // One highlight, a note present, two sessions: the note is a yes or no, the others are counts.
  EXPECT_EQ(store.readingAssets(id), (ArticleStore::ReadingAssets{1, true, 2}));
}

TEST_F(ArticleLifecycleTest, AnnotationsKeepTheOrderClassificationMovesIt) {
  const auto newer = store.create(articleInput("newer")).id;
  clock->advance(minutes(1));
  store.updateRelevance(id, 88.5, "AI：好");
  store.updateScoreComponents(id, 4.5, 1.5, "timely", "why");
  store.updateTranslation(id, "Title", "Body", "zh-Hans");
  store.updateSourceUrlDedup(id, "key");
  Article article = *store.get(id);
  // The clock is a minute ahead by now, so a kT0 here proves that none of the four annotation
  // writes touched updatedAt. Otherwise this article would overtake the newer one in the list.
  EXPECT_EQ(article.updatedAt, kT0);
  EXPECT_EQ(article.relevanceScore, 88.5);
  EXPECT_EQ(article.relevanceReason, "AI：好");
  EXPECT_EQ(article.valueScore, 4.5);
  EXPECT_EQ(article.timelinessBonus, 1.5);
  EXPECT_EQ(article.timelinessClass, "timely");
  EXPECT_EQ(article.scoreReason, "why");
  EXPECT_EQ(article.translatedTitle, "Title");
  EXPECT_EQ(article.translatedContent, "Body");
  EXPECT_EQ(article.sourceLanguage, "zh-Hans");
  EXPECT_EQ(store.list().front().id, newer);

  // Classification does move updatedAt, which brings the article to the front of the list.
  article = store.updateClassification(id, {}, "投资");
  EXPECT_TRUE(article.tags.empty());
  EXPECT_EQ(text(writer, "SELECT tags FROM articles WHERE id = ?", {id}), "[]");
  EXPECT_EQ(store.list().front().id, id);
  // The quotation mark inside a tag checks that the stored JSON array escapes it and reads it back
  // intact.
  EXPECT_EQ(store.updateClassification(id, {"宏观", "a\"b"}, "").tags, (std::vector<std::string>{"宏观", "a\"b"}));
}

TEST_F(ArticleLifecycleTest, PageCountBackfill) {
  // Clears the fixture's article so that the number returned by the backfill covers just the rows
  // made below.
  exec(writer, "DELETE FROM articles");
  // A page holds 1500 characters, rounded up: 1500 gives 1, 1501 gives 2, 3001 gives 3. No
  // characters means no pages.
  const std::vector<std::pair<int, int>> cases{{1500, 1}, {1501, 2}, {3001, 3}, {1, 1}, {0, 0}};
  std::vector<std::int64_t> ids;
  for (const auto& [characters, pages] : cases) {
    auto input = articleInput();
    input.characterCount = characters;
    input.pageCount = 0;
    ids.push_back(store.create(input).id);
  }
  auto kept = articleInput();
  kept.characterCount = 9000;
  kept.pageCount = 2;
  const auto keptId = store.create(kept).id;

  // Four of the six rows change. The one without characters stays at 0 and is not counted, and the
  // one that already has 2 pages is kept, although 9000 characters would give 6.
  EXPECT_EQ(store.backfillPageCount(), 4);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].first);
    EXPECT_EQ(store.get(ids[i])->pageCount, cases[i].second);
  }
  EXPECT_EQ(store.get(keptId)->pageCount, 2);
  // A second run finds nothing left to fill, so it can be repeated without effect.
  EXPECT_EQ(store.backfillPageCount(), 0);
}

TEST_F(ArticleLifecycleTest, FindByDedupKey) {
  EXPECT_FALSE(store.findArticleByDedupUrl("").has_value()) << "even though rows with an empty key exist";
  const auto second = store.create(articleInput("b")).id;
  store.updateSourceUrlDedup(id, "key");
  store.updateSourceUrlDedup(second, "key");
  EXPECT_EQ(store.findArticleByDedupUrl("key")->id, second) << "equal updated_at: higher id";
  clock->advance(minutes(1));
  // Classification is used here for its side effect of a later updatedAt, which outranks the
  // higher id of the other article.
  store.updateClassification(id, {}, "");
  EXPECT_EQ(store.findArticleByDedupUrl("key")->id, id);
  EXPECT_FALSE(store.findArticleByDedupUrl("other").has_value());
}

}  // namespace
}  // namespace ls

// An article's note on a migrated database file: insert and replace, the ingest after the commit
// for a note that is or was not blank, lenient reads and the cascade from the article.
#include "core/storage/note_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/db/database_error.h"
#include "tests/core/storage/store_test_database.h"
#include "tests/support/thrown.h"

namespace ls {
namespace {

using store_test::at;
using store_test::kStart;

class NoteStoreTest : public testing::Test {
 protected:
  NoteStoreTest() {
    // Counts the article's notes at the moment the ingestor is called, so a 1 in probed means the
    // row could already be read by then. The -1 keeps a missing result apart from a count of zero.
    ingestor->probe = [this](std::int64_t articleId) {
      return db.scalar<std::int64_t>("SELECT COUNT(*) FROM notes WHERE article_id = ?", {articleId}).value_or(-1);
    };
  }

  store_test::StoreTestDatabase db;
  std::shared_ptr<store_test::RecordingIngestor> ingestor = std::make_shared<store_test::RecordingIngestor>();
  NoteStore store{db.database, ingestor, db.clock};
  std::int64_t article = db.insertArticle();
};

TEST_F(NoteStoreTest, UpsertInsertsThenReplacesTheOneNote) {
  EXPECT_FALSE(store.get(article));
  db.clock->set(at(kStart + 0.5));
  const Note first = store.upsert(article, "第一版\n");
  EXPECT_EQ(first.articleId, article);
  EXPECT_EQ(first.body, "第一版\n");
  EXPECT_EQ(first.updatedAt, at(kStart + 0.5));  // the time of the return, full precision
  // The stored time has whole seconds only: the half second that upsert returned is gone when the
  // note is read back, so first and get() differ in updatedAt.
  EXPECT_EQ(store.get(article), (Note{article, "第一版\n", at(kStart)}));

  db.clock->set(at(kStart + 60));
  store.upsert(article, "第二版");
  EXPECT_EQ(store.get(article), (Note{article, "第二版", at(kStart + 60)}));
  EXPECT_EQ(db.count("notes"), 1);
}

TEST_F(NoteStoreTest, OnlyANoteThatIsNotBlankIsIngestedAfterTheCommit) {
  // A blank body is still stored exactly as given; only the ingest is skipped.
  store.upsert(article, " \n\t\u3000");
  EXPECT_EQ(store.get(article)->body, " \n\t\u3000");
  EXPECT_TRUE(ingestor->calls.empty());

  store.upsert(article, "  内容  ");
  EXPECT_EQ(ingestor->calls, (std::vector<std::int64_t>{article}));
  EXPECT_EQ(ingestor->probed, (std::vector<std::int64_t>{1}));
}

TEST_F(NoteStoreTest, BlankingANoteIsIngestedSoItsTextLeavesTheKnowledgeBase) {
  store.upsert(article, "内容");
  // Blank now but not before, so this is the second call. An ingest is due when either the old or
  // the new body has text.
  store.upsert(article, " \n");
  store.upsert(article, "");  // blank over blank: nothing left to take out
  EXPECT_EQ(ingestor->calls, (std::vector<std::int64_t>{article, article}));
}

TEST_F(NoteStoreTest, AFailedIngestIsLoggedAndTheStoredNoteStillReturned) {
  ingestor->fail = true;
  store_test::LogCapture log;
  EXPECT_EQ(store.upsert(article, "保存了").body, "保存了");
  EXPECT_EQ(store.get(article)->body, "保存了");
  EXPECT_EQ(log.records().size(), 1u);
}

TEST_F(NoteStoreTest, AnUnknownArticleFailsWithTheForeignKeyErrorWithoutIngest) {
  // The fixture inserts a single article, so this id has no parent row and the insert itself
  // fails.
  const auto error = test::thrown<DatabaseError>([&] { store.upsert(article + 100, "x"); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->extendedResultCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
  EXPECT_EQ(db.count("notes"), 0);
  EXPECT_TRUE(ingestor->calls.empty());
}

TEST_F(NoteStoreTest, AnUnreadableTimeReadsAsTheTimeOfTheRead) {
  for (const char* stored : {"", "2024-01-02 03:04:05", "2024-01-02T03:04:05.123Z"}) {
    SCOPED_TRACE(stored);
    // Goes round the store to plant raw text that it has to read. REPLACE lets every pass reuse
    // the article's one row.
    db.execute("INSERT OR REPLACE INTO notes (article_id, body, updated_at) VALUES (?, 'b', ?)", {article, stored});
    db.clock->set(at(kStart + 9));
    EXPECT_EQ(store.get(article), (Note{article, "b", at(kStart + 9)}));
  }
}

TEST_F(NoteStoreTest, DeletingTheArticleDeletesItsNote) {
  store.upsert(article, "x");
  db.deleteArticle(article);
  EXPECT_FALSE(store.get(article));
}

}  // namespace
}  // namespace ls

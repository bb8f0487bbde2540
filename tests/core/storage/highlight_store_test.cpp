// Highlights on a migrated database file: creation with the ingest after the commit, the
// article listing, the highlight library's filters and latest export, export rows, lenient reads
// and the schema's cascades.
#include "core/storage/highlight_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>

#include "core/db/database_error.h"
#include "core/records/radov_iruzi.h"
#include "tests/core/storage/store_test_database.h"
#include "tests/support/thrown.h"

namespace ls {
namespace {

using store_test::at;
using store_test::kStart;

// Each test starts with one article, whose topic differs from the default highlight topic, and
// with an ingestor that records its calls instead of doing real work.
class HighlightStoreTest : public testing::Test {
 protected:
  HighlightStoreTest() {
    // Counts the article's highlights at the moment of the ingest, so a test can tell whether the
    // new row was already stored by then.
    ingestor->probe = [this](std::int64_t articleId) {
      return db.scalar<std::int64_t>("SELECT COUNT(*) FROM highlights WHERE article_id = ?", {articleId}).value_or(-1);
    };
  }

  // A highlight on the fixture's article with no session, note or page; tests override only what
  // they are about.
  HighlightStore::Input input(std::string excerpt, std::string topic = "未分类") const {
    return {article, std::nullopt, std::move(excerpt), "", std::move(topic), "待补", std::nullopt};
  }

  // Keeps the order of the listing, so callers can check sorting as well as filtering.
  std::vector<std::int64_t> libraryIds(const std::string& query, const std::string& topic = "",
                                       HighlightStore::ExportState state = HighlightStore::ExportState::all) const {
    std::vector<std::int64_t> ids;
    for (const HighlightLibraryItem& item : store.listLibrary(query, topic, state)) ids.push_back(item.id());
    return ids;
  }

  // The store is built from the database, the ingestor and the clock, so these have to be declared
  // before it.
  store_test::StoreTestDatabase db;
  std::shared_ptr<store_test::RecordingIngestor> ingestor = std::make_shared<store_test::RecordingIngestor>();
  HighlightStore store{db.database, ingestor, db.clock};
  std::int64_t article = db.insertArticle("Deep Work", "https://example.com/deep", "效率");
};

TEST_F(HighlightStoreTest, CreateStoresTheHighlightAndReadsItBack) {
  const std::int64_t session = db.insertSession(article);
  // Stored times have whole seconds: a highlight created at kStart + 0.6 is expected back with
  // kStart.
  db.clock->set(at(kStart + 0.6));
  const Highlight created = store.create({article, session, "摘录", "我的想法", "方法", "写作", 12});
  EXPECT_GT(created.id, 0);
  EXPECT_EQ(created.articleId, article);
  EXPECT_EQ(created.sessionId, session);
  EXPECT_EQ(created.excerpt, "摘录");
  EXPECT_EQ(created.note, "我的想法");
  EXPECT_EQ(created.topic, "方法");
  EXPECT_EQ(created.usage, "写作");
  EXPECT_EQ(created.pageNumber, 12);
  EXPECT_EQ(created.createdAt, at(kStart));
  EXPECT_EQ(created.suggestedUsage, std::string());
  EXPECT_EQ(store.get(created.id), created);
  EXPECT_FALSE(store.get(created.id + 1));

  const Highlight bare = store.create(input("无会话"));
  EXPECT_FALSE(bare.sessionId);
  EXPECT_FALSE(bare.pageNumber);
}

TEST_F(HighlightStoreTest, EveryCreateIngestsItsArticleAfterTheCommit) {
  store.create(input("一"));
  store.create(input("二"));
  EXPECT_EQ(ingestor->calls, (std::vector<std::int64_t>{article, article}));
  // The first ingest sees one highlight and the second sees two, so each finds the row just
  // created. An ingest ahead of the insert would have seen 0 and 1.
  EXPECT_EQ(ingestor->probed, (std::vector<std::int64_t>{1, 2}));

  // The ingestor is optional: without one the highlight is still stored, and the recorded calls
  // stay at two.
  HighlightStore withoutIngestor(db.database, nullptr, db.clock);
  EXPECT_EQ(withoutIngestor.create(input("三")).excerpt, "三");
  EXPECT_EQ(ingestor->calls.size(), 2u);
}

TEST_F(HighlightStoreTest, AFailedIngestIsLoggedAndTheStoredHighlightStillReturned) {
  ingestor->fail = true;
  store_test::LogCapture log;
  const Highlight created = store.create(input("保存了"));
  // The row is committed before the ingest runs, so the failure cannot take it back; it reaches
  // the log and not the caller.
  EXPECT_EQ(store.get(created.id), created);
  EXPECT_EQ(db.count("highlights"), 1);
  const std::vector<LogRecord> records = log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, LogLevel::Error);
  EXPECT_NE(records[0].message.find("vault folder is not writable"), std::string::npos);
}

TEST_F(HighlightStoreTest, AFailedInsertNeitherStoresNorIngests) {
  // No article has this id, so the foreign key rejects the insert, and the ingest, which follows a
  // successful commit, is not reached.
  HighlightStore::Input unknown = input("无文章");
  unknown.articleId = article + 100;
  const auto error = test::thrown<DatabaseError>([&] { store.create(unknown); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->extendedResultCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
  EXPECT_EQ(db.count("highlights"), 0);
  EXPECT_TRUE(ingestor->calls.empty());
}

TEST_F(HighlightStoreTest, ListingsOrderEqualTimesById) {
  const std::int64_t first = store.create(input("a")).id;
  const std::int64_t second = store.create(input("b")).id;
  // The first two highlights share one time and differ only by id; the third is five seconds
  // later.
  db.clock->advance(std::chrono::seconds(5));
  const std::int64_t third = store.create(input("c")).id;
  store.create({db.insertArticle("other"), std::nullopt, "elsewhere", "", "t", "u", std::nullopt});

  std::vector<std::int64_t> ids;
  for (const Highlight& h : store.list(article)) ids.push_back(h.id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{first, second, third}));
  EXPECT_TRUE(store.list(article + 100).empty());
  // The library runs the other way from the article listing: newest first, and the higher id first
  // among equal times. The entry skipped below is the highlight on the other article, as new as
  // the third but with a higher id.
  const std::vector<std::int64_t> library = libraryIds("");
  ASSERT_EQ(library.size(), 4u);
  EXPECT_EQ(std::vector<std::int64_t>(library.begin() + 1, library.end()),
            (std::vector<std::int64_t>{third, second, first}));
}

TEST_F(HighlightStoreTest, LibraryQueryIsTrimmedAndMatchesEveryFieldInAnyLetterCase) {
  // In each case the search word stands in a single field, so a match proves that this field is
  // searched. The article id 0 is a placeholder, replaced in the loop.
  const struct {
    const char* field;
    HighlightStore::Input highlight;
    const char* articleTitle;
    const char* articleUrl;
    const char* articleTopic;
  } cases[] = {
      {"excerpt", {0, {}, "a Needle here", "", "t", "u", {}}, "T", "https://x.test/", ""},
      {"note", {0, {}, "e", "NEEDLE", "t", "u", {}}, "T", "https://x.test/", ""},
      {"topic", {0, {}, "e", "", "needles", "u", {}}, "T", "https://x.test/", ""},
      {"usage", {0, {}, "e", "", "t", "for neEdle", {}}, "T", "https://x.test/", ""},
      {"article topic", {0, {}, "e", "", "t", "u", {}}, "T", "https://x.test/", "Needle"},
      {"article title", {0, {}, "e", "", "t", "u", {}}, "The Needle", "https://x.test/", ""},
      {"article address", {0, {}, "e", "", "t", "u", {}}, "T", "https://needle.test/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    // Highlights go with their articles, so each case starts from an empty library, without the
    // fixture's article too.
    db.execute("DELETE FROM articles");
    HighlightStore::Input highlight = c.highlight;
    highlight.articleId = db.insertArticle(c.articleTitle, c.articleUrl, c.articleTopic);
    const std::int64_t match = store.create(highlight).id;
    // A highlight without the search word, which shows that the query really filters.
    store.create({db.insertArticle("T", "https://x.test/", ""), {}, "haystack", "", "t", "u", {}});

    EXPECT_EQ(libraryIds("  needle \n"), (std::vector<std::int64_t>{match}));
    EXPECT_EQ(libraryIds("NEEDLE"), (std::vector<std::int64_t>{match}));
    // The query is matched as one phrase: each word occurs in a different highlight, so a search
    // for either word would have found something.
    EXPECT_TRUE(libraryIds("needle haystack").empty());
    // Only white space trims down to an empty query, which filters nothing and returns both
    // highlights.
    EXPECT_EQ(libraryIds(" \n ").size(), 2u);
  }
}

TEST_F(HighlightStoreTest, LibraryTopicFilterComparesTheHighlightsOwnTopicExactly) {
  const std::int64_t own = store.create(input("own", "方法")).id;
  store.create(input("article's", "其他"));
  EXPECT_EQ(libraryIds("", "方法"), (std::vector<std::int64_t>{own}));
  EXPECT_TRUE(libraryIds("", "效率").empty());  // the article's topic does not count
  // Unlike the query, the topic is not trimmed, so a trailing space prevents the match.
  EXPECT_TRUE(libraryIds("", "方法 ").empty());
  EXPECT_EQ(libraryIds("", "").size(), 2u);
}

TEST_F(HighlightStoreTest, LibraryShowsTheLatestExportAndFiltersByExportState) {
  const std::int64_t pending = store.create(input("pending")).id;
  const std::int64_t twice = store.create(input("twice")).id;
  const std::int64_t sameSecond = store.create(input("same second")).id;
  const std::int64_t emptyPath = store.create(input("empty path")).id;

  store.recordExport(twice, "/vault/old.md");
  db.clock->advance(std::chrono::seconds(10));
  store.recordExport(twice, "/vault/new.md");
  store.recordExport(sameSecond, "/vault/a.md");
  // Both exports of this highlight carry the same time, so the one recorded later has to win the
  // tie.
  store.recordExport(sameSecond, "/vault/b.md");
  // An empty path still makes the highlight an exported one, with a time but no file path to show.
  store.recordExport(emptyPath, "");

  std::map<std::int64_t, HighlightLibraryItem> items;
  for (HighlightLibraryItem& item : store.listLibrary("", "", HighlightStore::ExportState::all)) {
    // std::move is only a cast here, so the id is read before emplace moves the item into the map.
    items.emplace(item.id(), std::move(item));
  }
  ASSERT_EQ(items.size(), 4u);
  EXPECT_FALSE(items.at(pending).exportedAt);
  EXPECT_FALSE(items.at(pending).exportedFilePath);
  EXPECT_EQ(items.at(twice).exportedAt, at(kStart + 10));
  EXPECT_EQ(items.at(twice).exportedFilePath, "/vault/new.md");
  EXPECT_EQ(items.at(sameSecond).exportedFilePath, "/vault/b.md");
  EXPECT_EQ(items.at(emptyPath).exportedAt, at(kStart + 10));
  EXPECT_FALSE(items.at(emptyPath).exportedFilePath);
  EXPECT_EQ(items.at(twice).articleTitle, "Deep Work");
  EXPECT_EQ(items.at(twice).articleSourceUrl, "https://example.com/deep");
  EXPECT_EQ(items.at(twice).articleTopic, "效率");

  EXPECT_EQ(libraryIds("", "", HighlightStore::ExportState::pending), (std::vector<std::int64_t>{pending}));
  // Creation times and latest export times are equal here, so the ids decide the order, highest
  // first.
  EXPECT_EQ(libraryIds("", "", HighlightStore::ExportState::exported),
            (std::vector<std::int64_t>{emptyPath, sameSecond, twice}));
}

TEST_F(HighlightStoreTest, RecordExportReturnsAHighlightExportRecord) {
  const std::int64_t highlight = store.create(input("x")).id;
  db.clock->set(at(kStart + 3.25));
  const ExportRecord record = store.recordExport(highlight, "/vault/x.md");
  EXPECT_GT(record.id, 0);
  EXPECT_EQ(record.highlightId, highlight);
  EXPECT_FALSE(record.articleId);
  EXPECT_FALSE(record.packageId);
  EXPECT_EQ(record.filePath, "/vault/x.md");
  // The returned record keeps the clock's fraction, while the stored text is cut to whole seconds:
  // 3.25 seconds after the start is written as :23.
  EXPECT_EQ(record.createdAt, at(kStart + 3.25));
  EXPECT_EQ(db.scalar<std::string>("SELECT created_at FROM exports"), "2023-11-14T22:13:23Z");

  const auto error = test::thrown<DatabaseError>([&] { store.recordExport(highlight + 100, "/vault/y.md"); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->extendedResultCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
  // The rejected export leaves no row behind; only the first one is there.
  EXPECT_EQ(db.count("exports"), 1);
}

TEST_F(HighlightStoreTest, DamagedRowsReadLeniently) {
  // Written by raw SQL because the store would not produce such values: a page number that is text
  // and a time with a fraction. Topic and usage are left out, so their defaults are expected
  // below.
  db.execute(
      "INSERT INTO highlights (id, article_id, session_id, excerpt, page_number, created_at) "
      "VALUES (9, ?, NULL, 'e', 'page five', '2024-01-02T03:04:05.5Z')",
      {article});
  db.execute("INSERT INTO exports (highlight_id, file_path, created_at) VALUES (9, '/v.md', 'not a time')");
  // Moves the clock so that the fallback can be recognised: an unreadable creation time is
  // replaced by the current time, here kStart + 7.
  db.clock->set(at(kStart + 7));
  const Highlight highlight = *store.get(9);
  EXPECT_FALSE(highlight.pageNumber);
  EXPECT_EQ(highlight.createdAt, at(kStart + 7));
  EXPECT_EQ(highlight.topic, "未分类");
  EXPECT_EQ(highlight.usage, "待补");
  const std::vector<HighlightLibraryItem> library = store.listLibrary("", "", HighlightStore::ExportState::all);
  ASSERT_EQ(library.size(), 1u);
  EXPECT_FALSE(library[0].exportedAt);  // an unreadable export time is no time
  // The bad time does not cost the rest of the export: its path is still shown.
  EXPECT_EQ(library[0].exportedFilePath, "/v.md");
}

TEST_F(HighlightStoreTest, DeletionsCascadeFromArticlesAndDetachFromSessions) {
  const std::int64_t session = db.insertSession(article);
  const Highlight kept = store.create({article, session, "kept", "", "t", "u", {}});
  db.execute("DELETE FROM reading_sessions WHERE id = ?", {session});
  // Deleting the session only clears the reference; the highlight itself stays.
  EXPECT_FALSE(store.get(kept.id)->sessionId);

  // Recorded before the article is deleted, to show what becomes of an export whose highlight goes
  // with its article.
  store.recordExport(kept.id, "/vault/kept.md");
  db.deleteArticle(article);
  EXPECT_FALSE(store.get(kept.id));
  EXPECT_TRUE(store.listLibrary("", "", HighlightStore::ExportState::all).empty());
  EXPECT_EQ(db.count("exports"), 1);
  // The export row outlives the highlight, with its reference set to NULL.
  EXPECT_EQ(db.scalar<std::int64_t>("SELECT COUNT(*) FROM exports WHERE highlight_id IS NULL"), 1);
}

}  // namespace
}  // namespace ls

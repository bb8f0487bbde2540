/*
 * Runs the article store against a database and checks each outcome twice where it matters: in the
 * returned article and in the raw columns. The fixture supplies the store, the writer the store's
 * rows are read through, and a clock that stands still until a test advances it, so times can be
 * compared exactly. Triggers and direct updates put the table into states the store itself does
 * not write. The mapper tests need no database: they build a row by hand, column by column, and
 * map it. The last test joins both sides, with damaged rows read through the lists and the light
 * reads.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/db/database_error.h"
#include "core/db/row.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/article_light_reads.h"
#include "core/storage/article_mapper.h"
#include "core/text/text.h"
#include "tests/core/storage/database_test_fixture.h"

namespace ls {
namespace {

using storage_test::articleInput;
using storage_test::ArticleStoreTest;
using storage_test::count;
using storage_test::exec;
using storage_test::kT0;
using storage_test::text;

// Fills nearly every input field, checks the article that create returns, reads it again by id,
// and then looks at the stored words with plain SQL. A mistake shared by writing and reading would
// pass the first two checks; the SQL at the end catches it.
TEST_F(ArticleStoreTest, CreateStoresTheInputAndDerivedColumns) {
  auto input = articleInput();
  input.kind = ArticleKind::pdf;
  input.content = "👨‍👩‍👧‍👦";  // one user-perceived character of seven scalars
  input.contentHtml = "<p>👨‍👩‍👧‍👦</p>";
  input.filePath = "/tmp/a.pdf";
  input.qualityStatus = ImportQualityStatus::needsReview;
  // The repeated warning is deliberate: create keeps the list as given, in order and with
  // duplicates. The repair at the opening of a database behaves differently and stores each
  // warning once in an order of its own.
  input.importWarnings = {ImportWarning::missingImages, ImportWarning::shortText, ImportWarning::missingImages};
  input.relevanceScore = 71.5;
  input.relevanceReason = "AI：相关";
  // A day before the clock's time, so a publication date wrongly filled from the clock would show.
  input.publishedAt = kT0 - std::chrono::hours(24);
  input.author = "作者";
  input.translatedTitle = "Title";
  input.translatedContent = "Body";
  input.sourceLanguage = "zh-Hans";
  input.sourceUrlDedup = "https://example.com/a";
  input.valueScore = 3.5;
  input.timelinessBonus = 1.25;
  input.timelinessClass = "evergreen";
  input.scoreReason = "reason";

  const Article article = store.create(input);
  EXPECT_GT(article.id, 0);
  EXPECT_EQ(article.kind, ArticleKind::pdf);
  EXPECT_EQ(article.content, input.content);
  // Lengths count user-perceived characters, not bytes or scalars: the family emoji is 1. The HTML
  // is then 3 for the opening tag, 1 for the emoji and 4 for the closing tag, 8 in all.
  EXPECT_EQ(article.contentLength, 1);
  EXPECT_EQ(article.htmlLength, 8);
  EXPECT_EQ(article.createdAt, kT0);
  EXPECT_EQ(article.updatedAt, kT0);
  EXPECT_EQ(article.lastImportedAt, kT0);
  // An article that is not completed or archived has no time here, while its column holds an empty
  // string, as the SQL below shows.
  EXPECT_FALSE(article.completedAt.has_value());
  EXPECT_FALSE(article.archivedAt.has_value());
  EXPECT_EQ(article.publishedAt, input.publishedAt);
  EXPECT_EQ(article.importWarnings, input.importWarnings);
  EXPECT_EQ(article.qualityStatus, ImportQualityStatus::needsReview);
  EXPECT_TRUE(article.tags.empty());
  EXPECT_EQ(article.topic, "");
  EXPECT_EQ(article.relevanceScore, 71.5);
  EXPECT_EQ(article.relevanceReason, "AI：相关");
  EXPECT_EQ(article.author, "作者");
  EXPECT_EQ(article.sourceLanguage, "zh-Hans");
  EXPECT_EQ(article.valueScore, 3.5);
  EXPECT_EQ(article.timelinessBonus, 1.25);
  EXPECT_EQ(article.timelinessClass, "evergreen");
  EXPECT_EQ(article.highlightCount, 0);
  EXPECT_EQ(article.readingStatus, ReadingStatus::new_);
  // Compares whole articles, so what create hands back must equal a fresh read in the fields not
  // listed above too.
  EXPECT_EQ(store.get(article.id), article);

  EXPECT_EQ(text(writer, "SELECT import_warnings FROM articles"),
            "[\"missing_images\",\"short_text\",\"missing_images\"]");
  // The three times are joined without a separator. Each is stored in UTC to the whole second with
  // a trailing Z, and all three come from the same clock reading.
  EXPECT_EQ(text(writer, "SELECT created_at || updated_at || last_imported_at FROM articles"),
            "2024-01-02T03:04:05Z2024-01-02T03:04:05Z2024-01-02T03:04:05Z");
  // In SQL, joining anything with NULL gives NULL. The expected text therefore also proves that
  // completed_at and archived_at hold empty strings, not NULL: nothing follows the last bar.
  EXPECT_EQ(text(writer, "SELECT source_url_dedup || '|' || tags || '|' || completed_at || archived_at FROM articles"),
            "https://example.com/a|[]|");
}

TEST_F(ArticleStoreTest, CreateWithoutWarningsOrPublicationDate) {
  const Article article = store.create(articleInput());
  // No warnings are stored as an empty JSON array and no publication date as an empty string; a
  // NULL in either column would turn the whole joined text into NULL.
  EXPECT_EQ(text(writer, "SELECT import_warnings || '|' || published_at FROM articles"), "[]|");
  EXPECT_TRUE(article.importWarnings.empty());
  EXPECT_FALSE(article.publishedAt.has_value());
}

TEST_F(ArticleStoreTest, FailedInsertLeavesNoRow) {
  // The trigger aborts the insert inside the database, which stands in for any refused write. The
  // error must reach the caller as a DatabaseError and the table must stay empty.
  exec(writer, "CREATE TRIGGER refuse BEFORE INSERT ON articles BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_THROW(store.create(articleInput()), DatabaseError);
  EXPECT_EQ(count(writer, "SELECT COUNT(*) FROM articles"), 0);
}

TEST_F(ArticleStoreTest, ArticleGoneBeforeTheReadBack) {
  // The insert succeeds, but the trigger deletes the row at once, so the store's read by the new
  // id finds nothing. That is reported as an inconsistency, not as an empty result.
  exec(writer, "CREATE TRIGGER vanish AFTER INSERT ON articles BEGIN DELETE FROM articles WHERE id = NEW.id; END");
  try {
    store.create(articleInput());
    // Reached only when create returns normally; without it the test would pass although nothing
    // was thrown.
    FAIL() << "expected internalInconsistency";
  } catch (const RadovIruzi& error) {
    // The table was empty, so the row that vanished had id 1, and the message names it.
    EXPECT_EQ(error, RadovIruzi::internalInconsistency("article 1 not found after insert"));
  }
}

TEST_F(ArticleStoreTest, GetAndListOfNothing) {
  // An unknown id is an ordinary answer, an empty optional, and does not throw.
  EXPECT_FALSE(store.get(42).has_value());
  EXPECT_TRUE(store.list().empty());
}

TEST_F(ArticleStoreTest, ListIsNewestFirstWithTiesByHigherId) {
  const auto first = store.create(articleInput("first")).id;
  const auto second = store.create(articleInput("second")).id;
  clock->advance(std::chrono::seconds(1));
  const auto third = store.create(articleInput("third")).id;
  clock->advance(std::chrono::seconds(1));
  // Classifying an article stamps it with the current time. The first one now stands at two
  // seconds past the start, the third at one and the second at zero, which gives the order
  // expected below although the first was created earliest.
  store.updateClassification(first, {}, "");
  std::vector<std::int64_t> ids;
  for (const auto& article : store.list()) ids.push_back(article.id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{first, third, second}));
}

TEST_F(ArticleStoreTest, DerivedHighlightCountAndReadingStatus) {
  const auto id = store.create(articleInput()).id;
  // The count is worked out from the rows in highlights when the article is read; nothing here
  // writes to the article itself.
  exec(writer, "INSERT INTO highlights (article_id, excerpt, created_at) VALUES (?, 'a', 't'), (?, 'b', 't')", {id, id});
  EXPECT_EQ(store.get(id)->highlightCount, 2);
  EXPECT_EQ(store.get(id)->readingStatus, ReadingStatus::new_);
  // Any session moves the status from new to started, and a session with completed_minimum_loop
  // set moves it on to closedLoop.
  exec(writer, "INSERT INTO reading_sessions (article_id, started_at) VALUES (?, 't')", {id});
  EXPECT_EQ(store.get(id)->readingStatus, ReadingStatus::started);
  exec(writer, "UPDATE reading_sessions SET completed_minimum_loop = 1");
  EXPECT_EQ(store.get(id)->readingStatus, ReadingStatus::closedLoop);
  // Closing the reading loop is not completing the article: the completion time stays empty.
  EXPECT_FALSE(store.get(id)->completedAt.has_value());
}

// The narrow reads carry the short columns and the first 240 characters of the text, never the
// HTML or the translation.
TEST_F(ArticleStoreTest, SummariesReadOnlyTheShortColumns) {
  auto input = articleInput("长文");
  // 300 added characters push the text past the 240 of the prefix, so a read that returned it
  // whole would fail below.
  for (int i = 0; i < 300; ++i) input.content += "字";
  input.translatedContent = "译文";
  const Article stored = store.create(input);
  const Article other = store.create(articleInput("短文"));
  exec(writer, "INSERT INTO highlights (article_id, excerpt, created_at) VALUES (?, 'a', 't')", {stored.id});

  const auto summaries = store.listSummaries();
  ASSERT_EQ(summaries.size(), 2u);
  const std::optional<Article> summary = store.getSummary(stored.id);
  ASSERT_TRUE(summary.has_value());
  // The same article read through the list and by id must look alike. It is at index 1 because the
  // clock did not move between the two creations, and with equal times the higher id comes first.
  for (const Article& read : {summaries[1], *summary}) {
    EXPECT_EQ(read.id, stored.id);
    EXPECT_EQ(read.title, "长文");
    EXPECT_EQ(read.content, text::graphemePrefix(stored.content, 240));
    EXPECT_EQ(read.contentHtml, "");
    EXPECT_EQ(read.translatedContent, "");
    // The length is the stored one of the whole text, not that of the shortened text carried here.
    EXPECT_EQ(read.contentLength, stored.contentLength);
    EXPECT_EQ(read.highlightCount, 1);
    EXPECT_EQ(read.sourceUrl, stored.sourceUrl);
  }
  // A text shorter than the prefix comes through uncut.
  EXPECT_EQ(summaries[0].content, other.content);
  EXPECT_FALSE(store.getSummary(other.id + 1).has_value());
}

// Rows written by older versions or by hand read with the defaults, never fail.
TEST_F(ArticleStoreTest, LenientReadsOfStoredWords) {
  // One stored word for one column, and the check the article must pass when that word is read.
  struct Case {
    const char* column;
    const char* stored;
    std::function<void(const Article&)> expect;
  };
  // Words must match exactly, so "PDF" is not pdf, and an unknown kind reads as text. In a warning
  // list unknown entries are dropped and known ones stay, while a value that is not a list of
  // strings reads as empty. A broken creation or update time falls back to the clock's present; a
  // broken completion or archive time counts as not set. A space instead of the T, or fractions of
  // a second, already make a time broken.
  const std::vector<Case> cases{
      {"kind", "PDF", [](const Article& a) { EXPECT_EQ(a.kind, ArticleKind::text); }},
      {"kind", "html", [](const Article& a) { EXPECT_EQ(a.kind, ArticleKind::text); }},
      {"kind", "pdf", [](const Article& a) { EXPECT_EQ(a.kind, ArticleKind::pdf); }},
      {"quality_status", "NEEDS_REVIEW", [](const Article& a) { EXPECT_EQ(a.qualityStatus, ImportQualityStatus::ok); }},
      {"import_warnings", "[\"short_text\",\"no_such\"]",
       [](const Article& a) { EXPECT_EQ(a.importWarnings, std::vector<ImportWarning>{ImportWarning::shortText}); }},
      {"import_warnings", "not json", [](const Article& a) { EXPECT_TRUE(a.importWarnings.empty()); }},
      {"import_warnings", "[1,2]", [](const Article& a) { EXPECT_TRUE(a.importWarnings.empty()); }},
      {"tags", "{\"a\":1}", [](const Article& a) { EXPECT_TRUE(a.tags.empty()); }},
      {"tags", "[\"x\",\"y\"]", [](const Article& a) { EXPECT_EQ(a.tags, (std::vector<std::string>{"x", "y"})); }},
      {"created_at", "", [](const Article& a) { EXPECT_EQ(a.createdAt, kT0 + std::chrono::hours(1)); }},
      {"updated_at", "yesterday", [](const Article& a) { EXPECT_EQ(a.updatedAt, kT0 + std::chrono::hours(1)); }},
      {"completed_at", "", [](const Article& a) { EXPECT_FALSE(a.completedAt.has_value()); }},
      {"completed_at", "2024-01-02 03:04:05", [](const Article& a) { EXPECT_FALSE(a.completedAt.has_value()); }},
      {"archived_at", "2024-01-02T03:04:05.123Z", [](const Article& a) { EXPECT_FALSE(a.archivedAt.has_value()); }},
      {"published_at", "2024-01-02T03:04:05Z", [](const Article& a) { EXPECT_EQ(a.publishedAt, kT0); }},
  };
  const auto id = store.create(articleInput()).id;
  // Separates the present from the stored kT0, so a fallback to the clock can be told from a time
  // that was read correctly.
  clock->advance(std::chrono::hours(1));
  // Lets the updates below store words that CHECK constraints would otherwise refuse.
  writer.writeWithoutTransaction([](Connection& db) { db.execute("PRAGMA ignore_check_constraints = ON"); });
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " = " + c.stored);
    // A placeholder can stand for a value but not for a column name, so the name is joined into
    // the statement and the word is bound.
    exec(writer, std::string("UPDATE articles SET ") + c.column + " = ? WHERE id = ?", {c.stored, id});
    c.expect(*store.get(id));
    // Puts the row back to readable values, so that one case does not affect the next.
    exec(writer, "UPDATE articles SET kind = 'text', quality_status = 'ok', import_warnings = '[]', tags = '[]',"
                 " created_at = ?, updated_at = ?, completed_at = '', archived_at = '', published_at = ''",
         {lsIso(kT0), lsIso(kT0)});
  }
  // The setting belongs to the connection, not to the row or the file, so it has to be switched
  // back.
  writer.writeWithoutTransaction([](Connection& db) { db.execute("PRAGMA ignore_check_constraints = OFF"); });
}

// Builds a row as a query would deliver it. Names and values are filled in step, so the value at a
// position belongs to the name at that position.
Row rowOf(std::vector<std::pair<std::string, DatabaseValue>> columns) {
  auto names = std::make_shared<std::vector<std::string>>();
  std::vector<DatabaseValue> values;
  for (auto& [name, value] : columns) {
    names->push_back(name);
    values.push_back(value);
  }
  return Row(names, values);
}

// A complete, readable row under the names the mapper looks up. The order matters, because tests
// below change columns by position: id is 0, title 1 and archivedAt 18. Add new columns at the
// end, or adjust those positions.
std::vector<std::pair<std::string, DatabaseValue>> requiredColumns() {
  return {{"id", 7},           {"title", "t"},        {"kind", "text"},          {"sourceUrl", ""},
          {"content", ""},     {"contentHtml", ""},   {"filePath", ""},          {"characterCount", 0},
          {"wordCount", 0},    {"pageCount", 0},      {"createdAt", "2024-01-02T03:04:05Z"},
          {"updatedAt", "2024-01-02T03:04:05Z"},      {"qualityStatus", "ok"},   {"importWarnings", "[]"},
          {"contentLength", 0}, {"htmlLength", 0},    {"lastImportedAt", ""},    {"completedAt", ""},
          {"archivedAt", ""},  {"tags", "[]"},        {"topic", ""},             {"publishedAt", ""},
          {"highlightCount", 0}, {"readingStatus", "closed_loop"}};
}

// Two optional columns are present but NULL, while others, such as translatedContent and
// valueScore, are absent altogether. Both cases give the same defaults: 0 for a number and empty
// for a text.
TEST(ArticleMapperTest, OptionalColumnsMayBeNullOrMissing) {
  auto columns = requiredColumns();
  columns.emplace_back("relevanceScore", nullptr);
  columns.emplace_back("author", nullptr);
  const Article article = ArticleMapper::article(rowOf(columns));
  EXPECT_EQ(article.id, 7);
  EXPECT_EQ(article.relevanceScore, 0);
  EXPECT_EQ(article.author, "");
  EXPECT_EQ(article.translatedContent, "");
  EXPECT_EQ(article.valueScore, 0);
  EXPECT_EQ(article.readingStatus, ReadingStatus::closedLoop);
}

// A required column holding another type (a NULL or BLOB title, a missing column) makes one
// unreadable article that keeps its id, times and place, never a failed read of the library.
TEST(ArticleMapperTest, ARequiredColumnOfAnotherTypeMakesOneUnreadableArticle) {
  for (const char* name : {"title", "kind", "topic", "highlightCount", "characterCount"}) {
    // Neither value is a text or a number, so each is wrong for the text columns and the count
    // columns alike.
    for (const DatabaseValue& value : {DatabaseValue(nullptr), DatabaseValue(Blob{"\xff\xfe"})}) {
      SCOPED_TRACE(name);
      auto columns = requiredColumns();
      for (auto& [column, stored] : columns)
        if (column == name) stored = value;
      // A removed article must stay removed when it turns unreadable, so its archive time has to
      // survive the mapping.
      columns[18].second = "2024-02-03T00:00:00Z";  // archivedAt
      const Article article = ArticleMapper::article(rowOf(columns));
      EXPECT_EQ(article.id, 7);
      EXPECT_EQ(article.title, kUnreadableArticleTitle);
      EXPECT_EQ(article.createdAt, parseTimestamp("2024-01-02T03:04:05Z"));
      EXPECT_TRUE(article.archivedAt.has_value());
    }
  }
  auto columns = requiredColumns();
  // A missing column is treated like one of the wrong type. This shifts the later positions, hence
  // the fresh copy of the columns before the next step.
  columns.erase(columns.begin() + 1);  // no title at all
  EXPECT_EQ(ArticleMapper::article(rowOf(columns)).title, kUnreadableArticleTitle);
  // Without an id there is nothing to list.
  columns = requiredColumns();
  columns[0].second = nullptr;
  EXPECT_THROW(ArticleMapper::article(rowOf(columns)), DatabaseError);
}

// One hand-edited row among many: the others list as they are, the one as unreadable, and the
// recently-removed list and the title lookups read past it too.
TEST_F(ArticleStoreTest, OneUnreadableRowIsOneUnreadableArticle) {
  std::vector<std::int64_t> ids;
  for (const char* title : {"甲", "乙", "丙", "丁"}) {
    auto input = articleInput();
    input.title = title;
    input.sourceUrl = std::string("https://example.com/") + title;
    ids.push_back(store.create(input).id);
    // Gives each article its own time, so the expected order does not rest on ties.
    clock->advance(std::chrono::seconds(1));
  }
  // X'...' is a BLOB literal. SQLite stores it as a BLOB in the text column, which the mapper
  // cannot read as a title.
  exec(writer, "UPDATE articles SET title = X'FFFE00' WHERE id = ?", {ids[1]});
  // Here the title is fine and only the topic is damaged, yet the article as a whole reads as
  // unreadable, with the replacement title. Its address is kept, as checked further down.
  exec(writer, "UPDATE articles SET topic = X'00' WHERE id = ?", {ids[2]});
  store.archive(ids[1]);
  std::vector<std::string> titles;
  for (const Article& article : store.listSummaries()) titles.push_back(article.title);
  // The removal moved the unreadable article to the top, as it moves any.
  EXPECT_EQ(titles, (std::vector<std::string>{"（无法读取的文章）", "丁", "（无法读取的文章）", "甲"}));
  EXPECT_EQ(store.list().size(), 4u);
  EXPECT_EQ(store.get(ids[2])->sourceUrl, "https://example.com/丙");
  // Only the archived article belongs in the removed list; the other unreadable one was not
  // removed.
  const auto removed = article_light_reads::removed(writer);
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].title, kUnreadableArticleTitle);
  EXPECT_EQ(article_light_reads::titles(writer, {ids[0], ids[1]}).at(ids[1]), kUnreadableArticleTitle);
  // A large library's search reads every article's title and address, the unreadable title as such.
  std::map<std::int64_t, std::pair<std::string, std::string>> searched;
  article_light_reads::eachSearchText(writer, [&](std::int64_t id, std::string_view title, std::string_view url) {
    // emplace reports false for an id already present, so this also checks that no article is
    // visited twice. Title and address are copied into strings, so the map does not depend on how
    // long the views stay valid.
    EXPECT_TRUE(searched.emplace(id, std::pair{std::string(title), std::string(url)}).second) << id;
  });
  EXPECT_EQ(searched.size(), 4u);
  EXPECT_EQ(searched.at(ids[0]), (std::pair<std::string, std::string>{"甲", "https://example.com/甲"}));
  EXPECT_EQ(searched.at(ids[1]).first, kUnreadableArticleTitle);
  EXPECT_EQ(searched.at(ids[3]).second, "https://example.com/丁");
}

}  // namespace
}  // namespace ls

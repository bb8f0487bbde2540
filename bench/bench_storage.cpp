// The article store against the same SQL (the store's own query text) run directly through the sqlite3 C API, on a database
// file opened by the application's opener (WAL, foreign keys): listing the whole library with the
// derived highlight counts and reading status, and creating articles one by one with their
// read-back. Both sides build the same Article values with the same parsers, so the ratio is what
// the toolkit and the store's mapping cost (target: at most 1.5).
//
// Then the library's own reads as a user's actions make them, over the realistic library of 10 000
// articles (bench/library/realistic_library.h, about 100 KB of text and HTML each) against the same
// articles cut to 200 characters: the list's summaries (target: at most 2x the toy library), one
// article's summary row and the titles of a page of search hits, against opening one article whole.
#include <benchmark/benchmark.h>

#include "bench/sqlite_support.h"
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/json/json.h"
#include "core/storage/article_light_reads.h"
#include "core/storage/article_mapper.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "core/text/text.h"
#include "bench/library/realistic_library.h"

namespace {

using ls::bench::BenchDir;
using ls::bench::RawDatabase;

// Three roles hang on this number: the size of the libraries built here, the count each whole-list
// benchmark checks its result against, and the modulus that keeps spreadIds within the ids 1 to
// 10000.
constexpr int kListArticles = 10000;
constexpr int kCreateArticles = 1000;

// rawCreate binds these 32 parameters by name, so a name must be spelled the same here and there:
// SQLite gives index 0 for an unknown name, binds nothing, and the column would be written as
// NULL. The column list and the VALUES list are matched by position and must change together.
const char* const kInsertSql =
    "INSERT INTO articles (title, kind, source_url, content, content_html, file_path, character_count,"
    " word_count, page_count, created_at, updated_at, quality_status, import_warnings, content_length,"
    " html_length, last_imported_at, completed_at, archived_at, tags, topic, relevance_score,"
    " relevance_reason, published_at, author, translated_title, translated_content, source_language,"
    " source_url_dedup, value_score, timeliness_bonus, timeliness_class, score_reason) VALUES (:title,"
    " :kind, :sourceUrl, :content, :contentHtml, :filePath, :characterCount, :wordCount, :pageCount,"
    " :createdAt, :updatedAt, :qualityStatus, :importWarnings, :contentLength, :htmlLength,"
    " :lastImportedAt, :completedAt, :archivedAt, :tags, :topic, :relevanceScore, :relevanceReason,"
    " :publishedAt, :author, :translatedTitle, :translatedContent, :sourceLanguage, :sourceUrlDedup,"
    " :valueScore, :timelinessBonus, :timelinessClass, :scoreReason)";

// The input depends on i alone, so the store side and the sqlite3 side are given identical
// articles. The number goes into the title and the URL and decides the quality fields; the rest is
// the same for every article.
ls::ArticleStore::CreateInput articleInput(int i) {
  // Both texts are static and built on the first call only; later calls just copy them into the
  // input. The HTML holds the text twice, once in each of two paragraphs.
  static const std::string content = [] {
    std::string text;
    for (int n = 0; n < 40; ++n) text += "读书笔记 reading notes 第" + std::to_string(n) + "段。";
    return text;
  }();
  static const std::string html = "<p>" + content + "</p><p>" + content + "</p>";
  ls::ArticleStore::CreateInput input;
  input.title = "文章 " + std::to_string(i);
  input.sourceUrl = "https://example.com/articles/" + std::to_string(i);
  input.content = content;
  input.contentHtml = html;
  // These three counts are fixed figures, not measured from the text. The content and HTML lengths
  // that rawCreate stores are counted from the text itself.
  input.characterCount = 1200;
  input.wordCount = 400;
  input.pageCount = 1;
  // Every seventh article, starting with 0, needs review and carries two warnings; the others are
  // ok with none. Of the 1000 inputs of a create run, 143 (0, 7, ... 994) therefore have a warning
  // list to encode and decode.
  input.qualityStatus = i % 7 == 0 ? ls::ImportQualityStatus::needsReview : ls::ImportQualityStatus::ok;
  if (i % 7 == 0) input.importWarnings = {ls::ImportWarning::shortText, ls::ImportWarning::missingImages};
  input.author = "作者";
  input.sourceUrlDedup = input.sourceUrl;
  return input;
}

// SQL NULL comes back as a null pointer with a byte count of 0, which gives an empty string. The
// text is asked for before its size because the first call may convert the value, and the size has
// to be that of the converted text. Building from pointer and size also keeps any zero bytes
// inside the text.
std::string columnText(sqlite3_stmt* statement, int column) {
  auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return std::string(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

// The raw side maps by column position with the same parsers the store uses.
ls::Article rawArticle(sqlite3_stmt* s, ls::Timestamp now) {
  // The numbers 0 to 33 are the column positions in the SELECT of ls::article_query::sql, which
  // both the list and the by-id statement come from. Adding, removing or moving a column there
  // means renumbering here, as SQLite would convert a wrong column's value without an error.
  ls::Article a;
  a.id = sqlite3_column_int64(s, 0);
  a.title = columnText(s, 1);
  // Any stored kind other than "pdf" is read as text.
  a.kind = columnText(s, 2) == "pdf" ? ls::ArticleKind::pdf : ls::ArticleKind::text;
  a.sourceUrl = columnText(s, 3);
  a.content = columnText(s, 4);
  a.contentHtml = columnText(s, 5);
  a.filePath = columnText(s, 6);
  a.characterCount = sqlite3_column_int64(s, 7);
  a.wordCount = sqlite3_column_int64(s, 8);
  a.pageCount = sqlite3_column_int64(s, 9);
  // The two required dates fall back to now when the stored text does not parse; both callers pass
  // {}, so the fallback is the epoch. The other dates are optional and simply take whatever
  // parseTimestamp returns.
  a.createdAt = ls::parseTimestamp(columnText(s, 10)).value_or(now);
  a.updatedAt = ls::parseTimestamp(columnText(s, 11)).value_or(now);
  a.qualityStatus = columnText(s, 12) == "needs_review" ? ls::ImportQualityStatus::needsReview
                                                        : ls::ImportQualityStatus::ok;
  a.importWarnings = ls::decodeImportWarnings(columnText(s, 13));
  a.contentLength = sqlite3_column_int64(s, 14);
  a.htmlLength = sqlite3_column_int64(s, 15);
  a.lastImportedAt = ls::parseTimestamp(columnText(s, 16));
  a.completedAt = ls::parseTimestamp(columnText(s, 17));
  a.archivedAt = ls::parseTimestamp(columnText(s, 18));
  a.tags = ls::decodeStringListOrEmpty(columnText(s, 19));
  a.topic = columnText(s, 20);
  a.relevanceScore = sqlite3_column_double(s, 21);
  a.relevanceReason = columnText(s, 22);
  a.publishedAt = ls::parseTimestamp(columnText(s, 23));
  a.author = columnText(s, 24);
  a.translatedTitle = columnText(s, 25);
  a.translatedContent = columnText(s, 26);
  a.sourceLanguage = columnText(s, 27);
  a.valueScore = sqlite3_column_double(s, 28);
  a.timelinessBonus = sqlite3_column_double(s, 29);
  a.timelinessClass = columnText(s, 30);
  a.scoreReason = columnText(s, 31);
  a.highlightCount = sqlite3_column_int64(s, 32);
  const std::string status = columnText(s, 33);
  // Any status other than "started" and "closed_loop" becomes new_.
  a.readingStatus = status == "started"       ? ls::ReadingStatus::started
                    : status == "closed_loop" ? ls::ReadingStatus::closedLoop
                                              : ls::ReadingStatus::new_;
  return a;
}

// A library of articles with highlights on some and reading sessions on others.
void fillLibrary(const ls::DezavIdazirod& database, int articles) {
  // All rows go in through a single write call, and with plain SQL instead of the store's create,
  // so filling the library does not go through the code being measured.
  database.dbWriter()->write([&](ls::Connection& db) {
    for (int i = 0; i < articles; ++i) {
      const auto input = articleInput(i);
      // Only the columns named here are set; the others keep their schema defaults, among them the
      // quality status that articleInput chose.
      db.execute(
          "INSERT INTO articles (title, kind, source_url, content, content_html, character_count,"
          " created_at, updated_at, import_warnings, author) VALUES (?, 'text', ?, ?, ?, ?, ?, ?, ?, ?)",
          {input.title, input.sourceUrl, input.content, input.contentHtml, input.characterCount,
           "2024-01-02T03:04:05Z", "2024-01-02T03:04:05Z", ls::encodeImportWarnings(input.importWarnings),
           input.author});
      // The id is taken before the inserts below, because each of them would replace the
      // connection's last inserted row id with its own.
      const std::int64_t id = db.lastInsertedRowID();
      // Article 0 gets two highlights and a session with the minimum loop completed, article 3
      // only the highlights, article 4 only a session without the completed loop, and article 12
      // both highlights and such a session. Over 10000 articles that makes 6668 highlights and
      // 2500 sessions, 1250 of them completed, so the derived columns have varied values to work
      // out.
      if (i % 3 == 0)
        db.execute("INSERT INTO highlights (article_id, excerpt, created_at) VALUES (?, 'x', 't'), (?, 'y', 't')",
                   {id, id});
      if (i % 4 == 0)
        db.execute("INSERT INTO reading_sessions (article_id, started_at, completed_minimum_loop) VALUES (?, 't', ?)",
                   {id, i % 8 == 0 ? 1 : 0});
    }
  });
}

void BM_StorageList10000_Store(benchmark::State& state) {
  // Declared first so that it is destroyed last, after the store and the database whose file lies
  // in it.
  BenchDir dir;
  ls::DezavIdazirod database(dir.file("bench.sqlite"), ls::ImportedHtmlStartupResanitization::skip);
  fillLibrary(database, kListArticles);
  ls::ArticleStore store(database);
  for (auto _ : state) {
    auto articles = store.list();
    // Guards against timing a read that returned too few or too many rows.
    if (articles.size() != kListArticles) state.SkipWithError("wrong article count");
    benchmark::DoNotOptimize(articles);
  }
  state.SetItemsProcessed(state.iterations() * kListArticles);
}
BENCHMARK(BM_StorageList10000_Store)->Unit(benchmark::kMillisecond);

void BM_StorageList10000_SqliteApi(benchmark::State& state) {
  BenchDir dir;
  const std::string path = dir.file("bench.sqlite");
  {
    ls::DezavIdazirod database(path, ls::ImportedHtmlStartupResanitization::skip);
    fillLibrary(database, kListArticles);
  }
  // The application's database made the schema and the rows, and it was closed at the end of the
  // block above, so from here on this connection is the only one this benchmark holds on the file.
  RawDatabase db(path);
  const std::string& sql = ls::article_query::sql(ls::article_query::Tail::list);
  for (auto _ : state) {
    std::vector<ls::Article> articles;
    db.exec("BEGIN DEFERRED");
    // The statement is prepared and finalized in each iteration, so compiling the SQL is part of
    // the time measured. The create benchmark below prepares its two statements once, before the
    // loop.
    sqlite3_stmt* select = db.prepare(sql);
    while (sqlite3_step(select) == SQLITE_ROW) articles.push_back(rawArticle(select, {}));
    sqlite3_finalize(select);
    db.exec("COMMIT");
    if (articles.size() != kListArticles) state.SkipWithError("wrong article count");
    benchmark::DoNotOptimize(articles);
  }
  state.SetItemsProcessed(state.iterations() * kListArticles);
}
BENCHMARK(BM_StorageList10000_SqliteApi)->Unit(benchmark::kMillisecond);

void BM_StorageCreate1000_Store(benchmark::State& state) {
  BenchDir dir;
  ls::DezavIdazirod database(dir.file("bench.sqlite"), ls::ImportedHtmlStartupResanitization::skip);
  ls::ArticleStore store(database);
  for (auto _ : state) {
    // The input is built inside the timed loop here and in the sqlite3 variant, so both sides
    // carry the same cost for it.
    for (int i = 0; i < kCreateArticles; ++i) benchmark::DoNotOptimize(store.create(articleInput(i)));
    state.PauseTiming();
    // Emptying the table outside the timing lets each iteration start without articles; otherwise
    // the table would grow by 1000 rows an iteration and the same URLs would be inserted again.
    database.dbWriter()->write([](ls::Connection& db) { db.execute("DELETE FROM articles"); });
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kCreateArticles);
}
BENCHMARK(BM_StorageCreate1000_Store)->Unit(benchmark::kMillisecond);

// The name includes its leading colon, as written in kInsertSql. SQLITE_TRANSIENT makes SQLite
// take its own copy during the call, which is needed because several callers pass temporaries,
// such as the encoded warnings, that are gone before sqlite3_step runs.
void bindText(sqlite3_stmt* statement, const char* name, const std::string& value) {
  sqlite3_bind_text(statement, sqlite3_bind_parameter_index(statement, name), value.data(),
                    static_cast<int>(value.size()), SQLITE_TRANSIENT);
}
void bindInt(sqlite3_stmt* statement, const char* name, std::int64_t value) {
  sqlite3_bind_int64(statement, sqlite3_bind_parameter_index(statement, name), value);
}
void bindDouble(sqlite3_stmt* statement, const char* name, double value) {
  sqlite3_bind_double(statement, sqlite3_bind_parameter_index(statement, name), value);
}

// One article as the store creates it: the insert in a write transaction, then the read-back.
ls::Article rawCreate(RawDatabase& db, sqlite3_stmt* insert, sqlite3_stmt* select,
                      const ls::ArticleStore::CreateInput& input) {
  // One reading of the clock serves the created, updated and last imported dates, so the three are
  // equal in a new row.
  const std::string now = ls::lsIso(std::chrono::system_clock::now());
  // IMMEDIATE takes the write lock at once instead of at the first write.
  db.exec("BEGIN IMMEDIATE");
  bindText(insert, ":title", input.title);
  bindText(insert, ":kind", std::string(ls::toRaw(input.kind)));
  bindText(insert, ":sourceUrl", input.sourceUrl);
  bindText(insert, ":content", input.content);
  bindText(insert, ":contentHtml", input.contentHtml);
  bindText(insert, ":filePath", input.filePath);
  bindInt(insert, ":characterCount", input.characterCount);
  bindInt(insert, ":wordCount", input.wordCount);
  bindInt(insert, ":pageCount", input.pageCount);
  bindText(insert, ":createdAt", now);
  bindText(insert, ":updatedAt", now);
  bindText(insert, ":qualityStatus", std::string(ls::toRaw(input.qualityStatus)));
  bindText(insert, ":importWarnings", ls::encodeImportWarnings(input.importWarnings));
  // Counting the graphemes of both texts happens for every article and is part of the time
  // measured.
  bindInt(insert, ":contentLength", static_cast<std::int64_t>(ls::text::graphemeCount(input.content)));
  bindInt(insert, ":htmlLength", static_cast<std::int64_t>(ls::text::graphemeCount(input.contentHtml)));
  bindText(insert, ":lastImportedAt", now);
  // Dates not set yet are stored as empty text, not NULL, and the empty tag list as "[]". A
  // missing publication date below is stored as empty text too.
  bindText(insert, ":completedAt", "");
  bindText(insert, ":archivedAt", "");
  bindText(insert, ":tags", "[]");
  bindText(insert, ":topic", "");
  bindDouble(insert, ":relevanceScore", input.relevanceScore);
  bindText(insert, ":relevanceReason", input.relevanceReason);
  bindText(insert, ":publishedAt", input.publishedAt ? ls::lsIso(*input.publishedAt) : std::string());
  bindText(insert, ":author", input.author);
  bindText(insert, ":translatedTitle", input.translatedTitle);
  bindText(insert, ":translatedContent", input.translatedContent);
  bindText(insert, ":sourceLanguage", input.sourceLanguage);
  bindText(insert, ":sourceUrlDedup", input.sourceUrlDedup);
  bindDouble(insert, ":valueScore", input.valueScore);
  bindDouble(insert, ":timelinessBonus", input.timelinessBonus);
  bindText(insert, ":timelinessClass", input.timelinessClass);
  bindText(insert, ":scoreReason", input.scoreReason);
  // An INSERT without RETURNING yields no rows, so SQLITE_DONE is the one successful result.
  if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db.handle()));
  // The statement must be reset before it can be bound again for the next article. A reset keeps
  // the bound values, so they are cleared separately and no value can carry over from one article
  // to the next.
  sqlite3_reset(insert);
  sqlite3_clear_bindings(insert);
  const std::int64_t id = sqlite3_last_insert_rowid(db.handle());
  db.exec("COMMIT");

  // The read-back is a transaction of its own, begun after the insert is committed, so it reads
  // the row as stored.
  db.exec("BEGIN DEFERRED");
  sqlite3_bind_int64(select, 1, id);
  std::optional<ls::Article> article;
  if (sqlite3_step(select) == SQLITE_ROW) article = rawArticle(select, {});
  // rawArticle has already copied every text into the article; the column pointers SQLite hands
  // out are no longer valid after this reset. The reset also ends the read before COMMIT and
  // readies the statement for the next id.
  sqlite3_reset(select);
  db.exec("COMMIT");
  if (!article) throw std::runtime_error("not found after insert");
  return *article;
}

void BM_StorageCreate1000_SqliteApi(benchmark::State& state) {
  BenchDir dir;
  const std::string path = dir.file("bench.sqlite");
  { ls::DezavIdazirod database(path, ls::ImportedHtmlStartupResanitization::skip); }
  RawDatabase db(path);
  sqlite3_stmt* insert = db.prepare(kInsertSql);
  sqlite3_stmt* select = db.prepare(ls::article_query::sql(ls::article_query::Tail::byId));
  for (auto _ : state) {
    for (int i = 0; i < kCreateArticles; ++i) benchmark::DoNotOptimize(rawCreate(db, insert, select, articleInput(i)));
    state.PauseTiming();
    db.exec("DELETE FROM articles");
    state.ResumeTiming();
  }
  // Both statements belong to db's connection, so they are finalized while it is still open.
  sqlite3_finalize(insert);
  sqlite3_finalize(select);
  state.SetItemsProcessed(state.iterations() * kCreateArticles);
}
BENCHMARK(BM_StorageCreate1000_SqliteApi)->Unit(benchmark::kMillisecond);

// The realistic library, or the same articles with 200 characters of text each.
const ls::DezavIdazirod& library(bool realistic) {
  // Each of the two libraries is opened on first request and then stays open until the program
  // ends, so the benchmarks below share it and may keep the returned reference. The lock covers
  // the lookup and the opening, so two threads cannot open the same library twice.
  static std::mutex mutex;
  static std::map<bool, std::unique_ptr<ls::DezavIdazirod>> opened;
  std::lock_guard lock(mutex);
  // The first request for a kind inserts an empty pointer. If opening then throws, the pointer
  // stays empty and the next call tries again.
  auto& database = opened[realistic];
  if (!database) {
    ls::realistic_library::Options options;
    options.articles = kListArticles;
    if (!realistic) options.textLimit = 200;
    // Deferred: no start-up job runs over the library while it is measured.
    database = std::make_unique<ls::DezavIdazirod>(ls::realistic_library::sharedLibraryFile(options).string(),
                                                   ls::ImportedHtmlStartupResanitization::deferred);
  }
  return *database;
}

// The library list's read (the library column and the recently removed sheet show it).
void BM_LibrarySummaries10000(benchmark::State& state) {
  // Argument 0 chooses the articles cut short and 1 the realistic ones. The first call may have to
  // open the library, which is why it stands before the timed loop.
  const auto& database = library(state.range(0) != 0);
  const ls::SystemClock clock;
  for (auto _ : state) {
    auto articles = database.dbWriter()->read([&](ls::Connection& db) {
      return ls::article_query::fetch(db, ls::article_query::Tail::listSummaries, {}, clock);
    });
    if (articles.size() != kListArticles) state.SkipWithError("wrong article count");
    benchmark::DoNotOptimize(articles);
  }
  state.SetItemsProcessed(state.iterations() * kListArticles);
}
BENCHMARK(BM_LibrarySummaries10000)->ArgName("realistic")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Ids spread over the library, the same on both sides.
std::vector<std::int64_t> spreadIds(std::size_t count) {
  // 7919 shares no factor with 10000, so the ids do not repeat for any count up to 10000, and
  // neighbours lie far apart: 1, 7920, 5839 and so on. The + 1 is there because the ids are taken
  // to start at 1.
  std::vector<std::int64_t> ids;
  for (std::size_t i = 0; i < count; ++i) ids.push_back(static_cast<std::int64_t>(1 + (i * 7919) % kListArticles));
  return ids;
}

// What a row or a choice among articles reads of one article: its summary, by id.
void BM_ArticleSummaryById100(benchmark::State& state) {
  const ls::ArticleStore store(library(state.range(0) != 0));
  const auto ids = spreadIds(100);
  for (auto _ : state)
    for (std::int64_t id : ids) benchmark::DoNotOptimize(store.getSummary(id));
  // Items are single articles, 100 an iteration, so the reported rate is articles per second.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ids.size()));
}
BENCHMARK(BM_ArticleSummaryById100)->ArgName("realistic")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Opening an article reads it whole, text and HTML: the cost the narrow reads avoid.
void BM_ArticleGetById100(benchmark::State& state) {
  const ls::ArticleStore store(library(state.range(0) != 0));
  // The same 100 ids as in BM_ArticleSummaryById100, so the two times can be compared directly.
  const auto ids = spreadIds(100);
  for (auto _ : state)
    for (std::int64_t id : ids) benchmark::DoNotOptimize(store.get(id));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ids.size()));
}
BENCHMARK(BM_ArticleGetById100)->ArgName("realistic")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The titles of a page of global-search hits.
void BM_ArticleTitles50(benchmark::State& state) {
  const auto& writer = library(state.range(0) != 0).dbWriter();
  const auto ids = spreadIds(50);
  // All 50 ids go into one call, unlike the two benchmarks above, which call the store once for
  // each id.
  for (auto _ : state) benchmark::DoNotOptimize(ls::article_light_reads::titles(*writer, ids));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ids.size()));
}
BENCHMARK(BM_ArticleTitles50)->ArgName("realistic")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

/*
 * Inserts articles and reads them back through one shared writer. Both creations bind the same
 * INSERT, commit, tell the observer and then fetch the row through get(), so the caller receives
 * the article as the mapper reads it and not as it was passed in. load() runs that INSERT in a
 * transaction the caller owns and skips the last two steps. The reads hand clock_ to the article
 * query, which needs it for rows whose times can't be read.
 */
#include "core/storage/article_store.h"

#include <utility>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/article_mapper.h"
#include "core/storage/dezav_idazirod.h"
#include "core/text/text.h"

namespace ls {

namespace {

// Parameters are bound by name: a new column needs an entry in the column list, one in VALUES and
// a set() under the same name in insertArguments(). The id is left out, so the database assigns
// it.
constexpr std::string_view kInsert =
    "INSERT INTO articles (\n"
    "    title, kind, source_url, content, content_html, file_path,\n"
    "    character_count, word_count, page_count, created_at, updated_at,\n"
    "    quality_status, import_warnings, content_length, html_length,\n"
    "    last_imported_at, completed_at, archived_at, tags, topic,\n"
    "    relevance_score, relevance_reason, published_at, author,\n"
    "    translated_title, translated_content, source_language, source_url_dedup,\n"
    "    value_score, timeliness_bonus, timeliness_class, score_reason\n"
    ") VALUES (\n"
    "    :title, :kind, :sourceUrl, :content, :contentHtml, :filePath,\n"
    "    :characterCount, :wordCount, :pageCount, :createdAt, :updatedAt,\n"
    "    :qualityStatus, :importWarnings, :contentLength, :htmlLength,\n"
    "    :lastImportedAt, :completedAt, :archivedAt, :tags, :topic,\n"
    "    :relevanceScore, :relevanceReason, :publishedAt, :author,\n"
    "    :translatedTitle, :translatedContent, :sourceLanguage, :sourceUrlDedup,\n"
    "    :valueScore, :timelinessBonus, :timelinessClass, :scoreReason\n"
    ")";

// Counts user-visible characters, not bytes: "e" followed by a combining accent is 3 bytes in
// UTF-8 but counts as 1.
std::int64_t characters(std::string_view text) {
  return static_cast<std::int64_t>(text::graphemeCount(text));
}

}  // namespace

ArticleStore::ArticleStore(const DezavIdazirod& database, std::shared_ptr<const Clock> clock)
    : ArticleStore(database.dbWriter(), database.services().assessImportQuality, std::move(clock)) {}

// creationObserver_ starts empty, so creations notify nobody until observeCreations() is called.
ArticleStore::ArticleStore(std::shared_ptr<DatabaseWriter> writer, ImportQualityGate gate,
                           std::shared_ptr<const Clock> clock)
    : writer_(std::move(writer)), gate_(std::move(gate)), clock_(std::move(clock)) {}

std::string ArticleStore::now() const { return lsIso(clock_->now()); }

namespace {

// The four times arrive already formatted; an empty string for completed or archived means that
// state was never reached.
StatementArguments insertArguments(const ArticleStore::CreateInput& input, const std::string& created,
                                   const std::string& updated, const std::string& completed,
                                   const std::string& archived) {
  StatementArguments arguments;
  // lastImportedAt takes created, not updated: an article loaded as created on 1 March and updated
  // on 5 March counts as last imported on 1 March. The two lengths are measured here, while
  // characterCount and wordCount are stored as the caller gave them. Tags start as an empty JSON
  // list, the form the mapper parses.
  arguments.set("title", input.title)
      .set("kind", toRaw(input.kind))
      .set("sourceUrl", input.sourceUrl)
      .set("content", input.content)
      .set("contentHtml", input.contentHtml)
      .set("filePath", input.filePath)
      .set("characterCount", input.characterCount)
      .set("wordCount", input.wordCount)
      .set("pageCount", input.pageCount)
      .set("createdAt", created)
      .set("updatedAt", updated)
      .set("qualityStatus", toRaw(input.qualityStatus))
      .set("importWarnings", encodeImportWarnings(input.importWarnings))
      .set("contentLength", characters(input.content))
      .set("htmlLength", characters(input.contentHtml))
      .set("lastImportedAt", created)
      .set("completedAt", completed)
      .set("archivedAt", archived)
      .set("tags", "[]")
      .set("topic", "")
      .set("relevanceScore", input.relevanceScore)
      .set("relevanceReason", input.relevanceReason)
      .set("publishedAt", input.publishedAt ? lsIso(*input.publishedAt) : std::string())
      .set("author", input.author)
      .set("translatedTitle", input.translatedTitle)
      .set("translatedContent", input.translatedContent)
      .set("sourceLanguage", input.sourceLanguage)
      .set("sourceUrlDedup", input.sourceUrlDedup)
      .set("valueScore", input.valueScore)
      .set("timelinessBonus", input.timelinessBonus)
      .set("timelinessClass", input.timelinessClass)
      .set("scoreReason", input.scoreReason);
  return arguments;
}

// One clock reading serves created, updated and last imported, so the three are equal in a new
// article.
StatementArguments insertArguments(const ArticleStore::CreateInput& input, const std::string& now) {
  return insertArguments(input, now, now, "", "");
}

}  // namespace

Article ArticleStore::create(const CreateInput& input) const {
  // Built before the transaction opens, so counting the characters of long texts doesn't prolong
  // the write lock.
  const StatementArguments arguments = insertArguments(input, now());
  // The id is fetched inside the transaction, on the inserting connection; afterwards another
  // insert could have replaced it.
  const std::int64_t id = writer_->write([&arguments](Connection& db) {
    db.execute(kInsert, arguments);
    return db.lastInsertedRowID();
  });
  // Runs after the commit and before the read-back, so the observer hears of the article even when
  // reread() throws.
  created(id);
  return reread(id, "not found after insert");
}

ArticleStore::CreateOutcome ArticleStore::createUnlessDuplicate(const CreateInput& input) const {
  const StatementArguments arguments = insertArguments(input, now());
  // The look-up and the insert share one write transaction, so two imports of one link that
  // both passed their earlier library check still store one article.
  const auto [id, created] = writer_->write([&](Connection& db) -> std::pair<std::int64_t, bool> {
    // An empty key means the article has none. Without this test, every article lacking a key
    // would count as a duplicate of the others.
    if (!input.sourceUrlDedup.empty()) {
      // With ids 4 and 9 under one key and equal updated_at, 9 is chosen.
      const auto existing = db.fetchScalar<std::int64_t>(
          "SELECT id FROM articles WHERE source_url_dedup = ? ORDER BY updated_at DESC, id DESC LIMIT 1",
          {input.sourceUrlDedup});
      // Nothing is written here: the input is dropped and the stored article keeps its own content
      // and times.
      if (existing) return {*existing, false};
    }
    db.execute(kInsert, arguments);
    return {db.lastInsertedRowID(), true};
  });
  // The local flag hides the method of the same name, hence this->. A duplicate isn't announced,
  // as nothing was stored.
  if (created) this->created(id);
  return {reread(id, created ? "not found after insert" : "gone after duplicate check"), created};
}

// Static, so it has neither clock nor observer. The id holds only if the caller's transaction
// commits.
std::int64_t ArticleStore::load(Connection& db, const CreateInput& input, const LoadedTimes& times) {
  const auto stored = [](const std::optional<Timestamp>& time) { return time ? lsIso(*time) : std::string(); };
  db.execute(kInsert, insertArguments(input, lsIso(times.created), lsIso(times.updated), stored(times.completed),
                                      stored(times.archived)));
  return db.lastInsertedRowID();
}

// There is one observer: a second call replaces the first, and an empty function ends the notices.
void ArticleStore::observeCreations(std::function<void(std::int64_t)> observer) {
  creationObserver_ = std::move(observer);
}

void ArticleStore::created(std::int64_t id) const {
  // Calling an empty std::function would throw, and the article is already committed by then.
  if (creationObserver_) creationObserver_(id);
}

std::optional<Article> ArticleStore::get(std::int64_t id) const {
  auto articles = writer_->read([&](Connection& db) {
    return article_query::fetch(db, article_query::Tail::byId, {id}, *clock_);
  });
  if (articles.empty()) return std::nullopt;
  return std::move(articles.front());
}

std::vector<Article> ArticleStore::list() const {
  return writer_->read([&](Connection& db) {
    return article_query::fetch(db, article_query::Tail::list, {}, *clock_);
  });
}

// The result has the same type as full articles, but its content is a cut preview and must not be
// written back as an article's text.
std::vector<Article> ArticleStore::listSummaries() const {
  return writer_->read([&](Connection& db) {
    return article_query::fetch(db, article_query::Tail::listSummaries, {}, *clock_);
  });
}

std::optional<Article> ArticleStore::getSummary(std::int64_t id) const {
  auto articles = writer_->read([&](Connection& db) {
    return article_query::fetch(db, article_query::Tail::summaryById, {id}, *clock_);
  });
  if (articles.empty()) return std::nullopt;
  return std::move(articles.front());
}

// For callers that have just seen or written the row: its absence means another writer removed it
// in between, which is reported differently from an id that was never there.
Article ArticleStore::reread(std::int64_t id, std::string_view what) const {
  auto article = get(id);
  if (!article)
    throw RadovIruzi::internalInconsistency("article " + std::to_string(id) + " " + std::string(what));
  // The move is needed because *article is part of the optional, which return would otherwise
  // copy, texts included.
  return std::move(*article);
}

Article ArticleStore::rereadOrNotFound(std::int64_t id) const {
  auto article = get(id);
  if (!article) throw RadovIruzi::notFound("article " + std::to_string(id));
  return std::move(*article);
}

}  // namespace ls

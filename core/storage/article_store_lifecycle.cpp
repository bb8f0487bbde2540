// The library life-cycle of articles and the columns that annotations and maintenance jobs keep.
#include <utility>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/json/json.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/article_mapper.h"
#include "core/storage/article_store.h"

namespace ls {

namespace {

// Runs `statements` in one write transaction after checking, inside it, that the article exists.
template <class F>
void writeExisting(DatabaseWriter& writer, std::int64_t id, F&& statements) {
  // The check and the statements share one transaction, so no other writer can remove the article
  // between them. A missing article returns false before any statement runs.
  const bool found = writer.write([&](Connection& db) {
    if (!ArticleMapper::exists(db, id)) return false;
    statements(db);
    return true;
  });
  // Thrown after the transaction has ended, so a missing article closes an empty transaction
  // normally instead of unwinding through it.
  if (!found) throw RadovIruzi::notFound("article " + std::to_string(id));
}

}  // namespace

// Marks the article as read to the end and, when a session is given, that session too, in one
// transaction; the result is then read back in a separate step.
Article ArticleStore::complete(std::int64_t id, std::optional<std::int64_t> sessionId) const {
  writeExisting(*writer_, id, [&](Connection& db) {
    // Taken once, so a first completion gets the same time in completed_at and updated_at.
    const std::string now = this->now();
    // The CASE keeps the first completion time: completed at T1 and again at T2, the article holds
    // completed_at T1 and updated_at T2.
    db.execute(
        "UPDATE articles\n"
        "SET completed_at = CASE WHEN completed_at = '' THEN ? ELSE completed_at END,\n"
        "    updated_at = ?\n"
        "WHERE id = ?",
        {now, now, id});
    // A session of another article, or of none, changes nothing and is no error.
    if (sessionId)
      db.execute("UPDATE reading_sessions\nSET completed_minimum_loop = 1\nWHERE id = ? AND article_id = ?",
                 {*sessionId, id});
  });
  // The row existed inside the transaction, but it may be deleted before this read; the message
  // tells that case from an unknown id.
  return reread(id, "gone after completion");
}

// Does not check existence first: with an unknown id the UPDATE matches no row, and the reread
// afterwards reports it as not found. restore and reopenToInbox work the same way.
Article ArticleStore::archive(std::int64_t id) const {
  writer_->write([&](Connection& db) {
    // As with completion, archiving an archived article keeps the first archived_at and moves only
    // updated_at.
    db.execute(
        "UPDATE articles\n"
        "SET archived_at = CASE WHEN archived_at = '' THEN ? ELSE archived_at END,\n"
        "    updated_at = ?\n"
        "WHERE id = ?",
        {now(), now(), id});
  });
  return rereadOrNotFound(id);
}

// Writes back the empty string that archive tests for, so a later archive stamps a fresh time.
Article ArticleStore::restore(std::int64_t id) const {
  writer_->write([&](Connection& db) {
    db.execute("UPDATE articles SET archived_at = '', updated_at = ? WHERE id = ?", {now(), id});
  });
  return rereadOrNotFound(id);
}

// Clears the completion only; archived_at stays as it is, and the next complete records a new
// time.
Article ArticleStore::reopenToInbox(std::int64_t id) const {
  writer_->write([&](Connection& db) {
    db.execute("UPDATE articles SET completed_at = '', updated_at = ? WHERE id = ?", {now(), id});
  });
  return rereadOrNotFound(id);
}

// An unknown id gives false, not an error. The change count has to be read straight after the
// DELETE, since another statement would replace it.
bool ArticleStore::delete_(std::int64_t id) const {
  return writer_->write([id](Connection& db) {
    db.execute("DELETE FROM articles WHERE id = ?", {id});
    return db.changesCount() > 0;
  });
}

// The three queries run inside one read call, so they describe the same state. An unknown id gives
// 0, 0 and false.
ArticleStore::ReadingAssets ArticleStore::readingAssets(std::int64_t id) const {
  return writer_->read([id](Connection& db) {
    ReadingAssets assets;
    assets.highlights =
        db.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM highlights WHERE article_id = ?", {id})
            .value_or(0);
    assets.sessions =
        db.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM reading_sessions WHERE article_id = ?", {id})
            .value_or(0);
    // A note row counts even when its body is empty.
    assets.hasNote = db.fetchOne("SELECT 1 FROM notes WHERE article_id = ? LIMIT 1", {id}).has_value();
    return assets;
  });
}

// Replaces the whole tag list rather than merging into it, and moves updated_at, which the score
// and translation updates below leave alone.
Article ArticleStore::updateClassification(std::int64_t id, const std::vector<std::string>& tags,
                                           const std::string& topic) const {
  writeExisting(*writer_, id, [&](Connection& db) {
    db.execute("UPDATE articles SET tags = ?, topic = ?, updated_at = ? WHERE id = ?",
               {encodeStringList(tags), topic, now(), id});
  });
  return reread(id, "gone after classification update");
}

// Leaves updated_at untouched, so rescoring does not make an article look edited.
void ArticleStore::updateRelevance(std::int64_t id, double score, const std::string& reason) const {
  writeExisting(*writer_, id, [&](Connection& db) {
    db.execute("UPDATE articles SET relevance_score = ?, relevance_reason = ? WHERE id = ?",
               {score, reason, id});
  });
}

void ArticleStore::updateScoreComponents(std::int64_t id, double valueScore, double timelinessBonus,
                                         const std::string& timelinessClass,
                                         const std::string& scoreReason) const {
  writeExisting(*writer_, id, [&](Connection& db) {
    db.execute(
        "UPDATE articles\n"
        "SET value_score = ?, timeliness_bonus = ?, timeliness_class = ?, score_reason = ?\n"
        "WHERE id = ?",
        {valueScore, timelinessBonus, timelinessClass, scoreReason, id});
  });
}

void ArticleStore::updateTranslation(std::int64_t id, const std::string& translatedTitle,
                                     const std::string& translatedContent,
                                     const std::string& sourceLanguage) const {
  writeExisting(*writer_, id, [&](Connection& db) {
    db.execute(
        "UPDATE articles\n"
        "SET translated_title = ?, translated_content = ?, source_language = ?\n"
        "WHERE id = ?",
        {translatedTitle, translatedContent, sourceLanguage, id});
  });
}

// Fills in pages at 1500 characters each, rounded up: 1500 characters give 1 page, 1501 give 2.
// The divisor is 1500.0 because integer division would drop the remainder before CEIL. Filled rows
// no longer match, so a second run returns 0.
std::int64_t ArticleStore::backfillPageCount() const {
  return writer_->write([](Connection& db) {
    db.execute(
        "UPDATE articles\n"
        "SET page_count = MAX(1, CAST(CEIL(character_count / 1500.0) AS INTEGER))\n"
        "WHERE page_count = 0 AND character_count > 0");
    return db.changesCount();
  });
}

std::optional<Article> ArticleStore::findArticleByDedupUrl(std::string_view dedup) const {
  // Rows whose key has not been computed all hold the empty key, so searching for it would return
  // an unrelated article.
  if (dedup.empty()) return std::nullopt;
  auto articles = writer_->read([&](Connection& db) {
    return article_query::fetch(db, article_query::Tail::byDedupUrl, {dedup}, *clock_);
  });
  if (articles.empty()) return std::nullopt;
  return std::move(articles.front());
}

// An unknown id is silently ignored, unlike in the updates that go through writeExisting.
void ArticleStore::updateSourceUrlDedup(std::int64_t id, const std::string& dedup) const {
  writer_->write([&](Connection& db) {
    db.execute("UPDATE articles SET source_url_dedup = ? WHERE id = ?", {dedup, id});
  });
}

}  // namespace ls

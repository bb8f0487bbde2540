/*
 * Runs narrow SELECTs on the articles table and reads the result by column position, without going
 * through the article mapper. The numbers passed to the helpers therefore follow the order of each
 * SELECT list and must change with it. Text and time columns have their stored type checked first,
 * so one odd value becomes a fallback or an absent time and does not end the whole read; ids are
 * read directly.
 */
#include "core/storage/article_light_reads.h"

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/db/statement.h"
#include "core/storage/article_mapper.h"

namespace ls::article_light_reads {

namespace {

// Gives nothing both for a value that is not text, NULL included, and for text that does not
// parse.
std::optional<Timestamp> time(const Statement& row, int column) {
  if (row.columnType(column) != DatabaseValue::Type::Text) return std::nullopt;
  return parseTimestamp(row.get<std::string>(column));
}

// A stored text, or the fallback for a value of another type (see article_mapper.h).
std::string textOr(const Statement& row, int column, std::string_view fallback) {
  if (row.columnType(column) != DatabaseValue::Type::Text) return std::string(fallback);
  return row.get<std::string>(column);
}

}  // namespace

// Puts one placeholder in the query per id, so three ids give "IN (?, ?, ?)". An empty list
// returns before the database is touched. An id without an article has no entry in the result, and
// a repeated id still gives one.
std::map<std::int64_t, std::string> titles(DatabaseWriter& writer, const std::vector<std::int64_t>& ids) {
  std::map<std::int64_t, std::string> found;
  if (ids.empty()) return found;
  std::string sql = "SELECT id, title FROM articles WHERE id IN (";
  std::vector<DatabaseValue> arguments;
  for (std::int64_t id : ids) {
    sql += arguments.empty() ? "?" : ", ?";
    arguments.emplace_back(id);
  }
  sql += ")";
  writer.read([&](Connection& db) {
    // The text varies with the number of ids, so the statement is prepared for this call and not
    // taken from the cache as the fixed queries below are.
    Statement statement(db, sql);
    statement.setArguments(StatementArguments(std::move(arguments)));
    while (statement.step()) found.emplace(statement.get<std::int64_t>(0), textOr(statement, 1, kUnreadableArticleTitle));
  });
  return found;
}

std::vector<Place> places(DatabaseWriter& writer) {
  return writer.read([](Connection& db) {
    std::vector<Place> found;
    // The id settles the order of articles that share an update time.
    auto statement = db.cachedStatement(
        "SELECT id, completed_at, archived_at, quality_status FROM articles ORDER BY updated_at DESC, id DESC");
    while (statement->step()) {
      Place place;
      place.id = statement->get<std::int64_t>(0);
      place.completedAt = time(*statement, 1);
      place.archivedAt = time(*statement, 2);
      // Anything but this exact text leaves the default, ok.
      if (textOr(*statement, 3, "") == "needs_review")
        place.qualityStatus = ImportQualityStatus::needsReview;
      found.push_back(std::move(place));
    }
    return found;
  });
}

std::vector<std::pair<std::int64_t, std::string>> sourceUrls(DatabaseWriter& writer) {
  return writer.read([](Connection& db) {
    std::vector<std::pair<std::int64_t, std::string>> found;
    auto statement = db.cachedStatement("SELECT id, source_url FROM articles ORDER BY id");
    while (statement->step())
      found.emplace_back(statement->get<std::int64_t>(0), textOr(*statement, 1, ""));
    return found;
  });
}

void eachSearchText(DatabaseWriter& writer,
                    const std::function<void(std::int64_t, std::string_view, std::string_view)>& each) {
  // The callback runs inside the read, between two steps of the statement. The views it receives
  // point into strings that end with each call, so it must copy what it wants to keep.
  writer.read([&each](Connection& db) {
    auto statement = db.cachedStatement("SELECT id, title, source_url FROM articles");
    while (statement->step())
      each(statement->get<std::int64_t>(0), textOr(*statement, 1, kUnreadableArticleTitle), textOr(*statement, 2, ""));
    return 0;
  });
}

std::vector<Article> removed(DatabaseWriter& writer) {
  return writer.read([](Connection& db) {
    std::vector<Article> found;
    auto statement = db.cachedStatement(
        "SELECT id, title, source_url, created_at, updated_at, last_imported_at, archived_at FROM articles "
        "WHERE archived_at IS NOT NULL AND archived_at != '' ORDER BY updated_at DESC, id DESC");
    while (statement->step()) {
      // Fields that are not set below keep their defaults, so the result is no substitute for a
      // fully read article.
      Article article;
      article.id = statement->get<std::int64_t>(0);
      article.title = textOr(*statement, 1, kUnreadableArticleTitle);
      article.sourceUrl = textOr(*statement, 2, "");
      // No clock is at hand here, so an unreadable time becomes the default Timestamp, not the
      // current time as in the article mapper.
      article.createdAt = time(*statement, 3).value_or(Timestamp{});
      article.updatedAt = time(*statement, 4).value_or(Timestamp{});
      article.lastImportedAt = time(*statement, 5);
      article.archivedAt = time(*statement, 6);
      // The query drops only NULL and empty removal times. A text such as "abc" passes it but does
      // not parse, and the article is left out here.
      if (article.archivedAt) found.push_back(std::move(article));
    }
    return found;
  });
}

}  // namespace ls::article_light_reads

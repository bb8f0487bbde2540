/*
 * Reads stored articles for jobs that walk the whole library, either copying one row out by id or
 * streaming the HTML of all rows to a callback. With ids listed first and each article loaded in
 * its own read, an article can be gone by the time it is loaded, which gives nothing rather than
 * an error.
 */
#include "core/storage/article_store_maintenance.h"

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/db/statement.h"
#include "core/storage/stored_values.h"

namespace ls {

std::vector<std::int64_t> storedArticleIds(DatabaseWriter& writer) {
  return writer.read([](Connection& db) { return db.fetchColumn<std::int64_t>("SELECT id FROM articles ORDER BY id"); });
}

std::optional<StoredArticleContent> readStoredArticleContent(DatabaseWriter& writer, std::int64_t id) {
  return writer.read([id](Connection& db) -> std::optional<StoredArticleContent> {
    // The columns are read by position below, so the SELECT order and the indexes 0 to 5 must
    // change together.
    auto row = db.cachedStatement(
        "SELECT id, source_url AS sourceUrl, content, content_html AS contentHtml,\n"
        "       quality_status AS qualityStatus, import_warnings AS importWarnings\n"
        "FROM articles WHERE id = ?");
    row->setArguments({id});
    if (!row->step()) return std::nullopt;
    StoredArticleContent stored;
    stored.id = row->get<std::int64_t>(0);
    stored.sourceUrl = storage::lenientText(row->value(1));
    stored.content = storage::lenientText(row->value(2));
    stored.contentHtml = storage::lenientText(row->value(3));
    stored.qualityStatus = fromRawOrDefault<ImportQualityStatus>(storage::lenientText(row->value(4)));
    stored.importWarnings = decodeImportWarnings(storage::lenientText(row->value(5)));
    return stored;
  });
}

void forEachStoredArticleHtml(DatabaseWriter& writer, const std::function<void(std::string_view)>& visit) {
  writer.read([&visit](Connection& db) {
    auto rows = db.cachedStatement("SELECT content_html FROM articles");
    while (rows->step()) {
      // Text is passed as a view of the current row without building a string, and the next step()
      // invalidates it. Other types go through a temporary string that lives until visit returns.
      if (rows->columnType(0) == DatabaseValue::Type::Text) {
        visit(rows->bytesView(0));
      } else {
        visit(storage::lenientText(rows->value(0)));
      }
    }
  });
}

}  // namespace ls

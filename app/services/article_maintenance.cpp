/*
 * Applies one store operation per id for the library's bulk actions, and keeps each article's
 * scroll position as decimal text in the settings. Store errors escape from the bulk functions,
 * while for scroll positions a failed read or write counts as no position. The single read and the
 * read of all positions share one parser, so both accept the same values.
 */
#include "app/services/article_maintenance.h"

#include <charconv>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/article_creation.h"
#include "app/services/service_graph.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/knowledge/knowledge_base_store.h"
#include "core/knowledge/obsidian_exporter.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/settings_store.h"
#include "import/images/article_image_cache.h"
#include "import/images/article_image_garbage_collection.h"
#include "import/runs/batch_import_rules.h"

namespace ls {

namespace {

// scrollPositions repeats this prefix in its query and in its key parsing, so the three must
// change together.
std::string scrollKey(std::int64_t articleId) { return "scroll_position_" + std::to_string(articleId); }

// Returns the length of the list, not the number of articles changed: an id listed twice counts
// twice. An exception from the operation ends the loop and no count is returned.
template <class Operation>
std::int64_t forEachId(const std::vector<std::int64_t>& ids, Operation operation) {
  for (std::int64_t id : ids) operation(id);
  return static_cast<std::int64_t>(ids.size());
}

}  // namespace

std::int64_t bulkComplete(const ServiceGraph& graph, const std::vector<std::int64_t>& ids) {
  return forEachId(ids, [&](std::int64_t id) { graph.articles->complete(id, std::nullopt); });
}

std::int64_t bulkRestore(const ServiceGraph& graph, const std::vector<std::int64_t>& ids) {
  return forEachId(ids, [&](std::int64_t id) { graph.articles->restore(id); });
}

std::int64_t bulkReopenToInbox(const ServiceGraph& graph, const std::vector<std::int64_t>& ids) {
  return forEachId(ids, [&](std::int64_t id) { graph.articles->reopenToInbox(id); });
}

std::int64_t bulkRemove(const ServiceGraph& graph, const std::vector<std::int64_t>& ids) {
  return forEachId(ids, [&](std::int64_t id) { graph.articles->archive(id); });
}

std::int64_t bulkDelete(const ServiceGraph& graph, const std::vector<std::int64_t>& ids, bool force) {
  std::int64_t deleted = 0;
  for (std::int64_t id : ids) {
    if (!force) {
      const auto assets = graph.articles->readingAssets(id);
      if (assets.highlights > 0 || assets.hasNote || assets.sessions > 0) continue;
    }
    // Only the vault step is shielded: when the lookup or the marking fails, the article is still
    // deleted and counted. Errors from readingAssets and delete_ leave the function.
    try {
      if (const auto path = graph.knowledgeBase->latestArticleExportPath(id)) {
        // The note stays in the vault, marked, so the user's own edits are never lost.
        ObsidianExporter::markVaultFileRemoved(*path);
      }
    } catch (const std::exception&) {
    }
    graph.articles->delete_(id);
    ++deleted;
  }
  return deleted;
}

void cleanUpUnreferencedImages(const ServiceGraph& graph) {
  // Held until the function returns. An import stores its images while building the preview,
  // before an article refers to them, so a collection running alongside would see them as
  // unreferenced.
  std::unique_lock noImportRunning(*graph.importImageGuard, std::try_to_lock);
  if (!noImportRunning) return;  // the next deletion cleans up
  ArticleImageCache& cache = graph.articleImageCache ? *graph.articleImageCache : ArticleImageCache::shared();
  garbageCollectUnreferencedArticleImages(cache, *graph.database);
}

namespace {

std::optional<double> storedPosition(std::string_view stored) {
  if (stored.empty()) return std::nullopt;
  double value = 0;
  const char* end = stored.data() + stored.size();
  const auto [at, error] = std::from_chars(stored.data(), end, value);
  // The whole text must be a number: "0.5" is read, "0.5x" is dropped.
  if (error != std::errc() || at != end) return std::nullopt;
  // Written as a negated comparison so that NaN is refused too; exactly 0.01 counts as no
  // position.
  if (!(value > 0.01)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> scrollPosition(const ServiceGraph& graph, std::int64_t articleId) {
  std::optional<std::string> stored;
  try {
    stored = graph.settings->get(scrollKey(articleId));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return stored ? storedPosition(*stored) : std::nullopt;
}

std::map<std::int64_t, double> scrollPositions(const ServiceGraph& graph) {
  std::map<std::int64_t, double> positions;
  std::vector<Row> rows;
  try {
    rows = graph.database->dbWriter()->read([](Connection& db) {
      // An unescaped underscore in LIKE matches any single character, hence the escapes.
      return db.fetchAll("SELECT key, value FROM settings WHERE key LIKE 'scroll\\_position\\_%' ESCAPE '\\'");
    });
  } catch (const std::exception&) {
    return positions;
  }
  constexpr std::string_view prefix = "scroll_position_";
  for (const Row& row : rows) {
    if (row.isNull(0) || row.isNull(1)) continue;
    const std::string key = row.get<std::string>(0);
    std::int64_t id = 0;
    const char* end = key.data() + key.size();
    // The query matched the 16 characters of the prefix, so the start lies within the key.
    // "scroll_position_42" gives 42; a bare prefix or trailing letters fail the check below.
    const auto [at, error] = std::from_chars(key.data() + prefix.size(), end, id);
    if (error != std::errc() || at != end) continue;
    if (auto position = storedPosition(row.get<std::string>(1))) positions.emplace(id, *position);
  }
  return positions;
}

void setScrollPosition(const ServiceGraph& graph, double position, std::int64_t articleId) {
  char buffer[64];
  // Without a precision, to_chars writes the shortest text that from_chars reads back as the same
  // double, whatever the locale.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, position);
  if (error != std::errc()) return;
  try {
    graph.settings->set(scrollKey(articleId), std::string(buffer, end));
  } catch (const std::exception&) {
  }
}

}  // namespace ls

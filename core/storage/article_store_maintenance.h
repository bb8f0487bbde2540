#pragma once

// Reads over every stored article for the maintenance jobs (image backfill, image clean-up,
// quality recomputation): ids first, then one article's content at a time, so that a job over a
// large library never holds every article's HTML at once. Errors are the database's, unchanged.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/article.h"

namespace ls {

class DatabaseWriter;

// What a content repair reads of an article and must find unchanged when it writes.
struct StoredArticleContent {
  std::int64_t id = 0;
  std::string sourceUrl;
  std::string content;
  std::string contentHtml;
  ImportQualityStatus qualityStatus = ImportQualityStatus::ok;
  std::vector<ImportWarning> importWarnings;

  friend bool operator==(const StoredArticleContent&, const StoredArticleContent&) = default;
};

// Every article id, ascending.
std::vector<std::int64_t> storedArticleIds(DatabaseWriter& writer);
// Nothing when there is no such article. Texts read leniently (NULL as empty), warnings as the
// article mapper reads them.
std::optional<StoredArticleContent> readStoredArticleContent(DatabaseWriter& writer, std::int64_t id);
// Calls `visit` with the HTML of every stored article (removed ones included), all in one read
// transaction; the view lasts for the call only.
void forEachStoredArticleHtml(DatabaseWriter& writer, const std::function<void(std::string_view)>& visit);

}  // namespace ls

#pragma once

// Reads of a few small columns of the articles table, for views that show little of many
// articles: none of them touches an article's text or HTML. Each runs in one read transaction of
// the database's writer and throws the database's errors.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records/article.h"
#include "core/time/timestamp.h"

namespace ls {

class DatabaseWriter;

namespace article_light_reads {

// The titles of those of the ids that name an article.
std::map<std::int64_t, std::string> titles(DatabaseWriter& writer, const std::vector<std::int64_t>& ids);

// Where an article stands in the library, in the order of ArticleStore::list(); times read as
// the article query reads them (an unreadable one as absent).
struct Place {
  std::int64_t id = 0;
  std::optional<Timestamp> completedAt;
  std::optional<Timestamp> archivedAt;
  ImportQualityStatus qualityStatus = ImportQualityStatus::ok;
};
std::vector<Place> places(DatabaseWriter& writer);

// Every article's id and source address, in id order.
std::vector<std::pair<std::int64_t, std::string>> sourceUrls(DatabaseWriter& writer);

// Every article's id, title (one of another type as kUnreadableArticleTitle) and source address,
// handed over one at a time, for a search that keeps none of them.
void eachSearchText(DatabaseWriter& writer,
                    const std::function<void(std::int64_t id, std::string_view title, std::string_view sourceUrl)>& each);

// The removed articles with what the recently removed list shows of them (id, title, source
// address, creation, import and removal times), most recently updated first; no text.
std::vector<Article> removed(DatabaseWriter& writer);

}  // namespace article_light_reads

}  // namespace ls

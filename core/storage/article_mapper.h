#pragma once

// Turns a result row of the article query into an Article, and tests whether an article exists
// inside a write transaction.
//
// Columns are read by result name. Required columns (id, texts, counts) must hold their type: a
// NULL or a value of another type fails with the toolkit's DatabaseError rather than yield a
// partial record. Everything else reads leniently, as stored data may come from older versions:
// an unknown kind reads as text, an unknown quality status as ok, an unknown reading status as
// new; an unreadable created or updated time as the time of reading, any other unreadable time as
// absent; a warning or tag list that is not a JSON list of strings as empty, unknown warnings are
// dropped; a NULL or missing score as 0 and a NULL or missing optional text as empty.
//
// A row that holds a value of another type where a required one is (a NULL or BLOB title, a
// BLOB topic: put there by another program or a hand edit) is one unreadable article, not a
// failed read: it maps to an article with its id, its times and place in the library, the title
// kUnreadableArticleTitle and nothing else, and is logged once per run.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/statement_arguments.h"
#include "core/records/article.h"
#include "core/time/clock.h"

namespace ls {

class Connection;
class Row;

inline constexpr std::string_view kUnreadableArticleTitle = "（无法读取的文章）";

struct ArticleMapper {
  static Article article(const Row& row, const Clock& clock = *SystemClock::shared());
  // "SELECT id FROM articles WHERE id = ?" on a connection inside a transaction.
  static bool exists(Connection& db, std::int64_t id);
};

// The article query: every read of whole articles uses it, with one of these tails. It derives
// highlightCount and readingStatus, which are never stored.
namespace article_query {

// listSummaries, summaryById: the list, or one article, with only the first 240 characters of the
// content (content_preview) and no HTML or translation.
enum class Tail { byId, list, byDedupUrl, listSummaries, summaryById };

const std::string& sql(Tail tail);

// Runs the query and maps every row in place (no row copies), in row order.
std::vector<Article> fetch(Connection& db, Tail tail, const StatementArguments& arguments,
                           const Clock& clock);

// The same rows handed over one at a time, each gone before the next is read: a reader that keeps
// only part of each never holds the whole list.
void forEach(Connection& db, Tail tail, const StatementArguments& arguments, const Clock& clock,
             const std::function<void(Article&&)>& each);

}  // namespace article_query

}  // namespace ls

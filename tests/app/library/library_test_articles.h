/*
 * Fixes one moment as the present and dates articles back from it, so a built article is thirty
 * days old whenever the tests run.
 */
#pragma once

// Small article values for the library's rule tests.

#include <cstdint>
#include <optional>
#include <string>

#include "core/records/article.h"
#include "core/time/timestamp.h"

namespace ls::test {

// 2026-03-10T12:00:00Z, a Tuesday.
inline Timestamp libraryNow() { return *parseTimestamp("2026-03-10T12:00:00Z"); }

inline Timestamp daysBefore(Timestamp from, double days) {
  // Days may be fractional or negative: 0.1 goes back 8640 seconds, and -1 gives a time one day
  // later.
  return from - std::chrono::duration_cast<Timestamp::duration>(std::chrono::duration<double>(days * 86400.0));
}

inline Article libraryArticle(std::int64_t id, std::string title = "标题", std::string sourceUrl = "") {
  Article article;
  article.id = id;
  article.title = std::move(title);
  article.sourceUrl = std::move(sourceUrl);
  article.createdAt = daysBefore(libraryNow(), 30);
  article.updatedAt = article.createdAt;
  return article;
}

}  // namespace ls::test

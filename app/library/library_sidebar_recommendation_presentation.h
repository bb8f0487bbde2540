#pragma once

// The inbox's recommendation sections and the tooltip that explains an article's score. Pure.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/library/listed_article.h"
#include "core/records/article.h"
#include "core/time/timestamp.h"

namespace ls {

struct LibrarySidebarRecommendationGroups {
  std::vector<Article> highlyRecommended;
  std::vector<Article> lowRecommendation;
};

namespace LibrarySidebarRecommendationPresentation {

// Whether the article's final score is a finite number of at least 33.
bool isHighlyRecommended(const Article& article, Timestamp now);
bool isHighlyRecommended(const ListedArticle& article, Timestamp now);
LibrarySidebarRecommendationGroups groups(std::span<const Article> articles, Timestamp now);
std::string hoverReason(const Article& article, Timestamp now);
std::string hoverReason(const ListedArticle& article, Timestamp now);

std::string storedValueReason(const Article& article);
std::optional<std::string> currentTimelinessReason(const Article& article, Timestamp now);
std::optional<std::string> behaviorReason(const Article& article);
std::string ageLabel(double days);
std::string signedText(std::int64_t value);
// Rounded half away from zero; nothing for a value that is not finite or lies outside 64 bits.
std::optional<std::int64_t> integerPart(double value);

}  // namespace LibrarySidebarRecommendationPresentation
}  // namespace ls

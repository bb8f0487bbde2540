#pragma once

// The texts of an article row: title, reading progress, topic, WeChat group badge and source, and
// which marks the row shows. Pure; nothing here fails.

#include <optional>
#include <string>

#include "app/library/listed_article.h"
#include "core/records/article.h"

namespace ls {

struct ArticleRowImportBadge {
  std::string label = "导入不完整";
  std::string reason;
  std::string actionTitle = "移除";
  bool operator==(const ArticleRowImportBadge&) const = default;
};

// The marks under a row's title, each present only when it applies.
struct ArticleRowMarks {
  std::optional<ArticleRowImportBadge> importBadge;
  std::optional<std::string> weChatGroupBadge;
  std::optional<std::string> sourceLabel;
  std::optional<std::string> highlightCountLabel;  // "3 摘抄"
  std::optional<std::string> progressLabel;        // "读到 45%"
  bool operator==(const ArticleRowMarks&) const = default;
};

namespace ArticleRowPresentation {

// Where a rule takes either, it reads a whole article or the one the list keeps alike.
std::string displayTitle(const Article& article);
std::string displayTitle(const ListedArticle& article);
// A reading position from 0 to 1; nothing at or below 0.01 or when not a number.
std::optional<std::string> progressPercentLabel(std::optional<double> position);
// The stored topic, else the rule-based classifier's; nothing for the unclassified topic. May run
// on any thread.
std::optional<std::string> topicLabel(const Article& article);
std::optional<std::string> weChatGroupBadge(const Article& article);
std::optional<std::string> sourceLabel(const Article& article);

// The topic mark comes from the row's own cache and is not part of these.
ArticleRowMarks marks(const Article& article, bool founderFeaturesEnabled,
                      const std::optional<std::string>& progressPercentLabel, const std::string& importReviewReason);
ArticleRowMarks marks(const ListedArticle& article, bool founderFeaturesEnabled,
                      const std::optional<std::string>& progressPercentLabel, const std::string& importReviewReason);

}  // namespace ArticleRowPresentation
}  // namespace ls

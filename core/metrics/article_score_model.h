#pragma once

// The article's value score (investment keywords, investment hosts, the vault's topics and
// length), its timeliness class with a decaying bonus, and the final ranking score. Pure.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/article.h"
#include "core/records/json_coding.h"
#include "core/time/timestamp.h"

namespace ls {

enum class TimelinessClass { flash, market, analysis, evergreen, unclassified };

std::string_view toRaw(TimelinessClass value);
std::optional<TimelinessClass> timelinessClassFromRaw(std::string_view raw);
std::string_view label(TimelinessClass value);
std::span<const TimelinessClass> allTimelinessClasses();
// As the raw value; decoding an unknown text throws.
void to_json(Json& json, TimelinessClass value);
void from_json(const Json& json, TimelinessClass& value);

struct ArticleScoreComponents {
  double valueScore = 0;  // 4 to 60
  TimelinessClass timelinessClass = TimelinessClass::unclassified;
  double timelinessBonus = 0;  // the class's bonus when scored
  std::string reason;          // stored as the article's scoreReason
  friend bool operator==(const ArticleScoreComponents&, const ArticleScoreComponents&) = default;
};

struct ArticleScoreModel {
  static constexpr std::int64_t longArticleWordCountThreshold = 3000;
  static constexpr double highRecommendationThresholdV2 = 33.0;

  // In list order, which decides the keywords a reason names.
  static const std::vector<std::string>& investmentKeywords();
  // Six news, market-data and investor-community sites, five exchanges and WeChat's article host.
  static const std::set<std::string>& investmentDomains();
  static constexpr std::string_view wechatArticleHost = "mp.weixin.qq.com";

  struct ValueScore {
    double score = 0;
    std::vector<std::string> reasonParts;
  };

  static ArticleScoreComponents components(std::string_view title, std::string_view bodyExcerpt,
                                           std::string_view sourceDomain, std::int64_t wordCount,
                                           const std::set<std::string>& vaultTopics);
  static TimelinessClass classifyTimeliness(std::string_view title, std::string_view bodyExcerpt,
                                            std::string_view sourceDomain, std::int64_t wordCount);
  static ValueScore valueScore(std::string_view title, std::string_view bodyExcerpt, std::string_view sourceDomain,
                               std::int64_t wordCount, const std::set<std::string>& vaultTopics);
  static double timelinessBonus(TimelinessClass value);
  static double decay(TimelinessClass value, double ageDays);
  static Timestamp baseTime(const Article& article);
  static double behaviorAdjust(const Article& article);
  static double finalScore(const Article& article, Timestamp now);

  // Lower case without a leading "www."; shared with the relevance scorer.
  static std::string normalizedHost(std::string_view host);
  static bool isInvestmentHost(std::string_view normalizedHost);  // WeChat's host excluded
};

}  // namespace ls

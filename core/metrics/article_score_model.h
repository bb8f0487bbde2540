#pragma once

// The article's value score (investment keywords, investment hosts, the vault's topics and
// length), its timeliness class with a decaying bonus, and the final ranking score. Pure.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/metrics/interval_seconds.h"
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
// A record's class, stored raw (an unknown text is unclassified) or already decoded.
inline TimelinessClass timelinessClassOf(std::string_view raw) {
  return timelinessClassFromRaw(raw).value_or(TimelinessClass::unclassified);
}
inline TimelinessClass timelinessClassOf(TimelinessClass value) { return value; }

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
  // Over an Article or any record that names the fields these read as the Article does.
  template <class Record>
  static Timestamp baseTime(const Record& article) {
    if (article.publishedAt) return *article.publishedAt;
    if (article.lastImportedAt) return *article.lastImportedAt;
    return article.createdAt;
  }
  template <class Record>
  static double behaviorAdjust(const Record& article) {
    double adjust = article.highlightCount > 0 ? 5 : 0;
    if (article.wordCount > longArticleWordCountThreshold && article.readingStatus == ReadingStatus::new_) adjust -= 5;
    return adjust;
  }
  template <class Record>
  static double finalScore(const Record& article, Timestamp now) {
    const TimelinessClass timeliness = timelinessClassOf(article.timelinessClass);
    const double ageSeconds = std::max(0.0, metrics_detail::intervalSeconds(baseTime(article), now));
    return behaviorAdjust(article) + article.valueScore +
           article.timelinessBonus * decay(timeliness, ageSeconds / 86400.0);
  }

  // Lower case without a leading "www."; shared with the relevance scorer.
  static std::string normalizedHost(std::string_view host);
  static bool isInvestmentHost(std::string_view normalizedHost);  // WeChat's host excluded
};

}  // namespace ls

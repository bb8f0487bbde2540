/*
 * Splits articles into highly recommended and low sections and builds the tooltip that explains a
 * score. The logic sits in templates that serve both Article and ListedArticle, with thin
 * overloads as the public face. The tooltip joins up to three parts: the value, the timeliness as
 * decayed by now, and the adjustment for behaviour. Time comes in as a parameter and no state is
 * kept here, so a caller has to ask again for the text to age.
 */
#include "app/library/library_sidebar_recommendation_presentation.h"

#include <cmath>

#include "core/importing/import_source_hosts.h"
#include "core/metrics/article_score_model.h"
#include "core/text/text.h"

namespace ls::LibrarySidebarRecommendationPresentation {

namespace {

constexpr std::string_view kMiddleDot = "·";
constexpr std::string_view kJoiner = " · ";

template <class Record>
TimelinessClass classOf(const Record& article) {
  return timelinessClassOf(article.timelinessClass);
}

// 36 hours give 1.5 days. A base time in the future or a result that is not finite counts as 0, so
// such an article is treated as new.
template <class Record>
double ageDays(const Record& article, Timestamp now) {
  const double seconds = secondsSince1970(now) - secondsSince1970(ArticleScoreModel::baseTime(article));
  const double days = seconds / 86400.0;
  return std::isfinite(days) && days > 0 ? days : 0.0;
}

template <class Record>
bool isHighlyRecommendedOf(const Record& article, Timestamp now) {
  // The app's own samples are short and match no interest: unfolded, so that a new library
  // shows them, whatever they score.
  if (builtInSampleOf(article)) return true;
  const double score = ArticleScoreModel::finalScore(article, now);
  // Without the finite check an infinite score would pass the threshold.
  return std::isfinite(score) && score >= ArticleScoreModel::highRecommendationThresholdV2;
}

}  // namespace

bool isHighlyRecommended(const Article& article, Timestamp now) { return isHighlyRecommendedOf(article, now); }
bool isHighlyRecommended(const ListedArticle& article, Timestamp now) { return isHighlyRecommendedOf(article, now); }

// Each article is copied into exactly one group, and the input order is kept within both.
LibrarySidebarRecommendationGroups groups(std::span<const Article> articles, Timestamp now) {
  LibrarySidebarRecommendationGroups result;
  for (const Article& article : articles)
    (isHighlyRecommended(article, now) ? result.highlyRecommended : result.lowRecommendation).push_back(article);
  return result;
}

std::optional<std::int64_t> integerPart(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double rounded = std::round(value);
  // Converting a double outside the 64-bit range is undefined; such scores do not arise.
  if (rounded < -9.2e18 || rounded > 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(rounded);
}

// 5 gives "+5", while 0 and -3 keep their plain form.
std::string signedText(std::int64_t value) { return value >= 1 ? "+" + std::to_string(value) : std::to_string(value); }

// Days are floored, not rounded: 0.9 is still today and 1.9 is one day ago.
std::string ageLabel(double days) {
  const double whole = std::isfinite(days) ? std::floor(days) : 0.0;
  if (whole < 1) return "今天";
  return std::to_string(integerPart(whole).value_or(0)) + " 天前";
}

namespace {

// Cuts the stored reason at the middle dots and returns the first trimmed piece that begins with
// the value label: "时效 +5 · 价值 72" gives "价值 72". With no such piece the text is built from
// valueScore, and a score that is not finite shows as 0.
template <class Record>
std::string storedValueReasonOf(const Record& article) {
  std::string_view reason = scoreReasonOf(article);
  std::size_t start = 0;
  while (start <= reason.size()) {
    std::size_t end = reason.find(kMiddleDot, start);
    if (end == std::string_view::npos) end = reason.size();
    std::string piece = text::trimWhitespace(reason.substr(start, end - start));
    if (text::startsWith(piece, "价值 ")) return piece;
    // The dot takes more than one byte in UTF-8, so the step is its size and not 1. After the last
    // piece this puts start past the end, which ends the loop.
    start = end + kMiddleDot.size();
  }
  return "价值 " + std::to_string(integerPart(article.valueScore).value_or(0));
}

// Worked out afresh from the bonus and the age, not read from the stored reason. A bonus of 10
// with a decay of 0.5 shows +5; once the product rounds to 0 the part is left out.
template <class Record>
std::optional<std::string> currentTimelinessReasonOf(const Record& article, Timestamp now) {
  const TimelinessClass klass = classOf(article);
  const double age = ageDays(article, now);
  auto value = integerPart(article.timelinessBonus * ArticleScoreModel::decay(klass, age));
  if (!value || *value == 0) return std::nullopt;
  return "时效 " + signedText(*value) + "（" + std::string(label(klass)) + "，" + ageLabel(age) + "）";
}

template <class Record>
std::optional<std::string> behaviorReasonOf(const Record& article) {
  auto value = integerPart(ArticleScoreModel::behaviorAdjust(article));
  if (!value || *value == 0) return std::nullopt;
  // The sign picks the label: 4 gives "摘抄 +4" and -6 gives "超长未读 -6".
  return (*value > 0 ? "摘抄 " : "超长未读 ") + signedText(*value);
}

template <class Record>
std::string hoverReasonOf(const Record& article, Timestamp now) {
  std::string tooltip = storedValueReasonOf(article);
  if (auto timeliness = currentTimelinessReasonOf(article, now)) tooltip += std::string(kJoiner) + *timeliness;
  if (auto behaviour = behaviorReasonOf(article)) tooltip += std::string(kJoiner) + *behaviour;
  return tooltip;
}

}  // namespace

std::string storedValueReason(const Article& article) { return storedValueReasonOf(article); }
std::optional<std::string> currentTimelinessReason(const Article& article, Timestamp now) {
  return currentTimelinessReasonOf(article, now);
}
std::optional<std::string> behaviorReason(const Article& article) { return behaviorReasonOf(article); }
std::string hoverReason(const Article& article, Timestamp now) { return hoverReasonOf(article, now); }
std::string hoverReason(const ListedArticle& article, Timestamp now) { return hoverReasonOf(article, now); }

}  // namespace ls::LibrarySidebarRecommendationPresentation

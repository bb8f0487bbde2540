/*
 * Turns keyword hits and the source host into points, then scales them into a score whose reason
 * is built from the same findings.
 */
#include "core/metrics/investment_relevance_scorer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/metrics/article_score_model.h"
#include "core/text/text.h"

namespace ls {

InvestmentRelevanceScore InvestmentRelevanceScorer::score(std::string_view title, std::string_view bodyExcerpt,
                                                         std::string_view sourceDomain) {
  std::int64_t points = 0;
  std::vector<std::string> keywords;
  for (const std::string& keyword : ArticleScoreModel::investmentKeywords()) {
    if (text::containsIgnoringCase(title, keyword)) {
      points += 3;
    } else if (text::containsIgnoringCase(bodyExcerpt, keyword)) {
      points += 1;
    } else {
      continue;
    }
    keywords.push_back(keyword);
  }
  std::vector<std::string> parts;
  if (ArticleScoreModel::isInvestmentHost(ArticleScoreModel::normalizedHost(sourceDomain))) {
    // Multiplied by 5 below, these 20 points alone reach the cap of 100.
    points += 20;
    parts.push_back("投资信息源");
  }
  if (!keywords.empty()) {
    std::string part = "命中：";
    // Names the first four keywords; later ones still count towards the score.
    for (std::size_t i = 0; i < std::min<std::size_t>(keywords.size(), 4); ++i) part += (i ? "、" : "") + keywords[i];
    parts.push_back(part);
  }
  InvestmentRelevanceScore result;
  // One title hit and two excerpt hits make 3 + 1 + 1 = 5 points, so 25. No points gives 5, the
  // same as a single excerpt hit, and only the reason tells them apart.
  result.score = points == 0 ? 5 : static_cast<double>(std::min<std::int64_t>(points * 5, 100));
  if (parts.empty()) {
    result.reason = "非投资内容";
    return result;
  }
  result.reason = "推荐度 " + std::to_string(static_cast<std::int64_t>(result.score)) + "：";
  for (std::size_t i = 0; i < parts.size(); ++i) result.reason += (i ? "；" : "") + parts[i];
  return result;
}

}  // namespace ls

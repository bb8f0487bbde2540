#pragma once

// A quick offline relevance score (5 to 100, a multiple of 5) with a one-line reason: how much an
// article concerns investment, from the score model's keywords and investment hosts. Pure.

#include <string>
#include <string_view>

namespace ls {

struct InvestmentRelevanceScore {
  double score = 5;
  std::string reason;
  friend bool operator==(const InvestmentRelevanceScore&, const InvestmentRelevanceScore&) = default;
};

struct InvestmentRelevanceScorer {
  static InvestmentRelevanceScore score(std::string_view title, std::string_view bodyExcerpt,
                                        std::string_view sourceDomain);
};

}  // namespace ls

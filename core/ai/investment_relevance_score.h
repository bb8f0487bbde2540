#pragma once

// An article's relevance to investment decisions (a score from 0 to 100 and a one-line reason)
// is the metrics' record; the AI client returns the same record.

#if __has_include("core/metrics/investment_relevance_scorer.h")
#include "core/metrics/investment_relevance_scorer.h"
#else
#include <string>

namespace ls {

struct InvestmentRelevanceScore {
  double score = 5;
  std::string reason;
  friend bool operator==(const InvestmentRelevanceScore&, const InvestmentRelevanceScore&) = default;
};

}  // namespace ls
#endif

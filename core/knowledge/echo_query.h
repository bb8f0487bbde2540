#pragma once

// The text rules of echo: query terms weighted by where they come from (topic, title keywords,
// body keywords, the whole title), keywords taken from the middle of an article's first
// sentences, and the textual overlap of an excerpt with the article.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/article.h"

namespace ls {

struct EchoQuery {
  struct WeightedTerm {
    std::string term;
    double weight = 0;
    friend bool operator==(const WeightedTerm&, const WeightedTerm&) = default;
  };

  static constexpr double topicWeight = 3.0;
  static constexpr double titleKeywordWeight = 2.0;
  static constexpr double bodyKeywordWeight = 1.5;
  static constexpr double titleWeight = 1.0;

  // Topic, title keywords, body keywords and title, without duplicates (case and surrounding
  // white space ignored; the heavier entry stays).
  static std::vector<WeightedTerm> weightedTerms(const Article& article, std::size_t maxBodyKeywords,
                                                 std::size_t maxTitleKeywords);
  // From each of the text's first six sentences of four or more characters, the run of four
  // characters nearest its middle (white space dropped), skipping repeats and excluded texts.
  static std::vector<std::string> bodyKeywords(std::string_view text, const std::set<std::string>& excluding,
                                               std::size_t limit);
  static std::vector<WeightedTerm> dedupeWeighted(const std::vector<WeightedTerm>& terms);
  // 2 for every article term of four or more characters the excerpt holds whole, else 1 when it
  // holds a run of four of its characters.
  static int overlapScore(std::string_view corpusText, const Article& article);
  // The same with the article's terms already taken (weightedTerms with 4 and 3).
  static int overlapScore(std::string_view corpusText, const std::vector<WeightedTerm>& articleTerms);
};

}  // namespace ls

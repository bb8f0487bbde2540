#pragma once

// The markers a stored AI answer may carry besides what the model said to the reader: the
// follow-up questions the model appends between its own two markers, and the marker that ends an
// answer cut off by a new question. Whatever shows or writes an answer takes them out first.

#include <string>
#include <string_view>
#include <vector>

namespace ls {

struct ParsedAnswer {
  std::string visibleContent;
  std::vector<std::string> followUps;
  friend bool operator==(const ParsedAnswer&, const ParsedAnswer&) = default;
};

struct FollowUpExtractor {
  static constexpr std::string_view openMarker = "[[SUGGESTED_FOLLOWUPS]]";
  static constexpr std::string_view closeMarker = "[[/SUGGESTED_FOLLOWUPS]]";

  // Only the first block counts; without a closing marker the block runs to the end. An answer
  // without the opening marker comes back unchanged.
  static ParsedAnswer parse(std::string_view answer);
};

struct InterruptedAnswerMarker {
  static constexpr std::string_view marker = "[[LS_INTERRUPTED]]";

  struct Stripped {
    std::string visible;
    bool interrupted = false;
    friend bool operator==(const Stripped&, const Stripped&) = default;
  };
  // Removes the first marker and trims; a text without one comes back unchanged.
  static Stripped strip(std::string_view text);
};

// A stored answer as the reader reads it: without the follow-up block and the interruption
// marker, trimmed, and whether it was cut off.
InterruptedAnswerMarker::Stripped readableAnswer(std::string_view stored);

}  // namespace ls

#pragma once

// The markers a stored AI answer may carry besides what the model said to the reader: the
// follow-up questions the model appends between its own two markers, and how an answer cut off by
// a new question ends: in words since, with the app's own marker in answers stored before.
// Whatever shows or writes an answer takes them out first.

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
  // Ended answers stored before; never written any more.
  static constexpr std::string_view marker = "[[LS_INTERRUPTED]]";
  // The last line of an answer cut off by a new question, as stored, shown and exported.
  static constexpr std::string_view note = "_（回答被中断）_";

  struct Stripped {
    std::string visible;
    bool interrupted = false;
    friend bool operator==(const Stripped&, const Stripped&) = default;
  };
  // Removes the first marker, or else a closing note line, and trims; a text with neither comes
  // back unchanged.
  static Stripped strip(std::string_view text);
  // The answer cut off: what came (its open fence closed, so the note is no code) and the note.
  static std::string ended(std::string_view partial);
  // A stored answer with the old marker in the words it has now; others unchanged.
  static std::string inWords(std::string_view stored);
};

// A stored answer as the reader reads it: without the follow-up block and the interruption
// marker, trimmed, and whether it was cut off.
InterruptedAnswerMarker::Stripped readableAnswer(std::string_view stored);

}  // namespace ls

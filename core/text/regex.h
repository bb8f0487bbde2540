#pragma once

// The one wrapper over ICU regular expressions. A Regex is compiled once (typically as a
// function-local static) and is safe to use from many threads at once. Offsets are byte offsets
// into the UTF-8 subject. "(?i)" and the other inline flags work as ICU defines them.
//
// Invalid UTF-8 in a subject matches as U+FFFD, one per ill-formed sequence (so "." or "\uFFFD"
// matches it). Match offsets and views still refer to the caller's bytes, so a group may hold the
// invalid bytes as they stand; the texts that replaceAll, replaceFirst and split build are valid
// UTF-8, with U+FFFD in place of each invalid sequence. A RegexMatch views the caller's text and
// lives no longer than it.
//
// Each search is bounded: ICU's backtracking memory is capped (256 MB) and so is its time (about
// two seconds of runaway backtracking). A search that meets either limit ends as if there were no
// further match: find gives nothing, findAll and split stop there, and the replacements leave the
// rest of the text as it was.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ls {

class RegexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RegexMatch {
  struct Group {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool matched = false;
  };
  // groups[0] is the whole match.
  std::vector<Group> groups;
  std::string_view subject;

  std::size_t begin() const { return groups[0].begin; }
  std::size_t end() const { return groups[0].end; }
  // The text of group `index`; empty when it did not take part or does not exist.
  std::string_view group(std::size_t index = 0) const;
  bool matched(std::size_t index) const { return index < groups.size() && groups[index].matched; }
};

class Regex {
 public:
  enum Flags : unsigned {
    None = 0,
    CaseInsensitive = 1u << 0,
    DotAll = 1u << 1,
    Multiline = 1u << 2,
  };

  // Throws RegexError for a pattern ICU does not accept. A moved-from Regex matches nothing.
  explicit Regex(std::string_view pattern, unsigned flags = None);
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;

  const std::string& pattern() const { return pattern_; }

  // Whether the pattern occurs anywhere in the text.
  bool search(std::string_view text) const;
  // Whether the pattern matches the whole text.
  bool matches(std::string_view text) const;
  // The first match at or after byte offset `from` (look-behind still sees the text before it);
  // nothing when `from` is past the end.
  std::optional<RegexMatch> find(std::string_view text, std::size_t from = 0) const;
  std::vector<RegexMatch> findAll(std::string_view text) const;
  // Replaces every match; the template uses ICU's syntax: "$1" (the longest run of digits that names
  // a group), "${name}", "\\$" for a dollar sign, "\\uhhhh". Throws RegexError for a template that
  // names no existing group or has a "$" followed by neither.
  std::string replaceAll(std::string_view text, std::string_view replacementTemplate) const;
  std::string replaceFirst(std::string_view text, std::string_view replacementTemplate) const;
  // Replaces every match by what the callback returns, taken literally.
  std::string replaceAll(std::string_view text, const std::function<std::string(const RegexMatch&)>& replacement) const;
  // The pieces between matches; empty pieces are kept, so n matches give n + 1 pieces.
  std::vector<std::string> split(std::string_view text) const;

  // Escapes text so that it matches itself literally.
  static std::string escape(std::string_view text);

 private:
  struct Impl;
  std::string replaceByTemplate(std::string_view text, std::string_view replacementTemplate, bool all) const;

  std::string pattern_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ls

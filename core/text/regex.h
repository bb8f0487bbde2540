#pragma once

// The one wrapper over ICU regular expressions. A Regex is compiled once (typically as a
// function-local static) and is safe to use from many threads at once. Offsets are byte offsets
// into the UTF-8 subject. "(?i)" and the other inline flags work as ICU defines them.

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

  // Throws RegexError for a pattern ICU does not accept.
  explicit Regex(std::string_view pattern, unsigned flags = None);
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;

  const std::string& pattern() const { return pattern_; }

  // Whether the pattern occurs anywhere in the text.
  bool search(std::string_view text) const;
  // Whether the pattern matches the whole text.
  bool matches(std::string_view text) const;
  // The first match at or after byte offset `from`.
  std::optional<RegexMatch> find(std::string_view text, std::size_t from = 0) const;
  std::vector<RegexMatch> findAll(std::string_view text) const;
  // Replaces every match; the template uses ICU's syntax ("$1", "\\$" for a dollar sign).
  std::string replaceAll(std::string_view text, std::string_view replacementTemplate) const;
  std::string replaceFirst(std::string_view text, std::string_view replacementTemplate) const;
  // Replaces every match by what the callback returns, taken literally.
  std::string replaceAll(std::string_view text, const std::function<std::string(const RegexMatch&)>& replacement) const;
  // The pieces between matches; empty pieces are kept.
  std::vector<std::string> split(std::string_view text) const;

  // Escapes text so that it matches itself literally.
  static std::string escape(std::string_view text);

 private:
  struct Impl;
  std::string pattern_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ls

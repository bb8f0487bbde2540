#include "core/text/regex.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include <unicode/regex.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include "core/text/text.h"
#include "core/text/utf8.h"

namespace ls {

namespace {

// Backtracking memory one match may use. ICU keeps its backtrack stack on the heap, so this bounds
// memory, not the thread's stack; lazy loops over a whole page need tens of megabytes.
constexpr std::int32_t kStackLimitBytes = 256 * 1024 * 1024;
// ICU counts time in its own steps (10000 is about two seconds here): a bound for runaway backtracking,
// generous enough that no sensible pattern over a large page meets it.
constexpr std::int32_t kTimeLimitSteps = 10000;
// Matchers are pooled for reuse; one that worked on a long subject may hold a large backtrack
// stack, so it is released instead of kept.
constexpr std::size_t kPoolSize = 8;
constexpr std::size_t kPoolSubjectLimit = 64 * 1024;

std::string icuMessage(UErrorCode status) { return u_errorName(status); }

// The subject as ICU sees it. Invalid UTF-8 is matched as U+FFFD: ICU works on a repaired copy,
// and offsets are mapped back to the caller's bytes, so every offset and view a match carries
// refers to the text the caller passed.
class Subject {
 public:
  explicit Subject(std::string_view original) : original_(original), text_(original) {
    std::size_t i = text::detail::validPrefixLength(original);
    if (i == original.size()) return;
    storage_.reserve(original.size() + 16);
    storage_.append(original.substr(0, i));
    const std::uint8_t* s = text::detail::bytes(original);
    while (i < original.size()) {
      const std::size_t start = i;
      std::int64_t at = static_cast<std::int64_t>(i);
      UChar32 c;
      U8_NEXT(s, at, static_cast<std::int64_t>(original.size()), c);
      i = static_cast<std::size_t>(at);
      if (c < 0) {
        fixes_.push_back({start, i, storage_.size()});
        storage_.append("\xEF\xBF\xBD");
      } else {
        storage_.append(original.substr(start, i - start));
      }
    }
    text_ = storage_;
  }

  std::string_view original() const { return original_; }
  // What ICU matches: valid UTF-8.
  std::string_view text() const { return text_; }

  std::size_t toOriginal(std::size_t at) const {
    const auto it = std::partition_point(fixes_.begin(), fixes_.end(), [&](const Fix& f) { return f.textBegin < at; });
    if (it == fixes_.begin()) return at;
    const Fix& f = *(it - 1);
    const std::size_t textEnd = f.textBegin + 3;
    return at <= textEnd ? f.originalEnd : f.originalEnd + (at - textEnd);
  }

  // A caller's offset inside an invalid sequence moves to the end of that sequence; one inside a
  // valid character moves to the start of the next character.
  std::size_t toText(std::size_t at) const {
    at = std::min(at, original_.size());
    std::size_t mapped = at;
    const auto it = std::partition_point(fixes_.begin(), fixes_.end(), [&](const Fix& f) { return f.originalBegin < at; });
    if (it != fixes_.begin()) {
      const Fix& f = *(it - 1);
      mapped = at < f.originalEnd ? f.textBegin + 3 : f.textBegin + 3 + (at - f.originalEnd);
    }
    while (mapped < text_.size() && U8_IS_TRAIL(static_cast<std::uint8_t>(text_[mapped]))) ++mapped;
    return mapped;
  }

 private:
  struct Fix {
    std::size_t originalBegin;
    std::size_t originalEnd;
    std::size_t textBegin;  // the U+FFFD's three bytes start here
  };
  std::string_view original_;
  std::string_view text_;
  std::string storage_;
  std::vector<Fix> fixes_;
};

// One piece of a parsed replacement template: literal text, or a group's text.
struct TemplatePiece {
  std::string literal;
  std::int32_t group = -1;
};

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::string_view RegexMatch::group(std::size_t index) const {
  if (!matched(index)) return {};
  const Group& g = groups[index];
  if (g.begin > g.end || g.end > subject.size()) return {};
  return subject.substr(g.begin, g.end - g.begin);
}

struct Regex::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;
  std::int32_t groupCount = 0;
  std::mutex mutex;
  std::vector<std::unique_ptr<icu::RegexMatcher>> idle;

  // A matcher set on `subject` for the duration of one call; returned to the pool afterwards.
  class Lease {
   public:
    Lease(Impl& impl, const Subject& subject) : impl_(impl), subjectSize_(subject.text().size()) {
      {
        std::lock_guard lock(impl_.mutex);
        if (!impl_.idle.empty()) {
          matcher_ = std::move(impl_.idle.back());
          impl_.idle.pop_back();
        }
      }
      UErrorCode status = U_ZERO_ERROR;
      if (!matcher_) {
        matcher_.reset(impl_.pattern->matcher(status));
        if (U_FAILURE(status) || !matcher_) {
          matcher_.reset();
          return;
        }
        matcher_->setStackLimit(kStackLimitBytes, status);
        matcher_->setTimeLimit(kTimeLimitSteps, status);
      }
      status = U_ZERO_ERROR;
      UText ut = UTEXT_INITIALIZER;
      utext_openUTF8(&ut, subject.text().data(), static_cast<std::int64_t>(subject.text().size()), &status);
      matcher_->reset(&ut);  // takes its own shallow clone of the UText
      utext_close(&ut);
      if (U_FAILURE(status)) matcher_.reset();
    }
    ~Lease() {
      if (!matcher_ || subjectSize_ > kPoolSubjectLimit) return;
      std::lock_guard lock(impl_.mutex);
      if (impl_.idle.size() < kPoolSize) impl_.idle.push_back(std::move(matcher_));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    // Null when ICU could not make a matcher (out of memory): the call finds nothing.
    icu::RegexMatcher* get() const { return matcher_.get(); }

   private:
    Impl& impl_;
    std::size_t subjectSize_;
    std::unique_ptr<icu::RegexMatcher> matcher_;
  };
};

namespace {

// The current match of `matcher`, with offsets in the caller's bytes.
RegexMatch currentMatch(icu::RegexMatcher& matcher, const Subject& subject) {
  RegexMatch match;
  match.subject = subject.original();
  const std::int32_t count = matcher.groupCount();
  match.groups.resize(static_cast<std::size_t>(count) + 1);
  for (std::int32_t g = 0; g <= count; ++g) {
    UErrorCode status = U_ZERO_ERROR;
    const std::int64_t begin = matcher.start64(g, status);
    const std::int64_t end = matcher.end64(g, status);
    if (U_FAILURE(status) || begin < 0 || end < begin) continue;
    auto& group = match.groups[static_cast<std::size_t>(g)];
    group.begin = subject.toOriginal(static_cast<std::size_t>(begin));
    group.end = subject.toOriginal(static_cast<std::size_t>(end));
    group.matched = true;
  }
  return match;
}

// Calls `onMatch(matcher)` for each match in order until it returns false. A hit time or
// memory limit ends the search as if there were no further match.
template <typename OnMatch>
void forEachMatch(icu::RegexMatcher* matcher, OnMatch onMatch) {
  if (matcher == nullptr) return;
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    if (!matcher->find(status) || U_FAILURE(status)) return;
    if (!onMatch(*matcher)) return;
  }
}

std::vector<TemplatePiece> parseTemplate(const icu::RegexPattern& pattern, std::int32_t groupCount, std::string_view raw) {
  std::string storage;
  const std::string_view tpl = text::detail::validView(raw, storage);
  std::vector<TemplatePiece> pieces(1);
  auto fail = [&](const std::string& why) {
    throw RegexError("invalid replacement template \"" + std::string(tpl) + "\": " + why);
  };
  std::size_t i = 0;
  while (i < tpl.size()) {
    const char c = tpl[i++];
    if (c == '\\') {
      if (i >= tpl.size()) break;  // a lone trailing backslash is dropped, as ICU does
      const char next = tpl[i];
      const std::size_t digits = next == 'u' ? 4 : next == 'U' ? 8 : 0;
      if (digits > 0 && i + 1 + digits <= tpl.size() &&
          std::all_of(tpl.begin() + static_cast<std::ptrdiff_t>(i + 1),
                      tpl.begin() + static_cast<std::ptrdiff_t>(i + 1 + digits), isHex)) {
        const auto value = std::stoul(std::string(tpl.substr(i + 1, digits)), nullptr, 16);
        pieces.back().literal += text::fromCodePoint(static_cast<char32_t>(value));
        i += 1 + digits;
      } else {
        pieces.back().literal.push_back(next);
        ++i;
      }
      continue;
    }
    if (c != '$') {
      pieces.back().literal.push_back(c);
      continue;
    }
    std::int32_t group = -1;
    if (i < tpl.size() && tpl[i] == '{') {
      const std::size_t close = tpl.find('}', i);
      if (close == std::string_view::npos) fail("unterminated group name");
      const std::string name(tpl.substr(i + 1, close - i - 1));
      UErrorCode status = U_ZERO_ERROR;
      group = pattern.groupNumberFromName(name.c_str(), static_cast<std::int32_t>(name.size()), status);
      if (U_FAILURE(status)) fail("no group named \"" + name + "\"");
      i = close + 1;
    } else {
      // The longest run of digits that still names an existing group.
      std::int32_t number = 0;
      std::size_t digits = 0;
      while (i < tpl.size() && tpl[i] >= '0' && tpl[i] <= '9') {
        const std::int32_t extended = number * 10 + (tpl[i] - '0');
        if (extended > groupCount) break;
        number = extended;
        ++digits;
        ++i;
      }
      if (digits == 0) {
        fail(i < tpl.size() && tpl[i] >= '0' && tpl[i] <= '9' ? "no such group" : "\"$\" must be followed by a group");
      }
      group = number;
    }
    pieces.back().group = group;
    pieces.emplace_back();
  }
  return pieces;
}

void appendExpansion(std::string& out, const std::vector<TemplatePiece>& pieces, icu::RegexMatcher& matcher,
                     const Subject& subject) {
  for (const TemplatePiece& piece : pieces) {
    out += piece.literal;
    if (piece.group < 0) continue;
    UErrorCode status = U_ZERO_ERROR;
    const std::int64_t begin = matcher.start64(piece.group, status);
    const std::int64_t end = matcher.end64(piece.group, status);
    if (U_FAILURE(status) || begin < 0 || end < begin) continue;
    out.append(subject.text().substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
  }
}

std::size_t matchBegin(icu::RegexMatcher& matcher) {
  UErrorCode status = U_ZERO_ERROR;
  return static_cast<std::size_t>(std::max<std::int64_t>(0, matcher.start64(status)));
}

std::size_t matchEnd(icu::RegexMatcher& matcher) {
  UErrorCode status = U_ZERO_ERROR;
  return static_cast<std::size_t>(std::max<std::int64_t>(0, matcher.end64(status)));
}

// The subject with every match (or only the first) replaced by what `expand(out, matcher)` appends.
template <typename Expand>
std::string replaceMatches(icu::RegexMatcher* matcher, const Subject& subject, bool all, Expand expand) {
  std::string out;
  out.reserve(subject.text().size());
  std::size_t copied = 0;
  forEachMatch(matcher, [&](icu::RegexMatcher& match) {
    out.append(subject.text().substr(copied, matchBegin(match) - copied));
    expand(out, match);
    copied = matchEnd(match);
    return all;
  });
  out.append(subject.text().substr(copied));
  return out;
}

}  // namespace

Regex::Regex(std::string_view pattern, unsigned flags) : pattern_(pattern), impl_(std::make_unique<Impl>()) {
  std::string storage;
  const std::string_view valid = text::detail::validView(pattern, storage);
  std::uint32_t icuFlags = 0;
  if (flags & CaseInsensitive) icuFlags |= UREGEX_CASE_INSENSITIVE;
  if (flags & DotAll) icuFlags |= UREGEX_DOTALL;
  if (flags & Multiline) icuFlags |= UREGEX_MULTILINE;
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  UText ut = UTEXT_INITIALIZER;
  utext_openUTF8(&ut, valid.data(), static_cast<std::int64_t>(valid.size()), &status);
  impl_->pattern.reset(icu::RegexPattern::compile(&ut, icuFlags, parseError, status));
  utext_close(&ut);
  if (U_FAILURE(status) || !impl_->pattern) {
    std::string message = "invalid regular expression \"" + pattern_ + "\": " + icuMessage(status);
    if (parseError.offset >= 0) message += " at offset " + std::to_string(parseError.offset);
    throw RegexError(message);
  }
  std::unique_ptr<icu::RegexMatcher> first(impl_->pattern->matcher(status));
  if (U_FAILURE(status) || !first) throw RegexError("cannot match with \"" + pattern_ + "\": " + icuMessage(status));
  first->setStackLimit(kStackLimitBytes, status);
  first->setTimeLimit(kTimeLimitSteps, status);
  impl_->groupCount = first->groupCount();
  impl_->idle.push_back(std::move(first));
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::search(std::string_view text) const { return find(text).has_value(); }

bool Regex::matches(std::string_view text) const {
  if (!impl_) return false;
  const Subject subject(text);
  Impl::Lease lease(*impl_, subject);
  if (lease.get() == nullptr) return false;
  UErrorCode status = U_ZERO_ERROR;
  const bool matched = lease.get()->matches(status);
  return matched && U_SUCCESS(status);
}

std::optional<RegexMatch> Regex::find(std::string_view text, std::size_t from) const {
  if (!impl_ || from > text.size()) return std::nullopt;
  const Subject subject(text);
  Impl::Lease lease(*impl_, subject);
  icu::RegexMatcher* matcher = lease.get();
  if (matcher == nullptr) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  if (!matcher->find(static_cast<std::int64_t>(subject.toText(from)), status) || U_FAILURE(status)) {
    return std::nullopt;
  }
  return currentMatch(*matcher, subject);
}

std::vector<RegexMatch> Regex::findAll(std::string_view text) const {
  std::vector<RegexMatch> matches;
  if (!impl_) return matches;
  const Subject subject(text);
  Impl::Lease lease(*impl_, subject);
  forEachMatch(lease.get(), [&](icu::RegexMatcher& matcher) {
    matches.push_back(currentMatch(matcher, subject));
    return true;
  });
  return matches;
}

std::string Regex::replaceByTemplate(std::string_view text, std::string_view replacementTemplate, bool all) const {
  const Subject subject(text);
  if (!impl_) return std::string(subject.text());
  const auto pieces = parseTemplate(*impl_->pattern, impl_->groupCount, replacementTemplate);
  Impl::Lease lease(*impl_, subject);
  return replaceMatches(lease.get(), subject, all, [&](std::string& out, icu::RegexMatcher& matcher) {
    appendExpansion(out, pieces, matcher, subject);
  });
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacementTemplate) const {
  return replaceByTemplate(text, replacementTemplate, true);
}

std::string Regex::replaceFirst(std::string_view text, std::string_view replacementTemplate) const {
  return replaceByTemplate(text, replacementTemplate, false);
}

std::string Regex::replaceAll(std::string_view text,
                              const std::function<std::string(const RegexMatch&)>& replacement) const {
  const Subject subject(text);
  if (!impl_) return std::string(subject.text());
  Impl::Lease lease(*impl_, subject);
  return replaceMatches(lease.get(), subject, true, [&](std::string& out, icu::RegexMatcher& matcher) {
    out += text::toValidUtf8(replacement(currentMatch(matcher, subject)));
  });
}

std::vector<std::string> Regex::split(std::string_view text) const {
  const Subject subject(text);
  std::vector<std::string> pieces;
  std::size_t copied = 0;
  if (impl_) {
    Impl::Lease lease(*impl_, subject);
    forEachMatch(lease.get(), [&](icu::RegexMatcher& matcher) {
      const std::size_t begin = matchBegin(matcher);
      pieces.emplace_back(subject.text().substr(copied, begin - copied));
      copied = matchEnd(matcher);
      return true;
    });
  }
  pieces.emplace_back(subject.text().substr(copied));
  return pieces;
}

std::string Regex::escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x{";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
      out.push_back('}');
      continue;
    }
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || byte >= 0x80;
    // A backslash before any other ASCII character stands for that character, even under "(?x)".
    if (!word) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace ls

/*
 * Turns inline Markdown into escaped HTML in one left-to-right walk. richText checks the encoding
 * and starts a Renderer, whose render method looks at the current character, tries the construct
 * it could open, and writes it literally when that does not work out. Link labels and emphasised
 * text are rendered by recursive calls on a sub-range of the same source, all appending to one
 * output string. Text characters go through put, which escapes them and tracks blanks; tags are
 * appended directly. Remembered failed searches keep repeated openers cheap.
 */
#include "app/ui/markdown_inline.h"

#include <array>
#include <algorithm>
#include <map>
#include <vector>

#include "app/ui/external_link_policy.h"
#include "core/text/text.h"

namespace ls::MarkdownInline {
namespace {

// Nesting beyond this is drawn literally, which bounds the work on hostile input.
constexpr int kMaxDepth = 12;
// Link targets, titles and autolinks longer than this are text: no address is that long, and the
// bound keeps repeated unfinished links from rescanning the rest of the text.
constexpr std::size_t kMaxLinkScan = 4096;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// The four printable ASCII punctuation ranges, which are the characters a backslash can escape.
bool isAsciiPunct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// Good for one rendering, since run and take move the output away. It holds a view, so the source
// must outlive it.
class Renderer {
 public:
  Renderer(std::string_view source, bool keepWhitespace) : s_(source), keepWhitespace_(keepWhitespace) {}

  std::string run() {
    render(0, s_.size(), 0);
    return std::move(out_);
  }

  // Escapes a range without reading any Markdown in it; code spans, autolinks and the plain
  // fallback use it.
  void plain(std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) put(s_[i]);
  }
  std::string take() { return std::move(out_); }

 private:
  // The last enumerator is the count of the others and sizes the array of remembered failures in
  // render.
  enum Delimiter { strike, strongStar, strongUnderscore, emStar, emUnderscore, kinds };

  void put(char c) {
    switch (c) {
      case '&': out_ += "&amp;"; break;
      case '<': out_ += "&lt;"; break;
      case '>': out_ += "&gt;"; break;
      case '"': out_ += "&quot;"; break;
      case '\n':
        out_ += keepWhitespace_ ? "<br/>" : " ";
        // A blank that opens the next line would collapse after a break, so it counts as following
        // a blank.
        lastWasSpace_ = true;
        return;
      case '\r':
      case '\t':
      case ' ':
        // Rich text collapses runs of blanks; a no-break space after a blank keeps the run's width.
        out_ += keepWhitespace_ && lastWasSpace_ ? "&nbsp;" : " ";
        // With the blank just written, a tab is four spaces wide.
        if (keepWhitespace_ && c == '\t') out_ += "&nbsp;&nbsp;&nbsp;";
        lastWasSpace_ = true;
        return;
      default: out_ += c;
    }
    lastWasSpace_ = false;
  }

  // The offset of the first closer of `delimiter` in [from, to), for an opener just before
  // `from`; nothing when there is none. Failures are remembered per range, so repeated openers
  // never rescan the same text.
  std::optional<std::size_t> closer(std::string_view delimiter, std::size_t from, std::size_t to, bool underscore,
                                    std::size_t& noCloserFrom) {
    if (from >= noCloserFrom) return std::nullopt;
    const std::size_t n = delimiter.size();
    for (std::size_t q = from; q + n <= to; ++q) {
      if (s_[q] == '\\') {
        // Together with the loop's own step this passes the escaped character, so "\*" does not
        // close.
        ++q;
        continue;
      }
      if (s_.compare(q, n, delimiter) != 0) continue;
      // A closer needs text right before it: the last star in "*a *" closes nothing.
      if (q == from || isSpace(s_[q - 1])) continue;
      const bool doubled = q + n < to && s_[q + n] == delimiter[0];
      // A single delimiter next to its own kind belongs to a longer run. In "*a **b** c*" the
      // search passes both pairs and closes at the last star.
      if (n == 1 && (doubled || s_[q - 1] == delimiter[0])) continue;
      // In "***x***" the strong emphasis closes on the last two, leaving the inner "*x*".
      if (n == 2 && doubled) continue;
      // An underscore inside a word does not close: "_a_b_" is one emphasis around "a_b". The
      // whole source is consulted, not just the range, so the character beyond `to` counts.
      if (underscore && q + n < s_.size() && isAsciiAlnum(s_[q + n])) continue;
      return q;
    }
    noCloserFrom = from;
    return std::nullopt;
  }

  std::size_t findWithin(char c, std::size_t from, std::size_t to) const {
    const std::size_t limit = std::min(to, from + kMaxLinkScan);
    for (std::size_t q = from; q < limit; ++q)
      if (s_[q] == c) return q;
    return std::string_view::npos;
  }

  struct LinkParts {
    std::size_t labelBegin, labelEnd, destinationBegin, destinationEnd, end;
  };

  // Matching "]" of each "[" in [from, to), escapes skipped: one pass, so that many openers never
  // rescan the rest of the text.
  std::map<std::size_t, std::size_t> bracketPairs(std::size_t from, std::size_t to) const {
    std::map<std::size_t, std::size_t> pairs;
    std::vector<std::size_t> open;
    for (std::size_t q = from; q < to; ++q) {
      if (s_[q] == '\\') {
        ++q;
      } else if (s_[q] == '[') {
        open.push_back(q);
      } else if (s_[q] == ']' && !open.empty()) {
        // The innermost opener is paired first: "[a [b] c]" pairs 3 with 5 and 0 with 8.
        pairs[open.back()] = q;
        open.pop_back();
      }
    }
    return pairs;
  }

  // Reads "(destination "title")" after the label's closing bracket and returns offsets only.
  // Nothing is written, so after a failure the caller can still draw the bracket as text.
  std::optional<LinkParts> parseLink(std::size_t open, std::size_t to, const std::map<std::size_t, std::size_t>& pairs) {
    const auto found = pairs.find(open);
    if (found == pairs.end()) return std::nullopt;
    const std::size_t close = found->second;
    std::size_t q = close + 1;
    if (q >= to || s_[q] != '(') return std::nullopt;
    ++q;
    while (q < to && (s_[q] == ' ' || s_[q] == '\t')) ++q;
    std::size_t destinationBegin = q, destinationEnd = q;
    // Between angle brackets a destination may contain spaces and unbalanced parentheses.
    if (q < to && s_[q] == '<') {
      const std::size_t gt = findWithin('>', q + 1, to);
      if (gt == std::string_view::npos) return std::nullopt;
      destinationBegin = q + 1;
      destinationEnd = gt;
      q = gt + 1;
    } else {
      // Counts nested parentheses so that "a_(b)" stays whole; the first ")" at depth 0 ends the
      // destination.
      int parens = 0;
      while (q < to && !isSpace(s_[q]) && q - destinationBegin < kMaxLinkScan) {
        if (s_[q] == '(') ++parens;
        if (s_[q] == ')') {
          if (parens == 0) break;
          --parens;
        }
        ++q;
      }
      destinationEnd = q;
    }
    while (q < to && (s_[q] == ' ' || s_[q] == '\t')) ++q;
    // The title is passed over and dropped. It must end with the same quote character that opened
    // it.
    if (q < to && (s_[q] == '"' || s_[q] == '\'')) {
      const std::size_t end = findWithin(s_[q], q + 1, to);
      if (end == std::string_view::npos) return std::nullopt;
      q = end + 1;
      while (q < to && (s_[q] == ' ' || s_[q] == '\t')) ++q;
    }
    if (q >= to || s_[q] != ')') return std::nullopt;
    return LinkParts{open + 1, close, destinationBegin, destinationEnd, q + 1};
  }

  // Renders [from, to). The memos below are local to the call, because "no closer found" holds for
  // this range's end alone.
  void render(std::size_t from, std::size_t to, int depth) {
    std::array<std::size_t, kinds> noCloserFrom;
    // No failure yet: every offset is below npos, so the first search runs.
    noCloserFrom.fill(std::string_view::npos);
    std::map<std::size_t, std::size_t> noCodeCloserFrom;  // by backtick run length
    std::optional<std::map<std::size_t, std::size_t>> brackets;
    std::size_t nextGreater = std::string_view::npos;  // the first ">" after the last "<" looked at
    std::size_t i = from;
    while (i < to) {
      const char c = s_[i];
      // Before anything but punctuation the backslash falls through and is drawn itself.
      if (c == '\\' && i + 1 < to && isAsciiPunct(s_[i + 1])) {
        put(s_[i + 1]);
        i += 2;
        continue;
      }
      if (c == '`') {
        std::size_t run = 1;
        while (i + run < to && s_[i + run] == '`') ++run;
        std::size_t close = std::string_view::npos;
        auto memo = noCodeCloserFrom.find(run);
        // Skipped when an earlier search for the same run length failed from here or further left.
        if (memo == noCodeCloserFrom.end() || i + run < memo->second) {
          for (std::size_t q = i + run; q < to;) {
            if (s_[q] != '`') {
              ++q;
              continue;
            }
            std::size_t other = 0;
            while (q + other < to && s_[q + other] == '`') ++other;
            // Only a run of equal length closes, so the code in "``a`b``" is "a`b". Backslashes
            // mean nothing in this search.
            if (other == run) {
              close = q;
              break;
            }
            q += other;
          }
          if (close == std::string_view::npos) noCodeCloserFrom[run] = i + run;
        }
        if (close == std::string_view::npos) {
          // The whole run is written and passed at once, so its tail cannot open a shorter span.
          for (std::size_t k = 0; k < run; ++k) put('`');
          i += run;
          continue;
        }
        out_ += "<code>";
        plain(i + run, close);
        out_ += "</code>";
        // A blank after the span is written as an ordinary space even when the code ended in one.
        lastWasSpace_ = false;
        i = close + run;
        continue;
      }
      if (depth < kMaxDepth && (c == '[' || (c == '!' && i + 1 < to && s_[i + 1] == '['))) {
        const bool image = c == '!';
        // Built at the first bracket and reused for the rest of the range.
        if (!brackets) brackets = bracketPairs(from, to);
        if (auto parts = parseLink(image ? i + 1 : i, to, *brackets)) {
          // Images and refused addresses have no target; their label is still rendered, without an
          // anchor.
          const auto target = image ? std::nullopt
                                    : ExternalLinkPolicy::openableUrl(
                                          s_.substr(parts->destinationBegin, parts->destinationEnd - parts->destinationBegin));
          if (target) {
            out_ += "<a href=\"";
            // Escaped here and not through put, which could write blanks as no-break spaces and
            // would change lastWasSpace_.
            for (char t : *target) {
              if (t == '"') out_ += "&quot;";
              else if (t == '&') out_ += "&amp;";
              else if (t == '<') out_ += "&lt;";
              else if (t == '>') out_ += "&gt;";
              else out_ += t;
            }
            out_ += "\">";
          }
          render(parts->labelBegin, parts->labelEnd, depth + 1);
          if (target) out_ += "</a>";
          i = parts->end;
          continue;
        }
      }
      if (c == '<') {
        // Searched again only once the last hit lies behind. Without a hit it is set to `to`,
        // which stops further searches in this range.
        if (nextGreater == std::string_view::npos || nextGreater <= i) {
          nextGreater = s_.find('>', i + 1);
          if (nextGreater >= to) nextGreater = to;
        }
        const std::size_t gt = nextGreater;
        if (gt < to && gt - i <= kMaxLinkScan) {
          const std::string_view inside = s_.substr(i + 1, gt - i - 1);
          const std::string lowered = text::asciiLower(inside.substr(0, 8));
          const bool spaced = std::any_of(inside.begin(), inside.end(), isSpace);
          if (!spaced && (text::startsWith(lowered, "http://") || text::startsWith(lowered, "https://"))) {
            if (auto target = ExternalLinkPolicy::openableUrl(inside)) {
              out_ += "<a href=\"";
              for (char t : *target) out_ += t == '"' ? std::string("&quot;") : t == '&' ? std::string("&amp;") : std::string(1, t);
              out_ += "\">";
              plain(i + 1, gt);
              out_ += "</a>";
              i = gt + 1;
              continue;
            }
          }
        }
      }
      if (depth < kMaxDepth && (c == '~' || c == '*' || c == '_')) {
        const bool doubled = i + 1 < to && s_[i + 1] == c;
        const std::size_t n = doubled ? 2 : 1;
        // An opener needs a non-blank after it, and an underscore must not follow a letter or
        // digit, so "snake_case" stays as it is.
        const bool opens = i + n < to && !isSpace(s_[i + n]) &&
                           !(c == '_' && i > 0 && isAsciiAlnum(s_[i - 1]));
        // Strikethrough takes two tildes; a single one is text.
        if (opens && !(c == '~' && !doubled)) {
          Delimiter kind = c == '~' ? strike
                           : c == '*' ? (doubled ? strongStar : emStar)
                                      : (doubled ? strongUnderscore : emUnderscore);
          const std::string_view delimiter = s_.substr(i, n);
          // Each delimiter kind has its own slot, since a missing "**" says nothing about "*".
          if (auto close = closer(delimiter, i + n, to, c == '_', noCloserFrom[kind])) {
            const char* tag = c == '~' ? "s" : doubled ? "b" : "i";
            out_ += std::string("<") + tag + ">";
            render(i + n, *close, depth + 1);
            out_ += std::string("</") + tag + ">";
            i = *close + n;
            continue;
          }
        }
        // An unmatched pair is written as two characters in one go, so its second half is not
        // tried as a single delimiter.
        for (std::size_t k = 0; k < n; ++k) put(c);
        i += n;
        continue;
      }
      put(c);
      ++i;
    }
  }

  std::string_view s_;
  bool keepWhitespace_;
  // Starts true so that leading blanks, which rich text would drop, become no-break spaces when
  // whitespace is kept.
  bool lastWasSpace_ = true;
  std::string out_;
};

}  // namespace

std::optional<std::string> richText(std::string_view markdown, bool keepWhitespace) {
  if (!text::isValidUtf8(markdown)) return std::nullopt;
  return Renderer(markdown, keepWhitespace).run();
}

std::string plainRichText(std::string_view text, bool keepWhitespace) {
  // Must be a named local declared before the renderer, which keeps only a view of it.
  const std::string valid = text::toValidUtf8(text);
  Renderer renderer(valid, keepWhitespace);
  renderer.plain(0, valid.size());
  return renderer.take();
}

std::string richTextOrPlain(std::string_view markdown, bool keepWhitespace) {
  if (auto rich = richText(markdown, keepWhitespace)) return std::move(*rich);
  return plainRichText(markdown, keepWhitespace);
}

}  // namespace ls::MarkdownInline

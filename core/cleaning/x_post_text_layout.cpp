/*
 * Rewrites the text of X posts as paragraphs and lists, working from the rendered text stored in
 * an attribute instead of from the element's markup. normalizeXTweetTextLayout splits that text
 * into lines and feeds them in order to a PostTextBuilder, which holds one open paragraph and one
 * open list. The sentence and continuation tests decide whether a line joins the open paragraph or
 * begins another. A final flush has to follow the last line, or the open paragraph would be lost.
 */
#include "core/cleaning/x_post_text_layout.h"

#include <array>
#include <vector>

#include "core/cleaning/site_normalizers.h"
#include "core/html/document.h"
#include "core/html/element.h"
#include "core/html/selector.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls {
namespace {

// A previous line ending in one of these is unfinished. The array size must equal the number of
// entries: a spare slot would be an empty view, which every line ends with. The same holds for the
// prefixes below.
constexpr std::array<std::string_view, 18> kContinuationSuffixes{
    "他会选", "会选", "选择", "选", "的", "是", "和", "与", "及", "以及", "、", "，", ",", "：", ":", "（", "(", "@"};
constexpr std::array<std::string_view, 13> kContinuationPrefixes{"的", "是", "和", "与", "及",  "以及", "给",
                                                                 "为", "在", "对", "把", "让", "成为"};

// The rendered text split into collapsed lines.
std::vector<std::string> renderedLines(std::string_view rendered) {
  std::vector<std::string> lines;
  std::string current;
  for (std::size_t i = 0; i < rendered.size(); ++i) {
    const char c = rendered[i];
    if (c == '\r' || c == '\n') {
      // A CR LF pair is one break, so "a\r\n\r\nb" gives "a", an empty line and "b".
      if (c == '\r' && i + 1 < rendered.size() && rendered[i + 1] == '\n') ++i;
      lines.push_back(text::collapsed(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  // The rest is added even when empty, so an empty input yields one empty line.
  lines.push_back(text::collapsed(current));
  return lines;
}

// Builds the paragraphs and lists of one post text element.
class PostTextBuilder {
 public:
  explicit PostTextBuilder(html::Element& target) : target_(target) {}

  void add(const std::string& line) {
    if (line.empty()) {
      // A blank line ends a paragraph, but not a list: items separated by blank lines stay in one
      // ul.
      if (list_ == nullptr) flush();
      return;
    }
    if (addedAsListItem(line)) return;
    // Ends the list for later items; the ul itself is already attached to the target.
    list_ = nullptr;
    if (paragraph_.empty()) {
      paragraph_ = line;
    } else if (xRenderedLineShouldStartNewParagraph(paragraph_, previous_, line)) {
      flush();
      paragraph_ = line;
    } else {
      paragraph_ = xJoinRenderedInlineFragment(paragraph_, line);
    }
    // Holds just the latest line, while paragraph_ holds all lines joined so far. The sentence
    // test looks at the former.
    previous_ = line;
  }

  void flush() {
    const std::string trimmed = text::trimWhitespace(paragraph_);
    if (!trimmed.empty()) append(target_, "p", trimmed);
    paragraph_.clear();
    previous_.clear();
  }

 private:
  bool addedAsListItem(const std::string& line) {
    static const Regex marker("^[➤•\\-]\\s*");
    if (!(line.starts_with("➤") || line.starts_with("•") || line.starts_with("-"))) return false;
    const std::string item = text::trimWhitespace(marker.replaceFirst(line, ""));
    // A marker with nothing after it is not an item and is handled as ordinary text.
    if (item.empty()) return false;
    // The open paragraph must be written before the ul is attached, or it would land after the
    // list.
    flush();
    if (list_ == nullptr) {
      list_ = target_.document().createElement("ul");
      target_.appendChild(list_);
    }
    append(*list_, "li", item);
    previous_.clear();
    return true;
  }

  static void append(html::Element& parent, std::string_view tag, std::string_view content) {
    html::Element* element = parent.document().createElement(tag);
    element->setText(content);
    parent.appendChild(element);
  }

  html::Element& target_;
  std::string paragraph_;
  std::string previous_;
  html::Element* list_ = nullptr;
};

}  // namespace

// A break needs a finished previous line and a new line that opens a sentence: "Done!" followed by
// "Next step" splits. Tokens and continuations are ruled out first, so "@name" after "Done!" still
// joins.
bool xRenderedLineShouldStartNewParagraph(std::string_view paragraph, std::string_view previous,
                                          std::string_view next) {
  const std::string p = text::trimWhitespace(paragraph);
  const std::string q = text::trimWhitespace(previous);
  const std::string l = text::trimWhitespace(next);
  if (l.empty() || xRenderedInlineToken(l) || xRenderedLineLooksLikeContinuation(q, p, l)) return false;
  return xRenderedLineStartsSentence(l) && xRenderedLineEndsSentence(q);
}

bool xRenderedLineLooksLikeContinuation(std::string_view previous, std::string_view accumulated,
                                        std::string_view next) {
  static const Regex trailingHandle("[@$][A-Za-z0-9_\\.]+$");
  const std::string q = text::trimWhitespace(previous);
  const std::string l = text::trimWhitespace(next);
  // Without a previous line there is nothing to continue, whatever the next line starts with.
  if (q.empty()) return false;
  for (auto suffix : kContinuationSuffixes)
    if (q.ends_with(suffix)) return true;
  for (auto prefix : kContinuationPrefixes)
    if (l.starts_with(prefix)) return true;
  // Mentions and bare schemes often stand on a line of their own in rendered text, so the line
  // after one belongs to the same sentence.
  if (xRenderedInlineToken(q)) return true;
  return trailingHandle.search(text::trimWhitespace(accumulated));
}

std::string xJoinRenderedInlineFragment(std::string_view a, std::string_view b) {
  std::string left = text::trimWhitespace(a);
  std::string right = text::trimWhitespace(b);
  if (left.empty()) return right;
  if (right.empty()) return left;
  left += ' ';
  left += right;
  return left;
}

bool xRenderedInlineToken(std::string_view text) {
  static const Regex mentionOrCashTag("^[@$][\\p{L}\\p{N}_\\.]+$");
  static const Regex bareScheme("^https?://$");
  const std::string trimmed = text::trimWhitespace(text);
  if (trimmed.empty()) return false;
  return mentionOrCashTag.search(trimmed) || bareScheme.search(trimmed);
}

bool xRenderedLineStartsSentence(std::string_view text) {
  static const Regex leadingPunctuation("^[\\p{P}\\p{S}]");
  const std::string trimmed = text::trimWhitespace(text);
  // Redundant for "@" and "$" as punctuation and symbol, but explicit that a mention or cash tag
  // does not open a sentence.
  if (trimmed.starts_with("@") || trimmed.starts_with("$")) return false;
  return !leadingPunctuation.search(trimmed);
}

bool xRenderedLineEndsSentence(std::string_view text) {
  // Covers full-width and ASCII marks; a plain "." is not among them, so it does not trigger a
  // break.
  static const Regex sentenceEnd("[。！？!?；;…]$");
  const std::string trimmed = text::trimWhitespace(text);
  return !trimmed.empty() && sentenceEnd.search(trimmed);
}

void normalizeXTweetTextLayout(html::Element& root) {
  static const html::Selector postTexts("[data-testid='tweetText'][data-larkspan-rendered-text]");
  for (html::Element* postText : postTexts.select(root)) {
    const std::vector<std::string> lines = renderedLines(postText->attr("data-larkspan-rendered-text"));
    bool anyText = false;
    for (const std::string& line : lines) anyText = anyText || !line.empty();
    // With no visible text in the attribute, the element keeps its existing children.
    if (!anyText) continue;
    postText->removeChildren();
    PostTextBuilder builder(*postText);
    for (const std::string& line : lines) builder.add(line);
    builder.flush();
  }
}

}  // namespace ls

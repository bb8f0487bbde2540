#include "core/cleaning/markdown_inline.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/html/element.h"
#include "core/html/node.h"
#include "core/text/markdown_text.h"
#include "core/text/utf8.h"

namespace ls::HtmlToMarkdown::detail {

using html::Element;
using html::Node;
using MarkdownText::Flank;

// Dispatch on length first: this runs once per element, on pages with hundreds of thousands.
Kind kindOf(std::string_view name) {
  switch (name.size()) {
    case 1:
      switch (name[0]) {
        case 'p': return Kind::Container;
        case 'b': return Kind::Strong;
        case 'i': return Kind::Emphasis;
        case 'a': return Kind::Anchor;
        default: return Kind::Other;
      }
    case 2:
      if (name[0] == 'h' && name[1] >= '1' && name[1] <= '6') return Kind::Heading;
      if (name == "ul") return Kind::UnorderedList;
      if (name == "ol") return Kind::OrderedList;
      if (name == "li") return Kind::ListItem;
      if (name == "br") return Kind::LineBreak;
      if (name == "em") return Kind::Emphasis;
      if (name == "hr") return Kind::Rule;
      if (name == "td" || name == "th" || name == "tr") return Kind::Container;
      return Kind::Other;
    case 3:
      if (name == "div") return Kind::Container;
      if (name == "img") return Kind::Image;
      if (name == "pre") return Kind::Pre;
      return Kind::Other;
    case 4:
      return name == "code" ? Kind::Code : Kind::Other;
    case 5:
      return (name == "table" || name == "thead" || name == "tbody") ? Kind::Container : Kind::Other;
    case 6:
      if (name == "strong") return Kind::Strong;
      if (name == "figure") return Kind::Figure;
      return Kind::Other;
    case 7:
      return (name == "section" || name == "article" || name == "details" || name == "summary") ? Kind::Container
                                                                                                : Kind::Other;
    case 10:
      if (name == "blockquote") return Kind::Blockquote;
      if (name == "figcaption") return Kind::Figure;
      return Kind::Other;
    default:
      return Kind::Other;
  }
}


namespace {

// --- White space ----------------------------------------------------------------------------

// Length of the scalar at `i` when it is white space or a line break in the platform's sense
// (categories Z*, U+0009 to U+000D, U+0085), else 0.
std::size_t whitespaceLengthAt(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D)) ? 1 : 0;
  const std::size_t left = s.size() - i;
  if (b0 == 0xC2 && left >= 2) {
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    return (b1 == 0x85 || b1 == 0xA0) ? 2 : 0;
  }
  if (left < 3) return 0;
  const auto b1 = static_cast<unsigned char>(s[i + 1]);
  const auto b2 = static_cast<unsigned char>(s[i + 2]);
  if (b0 == 0xE1) return (b1 == 0x9A && b2 == 0x80) ? 3 : 0;  // U+1680
  if (b0 == 0xE2 && b1 == 0x80) {
    // U+2000..U+200A, U+2028, U+2029, U+202F
    return ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) ? 3 : 0;
  }
  if (b0 == 0xE2 && b1 == 0x81) return b2 == 0x9F ? 3 : 0;  // U+205F
  if (b0 == 0xE3) return (b1 == 0x80 && b2 == 0x80) ? 3 : 0;  // U+3000
  return 0;
}

std::size_t trailingWhitespaceLength(std::string_view s) {
  if (s.empty()) return 0;
  std::size_t start = s.size() - 1;
  while (start > 0 && s.size() - start < 3 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  const std::size_t n = whitespaceLengthAt(s, start);
  return n == s.size() - start ? n : 0;
}

// Spaces, tabs and no-break spaces collapse into one space; other white space is text.
std::size_t collapsibleLengthAt(std::string_view s, std::size_t i) {
  if (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f') return 1;
  return (s[i] == '\xC2' && i + 1 < s.size() && s[i + 1] == '\xA0') ? 2 : 0;
}

// --- Tokens ---------------------------------------------------------------------------------

enum class Type : std::uint8_t { Text, Open, Close, Atom, Break };
enum class Mark : std::uint8_t { Strong, Emphasis, Link };

// One piece of the paragraph. Emphasis delimiters carry the text written right outside them
// (`text`: before an opening one, after a closing one), where punctuation and blanks moved out
// of their run go.
struct Token {
  Type type;
  Mark mark = Mark::Strong;
  bool kept = true;  // an emphasis delimiter that is written
  std::string text;  // Text: plain text; Atom: Markdown; Close of a link: "](destination)"
};

bool isEmphasis(const Token& token) {
  return (token.type == Type::Open || token.type == Type::Close) && token.mark != Mark::Link;
}

std::string_view delimiter(Mark mark) { return mark == Mark::Strong ? "**" : "*"; }

// Whether an element holds a link: such code is read as text, so that the link survives.
bool holdsLink(const Element& element) {
  const Node* node = element.firstChild();
  while (node != nullptr && node != &element) {
    if (const Element* e = node->asElement()) {
      if (e->tagName() == "a") return true;
      if (e->firstChild() != nullptr) {
        node = e->firstChild();
        continue;
      }
    }
    while (node != &element && node->nextSibling() == nullptr) node = node->parentNode();
    if (node != &element) node = node->nextSibling();
  }
  return false;
}

std::string imageMarkdown(const Element& image) {
  const std::string_view src = image.attr("src");
  if (src.empty() || MarkdownText::isDangerousAddress(src, true)) return {};
  std::string alt;
  const std::string_view raw = image.attr("alt");
  for (std::size_t i = 0; i < raw.size();) {
    if (const std::size_t n = collapsibleLengthAt(raw, i)) {
      if (!alt.empty() && alt.back() != ' ') alt.push_back(' ');
      i += n;
    } else {
      alt.push_back(raw[i++]);
    }
  }
  trimWhitespaceInPlace(alt);
  std::string out = "![";
  MarkdownText::appendEscaped(out, alt, false);
  out.append("](").append(MarkdownText::destination(src)).push_back(')');
  return out;
}

// --- Collecting -----------------------------------------------------------------------------

// Walks the nodes into tokens. A mark inside one of its own kind adds nothing (so at most one
// strong, one emphasis and one link are open), and a mark opens only when content follows: a
// mark with nothing in it is no mark. A blank line ends a paragraph (and any line break a heading),
// so marks open across one are closed before it and opened again after it.
class Collector {
 public:
  explicit Collector(int breaksEndingBlock) : breaksEndingBlock_(breaksEndingBlock) {}

  std::vector<Token> take() { return std::move(tokens_); }

  void text(std::string_view text) {
    const bool blank = isBlank(text);
    if (blank && pendingBreaks_ > 0) return;  // white space at a line's start is no content
    if (!blank) openPending();
    if (!tokens_.empty() && tokens_.back().type == Type::Text) {
      tokens_.back().text.append(text);
    } else {
      tokens_.push_back({Type::Text, Mark::Strong, true, std::string(text)});
    }
  }

  void atom(std::string markdown) {
    if (markdown.empty()) return;
    openPending();
    tokens_.push_back({Type::Atom, Mark::Strong, true, std::move(markdown)});
  }

  void lineBreak() { ++pendingBreaks_; }

  // Whether the element opened a mark (and so must be closed with endMark).
  bool beginMark(const Element& element, Mark mark, std::string destination = {}) {
    for (const OpenMark& open : open_)
      if (open.mark == mark) return false;
    // A mark right after one of its kind continues it: "**a****b**" would read as neither. Not
    // when a mark opened in between has yet to be written: it would open inside this one.
    const bool allWritten = std::all_of(open_.begin(), open_.end(), [](const OpenMark& open) { return open.emitted; });
    if (pendingBreaks_ == 0 && allWritten && !tokens_.empty() && tokens_.back().type == Type::Close &&
        tokens_.back().mark == mark && mark != Mark::Link) {
      tokens_.pop_back();
      open_.push_back({&element, mark, true, std::move(destination)});
      return true;
    }
    open_.push_back({&element, mark, false, std::move(destination)});
    return true;
  }

  void endMark(const Element& element) {
    if (open_.empty() || open_.back().element != &element) return;
    if (open_.back().emitted) pushClose(open_.back());
    open_.pop_back();
  }

 private:
  struct OpenMark {
    const Element* element;
    Mark mark;
    bool emitted;
    std::string destination;
  };

  static bool isBlank(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t n = whitespaceLengthAt(text, i);
      if (n == 0) return false;
      i += n;
    }
    return true;
  }

  void pushClose(const OpenMark& open) {
    Token close{Type::Close, open.mark, true, {}};
    if (open.mark == Mark::Link) close.text = "](" + open.destination + ")";
    tokens_.push_back(std::move(close));
  }

  // Before content: the line breaks waiting, then the marks not yet open.
  void openPending() {
    if (pendingBreaks_ > 0) {
      if (pendingBreaks_ >= breaksEndingBlock_) {
        for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
          if (!it->emitted) continue;
          pushClose(*it);
          it->emitted = false;
        }
      }
      for (; pendingBreaks_ > 0; --pendingBreaks_) tokens_.push_back({Type::Break, Mark::Strong, true, {}});
    }
    for (OpenMark& open : open_) {
      if (open.emitted) continue;
      tokens_.push_back({Type::Open, open.mark, true, {}});
      open.emitted = true;
    }
  }

  std::vector<Token> tokens_;
  std::vector<OpenMark> open_;
  const int breaksEndingBlock_;
  int pendingBreaks_ = 0;
};

void collect(const InlineRun& run, Collector& collector) {
  const Node* root = run.first == nullptr ? nullptr : run.first->parentNode();
  // Elements of the walk that opened a mark, innermost last.
  std::vector<const Element*> marked;
  const auto close = [&](const Element& element) {
    if (!marked.empty() && marked.back() == &element) {
      collector.endMark(element);
      marked.pop_back();
    }
  };
  const Node* node = run.first;
  while (node != nullptr && node != run.stop) {
    const Element* descended = nullptr;
    if (const html::Text* text = node->asText()) {
      collector.text(text->text());
    } else if (const Element* element = node->asElement()) {
      const Kind kind = kindOf(element->tagName());
      switch (kind) {
        case Kind::UnorderedList:
        case Kind::OrderedList:
          if (!(run.skippingLists && node->parentNode() == root)) descended = element;
          break;
        case Kind::LineBreak: collector.lineBreak(); break;
        case Kind::Image: collector.atom(imageMarkdown(*element)); break;
        case Kind::Code:
          if (holdsLink(*element)) {
            descended = element;
          } else {
            collector.atom(MarkdownText::codeSpan(element->text()));
          }
          break;
        case Kind::Strong:
        case Kind::Emphasis:
          if (collector.beginMark(*element, kind == Kind::Strong ? Mark::Strong : Mark::Emphasis))
            marked.push_back(element);
          descended = element;
          break;
        case Kind::Anchor: {
          const std::string_view href = element->attr("href");
          if (!href.empty() && !MarkdownText::isDangerousAddress(href, false) &&
              collector.beginMark(*element, Mark::Link, MarkdownText::destination(href)))
            marked.push_back(element);
          descended = element;
          break;
        }
        default:
          descended = element;
          break;
      }
    }
    if (descended != nullptr) {
      if (descended->firstChild() != nullptr) {
        node = descended->firstChild();
        continue;
      }
      close(*descended);
    }
    // Up to the next sibling, closing the marks of the elements left.
    while (node->nextSibling() == nullptr) {
      node = node->parentNode();
      if (node == root || node == nullptr) return;
      close(*node->asElement());
    }
    node = node->nextSibling();
  }
}

// --- Emphasis placement ---------------------------------------------------------------------

// Places the emphasis delimiters where CommonMark's flanking rules open and close them: blanks
// at the edges of a run go outside it, and so does punctuation where it would keep a delimiter
// from acting ("**注意：**请" reads as text, "**注意**：请" as strong). A run that still cannot
// open or close (its edge is a link or code next to a letter) is left out.
class EmphasisPlacement {
 public:
  explicit EmphasisPlacement(std::vector<Token>& tokens) : t_(tokens) {}

  void place() {
    std::vector<std::size_t> opens;
    for (std::size_t i = 0; i < t_.size(); ++i) {
      if (t_[i].type == Type::Open) {
        opens.push_back(i);
      } else if (t_[i].type == Type::Close) {
        if (opens.empty()) {
          t_[i].kept = false;
          continue;
        }
        const std::size_t open = opens.back();
        opens.pop_back();
        if (isEmphasis(t_[i])) {
          pairs_.push_back({open, i});
          placePair(open, i);
        }
      }
    }
    for (const std::size_t open : opens) t_[open].kept = false;
    // Moving an outer run's punctuation can leave an inner one without flanking: check again.
    for (int round = 0; round < 16; ++round)
      if (!dropFailing()) return;
  }

 private:
  struct Pair {
    std::size_t open;
    std::size_t close;
  };

  void drop(const Pair& pair) {
    t_[pair.open].kept = false;
    t_[pair.close].kept = false;
  }

  void placePair(std::size_t open, std::size_t close) {
    moveLeading(open, close, false);
    moveTrailing(open, close, false);
    if (!opens(open)) moveLeading(open, close, true);
    if (!closes(close)) moveTrailing(open, close, true);
    if (!hasContent(open, close) || !opens(open) || !closes(close)) drop({open, close});
  }

  bool dropFailing() {
    bool dropped = false;
    for (const Pair& pair : pairs_) {
      if (!t_[pair.open].kept) continue;
      if (!opens(pair.open) || !closes(pair.close)) {
        drop(pair);
        dropped = true;
      }
    }
    return dropped;
  }

  static bool movable(char32_t c, bool punctuation) {
    const Flank flank = MarkdownText::flankOf(c);
    return flank == Flank::whitespace || (punctuation && flank == Flank::punctuation);
  }

  // Cuts the movable scalars at the start of `text` and appends them to `moved`; whether any text
  // is left.
  static bool cutPrefix(std::string& text, std::string& moved, bool punctuation) {
    std::size_t end = 0;
    while (end < text.size()) {
      std::size_t next = end;
      if (!movable(text::detail::nextScalar(text, next), punctuation)) break;
      end = next;
    }
    moved.append(text, 0, end);
    text.erase(0, end);
    return !text.empty();
  }

  static bool cutSuffix(std::string& text, std::string& moved, bool punctuation) {
    std::size_t start = text.size();
    while (start > 0) {
      std::size_t previous = start;
      if (!movable(text::detail::prevScalar(text, previous), punctuation)) break;
      start = previous;
    }
    moved.insert(0, text, start);
    text.resize(start);
    return !text.empty();
  }

  void moveLeading(std::size_t open, std::size_t close, bool punctuation) {
    std::string moved;
    for (std::size_t j = open + 1; j < close; ++j) {
      Token& token = t_[j];
      if (token.type == Type::Text) {
        if (cutPrefix(token.text, moved, punctuation)) break;
      } else if (isEmphasis(token) && token.type == Type::Open) {
        if (cutPrefix(token.text, moved, punctuation) || token.kept) break;
      } else if (isEmphasis(token) && !token.kept) {
        if (cutPrefix(token.text, moved, punctuation)) break;
      } else {
        break;
      }
    }
    t_[open].text += moved;
  }

  void moveTrailing(std::size_t open, std::size_t close, bool punctuation) {
    std::string moved;
    for (std::size_t j = close - 1; j > open; --j) {
      Token& token = t_[j];
      if (token.type == Type::Text) {
        if (cutSuffix(token.text, moved, punctuation)) break;
      } else if (isEmphasis(token) && token.type == Type::Close) {
        if (cutSuffix(token.text, moved, punctuation) || token.kept) break;
      } else if (isEmphasis(token) && !token.kept) {
        if (cutSuffix(token.text, moved, punctuation)) break;
      } else {
        break;
      }
    }
    t_[close].text.insert(0, moved);
  }

  bool hasContent(std::size_t open, std::size_t close) const {
    for (std::size_t j = open + 1; j < close; ++j) {
      const Token& token = t_[j];
      if (token.type == Type::Atom) return true;
      if ((token.type == Type::Open || token.type == Type::Close) && token.mark == Mark::Link) return true;
      if ((token.type == Type::Text || isEmphasis(token)) && !onlyWhitespace(token.text)) return true;
    }
    return false;
  }

  static bool onlyWhitespace(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t n = whitespaceLengthAt(text, i);
      if (n == 0) return false;
      i += n;
    }
    return true;
  }

  static Flank lastOf(std::string_view text) {
    std::size_t at = text.size();
    return MarkdownText::flankOf(text::detail::prevScalar(text, at));
  }
  static Flank firstOf(std::string_view text) {
    std::size_t at = 0;
    return MarkdownText::flankOf(text::detail::nextScalar(text, at));
  }

  // The scalar right before the delimiter of token `d`, past delimiters of its own run.
  Flank before(std::size_t d) const {
    if (t_[d].type == Type::Open && !t_[d].text.empty()) return lastOf(t_[d].text);
    for (std::size_t j = d; j-- > 0;) {
      const Token& token = t_[j];
      switch (token.type) {
        case Type::Text:
          if (!token.text.empty()) return lastOf(token.text);
          break;
        case Type::Atom: return Flank::punctuation;
        case Type::Break: return Flank::whitespace;
        case Type::Open:
          if (token.mark == Mark::Link) return Flank::punctuation;
          if (!token.text.empty()) return lastOf(token.text);
          break;
        case Type::Close:
          if (token.mark == Mark::Link) return Flank::punctuation;
          if (!token.text.empty()) return lastOf(token.text);
          break;
      }
    }
    return Flank::whitespace;
  }

  // The scalar right after the delimiter of token `d`, past delimiters of its own run.
  Flank after(std::size_t d) const {
    if (t_[d].type == Type::Close && !t_[d].text.empty()) return firstOf(t_[d].text);
    for (std::size_t j = d + 1; j < t_.size(); ++j) {
      const Token& token = t_[j];
      switch (token.type) {
        case Type::Text:
          if (!token.text.empty()) return firstOf(token.text);
          break;
        case Type::Atom: return Flank::punctuation;
        case Type::Break: return Flank::whitespace;
        case Type::Open:
          if (token.mark == Mark::Link) return Flank::punctuation;
          if (!token.text.empty()) return firstOf(token.text);
          break;
        case Type::Close:
          if (token.mark == Mark::Link) return Flank::punctuation;
          if (!token.text.empty()) return firstOf(token.text);
          break;
      }
    }
    return Flank::whitespace;
  }

  bool opens(std::size_t open) const {
    const Flank next = after(open);
    return next != Flank::whitespace && (next != Flank::punctuation || before(open) != Flank::other);
  }

  bool closes(std::size_t close) const {
    const Flank previous = before(close);
    return previous != Flank::whitespace && (previous != Flank::punctuation || after(close) != Flank::other);
  }

  std::vector<Token>& t_;
  std::vector<Pair> pairs_;
};

// --- Writing --------------------------------------------------------------------------------

// Writes the tokens: text collapsed (runs of spaces become one, none at a line's edges) and
// escaped, markup as it is.
class Writer {
 public:
  explicit Writer(bool markersAct) : markersAct_(markersAct) {}

  void text(std::string_view text) { segment_.append(text); }

  void markup(std::string_view markdown) {
    flushText();
    if (pendingSpace_ && lineHasContent_) out_.push_back(' ');
    pendingSpace_ = false;
    out_.append(markdown);
    lineHasContent_ = true;
  }

  void lineBreak() {
    flushText();
    out_.push_back('\n');
    pendingSpace_ = false;
    lineHasContent_ = false;
    markersAct_ = true;
  }

  std::string take() {
    flushText();
    trimWhitespaceInPlace(out_);
    return std::move(out_);
  }

 private:
  void flushText() {
    if (segment_.empty()) return;
    const bool startsLine = !lineHasContent_;
    std::string visible;
    for (std::size_t i = 0; i < segment_.size();) {
      if (const std::size_t n = collapsibleLengthAt(segment_, i)) {
        pendingSpace_ = true;
        i += n;
        continue;
      }
      if (!lineHasContent_ && visible.empty()) {
        if (const std::size_t n = whitespaceLengthAt(segment_, i)) {
          i += n;
          continue;
        }
      }
      if (pendingSpace_ && (lineHasContent_ || !visible.empty())) visible.push_back(' ');
      pendingSpace_ = false;
      visible.push_back(segment_[i++]);
    }
    segment_.clear();
    if (visible.empty()) return;
    MarkdownText::appendEscaped(out_, visible, markersAct_ && startsLine);
    lineHasContent_ = true;
  }

  std::string out_;
  std::string segment_;
  bool markersAct_;
  bool pendingSpace_ = false;
  bool lineHasContent_ = false;
};

}  // namespace

std::string inlineMarkdown(const InlineRun& run) {
  Collector collector(run.lineBreakEndsBlock ? 1 : 2);
  collect(run, collector);
  std::vector<Token> tokens = collector.take();
  EmphasisPlacement(tokens).place();
  Writer writer(run.atBlockStart);
  for (const Token& token : tokens) {
    switch (token.type) {
      case Type::Text: writer.text(token.text); break;
      case Type::Atom: writer.markup(token.text); break;
      case Type::Break: writer.lineBreak(); break;
      case Type::Open:
        if (token.mark == Mark::Link) {
          writer.markup("[");
          break;
        }
        writer.text(token.text);
        if (token.kept) writer.markup(delimiter(token.mark));
        break;
      case Type::Close:
        if (token.mark == Mark::Link) {
          writer.markup(token.text);
          break;
        }
        if (token.kept) writer.markup(delimiter(token.mark));
        writer.text(token.text);
        break;
    }
  }
  return writer.take();
}

void trimWhitespaceInPlace(std::string& s) {
  std::size_t end = s.size();
  while (end > 0) {
    const std::size_t n = trailingWhitespaceLength(std::string_view(s).substr(0, end));
    if (n == 0) break;
    end -= n;
  }
  s.resize(end);
  std::size_t begin = 0;
  while (begin < s.size()) {
    const std::size_t n = whitespaceLengthAt(s, begin);
    if (n == 0) break;
    begin += n;
  }
  s.erase(0, begin);
}

}  // namespace ls::HtmlToMarkdown::detail

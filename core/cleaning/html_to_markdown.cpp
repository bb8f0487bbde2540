#include "core/cleaning/html_to_markdown.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "core/html/document.h"
#include "core/html/element.h"
#include "core/html/node.h"
#include "core/html/selector.h"

namespace ls::HtmlToMarkdown {
namespace {

using html::Element;
using html::Node;

constexpr std::array<std::string_view, 26> kBlockTags = {
    "p",  "div", "section", "article", "h1", "h2", "h3", "h4", "h5",    "h6",    "ul",    "ol", "li",
    "blockquote", "pre", "figure", "figcaption", "hr", "table", "thead", "tbody", "tr", "td", "th",
    "details", "summary"};

// What an element name means to the conversion. Names arrive lower-cased from the DOM.
enum class Kind : std::uint8_t {
  Heading,
  Blockquote,
  UnorderedList,
  OrderedList,
  ListItem,
  Pre,
  Rule,
  Figure,
  Image,
  Container,  // paragraphs, sections and table parts: blocks when they hold blocks, else text
  LineBreak,
  Strong,
  Emphasis,
  Code,
  Anchor,
  Other,
};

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

bool isBlockKind(Kind kind) {
  switch (kind) {
    case Kind::Heading:
    case Kind::Blockquote:
    case Kind::UnorderedList:
    case Kind::OrderedList:
    case Kind::ListItem:
    case Kind::Pre:
    case Kind::Rule:
    case Kind::Figure:
    case Kind::Container:
      return true;
    default:
      return false;
  }
}

bool containsBlockChild(const Element& element) {
  for (const Node* child = element.firstChild(); child != nullptr; child = child->nextSibling()) {
    if (const Element* e = child->asElement(); e != nullptr && isBlockKind(kindOf(e->tagName()))) return true;
  }
  return false;
}

// Some pages indent text with a list that has no items; the list rule would drop that text.
bool hasListItem(const Element& list) {
  for (const Node* child = list.firstChild(); child != nullptr; child = child->nextSibling()) {
    if (const Element* e = child->asElement(); e != nullptr && e->tagName() == "li") return true;
  }
  return false;
}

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

// Trims white space and line breaks at both ends, in place.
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

// Per line, runs of spaces, tabs and no-break spaces become one space and the line loses its
// outer blanks; inner empty lines stay; then the whole is trimmed.
std::string collapseWhitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool lineHasText = false;
  bool pendingSpace = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      out.push_back('\n');
      lineHasText = false;
      pendingSpace = false;
      ++i;
    } else if (c == ' ' || c == '\t') {
      pendingSpace = true;
      ++i;
    } else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
      pendingSpace = true;
      i += 2;
    } else {
      if (pendingSpace && lineHasText) out.push_back(' ');
      pendingSpace = false;
      lineHasText = true;
      // Copy the run up to the next character of interest in one go.
      std::size_t end = i + 1;
      while (end < text.size()) {
        const char d = text[end];
        if (d == '\n' || d == ' ' || d == '\t' || d == '\xC2') break;
        ++end;
      }
      out.append(text, i, end - i);
      i = end;
    }
  }
  trimWhitespaceInPlace(out);
  return out;
}

// --- Inline text ----------------------------------------------------------------------------

void appendImage(const Element& image, std::string& out) {
  const std::string_view src = image.attr("src");
  if (src.empty()) return;
  out.append("![").append(image.attr("alt")).append("](").append(src).push_back(')');
}

void openMark(const Element& element, Kind kind, std::string& out) {
  switch (kind) {
    case Kind::Strong: out.append("**"); break;
    case Kind::Emphasis: out.push_back('*'); break;
    case Kind::Code: out.push_back('`'); break;
    case Kind::Anchor:
      if (!element.attr("href").empty()) out.push_back('[');
      break;
    default: break;
  }
}

void closeMark(const Element& element, std::string& out) {
  switch (kindOf(element.tagName())) {
    case Kind::Strong: out.append("**"); break;
    case Kind::Emphasis: out.push_back('*'); break;
    case Kind::Code: out.push_back('`'); break;
    case Kind::Anchor:
      if (const std::string_view href = element.attr("href"); !href.empty()) {
        out.append("](").append(href).push_back(')');
      }
      break;
    default: break;
  }
}

// The inline text of the element's children: text, line breaks, the three marks, links and
// images, other elements as their own inline text. Walks the tree links, so depth costs nothing.
// With `skippingNestedLists`, lists that are direct children are left out (their item renders them).
void appendInlineText(const Element& root, bool skippingNestedLists, std::string& out) {
  const Node* node = root.firstChild();
  if (node == nullptr) return;
  for (;;) {
    const Element* descended = nullptr;
    if (const html::Text* text = node->asText()) {
      out.append(text->text());
    } else if (const Element* element = node->asElement()) {
      const Kind kind = kindOf(element->tagName());
      switch (kind) {
        case Kind::UnorderedList:
        case Kind::OrderedList:
          if (!(skippingNestedLists && node->parentNode() == &root)) descended = element;
          break;
        case Kind::LineBreak: out.push_back('\n'); break;
        case Kind::Image: appendImage(*element, out); break;
        default:
          openMark(*element, kind, out);
          descended = element;
          break;
      }
    }
    if (descended != nullptr) {
      if (descended->firstChild() != nullptr) {
        node = descended->firstChild();
        continue;
      }
      closeMark(*descended, out);
    }
    while (node->nextSibling() == nullptr) {
      node = node->parentNode();
      if (node == &root) return;
      closeMark(*node->asElement(), out);
    }
    node = node->nextSibling();
  }
}

std::string inlineText(const Element& element, bool skippingNestedLists) {
  std::string out;
  appendInlineText(element, skippingNestedLists, out);
  return out;
}

// --- Output ---------------------------------------------------------------------------------

// Writes lines with the prefixes of the block quotes and list levels they sit in. Rendering
// each nested level on its own and prefixing its lines again on the way out, as the nesting
// suggests, would copy every line once per level; prefixing once, here, keeps it linear.
class LineWriter {
 public:
  explicit LineWriter(std::size_t expectedSize) { out_.reserve(expectedSize); }

  // A piece of rendered text: its lines, each prefixed. In a nested list (level 1 and deeper)
  // empty lines are dropped and the rest indented by two spaces per level.
  void writePiece(std::string_view text, int quoteDepth, int listLevel) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = text.find('\n', start);
      const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
      if (!(listLevel > 0 && line.empty())) writeLine(line, quoteDepth, listLevel);
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }

  // The empty line that separates two blocks, in the quotes of the container that holds them.
  void writeBlankLine(int quoteDepth) { writeLine({}, quoteDepth, 0); }

  std::string take() { return std::move(out_); }

 private:
  void writeLine(std::string_view content, int quoteDepth, int listLevel) {
    if (wroteLine_) out_.push_back('\n');
    wroteLine_ = true;
    const std::size_t quotes = static_cast<std::size_t>(std::min(quoteDepth, kMaxMarkedNestingDepth));
    const std::size_t indent = 2 * static_cast<std::size_t>(std::clamp(listLevel, 0, kMaxMarkedNestingDepth));
    if (quotes > 0) {
      // A quoted empty line is a lone ">", and an outer quote sees that as text: "> >".
      if (content.empty() && indent == 0) {
        out_.append(kQuotes.data(), 2 * (quotes - 1)).push_back('>');
      } else {
        out_.append(kQuotes.data(), 2 * quotes);
      }
    }
    out_.append(indent, ' ');
    out_.append(content);
  }

  static constexpr std::array<char, 2 * kMaxMarkedNestingDepth> kQuotes = [] {
    std::array<char, 2 * kMaxMarkedNestingDepth> quotes{};
    for (std::size_t i = 0; i < quotes.size(); i += 2) {
      quotes[i] = '>';
      quotes[i + 1] = ' ';
    }
    return quotes;
  }();

  std::string out_;
  bool wroteLine_ = false;
};

// --- Block walk -----------------------------------------------------------------------------

// One open level of the block walk: either the children of a container rendered as blocks
// joined by an empty line, or the items of a list joined by line breaks.
struct Frame {
  enum class Type : std::uint8_t { Blocks, List };
  Type type;
  int quoteDepth;
  const Node* cursor;  // the next child to look at
  // Blocks: whether a block of this container has been written (the next one needs a separator).
  bool hasContent = false;
  // List:
  bool ordered = false;
  int level = 0;
  std::size_t itemCount = 0;
  const Node* nestedCursor = nullptr;  // the next child of the current item to look at for nested lists

  static Frame blocks(const Element& container, int quoteDepth) {
    return Frame{Type::Blocks, quoteDepth, container.firstChild()};
  }
  static Frame list(const Element& list, bool ordered, int level, int quoteDepth) {
    Frame frame{Type::List, quoteDepth, list.firstChild()};
    frame.ordered = ordered;
    frame.level = level;
    return frame;
  }
};

class BlockRenderer {
 public:
  explicit BlockRenderer(std::size_t expectedSize) : writer_(expectedSize) {}

  std::string render(const Element& root) {
    stack_.push_back(Frame::blocks(root, 0));
    while (!stack_.empty()) {
      if (stack_.back().type == Frame::Type::Blocks) {
        stepBlocks();
      } else {
        stepList();
      }
    }
    std::string out = writer_.take();
    trimWhitespaceInPlace(out);
    return out;
  }

 private:
  void stepBlocks() {
    Frame& frame = stack_.back();
    const Node* node = frame.cursor;
    if (node == nullptr) {
      stack_.pop_back();
      return;
    }
    frame.cursor = node->nextSibling();
    const int quoteDepth = frame.quoteDepth;
    if (const html::Text* text = node->asText()) {
      writeBlock(collapseWhitespace(text->text()), quoteDepth);
      return;
    }
    const Element* element = node->asElement();
    if (element == nullptr) return;
    const Kind kind = kindOf(element->tagName());
    switch (kind) {
      case Kind::Heading: {
        const int level = element->tagName()[1] - '0';
        std::string heading(static_cast<std::size_t>(level), '#');
        heading.push_back(' ');
        appendInlineText(*element, false, heading);
        writeBlock(heading, quoteDepth);
        break;
      }
      case Kind::Blockquote:
        stack_.push_back(Frame::blocks(*element, quoteDepth + 1));
        break;
      case Kind::UnorderedList:
      case Kind::OrderedList:
        if (!hasListItem(*element)) {
          writeContainer(*element, quoteDepth);
          break;
        }
        stack_.push_back(Frame::list(*element, kind == Kind::OrderedList, 0, quoteDepth));
        break;
      case Kind::Pre: {
        std::string code = "```\n";
        code.append(element->text());
        code.append("\n```");
        writeBlock(code, quoteDepth);
        break;
      }
      case Kind::Rule:
        writeBlock("---", quoteDepth);
        break;
      case Kind::Figure:
        stack_.push_back(Frame::blocks(*element, quoteDepth));
        break;
      case Kind::Image: {
        std::string image;
        appendImage(*element, image);
        writeBlock(image, quoteDepth);
        break;
      }
      case Kind::Container:
        writeContainer(*element, quoteDepth);
        break;
      default:
        writeBlock(collapseWhitespace(inlineText(*element, false)), quoteDepth);
        break;
    }
  }

  // Blocks when the element holds blocks, else one paragraph of its text.
  void writeContainer(const Element& element, int quoteDepth) {
    if (containsBlockChild(element)) {
      stack_.push_back(Frame::blocks(element, quoteDepth));
      return;
    }
    writeBlock(collapseWhitespace(inlineText(element, false)), quoteDepth);
  }

  void stepList() {
    Frame& frame = stack_.back();
    // First the lists nested in the item written last, then the next item.
    for (const Node* node = frame.nestedCursor; node != nullptr; node = node->nextSibling()) {
      const Element* element = node->asElement();
      if (element == nullptr) continue;
      const Kind kind = kindOf(element->tagName());
      if (kind != Kind::UnorderedList && kind != Kind::OrderedList) continue;
      frame.nestedCursor = node->nextSibling();
      const int level = frame.level + 1;
      const int quoteDepth = frame.quoteDepth;
      if (!hasListItem(*element)) {
        // Its text stays, on lines of the level its items would have had.
        writer_.writePiece(collapseWhitespace(inlineText(*element, false)), quoteDepth, level);
        return;
      }
      stack_.push_back(Frame::list(*element, kind == Kind::OrderedList, level, quoteDepth));
      return;
    }
    frame.nestedCursor = nullptr;

    const Element* item = nullptr;
    for (const Node* node = frame.cursor; node != nullptr; node = node->nextSibling()) {
      const Element* element = node->asElement();
      if (element != nullptr && element->tagName() == "li") {
        item = element;
        break;
      }
    }
    if (item == nullptr) {
      stack_.pop_back();
      return;
    }
    frame.cursor = item->nextSibling();
    frame.nestedCursor = item->firstChild();
    ++frame.itemCount;

    std::string line = frame.ordered ? std::to_string(frame.itemCount) + ". " : std::string("- ");
    line.append(collapseWhitespace(inlineText(*item, true)));
    if (frame.level == 0 && frame.itemCount == 1) {
      // The list's first line is where the list starts as a block of its container.
      separateFromPreviousBlock();
    }
    writer_.writePiece(line, frame.quoteDepth, frame.level);
  }

  // Writes a block of the container on top of the stack; empty blocks are dropped.
  void writeBlock(std::string_view text, int quoteDepth) {
    if (text.empty()) return;
    separateFromPreviousBlock();
    writer_.writePiece(text, quoteDepth, 0);
  }

  // A block is about to start in the innermost container. Containers that had nothing yet get
  // their first content now; the nearest one that already had some gets the separating empty
  // line. A container that stays empty is thereby dropped along with its separator.
  void separateFromPreviousBlock() {
    std::size_t i = stack_.size();
    while (i > 0 && stack_[i - 1].type != Frame::Type::Blocks) --i;
    while (i > 0 && !stack_[i - 1].hasContent) {
      stack_[i - 1].hasContent = true;
      --i;
    }
    if (i > 0) writer_.writeBlankLine(stack_[i - 1].quoteDepth);
  }

  LineWriter writer_;
  std::vector<Frame> stack_;
};

}  // namespace

std::span<const std::string_view> blockTags() { return kBlockTags; }

std::string convert(std::string_view html) {
  static const html::Selector kMain("main");
  try {
    std::string wrapped;
    wrapped.reserve(html.size() + 13);
    wrapped.append("<main>").append(html).append("</main>");
    const std::unique_ptr<html::Document> document = html::Document::parse(wrapped);
    if (document == nullptr) return std::string(html);
    const Element* main = kMain.selectFirst(*document);
    if (main == nullptr) return std::string(html);
    return BlockRenderer(html.size()).render(*main);
  } catch (const std::bad_alloc&) {
    // Only memory can run out here; the caller still gets the article, as unparsed HTML.
    return std::string(html);
  } catch (const std::length_error&) {
    return std::string(html);
  }
}

std::string convert(const html::Element& container) {
  try {
    return BlockRenderer(0).render(container);
  } catch (const std::bad_alloc&) {
    return {};
  } catch (const std::length_error&) {
    return {};
  }
}

}  // namespace ls::HtmlToMarkdown

#include "core/cleaning/html_to_markdown.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "core/cleaning/markdown_inline.h"
#include "core/html/document.h"
#include "core/html/element.h"
#include "core/html/node.h"
#include "core/html/selector.h"
#include "core/text/markdown_text.h"

namespace ls::HtmlToMarkdown {
namespace {

using detail::InlineRun;
using detail::Kind;
using detail::kindOf;
using detail::trimWhitespaceInPlace;
using html::Element;
using html::Node;

constexpr std::array<std::string_view, 26> kBlockTags = {
    "p",  "div", "section", "article", "h1", "h2", "h3", "h4", "h5",    "h6",    "ul",    "ol", "li",
    "blockquote", "pre", "figure", "figcaption", "hr", "table", "thead", "tbody", "tr", "td", "th",
    "details", "summary"};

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

// Text, inline elements and whatever else renders no block of its own.
bool isInline(const Node& node) {
  const Element* element = node.asElement();
  return element == nullptr || !isBlockKind(kindOf(element->tagName()));
}

// A heading's text, a closing run of "#" that a reader would drop escaped.
std::string headingText(std::string text) {
  const std::size_t lineEnd = std::min(text.find('\n'), text.size());
  std::size_t run = lineEnd;
  while (run > 0 && text[run - 1] == '#') --run;
  if (run < lineEnd && (run == 0 || text[run - 1] == ' ' || text[run - 1] == '\t')) text.insert(run, 1, '\\');
  return text;
}

bool isItemOrList(const Node& node) {
  const Element* element = node.asElement();
  if (element == nullptr) return false;
  const Kind kind = kindOf(element->tagName());
  return kind == Kind::ListItem || kind == Kind::UnorderedList || kind == Kind::OrderedList;
}

// Some pages indent text with a list that has no items; the list rule would drop that text.
bool hasListItem(const Element& list) {
  for (const Node* child = list.firstChild(); child != nullptr; child = child->nextSibling()) {
    if (const Element* e = child->asElement(); e != nullptr && e->tagName() == "li") return true;
  }
  return false;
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
  bool started = false;  // whether a line of the list has been written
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
    const int quoteDepth = frame.quoteDepth;
    if (isInline(*node)) {
      // Text and inline elements side by side are one paragraph, their links and marks kept.
      const Node* stop = node->nextSibling();
      while (stop != nullptr && isInline(*stop)) stop = stop->nextSibling();
      frame.cursor = stop;
      writeBlock(detail::inlineMarkdown({node, stop}), quoteDepth);
      return;
    }
    frame.cursor = node->nextSibling();
    const Element& element = *node->asElement();
    const Kind kind = kindOf(element.tagName());
    switch (kind) {
      case Kind::Heading: {
        const int level = element.tagName()[1] - '0';
        std::string heading(static_cast<std::size_t>(level), '#');
        heading.push_back(' ');
        heading += headingText(detail::inlineMarkdown({element.firstChild(), nullptr, false, false, true}));
        writeBlock(heading, quoteDepth);
        break;
      }
      case Kind::Blockquote:
        stack_.push_back(Frame::blocks(element, quoteDepth + 1));
        break;
      case Kind::UnorderedList:
      case Kind::OrderedList:
        if (!hasListItem(element)) {
          writeContainer(element, quoteDepth);
          break;
        }
        stack_.push_back(Frame::list(element, kind == Kind::OrderedList, 0, quoteDepth));
        break;
      case Kind::Pre: {
        // Text from a page can hold a lone CR (a "&#13;"), which ends a line for every reader.
        const std::string code = MarkdownText::withLineFeeds(element.text());
        const std::string fence = MarkdownText::fenceFor(code);
        writeBlock(fence + "\n" + code + "\n" + fence, quoteDepth);
        break;
      }
      case Kind::Rule:
        writeBlock("---", quoteDepth);
        break;
      case Kind::Figure:
        stack_.push_back(Frame::blocks(element, quoteDepth));
        break;
      default:
        writeContainer(element, quoteDepth);
        break;
    }
  }

  // Blocks when the element holds blocks, else one paragraph of its text.
  void writeContainer(const Element& element, int quoteDepth) {
    if (containsBlockChild(element)) {
      stack_.push_back(Frame::blocks(element, quoteDepth));
      return;
    }
    writeBlock(detail::inlineMarkdown({element.firstChild(), nullptr}), quoteDepth);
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
        writer_.writePiece(detail::inlineMarkdown({element->firstChild(), nullptr}), quoteDepth, level);
        return;
      }
      stack_.push_back(Frame::list(*element, kind == Kind::OrderedList, level, quoteDepth));
      return;
    }
    frame.nestedCursor = nullptr;

    const Node* node = frame.cursor;
    if (node == nullptr) {
      stack_.pop_back();
      return;
    }
    const Element* element = node->asElement();
    if (element == nullptr || element->tagName() != "li") {
      // What the page put beside the items: a list is a list nested in the item before, the rest a
      // line of this list's level, so that none of its text is lost.
      const Kind kind = element == nullptr ? Kind::Other : kindOf(element->tagName());
      if ((kind == Kind::UnorderedList || kind == Kind::OrderedList) && hasListItem(*element)) {
        frame.cursor = node->nextSibling();
        startListLine(frame);
        stack_.push_back(Frame::list(*element, kind == Kind::OrderedList, frame.level + 1, frame.quoteDepth));
        return;
      }
      const Node* stop = node->nextSibling();
      while (stop != nullptr && !isItemOrList(*stop)) stop = stop->nextSibling();
      frame.cursor = stop;
      const std::string text = detail::inlineMarkdown({node, stop});
      if (text.empty()) return;
      startListLine(frame);
      writer_.writePiece(text, frame.quoteDepth, frame.level);
      return;
    }
    frame.cursor = element->nextSibling();
    frame.nestedCursor = element->firstChild();
    ++frame.itemCount;

    std::string line = frame.ordered ? std::to_string(frame.itemCount) + ". " : std::string("- ");
    line.append(detail::inlineMarkdown({element->firstChild(), nullptr, true}));
    startListLine(frame);
    writer_.writePiece(line, frame.quoteDepth, frame.level);
  }

  // The list's first line is where the list starts as a block of its container.
  void startListLine(Frame& frame) {
    if (frame.level == 0 && !frame.started) separateFromPreviousBlock();
    frame.started = true;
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

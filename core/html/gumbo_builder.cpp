// Parsing: gumbo's tree, built in a throw-away arena, copied into our own tree.

#include <gumbo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory_resource>
#include <optional>
#include <string>
#include <vector>

#include "core/html/document.h"
#include "core/html/markup_shape.h"
#include "core/html/tags.h"
#include "core/text/text.h"

namespace ls::html {
namespace {

// gumbo allocates everything through these callbacks. An arena makes its many small allocations
// cheap and lets the whole tree go at once: gumbo_destroy_output would recurse once per level of
// nesting, which a deep enough page turns into a stack overflow.
class GumboArena {
 public:
  explicit GumboArena(std::size_t hint) : resource_(hint) {}

  GumboOptions options() {
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &GumboArena::allocate;
    options.deallocator = &GumboArena::deallocate;
    options.userdata = this;
    // Each recorded error copies the stack of open elements: quadratic memory on deep pages.
    options.max_errors = 0;
    return options;
  }

 private:
  static void* allocate(void* userdata, std::size_t size) noexcept {
    try {
      return static_cast<GumboArena*>(userdata)->resource_.allocate(size == 0 ? 1 : size, alignof(std::max_align_t));
    } catch (...) {
      // gumbo does not check for null; running out of memory here cannot be recovered from.
      std::terminate();
    }
  }
  static void deallocate(void*, void*) noexcept {}

  std::pmr::monotonic_buffer_resource resource_;
};

std::string_view elementName(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  GumboStringPiece piece = element.original_tag;
  if (piece.data == nullptr || piece.length == 0) return "unknown";
  gumbo_tag_from_original_text(&piece);
  if (piece.length == 0) return "unknown";
  return {piece.data, piece.length};
}

std::string_view namespacePrefix(const GumboAttribute& attribute) {
  const std::string_view name = attribute.name;
  switch (attribute.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK: return "xlink:";
    case GUMBO_ATTR_NAMESPACE_XML: return "xml:";
    case GUMBO_ATTR_NAMESPACE_XMLNS: return name == "xmlns" ? "" : "xmlns:";
    case GUMBO_ATTR_NAMESPACE_NONE: break;
  }
  return "";
}

// Whether gumbo would abort on the markup (see MarkupShape::foreignSelect). Only markup that
// names a select and SVG or MathML is scanned.
bool abortsTheParser(std::string_view html) {
  const auto names = [html](std::string_view word) {
    return std::search(html.begin(), html.end(), word.begin(), word.end(), [](char a, char b) {
             return detail::asciiLowerChar(a) == b;
           }) != html.end();
  };
  if (!names("select") || (!names("svg") && !names("math"))) return false;
  return measureMarkupShape(html).foreignSelect;
}

bool isDigit(char c, bool hex) {
  if (c >= '0' && c <= '9') return true;
  return hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// The markup with every numeric character reference beyond U+10FFFF written as U+FFFD, or nothing
// when it holds none. gumbo adds up such a number in an int that overflows: it came out as a
// stray byte that is not UTF-8 (&#55555555555;) or as another character (&#4294967297; as
// U+0001), where a browser reads U+FFFD.
std::optional<std::string> withOutOfRangeReferencesReplaced(std::string_view html) {
  std::optional<std::string> out;
  std::size_t copied = 0;
  for (std::size_t at = html.find("&#"); at != std::string_view::npos; at = html.find("&#", at + 2)) {
    std::size_t digits = at + 2;
    const bool hex = digits < html.size() && (html[digits] == 'x' || html[digits] == 'X');
    if (hex) ++digits;
    std::size_t end = digits;
    std::uint32_t value = 0;
    for (; end < html.size() && isDigit(html[end], hex); ++end) {
      const char c = html[end];
      const std::uint32_t digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
      value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
    }
    if (end == digits || value <= 0x10FFFF) continue;
    if (!out) out.emplace().reserve(html.size());
    out->append(html.substr(copied, at - copied)).append("&#65533");
    copied = end;
  }
  if (out) out->append(html.substr(copied));
  return out;
}

}  // namespace

struct DocumentBuilder {
  Document& document;

  Element* element(const GumboElement& source) {
    std::string_view name = elementName(source);
    // gumbo names an element it does not know as the source spelled it: a NUL or a byte that is
    // not UTF-8 there reads as U+FFFD, as in every other name and text.
    std::string repaired;
    if (source.tag == GUMBO_TAG_UNKNOWN && (name.find('\0') != std::string_view::npos || !text::isValidUtf8(name))) {
      for (const char c : name) {
        if (c == '\0') repaired += "\xEF\xBF\xBD";
        else repaired += c;
      }
      repaired = text::toValidUtf8(repaired);
      name = repaired;
    }
    Element* element = document.makeElement(name);
    if (source.tag == GUMBO_TAG_UNKNOWN) {
      for (char& c : element->name_) c = detail::asciiLowerChar(c);
    }
    const GumboVector& attributes = source.attributes;
    if (attributes.length > 0) {
      element->attributes_.reserve(attributes.length);
      for (unsigned i = 0; i < attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
        Attribute& added = element->attributes_.emplace_back(attribute->name, attribute->value);
        for (char& c : added.name_) c = detail::asciiLowerChar(c);
        // gumbo keeps only the local name of xlink:href and its kind; both href and
        // xlink:href may sit on one SVG element.
        const std::string_view prefix = namespacePrefix(*attribute);
        if (!prefix.empty()) added.name_.insert(0, prefix.data(), prefix.size());
      }
    }
    return element;
  }

  // Copies the gumbo nodes under `parent`, in order, without recursion.
  void copyChildren(const GumboVector& roots, Node* parent) {
    struct Frame {
      const GumboVector* children;
      unsigned next;
      Node* parent;
    };
    std::vector<Frame> stack;
    stack.push_back({&roots, 0, parent});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.next == frame.children->length) {
        stack.pop_back();
        continue;
      }
      const auto* source = static_cast<const GumboNode*>(frame.children->data[frame.next++]);
      Node* into = frame.parent;
      switch (source->type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
          Element* created = element(source->v.element);
          into->appendChild(created);
          if (source->v.element.children.length > 0) stack.push_back({&source->v.element.children, 0, created});
          break;
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA: {
          const char* text = source->v.text.text;
          const Element* parentElement = into->asElement();
          if (parentElement != nullptr && isDataTag(parentElement->tagName())) {
            into->appendChild(document.createData(text));
          } else {
            into->appendChild(document.createText(text));
          }
          break;
        }
        case GUMBO_NODE_COMMENT:
          into->appendChild(document.createComment(source->v.text.text));
          break;
        case GUMBO_NODE_DOCUMENT:
          break;
      }
    }
  }
};

std::unique_ptr<Document> Document::parse(std::string_view html) {
  if (html.size() > kMaxInputBytes || abortsTheParser(html)) return nullptr;
  const std::optional<std::string> repaired = withOutOfRangeReferencesReplaced(html);
  if (repaired) html = *repaired;
  GumboArena arena(html.size() * 4 + 65536);
  const GumboOptions options = arena.options();
  const GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
  if (output == nullptr || output->document == nullptr) return nullptr;

  std::unique_ptr<Document> document(new Document(html.size() / 2));
  const GumboDocument& source = output->document->v.document;
  if (source.has_doctype) {
    document->appendChild(document->createDoctype(source.name, source.public_identifier, source.system_identifier));
  }
  DocumentBuilder{*document}.copyChildren(source.children, document.get());
  return document;
}

std::unique_ptr<Document> Document::parseBodyFragment(std::string_view html) {
  if (html.size() > kMaxInputBytes || abortsTheParser(html)) return nullptr;
  const std::optional<std::string> repaired = withOutOfRangeReferencesReplaced(html);
  if (repaired) html = *repaired;
  GumboArena arena(html.size() * 4 + 65536);
  GumboOptions options = arena.options();
  options.fragment_context = GUMBO_TAG_BODY;
  options.fragment_namespace = GUMBO_NAMESPACE_HTML;
  const GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
  if (output == nullptr || output->root == nullptr) return nullptr;

  std::unique_ptr<Document> document(new Document(html.size() / 2));
  Element* root = document->makeElement("html");
  document->appendChild(root);
  root->appendChild(document->makeElement("head"));
  Element* body = document->makeElement("body");
  root->appendChild(body);
  DocumentBuilder{*document}.copyChildren(output->root->v.element.children, body);
  return document;
}

}  // namespace ls::html

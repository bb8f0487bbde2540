/*
 * Removes layers of div and span that carry only styling, and the class tokens that only style.
 * One token test serves both passes: the collapse uses it to decide whether an element means
 * anything, and the strip uses it to choose which tokens to drop. The collapse has to come first,
 * since it recognises hidden text by the "sr-only" and "hidden" tokens, and once these were
 * stripped that text would look like ordinary content. The sanitizer collapses once more after its
 * attribute filter, which can leave further elements bare. The token and text helpers also serve
 * the code-block pass.
 */
#include "core/cleaning/chatgpt_wrappers.h"

#include <array>
#include <cstdint>
#include <unordered_set>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/cleaning/site_normalizers.h"
#include "core/html/element.h"
#include "core/html/node.h"
#include "core/html/selector.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls {
namespace {

using NameSet = std::unordered_set<std::string_view>;

const NameSet& protectedAttributeNames() {
  static const NameSet names{"id", "style", "href", "src", "data-href", "data-url", "data-link", "data-link-url"};
  return names;
}

// Plain words that the patterns in isChatGPTPresentationClassToken would mostly miss, as they have
// no hyphen, colon or underscore. They are matched as whole tokens, with letter case.
const NameSet& bareDeadClassTokens() {
  static const NameSet tokens{
      "absolute", "antialiased", "block",    "border",   "capitalize", "container", "contents", "dark",  "fixed",
      "flex",     "grid",        "group",    "grow",     "hidden",     "inline",    "invisible", "isolate", "italic",
      "light",    "lowercase",   "markdown", "prose",    "relative",   "resize",    "shrink",   "sr-only", "static",
      "sticky",   "transform",   "transition", "truncate", "underline", "uppercase", "visible"};
  return tokens;
}

// A div gives way only when its meaningful children are all among these tags, which start their
// own line without its help.
const NameSet& blockLevelTags() {
  static const NameSet tags{"article", "blockquote", "details", "div", "figcaption", "figure", "h1",
                            "h2",      "h3",         "h4",      "h5",  "h6",         "hr",     "li",
                            "ol",      "p",          "pre",     "section", "table",  "ul"};
  return tags;
}

bool isMeaningfulChild(const html::Node& child) {
  if (child.isElement()) return true;
  return child.isText() && !text::isBlank(child.asText()->text());
}

}  // namespace

// Decodes UTF-8 so that white space beyond ASCII, such as a no-break space, separates tokens too.
// For " a  b" the spaces at 0 and 3 close empty pieces, which are skipped, and the result is "a"
// and "b".
std::vector<std::string> chatGPTClassTokens(const html::Element& element) {
  std::vector<std::string> tokens;
  const std::string_view classes = element.attr("class");
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(classes.data());
  const auto length = static_cast<std::int32_t>(classes.size());
  std::int32_t tokenStart = 0;
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t at = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    // U8_NEXT gives a negative value for malformed bytes; they stay part of the token.
    if (c >= 0 && u_isUWhiteSpace(c)) {
      if (at > tokenStart) tokens.emplace_back(classes.substr(tokenStart, at - tokenStart));
      tokenStart = i;
    }
  }
  if (length > tokenStart) tokens.emplace_back(classes.substr(tokenStart));
  return tokens;
}

bool hasChatGPTProtectedAttributes(const html::Element& element) {
  for (const html::Attribute& attribute : element.attributes()) {
    const std::string name = text::asciiLower(attribute.name());
    if (name.starts_with("data-ls-") || name.starts_with("data-larkspan")) return true;
  }
  return false;
}

std::vector<const html::Node*> chatGPTMeaningfulChildNodes(const html::Element& element) {
  std::vector<const html::Node*> children;
  for (const html::Node* child = element.firstChild(); child != nullptr; child = child->nextSibling())
    if (isMeaningfulChild(*child)) children.push_back(child);
  return children;
}

// Each text node gives its own piece, so "Copy" followed by a nested "code" is two pieces and not
// "Copy code".
std::vector<std::string> chatGPTTextPieces(const html::Element& element) {
  std::vector<std::string> pieces;
  const html::Node* node = element.firstChild();
  while (node != nullptr) {
    if (const html::Text* textNode = node->asText()) {
      std::string piece = text::trimWhitespace(textNode->text());
      if (!piece.empty()) pieces.push_back(std::move(piece));
    }
    if (node->isElement() && node->hasChildNodes()) {
      node = node->firstChild();
      continue;
    }
    while (node != nullptr && node != &element && node->nextSibling() == nullptr) node = node->parentNode();
    // The climb above stops at a node with a next sibling or at the element itself, so the walk
    // never strays into the element's own siblings.
    if (node == nullptr || node == &element) break;
    node = node->nextSibling();
  }
  return pieces;
}

// The order of the tests matters: "language-python" contains a hyphen and would count as a utility
// class if the kept prefixes were not checked first. "mt-4" and "a_b" are presentation, while
// "citation" matches nothing and is kept.
bool isChatGPTPresentationClassToken(std::string_view token) {
  static const Regex underscoredWords("^[A-Za-z0-9]+(_[A-Za-z0-9]+)+$");
  static const Regex utilityCharacter("[-:\\[\\]/!@.()]");
  if (token.starts_with("larkspan-") || token.starts_with("language-")) return false;
  if (token.starts_with("\u037C") || token.starts_with("cm-")) return true;
  if (bareDeadClassTokens().contains(token)) return true;
  return underscoredWords.search(token) || utilityCharacter.search(token);
}

// Nothing is returned for an element that must stay. One unknown class token or protected
// attribute is enough for that, even beside "hidden", while other attributes, such as role, do not
// count. An element without a class is presentational.
std::optional<ChatGPTDeadWrapper> chatGPTDeadWrapperKind(const html::Element& element) {
  for (const html::Attribute& attribute : element.attributes()) {
    const std::string name = text::asciiLower(attribute.name());
    if (name == "class") continue;
    if (protectedAttributeNames().contains(name) || name.starts_with("data-ls-") ||
        name.starts_with("data-larkspan") || name.starts_with("data-message"))
      return std::nullopt;
  }
  bool hidden = false;
  for (const std::string& token : chatGPTClassTokens(element)) {
    // Tested before the general token check, which knows both names too and would hide the
    // difference.
    if (token == "sr-only" || token == "hidden") {
      hidden = true;
    } else if (!isChatGPTPresentationClassToken(token)) {
      return std::nullopt;
    }
  }
  return hidden ? ChatGPTDeadWrapper::visuallyHidden : ChatGPTDeadWrapper::presentational;
}

// Repeats until a whole pass changes nothing. It ends because each change takes an element out of
// the tree.
void collapseChatGPTDeadWrappers(html::Element& root) {
  static const html::Selector wrappers("div, span");
  for (bool changed = true; changed;) {
    changed = false;
    const std::vector<html::Element*> candidates = wrappers.select(root);
    // Going backwards handles inner elements before the ones around them, so an outer div is
    // judged by what is left inside it.
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
      html::Element* element = *it;
      if (element == &root || element->parentNode() == nullptr) continue;
      const std::optional<ChatGPTDeadWrapper> kind = chatGPTDeadWrapperKind(*element);
      if (!kind) continue;
      if (*kind == ChatGPTDeadWrapper::visuallyHidden) {
        // The call stands before the "or" so that it still runs when something has already
        // changed; the other way round it would be skipped.
        changed = element->remove() || changed;
        continue;
      }
      const bool isSpan = element->tagName() == "span";
      const std::vector<const html::Node*> meaningful = chatGPTMeaningfulChildNodes(*element);
      if (meaningful.empty()) {
        // A span that held only a blank or a comment is unwrapped so that a separating space survives.
        const bool keepChildren = isSpan && element->hasChildNodes();
        // With "a", a span holding one space, and "b", unwrapping keeps "a b", where removal would
        // give "ab".
        changed = (keepChildren ? element->unwrap() : element->remove()) || changed;
        continue;
      }
      bool unwrap = isSpan;
      if (!isSpan) {
        unwrap = true;
        // A div with direct text or an inline child stays, because without it that text would run
        // together with its neighbours.
        for (const html::Node* child : meaningful) {
          const html::Element* childElement = child->asElement();
          if (childElement == nullptr || !blockLevelTags().contains(childElement->tagName())) {
            unwrap = false;
            break;
          }
        }
      }
      if (unwrap) changed = element->unwrap() || changed;
    }
  }
}

void stripChatGPTPresentationClasses(html::Element& root) {
  static const html::Selector withClass("[class]");
  for (html::Element* element : withClass.select(root)) {
    // The root belongs to the caller and keeps its classes.
    if (element == &root) continue;
    std::string kept;
    for (const std::string& token : chatGPTClassTokens(*element)) {
      // Tokens that stay keep their order: "flex language-python mt-4" becomes "language-python".
      if (isChatGPTPresentationClassToken(token)) continue;
      if (!kept.empty()) kept += ' ';
      kept += token;
    }
    if (kept.empty()) {
      // With no token left the attribute goes too, rather than staying behind empty.
      element->removeAttr("class");
    } else {
      element->setAttr("class", kept);
    }
  }
}

}  // namespace ls

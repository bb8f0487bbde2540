#pragma once

// Which elements and attributes survive in the reader's HTML, how presentational elements become
// semantic ones, and how an inline element that behaves like a link becomes a real anchor.

#include <optional>
#include <string>
#include <string_view>

namespace ls::html {
class Element;
}

namespace ls {

// One of the 33 element names the reader's HTML keeps (lower case).
bool isAllowedTag(std::string_view lowerTag);
// Elements whose content is raw text or inert markup (script, style, template, …): the sanitiser
// drops them whole, never unwrapping their content into the article.
bool isDroppedWholeTag(std::string_view lowerTag);

bool isAllowedAttribute(std::string_view tag, std::string_view name, std::string_view value, bool isChatGPTCapture);

// b → strong, i → em, section[data-role=title] → h2, bold or italic spans → strong or em.
// True when the name changed.
bool semanticRename(html::Element& element);
// The first non-blank of data-href, data-url, data-link and data-link-url; "" when none.
std::string selectLinkLikeTarget(const html::Element& element);
// The element that keeps a link-like element's emphasis inside its new anchor; "" for none.
std::string linkSemanticWrapperTag(const html::Element& element);
// A new detached anchor for a span, strong, em, b, i or code that carries a usable link target,
// holding the element's children; null when the element is no such link.
html::Element* linkLikeInlineElementToAnchor(html::Element& element, std::optional<std::string_view> baseUrl);
// Makes "href" absolute. When it cannot be, a safe relative href stays and any other is removed.
void normalizeAnchorHref(html::Element& anchor, std::optional<std::string_view> baseUrl);

}  // namespace ls

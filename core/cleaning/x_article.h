#pragma once

// Steps of the X long-form article normaliser (normalizeXArticleLongform in site_normalizers.h),
// which rebuilds an article's title, headers, paragraphs and pictures into plain blocks.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ls::html {
class Element;
}

namespace ls {

bool looksLikeXArticleLongform(const html::Element& root);
// A new figure for an article picture on the X media host not emitted before (its URL is then
// added to `emittedImages`); nothing for avatars, other images and repeats.
html::Element* xArticleFigure(const html::Element& image, std::set<std::string, std::less<>>& emittedImages,
                              std::optional<std::string_view> baseUrl);
// "h1" for the first block, "h2" for a header block, "p" otherwise.
std::string_view xArticleTextOutputTag(const html::Element& block, bool hasTitle);
// Counters, handles, timestamps and labels that are page chrome rather than article text.
bool isXArticleChromeTextValue(std::string_view text);
bool isInsideXProfileLink(const html::Element& element);
bool isInsideXStatusMetaLink(const html::Element& element);
// The anchors among the element's ancestors, nearest first.
std::vector<const html::Element*> ancestorAnchors(const html::Element& element);
// Copies the text and the strong, em, code, link and line-break markup of `source` into `block`;
// returns whether anything was appended.
bool appendXArticleSemanticInlineContent(const html::Element& source, html::Element& block,
                                         std::optional<std::string_view> baseUrl);
// The inline tag an element is copied as, or "" when only its content is copied.
std::string_view semanticInlineTag(const html::Element& element);

}  // namespace ls

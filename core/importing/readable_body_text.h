#pragma once

// How much readable text article HTML really holds, apart from navigation, boilerplate and
// markup: the article's leaf blocks (paragraphs, list items, quotations, table cells, code,
// sections, articles, headings and figure captions that hold no other such block) and their
// joined text. The quality gate, the content-upgrade check, the repair jobs and the readable-length
// measure all count through here, so they agree on what "readable" means.
//
// Every function reads its HTML as "<main>" + html + "</main>" parsed as a whole document, so a
// fragment, a full page and stored article HTML are read alike. None throws; malformed input gives
// the neutral answer (empty text, 0, false). Pure and thread-safe.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/time/timestamp.h"

namespace ls::html {
class Element;
}

namespace ls {

// The leaf blocks' normalised texts joined by one space (an empty block leaves an empty piece).
std::string htmlArticleBodyText(std::string_view html);
// The same without headings, unless headings are all there is.
std::string htmlArticleBodyTextForQualityGate(std::string_view html);
// The number of leaf blocks, headings included.
std::int64_t countReadableSurfaceBlocks(std::string_view html);
// The normalised text of every main element (the wrapper and any inside it), joined by a space.
std::string htmlPlainText(std::string_view html);
// Unicode scalars without the White_Space property (scalars, not user-perceived characters).
std::int64_t compactCharacterCount(std::string_view text);
// Whether an image still loads from http(s) instead of the local image cache.
bool hasNonLocalizedRemoteImages(std::string_view html);
// "<host without www.> · yyyy-MM-dd" (local date) for an article that arrived without a title;
// the trimmed text itself, or "未知来源", stands in for a host that cannot be found.
std::string fallbackImportTitle(std::string_view sourceUrl, Timestamp date);

// The steps of htmlArticleBodyText, for callers that hold a parsed element: the readable blocks
// within the element (itself included) that hold no other readable block, in document order;
// and their normalised texts joined by one space.
std::vector<html::Element*> readableArticleLeafBlocks(const html::Element& element);
std::string textFromReadableBlocks(std::span<html::Element* const> blocks);

}  // namespace ls

#pragma once

// Predicates of the X post normalisers declared in site_normalizers.h: inline emoji, the post's
// own quote and analytics links, counters and leftover chrome labels.

#include <string_view>

namespace ls::html {
class Element;
}

namespace ls {

// A short text (at most 8 characters) with at least one emoji scalar.
bool isEmojiText(std::string_view text);
// An emoji drawn as an image in a post; `alt` is the image's collapsed alt text.
bool isXInlineEmojiImage(const html::Element& image, std::string_view alt);
// A link to a post's quotes or analytics page.
bool isXStatusMetaHref(std::string_view href);
// An element showing only a counter such as "1.2K Likes".
bool isXEngagementCountElement(const html::Element& element);
// An element showing only a leftover label such as "Show this thread".
bool isXChromeResidueTextElement(const html::Element& element);
bool isInsideXTweetText(const html::Element& element);

}  // namespace ls

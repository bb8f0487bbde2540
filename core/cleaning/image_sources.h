#pragma once

// Image sources: making them absolute, recognising placeholders and avatars, and the key under
// which two image URLs show the same picture.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ls::html {
class Element;
}

namespace ls {

// The absolute http or https image URL for a raw source found in captured HTML, resolved as a
// browser resolves it (WebUrl; a source starting "//" is taken for https), or an image data URI
// as written; "" when it is rejected.
std::string normalizeImageSource(std::string_view source, std::optional<std::string_view> baseUrl);
// The key under which two image URLs are the same picture.
std::string canonicalMediaDedupSource(std::string_view source);
// Whether the sanitiser may leave the text in an image's "src".
bool isSafeImageSource(std::string_view source);
bool isPlaceholderImageSrc(std::string_view source);
// Moves a lazy-loading source into "src" where the page kept the real one elsewhere.
void promoteLazyImageSource(html::Element& image, std::optional<std::string_view> baseUrl);
bool isXAvatarImage(const html::Element& image);

// The first lazy-loading source of an element (lazy attributes, srcset attributes, the sources
// of a parent picture), or "".
std::string lazyImageSource(const html::Element& element);
// The URL of the widest candidate of a srcset value as the HTML standard parses it (the last one
// when none gives a width).
std::optional<std::string> bestSrcsetCandidate(std::string_view srcset);
std::vector<std::string> imgClassNames(const html::Element& element);
bool hasLazyPlaceholderClass(const html::Element& element);
void removeLazyPlaceholderClasses(html::Element& element);
// On a lower-cased source: a one-pixel or 1x1-view-box SVG data URI.
bool isBlankSvgDataPlaceholder(std::string_view lowercasedSource);
// A path on the X media host without its size suffix (".jpg:large").
std::string canonicalTwitterMediaPath(std::string_view path, std::string_view lowercasedHost);
// Query names that never tell two pictures apart on a host (names starting "utm_" aside).
const std::set<std::string, std::less<>>& mediaDedupIgnoredQueryKeys(std::string_view lowercasedHost);
// Whether stored HTML still has an image with one of WeChat's lazy-placeholder classes.
bool htmlContainsWeChatLazyPlaceholderResidue(std::string_view html);

}  // namespace ls

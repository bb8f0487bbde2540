#pragma once

// Image sources: making them absolute, recognising placeholders and avatars, and the key under
// which two image URLs show the same picture.

#include <optional>
#include <string>
#include <string_view>

namespace ls::html {
class Element;
}

namespace ls {

// The absolute image URL for a raw source found in captured HTML, or "" when it is rejected.
std::string normalizeImageSource(std::string_view source, std::optional<std::string_view> baseUrl);
// The key under which two image URLs are the same picture.
std::string canonicalMediaDedupSource(std::string_view source);
// Whether the sanitiser may leave the text in an image's "src".
bool isSafeImageSource(std::string_view source);
bool isPlaceholderImageSrc(std::string_view source);
// Moves a lazy-loading source into "src" where the page kept the real one elsewhere.
void promoteLazyImageSource(html::Element& image, std::optional<std::string_view> baseUrl);
bool isXAvatarImage(const html::Element& image);

}  // namespace ls

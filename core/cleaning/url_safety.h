#pragma once

// Which link targets, image sources and capture-metadata values may stay in the reader's HTML.
// isSafeImageSource is declared with the other image rules in image_sources.h.

#include <string_view>

namespace ls {

// After trimming spaces: starts with "http:", "https:", "mailto:", "#" or "/" (letter case
// counts, so "HTTPS:" is not safe).
bool isSafeUrl(std::string_view url);
// A file URL of an image in the local article-image cache: ".../article-images/<64 hex digits>",
// without query or fragment. The form earlier builds wrote; new HTML carries the address of
// article_image_address.h, which isSafeImageSource accepts as well.
bool isLocalizedArticleImageFileURL(std::string_view url);
// The ChatGPT capture attributes an `article` may keep, each held to its value form.
bool isSafeChatGPTCaptureMetadataAttribute(std::string_view name, std::string_view value);

}  // namespace ls

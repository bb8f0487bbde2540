#pragma once

// Pictures that captured pages show without an img element (CSS backgrounds, players, frames,
// WeChat cards) become plain figures; images that repeat the one just before are removed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ls::html {
class Element;
}

namespace ls {

// Adds a figure with an img after every element that carries background images.
void promoteBackgroundImages(html::Element& root, std::optional<std::string_view> baseUrl);
// The distinct background-image URLs of an element, in the order first found.
std::vector<std::string> extractBackgroundImageSources(const html::Element& element);
// The URLs of the url() references of a CSS text.
std::vector<std::string> extractCssUrlSources(std::string_view css);

// Replaces every embedded player or card by a figure with its cover and a link to the media.
void promoteEmbeddedMedia(html::Element& root, std::optional<std::string_view> baseUrl);
std::string firstEmbeddedMediaSource(const html::Element& element);
std::string firstEmbeddedMediaCover(const html::Element& element);
std::string embeddedMediaLabel(const html::Element& element);
std::optional<std::string> directEmbeddedMediaLabel(const html::Element& element);

// img elements, background images and media covers that the page offers.
std::int64_t diagnosticDiscoveredImageCount(const html::Element& root, std::optional<std::string_view> baseUrl);

// Removes an image that shows the same picture as the one before it with at most a few characters
// of text in between, in the same table cell or list item (or outside any): the same icon in
// one cell after another is data.
void deduplicateAdjacentMedia(html::Element& root);
// The image's wrapper when it holds nothing else, else the image.
html::Element* removableMediaElement(html::Element& image);

}  // namespace ls

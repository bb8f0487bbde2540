#pragma once

// WeChat video player modules and the small video card that replaces them. The promotion itself,
// promoteWeChatVideoModules, is declared in site_normalizers.h; these are its steps, and the
// residue test that the rebuilder of damaged WeChat articles runs on stored HTML.

#include <optional>
#include <string>
#include <string_view>

namespace ls::html {
class Document;
class Element;
}  // namespace ls::html

namespace ls {

// A span or iframe of class "video_iframe", or a player container (by its id prefix).
bool isWeChatVideoModuleElement(const html::Element& element);
// Whether a module element lies between the element and `container` (both excluded).
bool hasWeChatVideoModuleAncestor(const html::Element& element, const html::Element& container);
// Whether the element is or holds a player container.
bool hasWeChatVideoContainerMarker(const html::Element& element);
// The "wxv_…" identifier found first in the module or its descendants.
std::optional<std::string> extractWeChatVideoId(const html::Element& module);
// An absolute, safe cover picture URL for the module.
std::optional<std::string> extractWeChatVideoCover(const html::Element& module,
                                                   std::optional<std::string_view> baseUrl);
// Whether the image belongs to the player's account block (avatar, profile, full-screen button).
bool isInsideWeChatVideoAccountChrome(const html::Element& image, const html::Element& module);
// A new, detached card: a section marked as a WeChat video, the cover when there is one, and a
// link to the article page when `sourceUrl` makes a usable target.
html::Element* weChatVideoCard(html::Document& document, std::optional<std::string_view> videoId,
                               std::optional<std::string_view> cover, std::optional<std::string_view> sourceUrl);
// Whether stored HTML still holds a player module that was never turned into a card. HTML that
// does not parse counts as holding one.
bool htmlContainsWeChatVideoShellResidue(std::string_view html);

}  // namespace ls

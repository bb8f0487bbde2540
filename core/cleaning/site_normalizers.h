#pragma once

// The site normalisers that the sanitiser runs on WeChat, X and ChatGPT captures. Each works in
// place on the wrapper element of the page being cleaned and absorbs every failing operation.
// A missing base URL (pasted HTML) is std::nullopt.

#include <optional>
#include <string_view>

namespace ls::html {
class Element;
}

namespace ls {

// WeChat video modules become poster figures linking to the video.
void promoteWeChatVideoModules(html::Element& root, std::optional<std::string_view> baseUrl);

// X posts.
bool looksLikeXCapture(const html::Element& root);
void replaceXInlineEmojiImages(html::Element& root);
void normalizeXTweetTextLayout(html::Element& root);
void pruneXChrome(html::Element& root);
void stripXPresentationAttributes(html::Element& root);
void collapseRedundantXWrapperDivs(html::Element& root);

// X long-form articles.
void normalizeXArticleLongform(html::Element& root, std::optional<std::string_view> baseUrl);

// ChatGPT conversations.
void normalizeChatGPTTurns(html::Element& root);
void normalizeChatGPTCodeMirrorBlocks(html::Element& root);
void normalizeChatGPTInlineCitationCapsules(html::Element& root, std::optional<std::string_view> baseUrl);
void normalizeChatGPTCitationCards(html::Element& root, std::optional<std::string_view> baseUrl);
void collapseChatGPTDeadWrappers(html::Element& root);
void stripChatGPTPresentationClasses(html::Element& root);

}  // namespace ls

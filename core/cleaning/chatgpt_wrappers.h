#pragma once

// ChatGPT pages are built from layers of div and span elements that carry only utility classes.
// These are the tests behind collapseChatGPTDeadWrappers and stripChatGPTPresentationClasses
// (site_normalizers.h), shared with the code-block pass.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ls::html {
class Element;
class Node;
}  // namespace ls::html

namespace ls {

enum class ChatGPTDeadWrapper {
  presentational,  // only presentation classes, no attribute that means anything
  visuallyHidden,  // the same, and hidden from sight ("sr-only", "hidden")
};

// The class value split at white space, empty pieces dropped, letter case kept.
std::vector<std::string> chatGPTClassTokens(const html::Element& element);
// An attribute whose name begins "data-ls-" or "data-larkspan": a marker later passes rely on.
bool hasChatGPTProtectedAttributes(const html::Element& element);
// Element children and text children that are not blank.
std::vector<const html::Node*> chatGPTMeaningfulChildNodes(const html::Element& element);
// The trimmed, non-empty texts of the text nodes below the element, in document order.
std::vector<std::string> chatGPTTextPieces(const html::Element& element);
// A utility class (layout, colour, CodeMirror theme) that says nothing about the content.
// "larkspan-" and "language-" tokens never are.
bool isChatGPTPresentationClassToken(std::string_view token);
std::optional<ChatGPTDeadWrapper> chatGPTDeadWrapperKind(const html::Element& element);

}  // namespace ls

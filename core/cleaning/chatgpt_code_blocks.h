#pragma once

// Steps of normalizeChatGPTCodeMirrorBlocks (site_normalizers.h): a CodeMirror editor view and
// its toolbar shell become one plain pre/code block with a language class.

#include <optional>
#include <string>
#include <string_view>

namespace ls::html {
class Element;
class Node;
}  // namespace ls::html

namespace ls {

// The code text of a CodeMirror content element: one line per "cm-line", gutters left out,
// leading and trailing line feeds dropped.
std::string chatGPTCodeMirrorText(const html::Element& content);
// The language named by a "language-…" class on the content element or a code element in it.
std::optional<std::string> chatGPTLanguageToken(const html::Element& content);
// The outermost element around the content that holds nothing but the code view and its toolbar
// (language label, copy and edit buttons). A label met on the way may set `language`.
html::Element* chatGPTCodeShellRoot(html::Element& content, const html::Element& container,
                                    std::optional<std::string>& language);
// Whether a sibling of the code view may go with it: blank text, or a toolbar holding only
// a language label and button captions.
bool isIgnorableChatGPTCodeShellNode(const html::Node& node, std::optional<std::string>& language);
// The canonical language of a toolbar label ("" for the plain-text labels), or nothing when the
// lower-cased label is not known.
std::optional<std::string_view> chatGPTKnownCodeLanguage(std::string_view lowercasedLabel);

}  // namespace ls

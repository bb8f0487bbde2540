#pragma once

// Link targets and blank-line paragraphs.

#include <optional>
#include <string>
#include <string_view>

namespace ls::html {
class Element;
}

namespace ls {

// The absolute http, https or mailto URL for a link target found in captured HTML, resolved as a
// browser resolves it (WebUrl) and written as its href; "" when it is rejected.
std::string normalizeHrefTarget(std::string_view target, std::optional<std::string_view> baseUrl);
// Splits a paragraph holding several lines separated by a blank line into one paragraph per line.
void restoreBlankLineParagraphs(html::Element& root);

}  // namespace ls

#pragma once

// The two message channels of the reader page. A message arrives as the JSON text of what the
// page posted; the page is a web page, so a message is checked for shape and size and its text is
// never treated as HTML.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ls {

inline constexpr std::string_view kReaderSelectionChannel = "larkspanSelection";
inline constexpr std::string_view kReaderScrollPositionChannel = "larkspanScrollPosition";

// Larger messages are dropped unread: a whole article selected is far smaller.
inline constexpr std::size_t kReaderScriptMessageMaxBytes = 8 * 1024 * 1024;

namespace SelectionCoordinator {
// The selected text of a "larkspanSelection" message: its "text" when that is a string, else the
// empty text; nothing (ignore the message) when the body is not an object or is too large.
std::optional<std::string> selectedText(std::string_view messageJson);
}  // namespace SelectionCoordinator

namespace ScrollPositionCoordinator {
// The "pct" of a "larkspanScrollPosition" message, held to 0...1; nothing when the body is not an
// object, "pct" is not a number, or the message is too large.
std::optional<double> scrollFraction(std::string_view messageJson);
}  // namespace ScrollPositionCoordinator

}  // namespace ls

#pragma once

// Which stored addresses the library hands to the system's browser: http and https with a host
// only. Stored addresses come from outside (tabs, feeds, pasted links), and another scheme could
// start a local handler.

#include <optional>
#include <string>
#include <string_view>

namespace ls::ExternalLinkPolicy {

// The address to open, or nothing when it must not be opened.
std::optional<std::string> openableUrl(std::string_view storedUrl);

}  // namespace ls::ExternalLinkPolicy

#pragma once

// Resolving a reference found in captured HTML against the page's address.

#include <optional>
#include <string>
#include <string_view>

namespace ls::cleaning {

// The reference resolved against the base; nothing when the base is no absolute URL or the
// reference does not parse. Characters that may not stand in a URL (blanks, non-ASCII) are
// percent-encoded rather than refused, as browsers do.
std::optional<std::string> resolveAgainstBase(std::string_view reference, std::string_view base);

}  // namespace ls::cleaning

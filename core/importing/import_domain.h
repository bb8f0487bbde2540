#pragma once

// The one domain key of import diagnostics, and the only form in which a domain leaves the
// attempt store.

#include <string>
#include <string_view>

namespace ls::ImportDomain {

// The lower-cased host of a URL without one leading "www." and without port; for text without a
// host (no scheme, or a scheme without authority), the text up to its first "/", "?" or "#"
// after any leading slashes. May be empty; never fails.
std::string normalize(std::string_view urlOrHost);

// The trimmed, lower-cased text when it is a plain host name (ASCII letters, digits, dots and
// hyphens, at most 253 characters, no "..", starting and ending with a letter or digit);
// otherwise the empty text. Does not normalise: "www." stays.
std::string sanitizeForDiagnostics(std::string_view domain);

}  // namespace ls::ImportDomain

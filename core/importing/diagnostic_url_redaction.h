#pragma once

// The only form in which an item's URL is stored with its import attempt: no user, password,
// query or fragment, at most four path segments with identifiers and e-mail-like segments masked,
// and only the origin for functional pages.

#include <string>
#include <string_view>

namespace ls {

// The redacted URL; the empty text when the text cannot be read as a URL with a host. A text
// without a host is read again with "https://" in front.
std::string redactedDiagnosticUrl(std::string_view url, bool originOnly);

// One path segment, percent-decoded and trimmed: "_redacted" when it holds "@", "_id" when it is a
// long hexadecimal run, a UUID or longer than 24 characters, otherwise the segment itself.
std::string redactPathSegment(std::string_view segment);

}  // namespace ls

#pragma once

// Feeds are written by hand and by HTML tools as often as by XML ones: "&nbsp;", "&eacute;" and a
// bare "&" in a title or link are everywhere, and each one is a fatal error to an XML parser.
// This rewrites such references into what XML reads the way a browser reads them, before the
// parse, so that no entity ever has to be expanded by the parser itself.

#include <optional>
#include <string>
#include <string_view>

namespace ls {

// The document with, outside comments, CDATA sections and processing instructions:
//   - every HTML 4 named reference ("&nbsp;", "&mdash;") written as a numeric one;
//   - every other name, and every "&" that starts no reference, escaped as "&amp;", so that it
//     reads as the text it is (no entity the document declares is ever expanded);
//   - numeric references to C1 controls read as windows-1252, as browsers read them ("&#150;"
//     is "–"), and references to what XML cannot hold (NUL, surrogates, past U+10FFFF) as U+FFFD;
//     a numeric reference without its ";" gets one.
// The five XML entities and valid numeric references stay as written. Nothing when there is
// nothing to rewrite.
std::optional<std::string> withXmlReadyReferences(std::string_view document);

}  // namespace ls

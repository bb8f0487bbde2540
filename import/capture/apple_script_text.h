#pragma once

// Texts that travel inside AppleScript source, and the decimal fields browsers answer with.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ls::AppleScriptText {

// Every backslash doubled first, then a backslash put before every double quote; in the other
// order a quote would come out with three backslashes.
std::string escaped(std::string_view text);
// The escaped text between two double quotes: an AppleScript string literal.
std::string literal(std::string_view text);

// A field of a script's answer read as a signed 64-bit decimal: spaces and tabs (not line breaks)
// trimmed from both ends, then an optional "+" or "-" and one or more ASCII digits, nothing else.
std::optional<std::int64_t> integerField(std::string_view field);

}  // namespace ls::AppleScriptText

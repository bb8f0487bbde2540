#pragma once

// Text measures and trims over UTF-8. Every function accepts any bytes: invalid UTF-8 sequences
// count and travel as U+FFFD (one per maximal ill-formed subsequence, as Swift and ICU repair them),
// never as undefined behaviour; every text returned is valid UTF-8, except asciiLower, which
// changes only the ASCII letters.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ls::text {

bool isValidUtf8(std::string_view text);
// The text with every invalid sequence replaced by U+FFFD; valid text comes back unchanged.
std::string toValidUtf8(std::string_view text);

// User-perceived characters (extended grapheme clusters).
std::size_t graphemeCount(std::string_view text);
// The first `count` grapheme clusters (the whole text when it has fewer).
std::string graphemePrefix(std::string_view text, std::size_t count);
// The last `count` grapheme clusters (the whole text when it has fewer).
std::string graphemeSuffix(std::string_view text, std::size_t count);
std::size_t scalarCount(std::string_view text);
std::size_t utf16Count(std::string_view text);

std::u16string toUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string fromUtf16(std::u16string_view text);
// A surrogate or a value past U+10FFFF becomes U+FFFD.
std::string fromCodePoint(char32_t codePoint);

// Trims Unicode space separators (category Zs) and tabs from both ends, scalar by scalar (a
// combining mark after a leading space stays).
std::string trimSpaces(std::string_view text);
// Trims white space and line breaks: categories Z*, U+0009 to U+000D and U+0085.
std::string trimWhitespace(std::string_view text);
// Every no-break space becomes a space, every run of ICU "\s" (White_Space) one space, then
// trimWhitespace.
std::string collapsed(std::string_view text);
// True when nothing is left after trimWhitespace.
bool isBlank(std::string_view text);

// Full Unicode case mapping, locale-independent.
std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);
// ASCII-only lower case, for host names, schemes and tag names.
std::string asciiLower(std::string_view text);

// An optional sign then one or more ASCII digits, within 64 bits; nothing for anything else.
std::optional<std::int64_t> parseInt64(std::string_view text);

bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);
bool contains(std::string_view text, std::string_view needle);
// Case-insensitive comparison and search under Unicode simple case folding.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool containsIgnoringCase(std::string_view text, std::string_view needle);
// Every occurrence of `from`, left to right and not overlapping, replaced by `to`. Works on bytes:
// like asciiLower, it returns the other bytes as they stand. An empty `from` changes nothing.
std::string replacingOccurrences(std::string_view text, std::string_view from, std::string_view to);

}  // namespace ls::text

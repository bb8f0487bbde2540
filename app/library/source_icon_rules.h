#pragma once

// What the small site mark of an article row shows without an icon: the host key it is known by,
// its letter tile and colour, its tooltip. Pure.

#include <cstdint>
#include <string>
#include <string_view>

namespace ls::SourceIconRules {

// The source URL's host, lower-cased; empty when the text is no URL or has no host.
std::string hostKey(std::string_view sourceUrl);
// 64-bit FNV-1a over the UTF-8 bytes: the same on every run and machine.
std::uint64_t stableHash(std::string_view text);
// Hue of the letter tile, 0 to 1: (stableHash mod 360) / 360. Saturation 0.45, brightness 0.62.
double tileHue(std::string_view hostKey);
inline constexpr double tileSaturation = 0.45;
inline constexpr double tileBrightness = 0.62;
// The first character of the key, upper-cased.
std::string tileLetter(std::string_view hostKey);
// The key, or "本地" without one.
std::string tooltip(std::string_view hostKey);
// The detail recorded when icon bytes do not decode: "512 bytes, unrecognized image format".
std::string decodeFailureDetail(std::size_t byteCount);

}  // namespace ls::SourceIconRules

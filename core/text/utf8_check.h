#pragma once

// A UTF-8 check for hot paths that see many short texts full of multi-byte characters (the pieces
// of a streamed answer): the same answer as isValidUtf8, without ICU's per-character decoding.

#include <string_view>

namespace ls::text {

// True when `bytes` is well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF,
// no sequence cut off at the end.
bool checkUtf8(std::string_view bytes);
// The portable way that checkUtf8 falls back on where the processor lacks SSSE3; for tests.
bool checkUtf8ByAutomaton(std::string_view bytes);

}  // namespace ls::text

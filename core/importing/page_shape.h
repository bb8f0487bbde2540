#pragma once

// Pages an import refuses before anything parses them. The HTML parser's time grows with a
// page's elements times their depth, so a few megabytes of nested elements keep a core busy for
// minutes, long after the import has given up on the page. The limits stand far above real
// pages: the deepest of a corpus of 130 real pages nests 38 elements, the largest holds under
// 10 000.

#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace ls {

inline constexpr std::size_t kMaxPageDepth = 1000;
inline constexpr std::size_t kMaxPageElements = 200000;

// A page past a limit. what() is the text the import records and shows; it names a parse
// failure, as which the failure taxonomy files it.
class PageTooComplexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws PageTooComplexError for a page nested deeper than kMaxPageDepth or holding more than
// kMaxPageElements elements; a linear scan of the bytes.
void judgePageShape(std::string_view html);

}  // namespace ls

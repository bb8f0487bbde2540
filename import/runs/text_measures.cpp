#include "import/runs/text_measures.h"

#include <cmath>
#include <limits>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace ls {

CjkLatinCounts splitCjkAndLatin(std::string_view text) {
  CjkLatinCounts counts;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  std::int64_t at = 0;
  bool inPiece = false;
  while (at < length) {
    UChar32 c;
    U8_NEXT_OR_FFFD(bytes, at, length, c);
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF)) ++counts.cjk;
    if (u_isUWhiteSpace(c)) {
      inPiece = false;
    } else if (!inPiece) {
      inPiece = true;
      ++counts.latin;
    }
  }
  return counts;
}

ChromeImportItemWatchdogTimeoutError::ChromeImportItemWatchdogTimeoutError(double seconds)
    : std::runtime_error(diagnosticReason(seconds)), seconds_(seconds) {}

std::string ChromeImportItemWatchdogTimeoutError::diagnosticReason(double seconds) {
  // The limit is always a finite, configured number; anything else is written as 0 rather than
  // converted with undefined behaviour.
  constexpr double limit = static_cast<double>(std::numeric_limits<std::int64_t>::max());
  const std::int64_t whole =
      std::isfinite(seconds) && std::fabs(seconds) < limit ? static_cast<std::int64_t>(std::trunc(seconds)) : 0;
  return std::string(diagnosticCode) + ": 单项处理超过 " + std::to_string(whole) +
         " 秒未返回，已跳过该项继续导入其余内容";
}

}  // namespace ls

#include "import/runs/text_measures.h"

#include <cmath>
#include <limits>

namespace ls {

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

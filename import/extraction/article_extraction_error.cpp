/*
 * Builds extraction errors whose user-facing text is composed once, at construction. Each factory
 * passes its kind and the one value that kind carries to the private constructor, which stores the
 * finished description, so what() can hand out a pointer that lives as long as the error.
 */
#include "import/extraction/article_extraction_error.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace ls {

namespace {

// Truncated toward zero; a value without a whole number is shown clamped (NaN as 0).
std::string wholeSeconds(double seconds) {
  // Casting NaN or an out-of-range double to an integer is undefined, so these cases are settled
  // before the cast; 9.0e18 lies just inside the int64 range. 12.9 gives "12".
  if (std::isnan(seconds)) return "0";
  constexpr double limit = 9.0e18;
  if (seconds >= limit) return std::to_string(static_cast<std::int64_t>(limit));
  if (seconds <= -limit) return std::to_string(static_cast<std::int64_t>(-limit));
  return std::to_string(static_cast<std::int64_t>(std::trunc(seconds)));
}

std::string describe(ArticleExtractionError::Kind kind, const std::string& message, double seconds) {
  using Kind = ArticleExtractionError::Kind;
  switch (kind) {
    case Kind::scriptEvaluationFailed:
      return "脚本执行失败：" + message;
    case Kind::watchdogTimeout:
      return "正文提取超过 " + wholeSeconds(seconds) + " 秒未响应，已跳过该项并重建提取通道";
    case Kind::bundleScriptMissing:
      return "readability.bundle.js 资源缺失";
    case Kind::webContentProcessTerminated:
      return "WebContent 进程被终止";
  }
  // Reached only by a value outside the enumerators.
  return message;
}

}  // namespace

// The description is built from the members, not the parameters, since message has been moved from
// by then; this relies on description_ being declared last.
ArticleExtractionError::ArticleExtractionError(Kind kind, std::string message, double seconds)
    : kind_(kind), message_(std::move(message)), seconds_(seconds), description_(describe(kind_, message_, seconds_)) {}

ArticleExtractionError ArticleExtractionError::scriptEvaluationFailed(std::string message) {
  return ArticleExtractionError(Kind::scriptEvaluationFailed, std::move(message), 0);
}

ArticleExtractionError ArticleExtractionError::watchdogTimeout(double seconds) {
  return ArticleExtractionError(Kind::watchdogTimeout, {}, seconds);
}

ArticleExtractionError ArticleExtractionError::bundleScriptMissing() {
  return ArticleExtractionError(Kind::bundleScriptMissing, {}, 0);
}

ArticleExtractionError ArticleExtractionError::webContentProcessTerminated() {
  return ArticleExtractionError(Kind::webContentProcessTerminated, {}, 0);
}

}  // namespace ls

#pragma once

// The word count every import road stores, and the error of a batch item that outlived the
// per-item watchdog.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ls {

struct CjkLatinCounts {
  // Scalars in U+4E00…U+9FFF or U+3400…U+4DBF; nothing else, CJK punctuation included.
  std::int64_t cjk = 0;
  // Pieces between runs of Unicode whitespace, empty ones dropped.
  std::int64_t latin = 0;

  bool operator==(const CjkLatinCounts&) const = default;
};

// The stored word count of an article is cjk + latin. Invalid UTF-8 is read leniently.
CjkLatinCounts splitCjkAndLatin(std::string_view text);

class ChromeImportItemWatchdogTimeoutError : public std::runtime_error {
 public:
  static constexpr std::string_view diagnosticCode = "item_watchdog_timeout";

  explicit ChromeImportItemWatchdogTimeoutError(double seconds);

  double seconds() const noexcept { return seconds_; }
  // "item_watchdog_timeout: 单项处理超过 <whole seconds> 秒未返回，已跳过该项继续导入其余内容"; the
  // fraction is dropped. Also what().
  static std::string diagnosticReason(double seconds);
  std::string diagnosticReason() const { return what(); }

 private:
  double seconds_;
};

}  // namespace ls

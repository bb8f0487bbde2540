#pragma once

// The error of a batch item that outlived the per-item watchdog.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ls {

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

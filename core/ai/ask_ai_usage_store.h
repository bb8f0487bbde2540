#pragma once

// The monthly Ask-AI counters in the user defaults ("ls.ai.usage.*"), guarded by one lock. A new
// month ("yyyy-MM" of the local date) starts the counters afresh; the last provider stays.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/time/timestamp.h"

namespace ls {

class UserDefaults;

struct AskAiUsageSnapshot {
  std::string monthKey;
  std::int64_t asks = 0;
  std::int64_t successes = 0;
  std::int64_t failures = 0;
  std::optional<std::string> lastProvider;
  std::optional<Timestamp> lastErrorAt;
  std::optional<Timestamp> lastSuccessAt;

  // "本月 <asks> 问 · 成功 <successes> · 失败 <failures>".
  std::string summaryLine() const;

  friend bool operator==(const AskAiUsageSnapshot&, const AskAiUsageSnapshot&) = default;
};

class AskAiUsageStore {
 public:
  // `zoneId` names the time zone of month keys; empty: the system's.
  explicit AskAiUsageStore(std::shared_ptr<UserDefaults> defaults, std::string zoneId = {});

  // The store over the application's user defaults.
  static AskAiUsageStore& shared();

  void recordAskStarted(std::string_view provider, Timestamp now);
  void recordAskFinished(bool success, std::string_view provider, std::optional<std::int64_t> tokens, Timestamp now);
  AskAiUsageSnapshot snapshot(Timestamp now);

 private:
  void rollMonthLocked(Timestamp now);

  std::shared_ptr<UserDefaults> defaults_;
  std::string zoneId_;
  std::mutex mutex_;
};

}  // namespace ls

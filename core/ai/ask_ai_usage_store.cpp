/*
 * Keeps the monthly counters as separate keys in the user defaults. Recording and reading both
 * take the lock and roll the month over first, so no count is added to, or read from, an earlier
 * month's totals. The values live in the defaults rather than in the object, which holds only the
 * time zone and the lock.
 */
#include "core/ai/ask_ai_usage_store.h"

#include "core/channel/distribution_channel.h"
#include "core/defaults/user_defaults.h"
#include "core/time/calendar.h"

namespace ls {
namespace {

constexpr std::string_view kMonth = "ls.ai.usage.month";
constexpr std::string_view kAsks = "ls.ai.usage.asks";
constexpr std::string_view kSuccesses = "ls.ai.usage.successes";
constexpr std::string_view kFailures = "ls.ai.usage.failures";
constexpr std::string_view kTokens = "ls.ai.usage.tokens";
constexpr std::string_view kLastErrorAt = "ls.ai.usage.lastErrorAt";
constexpr std::string_view kLastSuccessAt = "ls.ai.usage.lastSuccessAt";
constexpr std::string_view kLastProvider = "ls.ai.usage.lastProvider";

}  // namespace

std::string AskAiUsageSnapshot::summaryLine() const {
  return "本月 " + std::to_string(asks) + " 问 · 成功 " + std::to_string(successes) + " · 失败 " +
         std::to_string(failures);
}

AskAiUsageStore::AskAiUsageStore(std::shared_ptr<UserDefaults> defaults, std::string zoneId)
    : defaults_(std::move(defaults)), zoneId_(std::move(zoneId)) {}

AskAiUsageStore& AskAiUsageStore::shared() {
  static AskAiUsageStore store(UserDefaults::shared(DistributionChannel::current().bundleIdentifier()));
  return store;
}

// The caller must hold mutex_. Any month key that differs from the stored one resets the counters,
// even an earlier one after the clock is set back.
void AskAiUsageStore::rollMonthLocked(Timestamp now) {
  const std::string month = calendar::monthKey(now, zoneId_);
  if (defaults_->string(kMonth) == month) return;
  defaults_->set(kMonth, month);
  for (const auto key : {kAsks, kSuccesses, kFailures, kTokens}) defaults_->set(key, 0);
  defaults_->remove(kLastErrorAt);
  defaults_->remove(kLastSuccessAt);
}

void AskAiUsageStore::recordAskStarted(std::string_view provider, Timestamp now) {
  std::lock_guard lock(mutex_);
  rollMonthLocked(now);
  // Reading and writing back are two steps, so the lock must cover both. It belongs to this object
  // and does not order writes made through another store over the same defaults.
  defaults_->set(kAsks, defaults_->integer(kAsks) + 1);
  defaults_->set(kLastProvider, std::string(provider));
}

void AskAiUsageStore::recordAskFinished(bool success, std::string_view provider, std::optional<std::int64_t> tokens,
                                        Timestamp now) {
  std::lock_guard lock(mutex_);
  // An ask started in one month and finished in the next counts as a success or failure of the new
  // month, which can then show 0 asks and 1 success.
  rollMonthLocked(now);
  defaults_->set(kLastProvider, std::string(provider));
  if (success) {
    defaults_->set(kSuccesses, defaults_->integer(kSuccesses) + 1);
    defaults_->set(kLastSuccessAt, now);
    // Tokens are added only for a successful ask that reports them; a failed ask's tokens are
    // dropped.
    if (tokens) defaults_->set(kTokens, defaults_->integer(kTokens) + *tokens);
  } else {
    defaults_->set(kFailures, defaults_->integer(kFailures) + 1);
    defaults_->set(kLastErrorAt, now);
  }
}

AskAiUsageSnapshot AskAiUsageStore::snapshot(Timestamp now) {
  std::lock_guard lock(mutex_);
  // Reading may therefore write: the first snapshot of a new month resets the stored counters.
  rollMonthLocked(now);
  AskAiUsageSnapshot out;
  out.monthKey = defaults_->string(kMonth);
  out.asks = defaults_->integer(kAsks);
  out.successes = defaults_->integer(kSuccesses);
  out.failures = defaults_->integer(kFailures);
  // Checking for the key first leaves lastProvider absent, instead of an empty string, before the
  // first ask.
  if (defaults_->contains(kLastProvider)) out.lastProvider = defaults_->string(kLastProvider);
  out.lastErrorAt = defaults_->timestamp(kLastErrorAt);
  out.lastSuccessAt = defaults_->timestamp(kLastSuccessAt);
  return out;
}

}  // namespace ls

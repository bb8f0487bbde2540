/*
 * Keeps a bounded queue of icon failures in memory and converts failure reasons to and from their
 * text names through one table. Writers append and readers copy under the same mutex, so a caller
 * gets its own snapshot, not a view into the queue.
 */
#include "app/library/favicon_diagnostics.h"

#include <array>

namespace ls {

namespace {
// Both conversions scan this table. A new reason needs a row here and a larger array size; without
// a row it would be written as "transportError" and could not be read back.
constexpr std::array<std::pair<FaviconDiagnostics::FailureReason, std::string_view>, 5> kReasons = {{
    {FaviconDiagnostics::FailureReason::invalidURL, "invalidURL"},
    {FaviconDiagnostics::FailureReason::transportError, "transportError"},
    {FaviconDiagnostics::FailureReason::httpStatus, "httpStatus"},
    {FaviconDiagnostics::FailureReason::emptyBody, "emptyBody"},
    {FaviconDiagnostics::FailureReason::decodeFailed, "decodeFailed"},
}};
}  // namespace

std::string_view FaviconDiagnostics::toRaw(FailureReason reason) {
  for (const auto& [value, raw] : kReasons)
    if (value == reason) return raw;
  return "transportError";
}

std::optional<FaviconDiagnostics::FailureReason> FaviconDiagnostics::fromRaw(std::string_view raw) {
  for (const auto& [value, text] : kReasons)
    if (text == raw) return value;
  return std::nullopt;
}

FaviconDiagnostics::FaviconDiagnostics(std::size_t capacity, std::shared_ptr<const Clock> clock)
    : capacity_(capacity), clock_(std::move(clock)) {}

FaviconDiagnostics& FaviconDiagnostics::shared() {
  static FaviconDiagnostics diagnostics;
  return diagnostics;
}

void FaviconDiagnostics::record(std::string host, FailureReason reason, std::string detail) {
  Failure failure{std::move(host), reason, std::move(detail), clock_->now()};
  std::lock_guard lock(mutex_);
  // Appending first and trimming afterwards also covers a capacity of 0, which leaves the queue
  // empty. With 50, the 51st failure drops the oldest.
  failures_.push_back(std::move(failure));
  while (failures_.size() > capacity_) failures_.pop_front();
}

std::vector<FaviconDiagnostics::Failure> FaviconDiagnostics::recentFailures() const {
  std::lock_guard lock(mutex_);
  return {failures_.begin(), failures_.end()};
}

}  // namespace ls

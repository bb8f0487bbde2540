/*
 * Declares a failure log that stamps entries with an injected clock, so a test can fix the time,
 * and offers one process-wide instance beside separately built ones.
 */
#pragma once

// The recent failures of site-icon downloads and decoding, kept in memory for diagnosis.
// Thread-safe.

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/time/clock.h"

namespace ls {

class FaviconDiagnostics {
 public:
  enum class FailureReason { invalidURL, transportError, httpStatus, emptyBody, decodeFailed };

  struct Failure {
    std::string host;
    FailureReason reason = FailureReason::transportError;
    std::string detail;
    Timestamp recordedAt{};
    bool operator==(const Failure&) const = default;
  };

  static std::string_view toRaw(FailureReason reason);
  // Matches the whole text with its case; an unknown name gives nothing instead of a default
  // reason.
  static std::optional<FailureReason> fromRaw(std::string_view raw);

  explicit FaviconDiagnostics(std::size_t capacity = 50, std::shared_ptr<const Clock> clock = SystemClock::shared());
  static FaviconDiagnostics& shared();

  // Keeps the newest `capacity` failures.
  void record(std::string host, FailureReason reason, std::string detail);
  // Returns a copy, oldest first.
  std::vector<Failure> recentFailures() const;

 private:
  std::size_t capacity_;
  std::shared_ptr<const Clock> clock_;
  // Guards failures_; mutable so that the const recentFailures() can lock it. The capacity and
  // clock are set once in the constructor.
  mutable std::mutex mutex_;
  std::deque<Failure> failures_;
};

}  // namespace ls

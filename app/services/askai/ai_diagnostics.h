#pragma once

// How the recent questions to the AI ended, for the diagnostic report: a bounded in-memory
// buffer of outcomes that point at the service or the network.

#include <cstddef>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "core/time/timestamp.h"

namespace ls {

enum class AiDiagnosticResult { succeeded, quota, upstream502, upstreamCredit, network };

// "succeeded", "quota", "upstream_502", "upstream_credit", "network".
std::string_view toRaw(AiDiagnosticResult result);
std::optional<AiDiagnosticResult> aiDiagnosticResultFromRaw(std::string_view raw);

struct AiDiagnosticResultClassifier {
  // Nothing for the user's and the client's own failures and for a cancellation.
  static std::optional<AiDiagnosticResult> classify(const std::exception& error);
  static std::optional<AiDiagnosticResult> classify(const std::exception_ptr& error);
};

struct AiDiagnosticEvent {
  Timestamp occurredAt{};
  AiDiagnosticResult result = AiDiagnosticResult::succeeded;

  friend bool operator==(const AiDiagnosticEvent&, const AiDiagnosticEvent&) = default;
};

class AiDiagnosticEventBuffer {
 public:
  // A capacity below 1 becomes 1.
  explicit AiDiagnosticEventBuffer(int capacity);

  void record(AiDiagnosticResult result, Timestamp at);
  // Newest first.
  std::vector<AiDiagnosticEvent> recentEvents() const;

  std::size_t capacity() const { return capacity_; }
  // Oldest first.
  const std::vector<AiDiagnosticEvent>& events() const { return events_; }

  friend bool operator==(const AiDiagnosticEventBuffer&, const AiDiagnosticEventBuffer&) = default;

 private:
  std::size_t capacity_;
  std::vector<AiDiagnosticEvent> events_;
};

}  // namespace ls

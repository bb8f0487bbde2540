/*
 * Sorts errors from AI requests into a few outcomes, converts those outcomes to and from their raw
 * names, and keeps the latest ones in a bounded buffer. The classifier looks at the error's
 * dynamic type first, then at its kind and status; it never yields `succeeded`. An empty result
 * means there is no outcome to report.
 */
#include "app/services/askai/ai_diagnostics.h"

#include <algorithm>
#include <array>

#include "core/ai/ai_proxy_error.h"
#include "core/net/http_client.h"

namespace ls {

namespace {

// Both conversions read this table. A new enumerator needs a row and a larger array size, or toRaw
// falls through to "succeeded".
constexpr std::array<std::pair<AiDiagnosticResult, std::string_view>, 5> kRaw{{
    {AiDiagnosticResult::succeeded, "succeeded"},
    {AiDiagnosticResult::quota, "quota"},
    {AiDiagnosticResult::upstream502, "upstream_502"},
    {AiDiagnosticResult::upstreamCredit, "upstream_credit"},
    {AiDiagnosticResult::network, "network"},
}};

}  // namespace

std::string_view toRaw(AiDiagnosticResult result) {
  for (const auto& [value, raw] : kRaw) {
    if (value == result) return raw;
  }
  return "succeeded";
}

std::optional<AiDiagnosticResult> aiDiagnosticResultFromRaw(std::string_view raw) {
  for (const auto& [value, text] : kRaw) {
    if (text == raw) return value;
  }
  return std::nullopt;
}

std::optional<AiDiagnosticResult> AiDiagnosticResultClassifier::classify(const std::exception& error) {
  if (const auto* relay = dynamic_cast<const AiProxyError*>(&error)) {
    switch (relay->kind()) {
      case AiProxyError::Kind::quotaExceeded:
        return AiDiagnosticResult::quota;
      case AiProxyError::Kind::upstreamCredit:
        return AiDiagnosticResult::upstreamCredit;
      case AiProxyError::Kind::proxyError:
        // 502 is tested before the wider range: 502 gives upstream502, 503 gives network, 429
        // gives nothing.
        if (relay->status() == 502) return AiDiagnosticResult::upstream502;
        if (relay->status() >= 500) return AiDiagnosticResult::network;
        return std::nullopt;
      case AiProxyError::Kind::streamingFailed:
      case AiProxyError::Kind::connectionDropped:
        return AiDiagnosticResult::network;
      default:
        return std::nullopt;
    }
  }
  if (const auto* messages = dynamic_cast<const ClaudeError*>(&error)) {
    if (messages->kind() != ClaudeError::Kind::requestFailed) return std::nullopt;
    // Zero is no HTTP status, so it is treated as a connection problem; the range test below would
    // miss it.
    if (messages->status() == 0) return AiDiagnosticResult::network;
    if (messages->status() == 502) return AiDiagnosticResult::upstream502;
    if (messages->status() >= 500) return AiDiagnosticResult::network;
    return std::nullopt;
  }
  if (const auto* http = dynamic_cast<const HttpError*>(&error)) {
    if (http->kind() == HttpErrorKind::Cancelled) return std::nullopt;
    return AiDiagnosticResult::network;
  }
  return std::nullopt;
}

// Rethrows to recover the type for the other overload. A null pointer, or something thrown that is
// not a std::exception, gives nothing.
std::optional<AiDiagnosticResult> AiDiagnosticResultClassifier::classify(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return classify(e);
  } catch (...) {
  }
  return std::nullopt;
}

// Clamped before the cast, since a negative int would become a huge size.
AiDiagnosticEventBuffer::AiDiagnosticEventBuffer(int capacity)
    : capacity_(static_cast<std::size_t>(std::max(capacity, 1))) {}

void AiDiagnosticEventBuffer::record(AiDiagnosticResult result, Timestamp at) {
  events_.push_back({at, result});
  // Drops from the front: with capacity 3, a fourth event removes the first. Order follows the
  // calls, not the timestamps.
  if (events_.size() > capacity_) events_.erase(events_.begin(), events_.end() - static_cast<std::ptrdiff_t>(capacity_));
}

std::vector<AiDiagnosticEvent> AiDiagnosticEventBuffer::recentEvents() const {
  return {events_.rbegin(), events_.rend()};
}

}  // namespace ls

#pragma once

// The one element of both AI answer streams, and how a stream ended.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "core/ai/ai_proxy_error.h"

namespace ls {

struct AskStreamEvent {
  enum class Kind { delta, usage, quota, error, truncated, done };

  Kind kind = Kind::done;
  std::string text;                  // delta
  std::int64_t inputTokens = 0;      // usage
  std::int64_t outputTokens = 0;     // usage
  std::optional<AiQuotaStatus> quota;  // quota
  std::optional<AiProxyError> error;   // error

  static AskStreamEvent delta(std::string text);
  static AskStreamEvent usage(std::int64_t inputTokens, std::int64_t outputTokens);
  static AskStreamEvent quotaStatus(AiQuotaStatus status);
  static AskStreamEvent failure(AiProxyError error);
  static AskStreamEvent truncated();
  static AskStreamEvent done();

  friend bool operator==(const AskStreamEvent&, const AskStreamEvent&) = default;
};

struct AskStreamTerminalState {
  enum class Kind { proxyError, completed, cancelled, timeout, modelTruncated, uiLifecycle, streamInterrupted };

  Kind kind = Kind::completed;
  std::optional<int> status;  // proxyError only
  std::string message;        // proxyError only

  static AskStreamTerminalState proxyError(std::optional<int> status, std::string message) {
    return {Kind::proxyError, status, std::move(message)};
  }
  static AskStreamTerminalState of(Kind kind) { return {kind, std::nullopt, {}}; }

  // "completed", "cancelled", "timeout", "model_truncated", "ui_lifecycle", "stream_interrupted",
  // "proxy_error".
  std::string_view code() const;

  // How the error that ended a stream is reported. A stop request (HttpError Cancelled) is
  // `cancelled`; a time-out of the HTTP client is `timeout`; then the relay's and the messages
  // client's errors; anything else by its description. Never throws.
  static AskStreamTerminalState classify(const std::exception& error);
  static AskStreamTerminalState classify(const std::exception_ptr& error);

  friend bool operator==(const AskStreamTerminalState&, const AskStreamTerminalState&) = default;
};

// Whether an error text speaks of a time-out ("timeout", "timed out", "time out", "超时", any
// letter case).
bool looksLikeTimeout(std::string_view message);

}  // namespace ls

/*
 * Builds the events of an answer stream and turns the exception that ended a stream into one
 * reportable terminal state. Each factory starts from a default event and sets just the kind and
 * the fields that kind uses. classify() tests the concrete error types in turn, HTTP client first,
 * then relay, then messages client, and falls back to the exception's text. Time-outs are
 * recognised at each stage, by kind, status or wording, so they share one state whichever layer
 * reported them.
 */
#include "core/ai/ask_stream_event.h"

#include "core/net/http_client.h"
#include "core/text/text.h"

namespace ls {

AskStreamEvent AskStreamEvent::delta(std::string text) {
  AskStreamEvent event;
  event.kind = Kind::delta;
  event.text = std::move(text);
  return event;
}

AskStreamEvent AskStreamEvent::usage(std::int64_t inputTokens, std::int64_t outputTokens) {
  AskStreamEvent event;
  event.kind = Kind::usage;
  event.inputTokens = inputTokens;
  event.outputTokens = outputTokens;
  return event;
}

AskStreamEvent AskStreamEvent::quotaStatus(AiQuotaStatus status) {
  AskStreamEvent event;
  event.kind = Kind::quota;
  event.quota = std::move(status);
  return event;
}

AskStreamEvent AskStreamEvent::failure(AiProxyError error) {
  AskStreamEvent event;
  event.kind = Kind::error;
  event.error = std::move(error);
  return event;
}

AskStreamEvent AskStreamEvent::truncated() {
  AskStreamEvent event;
  event.kind = Kind::truncated;
  return event;
}

// The default member values already describe a finished stream, so changing the default kind would
// change this event too.
AskStreamEvent AskStreamEvent::done() { return AskStreamEvent{}; }

std::string_view AskStreamTerminalState::code() const {
  switch (kind) {
    case Kind::proxyError: return "proxy_error";
    case Kind::completed: return "completed";
    case Kind::cancelled: return "cancelled";
    case Kind::timeout: return "timeout";
    case Kind::modelTruncated: return "model_truncated";
    case Kind::uiLifecycle: return "ui_lifecycle";
    case Kind::streamInterrupted: return "stream_interrupted";
  }
  return "proxy_error";
}

// Lowercasing first lets "Connection Timed Out" match "timed out" without listing case variants.
bool looksLikeTimeout(std::string_view message) {
  const std::string lower = text::toLower(message);
  return text::contains(lower, "timeout") || text::contains(lower, "timed out") ||
         text::contains(lower, "time out") || text::contains(lower, "超时");
}

AskStreamTerminalState AskStreamTerminalState::classify(const std::exception& error) {
  if (const auto* http = dynamic_cast<const HttpError*>(&error)) {
    if (http->kind() == HttpErrorKind::Cancelled) return of(Kind::cancelled);
    // The detail text is checked as well, since a time-out may be reported under another kind.
    // HTTP errors that match neither test fall through to the description at the end.
    if (http->kind() == HttpErrorKind::Timeout || looksLikeTimeout(http->detail())) return of(Kind::timeout);
  }
  if (const auto* relay = dynamic_cast<const AiProxyError*>(&error)) {
    switch (relay->kind()) {
      case AiProxyError::Kind::upgradeRequired:
        return proxyError(426, "需要升级到 " + relay->minVersion() + " 或更高版本后才能继续使用 AI");
      case AiProxyError::Kind::proxyError:
        // A 502 whose message says "upstream timed out" becomes timeout, while a 502 saying "bad
        // gateway" stays a proxy error with its status.
        if (relay->status() == 408 || relay->status() == 504 || looksLikeTimeout(relay->message())) {
          return of(Kind::timeout);
        }
        return proxyError(relay->status(), relay->message());
      case AiProxyError::Kind::streamingFailed:
        if (looksLikeTimeout(relay->message())) return of(Kind::timeout);
        return proxyError(std::nullopt, relay->message());
      case AiProxyError::Kind::connectionDropped: return of(Kind::streamInterrupted);
      case AiProxyError::Kind::decodingFailed: return proxyError(std::nullopt, "无法解析代理响应");
      default: return proxyError(std::nullopt, relay->message());
    }
  }
  if (const auto* claude = dynamic_cast<const ClaudeError*>(&error)) {
    if (claude->kind() == ClaudeError::Kind::notConfigured) return proxyError(std::nullopt, claude->what());
    if (claude->status() == 408 || claude->status() == 504 || looksLikeTimeout(claude->message())) {
      return of(Kind::timeout);
    }
    return proxyError(claude->status(), claude->message());
  }
  if (looksLikeTimeout(error.what())) return of(Kind::timeout);
  return proxyError(std::nullopt, error.what());
}

// Rethrowing is the way to reach the object behind an exception_ptr. A null pointer, or a thrown
// value not derived from std::exception, ends at the generic message.
AskStreamTerminalState AskStreamTerminalState::classify(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return classify(caught);
  } catch (...) {
  }
  return proxyError(std::nullopt, "未知错误");
}

}  // namespace ls

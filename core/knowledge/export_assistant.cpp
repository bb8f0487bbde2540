/*
 * Sorts thrown errors into a small set of failure classes with short labels for logs, and builds a
 * placeholder result from an article's highlights. An exception_ptr is rethrown and passed to the
 * overload for std::exception, which tests for the concrete error types one after another. The
 * class it returns can then be given to the label function.
 */
#include "core/knowledge/export_assistant.h"

#include <cstdio>

#include "core/ai/ai_proxy_error.h"
#include "core/net/http_client.h"

namespace ls {
namespace {

// Keeps one decimal, so 30 seconds reads "ExportAssistantTimeout(seconds: 30.0)".
std::string timeoutDescription(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "ExportAssistantTimeout(seconds: %.1f)", seconds);
  return text;
}

}  // namespace

ExportAssistantResult ExportAssistantResult::fallback(const std::vector<Highlight>& highlights) {
  ExportAssistantResult result;
  result.topic = "未分类";
  for (const Highlight& highlight : highlights) result.highlightUsages[highlight.id] = "";
  return result;
}

ExportAssistantTimeout::ExportAssistantTimeout(double seconds)
    : std::runtime_error(timeoutDescription(seconds)), seconds_(seconds) {}

ExportAssistantFailure ExportAssistantFailures::classify(const std::exception& error) {
  using Kind = AiProxyError::Kind;
  // The assistant's own time limit has a class of its own, while a time-out of the HTTP client
  // further down counts as network.
  if (dynamic_cast<const ExportAssistantTimeout*>(&error)) return ExportAssistantFailure::timeout;
  if (const auto* relay = dynamic_cast<const AiProxyError*>(&error)) {
    // Without a default case the compiler can warn when a new kind is not sorted here; a value
    // outside the list reaches the unknown after the switch.
    switch (relay->kind()) {
      case Kind::unauthorized:
      case Kind::forbidden:
      case Kind::upstreamCredit:
      case Kind::upgradeRequired:
      case Kind::notConfigured: return ExportAssistantFailure::config;
      case Kind::quotaExceeded: return ExportAssistantFailure::quota;
      case Kind::proxyError:
      case Kind::streamingFailed:
      case Kind::connectionDropped:
      case Kind::decodingFailed: return ExportAssistantFailure::network;
    }
    return ExportAssistantFailure::unknown;
  }
  if (const auto* transport = dynamic_cast<const HttpError*>(&error)) {
    switch (transport->kind()) {
      case HttpErrorKind::Connection:
      case HttpErrorKind::Timeout: return ExportAssistantFailure::network;
      default: return ExportAssistantFailure::unknown;
    }
  }
  return ExportAssistantFailure::unknown;
}

ExportAssistantFailure ExportAssistantFailures::classify(const std::exception_ptr& error) {
  try {
    // A null pointer skips the rethrow and ends as unknown, as does a thrown object that is not a
    // std::exception.
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return classify(e);
  } catch (...) {
  }
  return ExportAssistantFailure::unknown;
}

std::string_view ExportAssistantFailures::diagnosticLabel(ExportAssistantFailure failure) {
  switch (failure) {
    case ExportAssistantFailure::config: return "config";
    case ExportAssistantFailure::quota: return "quota";
    case ExportAssistantFailure::network: return "network";
    case ExportAssistantFailure::timeout: return "timeout";
    case ExportAssistantFailure::parse: return "parse";
    case ExportAssistantFailure::unknown: return "unknown";
  }
  return "unknown";
}

const Logger& ExportAssistantLog::logger() {
  // Created on the first call and then shared; the language makes this initialisation thread-safe.
  static const Logger shared = ls::logger("export-assistant");
  return shared;
}

}  // namespace ls

#pragma once

// What every export assistant shares: the interface that proposes an article's archive metadata
// before it goes into the vault, the request and result, the fixed fallback, the assistant that
// always gives it, the classes of failure for logs, the time-limit error and the log.
//
// Assistants block; run them on a worker thread. A stop request ends a suggestion early.

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/log/log.h"
#include "core/records/ai_conversation.h"
#include "core/records/highlight.h"

namespace ls {

struct ExportAssistantRequest {
  std::int64_t articleId = 0;
  std::string title;
  std::string sourceUrl;
  std::string content;
  // Empty when the article has no note.
  std::string noteBody;
  std::vector<Highlight> highlights;
  std::optional<AiConversation> aiConversation;
  friend bool operator==(const ExportAssistantRequest&, const ExportAssistantRequest&) = default;
};

struct ExportAssistantResult {
  std::string topic;
  std::vector<std::string> tags;
  std::string articleSummary;
  std::string articleUsage;
  // Keyed by highlight id; an empty text means no usage.
  std::map<std::int64_t, std::string> highlightUsages;
  std::vector<std::string> relatedTopics;

  // Topic "未分类", every highlight with an empty usage, nothing else.
  static ExportAssistantResult fallback(const std::vector<Highlight>& highlights);

  friend bool operator==(const ExportAssistantResult&, const ExportAssistantResult&) = default;
};

class ExportAssisting {
 public:
  virtual ~ExportAssisting() = default;
  // Throws when no result can be had (the client's errors, the time limit).
  virtual ExportAssistantResult suggest(const ExportAssistantRequest& request, std::stop_token stop = {}) const = 0;
};

class NoOpExportAssistant final : public ExportAssisting {
 public:
  explicit NoOpExportAssistant(ExportAssistantResult fallback) : fallback_(std::move(fallback)) {}
  ExportAssistantResult suggest(const ExportAssistantRequest&, std::stop_token = {}) const override {
    return fallback_;
  }
  const ExportAssistantResult& fallback() const { return fallback_; }

 private:
  ExportAssistantResult fallback_;
};

// The time limit of a suggestion (also of the application's relevance scoring and translation).
class ExportAssistantTimeout : public std::runtime_error {
 public:
  explicit ExportAssistantTimeout(double seconds);
  double seconds() const noexcept { return seconds_; }

 private:
  double seconds_;
};

// The kind of a thrown error, for logs; never thrown itself. Nothing is classified `parse`: an
// unreadable reply does not throw.
enum class ExportAssistantFailure { config, quota, network, timeout, parse, unknown };

struct ExportAssistantFailures {
  // The relay's own errors by case; a transport failure of reaching the service (no connection,
  // name resolution, a time-out of the HTTP client) is `network`; any other error, a stop request
  // included, is `unknown`.
  static ExportAssistantFailure classify(const std::exception& error);
  static ExportAssistantFailure classify(const std::exception_ptr& error);
  // "config", "quota", "network", "timeout", "parse", "unknown".
  static std::string_view diagnosticLabel(ExportAssistantFailure failure);
};

struct ExportAssistantLog {
  // Category "export-assistant".
  static const Logger& logger();
};

}  // namespace ls

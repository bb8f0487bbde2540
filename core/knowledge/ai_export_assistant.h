#pragma once

// The export assistants that ask an AI model for an article's archive metadata: through the AI
// relay (the one the application uses, bounded by a time limit and logging its failures) or
// through the messages client with the user's own keys. Both send the same prompt and read the
// reply with the same tolerant parser, which never fails: a reply it cannot read gives the
// fallback result.

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/ai/ask_request.h"
#include "core/knowledge/export_assistant.h"

namespace ls {

class AiProxyClient;
class ClaudeClient;

class AiExportAssistant final : public ExportAssisting {
 public:
  static constexpr double suggestTimeoutSeconds = 10.0;

  // Waits out `duration` unless `stop` is requested first; true when the time ran out.
  using Timer = std::function<bool(std::chrono::nanoseconds duration, std::stop_token stop)>;

  // `timer` measures the time limit (by default a wait on the steady clock).
  explicit AiExportAssistant(std::shared_ptr<const AiProxyClient> client, Timer timer = {});

  // Throws the relay's errors, or ExportAssistantTimeout when the answer has not ended within
  // the time limit (the relay call is then stopped); each failure is logged once with its class.
  ExportAssistantResult suggest(const ExportAssistantRequest& request, std::stop_token stop = {}) const override;

  static std::string buildPrompt(const ExportAssistantRequest& request);
  static ArticleContextPayload buildArticleContext(const ExportAssistantRequest& request);
  // Never throws; an unreadable reply is logged and gives ExportAssistantResult::fallback.
  static ExportAssistantResult parse(std::string_view raw, const std::vector<Highlight>& highlights);

 private:
  ExportAssistantResult runStream(const AskRequest& request, const std::vector<Highlight>& highlights,
                                  std::stop_token stop) const;

  std::shared_ptr<const AiProxyClient> client_;
  Timer timer_;
};

class ClaudeExportAssistant final : public ExportAssisting {
 public:
  explicit ClaudeExportAssistant(std::shared_ptr<const ClaudeClient> client);

  // The messages client's errors come out unchanged and unlogged; no time limit of its own.
  ExportAssistantResult suggest(const ExportAssistantRequest& request, std::stop_token stop = {}) const override;

 private:
  std::shared_ptr<const ClaudeClient> client_;
};

}  // namespace ls

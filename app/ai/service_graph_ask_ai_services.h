#pragma once

// The Ask-AI services over the application's service graph: its stores, its AI settings (the
// keyring holds the keys and the relay token) and the shared client upgrade gate.

#include "app/ai/ask_ai_services.h"

namespace ls {

class ClientUpgradeGate;
struct ServiceGraph;

class ServiceGraphAskAiServices final : public AskAiServices {
 public:
  // The graph must outlive this object.
  explicit ServiceGraphAskAiServices(const ServiceGraph& graph);
  ServiceGraphAskAiServices(const ServiceGraph& graph, ClientUpgradeGate& gate);

  AskAiRouteSnapshot askAiRouteSnapshot() override;
  std::optional<Article> article(std::int64_t articleId) override;
  std::optional<Note> note(std::int64_t articleId) override;
  std::vector<Highlight> highlights(std::int64_t articleId) override;
  std::optional<AiConversation> conversation(std::int64_t articleId) override;
  AiConversation appendConversationMessage(std::int64_t articleId, const AiConversationMessage& message) override;

 private:
  const ServiceGraph& graph_;
  ClientUpgradeGate& gate_;
};

}  // namespace ls

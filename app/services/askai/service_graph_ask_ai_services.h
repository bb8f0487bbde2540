#pragma once

// The Ask-AI services over the application's service graph: its stores, its AI settings (the
// keyring holds the keys and the relay token) and the shared client upgrade gate.

#include <memory>

#include "app/services/askai/ask_ai_services.h"

namespace ls {

class ClientUpgradeGate;
struct ServiceGraph;

class ServiceGraphAskAiServices final : public AskAiServices {
 public:
  // The gate must outlive this object and the snapshots it is taking.
  explicit ServiceGraphAskAiServices(std::shared_ptr<const ServiceGraph> graph);
  ServiceGraphAskAiServices(std::shared_ptr<const ServiceGraph> graph, ClientUpgradeGate& gate);

  // Read on the thread pool: a key not read yet in this run is asked of the keyring.
  QCoro::Task<AskAiRouteSnapshot> askAiRouteSnapshot() override;
  std::optional<Article> article(std::int64_t articleId) override;
  std::optional<Note> note(std::int64_t articleId) override;
  std::vector<Highlight> highlights(std::int64_t articleId) override;
  std::optional<AiConversation> conversation(std::int64_t articleId) override;
  AiConversation appendConversationMessage(std::int64_t articleId, const AiConversationMessage& message) override;
  bool hasArticle(std::int64_t articleId) override;

 private:
  std::shared_ptr<const ServiceGraph> graph_;
  ClientUpgradeGate& gate_;
};

}  // namespace ls

/*
 * Backs the Ask-AI services with the graph's stores and turns the current AI settings into a route
 * snapshot. The snapshot is built by one function on the thread pool, which loads both groups of
 * settings, lets resolve choose the route and makes a proxy client only for the relay. The other
 * methods call their stores directly on the caller's thread.
 */
#include "app/services/askai/service_graph_ask_ai_services.h"

#include "app/services/ai_settings.h"
#include "app/services/pool_task.h"
#include "app/services/service_graph.h"
#include "core/ai/ai_proxy_client.h"
#include "core/ai/client_upgrade_gate.h"
#include "core/storage/ai_conversation_store.h"
#include "core/storage/article_store.h"
#include "core/storage/highlight_store.h"
#include "core/storage/note_store.h"
#include "core/text/text.h"

namespace ls {

namespace {

AskAiRouteSnapshot readAskAiRouteSnapshot(const ServiceGraph& graph, ClientUpgradeGate& gate) {
  AskAiRouteSnapshot snapshot;
  snapshot.claudeConfig = loadClaudeConfig(graph);
  snapshot.claudeSession = graph.claudeSession;
  const auto relay = AiRelaySettings::load(graph);
  RelayClientConfigurationStatus status;
  const auto baseUrl = text::trimWhitespace(relay.baseUrl);
  status.baseUrl = baseUrl.empty() ? std::string(AiProxyConfig::defaultBaseUrl) : baseUrl;
  // The status carries only whether a token exists; the token itself goes to the proxy client
  // alone.
  status.hasStoredToken = !text::isBlank(relay.bearerToken);
  status.isEnabled = relay.enabled;
  snapshot.decision = AskAiRouteDecision::resolve(status, snapshot.claudeConfig, gate);
  if (snapshot.decision.route == AskAiRequestRoute::relay) {
    // status.baseUrl already has the default filled in, so the second field is what still tells an
    // address from the settings (true) from the default (false).
    snapshot.proxyClient = std::make_shared<AiProxyClient>(AiProxyConfig{status.baseUrl, !baseUrl.empty()},
                                                           graph.aiProxySession,
                                                           text::trimWhitespace(relay.bearerToken), std::nullopt, gate);
  }
  return snapshot;
}

}  // namespace

ServiceGraphAskAiServices::ServiceGraphAskAiServices(std::shared_ptr<const ServiceGraph> graph)
    : ServiceGraphAskAiServices(std::move(graph), ClientUpgradeGate::shared()) {}

ServiceGraphAskAiServices::ServiceGraphAskAiServices(std::shared_ptr<const ServiceGraph> graph, ClientUpgradeGate& gate)
    : graph_(std::move(graph)), gate_(gate) {}

QCoro::Task<AskAiRouteSnapshot> ServiceGraphAskAiServices::askAiRouteSnapshot() {
  // Captures a copy of the shared pointer instead of this, so the graph lives until the pool task
  // is done. The gate is a bare pointer and gets no such protection.
  auto pending = runOnPool([graph = graph_, gate = &gate_] { return readAskAiRouteSnapshot(*graph, *gate); });
  co_return co_await std::move(pending);
}

std::optional<Article> ServiceGraphAskAiServices::article(std::int64_t articleId) { return graph_->articles->get(articleId); }

std::optional<Note> ServiceGraphAskAiServices::note(std::int64_t articleId) { return graph_->notes->get(articleId); }

std::vector<Highlight> ServiceGraphAskAiServices::highlights(std::int64_t articleId) {
  return graph_->highlights->list(articleId);
}

std::optional<AiConversation> ServiceGraphAskAiServices::conversation(std::int64_t articleId) {
  return graph_->ai->get(articleId);
}

AiConversation ServiceGraphAskAiServices::appendConversationMessage(std::int64_t articleId,
                                                                    const AiConversationMessage& message) {
  // Called on the interface thread: the answer is kept at once, its ingest comes after.
  return graph_->aiFromInterface->append(articleId, message);
}

// Replaces the base version, which loads the whole article, so recordAiUserQuestion can check for
// existence cheaply.
bool ServiceGraphAskAiServices::hasArticle(std::int64_t articleId) {
  return graph_->articles->getSummary(articleId).has_value();
}

}  // namespace ls

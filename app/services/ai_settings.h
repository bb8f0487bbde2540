#pragma once

// The AI provider settings of the service graph and the relay client. Keys and tokens live in
// the graph's secret store (the keyring), models and base URLs in the settings table. Every call
// may wait on the keyring: make them off the interface thread.

#include <memory>
#include <string>
#include <string_view>

#include "core/ai/claude_config.h"

namespace ls {

class AiProxyClient;
class SecretStore;
struct ServiceGraph;

// Where the relay is configured: its switch and base URL in the settings table, its bearer token
// in the secret store.
struct AiRelaySettings {
  static constexpr std::string_view enabledKey = "ai_proxy_enabled";
  static constexpr std::string_view baseUrlKey = "ai_proxy_base_url";
  static constexpr std::string_view bearerTokenKey = "ai_proxy_bearer_token";

  bool enabled = false;
  std::string baseUrl;
  std::string bearerToken;

  // A failed read counts as not stored.
  static AiRelaySettings load(const ServiceGraph& graph);
};

// The stored values resolved with the graph's environment (and the local credentials file only
// where the graph may read it). A failed read counts as not stored. Never throws.
ClaudeConfig loadClaudeConfig(const ServiceGraph& graph);

// Writes all eight values, or none: when a write fails, the values stored before are put back
// and the first error is thrown.
void saveClaudeConfig(const ServiceGraph& graph, const ClaudeConfig& config);

// The relay client: the stored base URL trimmed (the default when blank), the graph's relay
// session and the stored bearer token. Sends and checks nothing.
std::unique_ptr<AiProxyClient> makeAiProxyClient(const ServiceGraph& graph);

// For complete data removal: removes every key and token the app files in the secret store. True
// when one of them was found there and could not be removed, so the keyring still holds it.
bool removeStoredAiSecrets(SecretStore& secrets);

}  // namespace ls

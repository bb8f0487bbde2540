/*
 * Reads and writes the AI provider and relay settings, which are split between the settings store
 * and the secret store. Loading the relay treats what cannot be read as not set, while saving a
 * provider configuration reports its errors and tries to put the former values back. The relay
 * client is built from the loaded settings, and the stored keys of both can be removed together.
 */
#include "app/services/ai_settings.h"

#include <exception>
#include <vector>

#include "app/services/service_graph.h"
#include "core/ai/ai_credentials_file.h"
#include "core/ai/ai_proxy_client.h"
#include "core/ai/claude_config_resolver.h"
#include "core/ai/claude_provider_settings.h"
#include "core/ai/client_upgrade_gate.h"
#include "core/ai/secret_store.h"
#include "core/storage/settings_store.h"
#include "core/text/text.h"

namespace ls {

namespace {

// A failed read looks the same as a missing setting, so the callers' defaults cover both.
std::optional<std::string> readSettingOrNothing(const ServiceGraph& graph, std::string_view key) {
  try {
    return graph.settings->get(std::string(key));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Turns stored values back into the form that save() takes; a value that was absent becomes an
// empty string.
ClaudeConfig asConfig(const ClaudeConfigValues& values) {
  ClaudeConfig config;
  config.apiKey = values.apiKey.value_or("");
  config.authToken = values.authToken.value_or("");
  config.model = values.model.value_or("");
  config.baseUrl = values.baseUrl.value_or("");
  config.secondaryApiKey = values.secondaryApiKey.value_or("");
  config.secondaryAuthToken = values.secondaryAuthToken.value_or("");
  config.secondaryModel = values.secondaryModel.value_or("");
  config.secondaryBaseUrl = values.secondaryBaseUrl.value_or("");
  return config;
}

}  // namespace

AiRelaySettings AiRelaySettings::load(const ServiceGraph& graph) {
  AiRelaySettings relay;
  // Exactly "1" switches it on; a missing value or "true" leaves it off.
  relay.enabled = readSettingOrNothing(graph, enabledKey).value_or("") == "1";
  relay.baseUrl = readSettingOrNothing(graph, baseUrlKey).value_or("");
  // The graph may have no secret store; then, or when the read throws, the token stays empty.
  if (graph.secrets) {
    try {
      relay.bearerToken = graph.secrets->read(std::string(bearerTokenKey)).value_or("");
    } catch (const std::exception&) {
    }
  }
  return relay;
}

ClaudeConfig loadClaudeConfig(const ServiceGraph& graph) {
  const ClaudeProviderSettings stored(*graph.settings, *graph.secrets);
  const ClaudeConfigValues values = stored.storedValues();
  if (graph.readsAiCredentialsFile) return ClaudeConfigResolver::resolve(values, graph.claudeEnvironment);
  // A private graph never looks for a credentials file in the user's or the process's folders.
  return ClaudeConfigResolver::resolve(values, graph.claudeEnvironment, ClaudeConfigValues{});
}

void saveClaudeConfig(const ServiceGraph& graph, const ClaudeConfig& config) {
  const ClaudeProviderSettings stored(*graph.settings, *graph.secrets);
  // Read before anything is written, as the rollback needs it. If this throws, nothing has changed
  // yet.
  const ClaudeConfigValues previous = stored.storedValues();
  try {
    stored.save(config);
  } catch (...) {
    // Half a configuration would pair one provider's key with another's endpoint.
    try {
      stored.save(asConfig(previous));
    } catch (const std::exception&) {
    }
    // The caller gets the error of the first save; an error while restoring is dropped so that it
    // cannot replace it.
    throw;
  }
}

std::unique_ptr<AiProxyClient> makeAiProxyClient(const ServiceGraph& graph) {
  const AiRelaySettings relay = AiRelaySettings::load(graph);
  AiProxyConfig config;
  // An address of blanks alone counts as none and gives way to the default, which is marked as not
  // typed by the user. Whether the relay is enabled is not looked at here.
  config.baseUrl = text::trimWhitespace(relay.baseUrl);
  if (config.baseUrl.empty()) {
    config.baseUrl = std::string(AiProxyConfig::defaultBaseUrl);
    config.typedByUser = false;
  }
  return std::make_unique<AiProxyClient>(std::move(config), graph.aiProxySession, relay.bearerToken, std::nullopt,
                                         ClientUpgradeGate::shared());
}

// Tries the provider's keys and the relay's token, and returns true when a secret that was read
// could not be removed.
bool removeStoredAiSecrets(SecretStore& secrets) {
  std::vector<std::string_view> keys(ClaudeProviderSettings::secretKeys.begin(), ClaudeProviderSettings::secretKeys.end());
  keys.push_back(AiRelaySettings::bearerTokenKey);
  bool left = false;
  for (std::string_view key : keys) {
    const std::string name(key);
    std::optional<std::string> stored;
    try {
      // Read first, since a failed removal matters only if something was there: with a value read
      // and remove() throwing, `left` becomes true; with read() throwing, `stored` is empty and
      // `left` stays as it was.
      stored = secrets.read(name);
      secrets.remove(name);
    } catch (const SecretStoreError& error) {
      if (stored) left = true;
      // Each further call would wait for a keyring that is not there.
      if (error.kind() == SecretStoreError::Kind::unavailable) break;
    }
  }
  return left;
}

}  // namespace ls

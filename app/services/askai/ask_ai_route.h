#pragma once

// Whether a question can be asked and by which route: the relay with its bearer token, the
// user's own messages endpoint, or not at all (with the title, message and one action to show).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/ai/claude_config.h"

namespace ls {

class AiProxyClient;
class ClientUpgradeGate;
class HttpClient;

enum class AskAiRequestRoute { relay, byok, unavailable };

struct AskAiAvailabilityAction {
  struct Destination {
    enum class Kind { openURL, openSettings };
    Kind kind = Kind::openSettings;
    std::string url;  // openURL only
    static Destination openURL(std::string url) { return {Kind::openURL, std::move(url)}; }
    static Destination openSettings() { return {Kind::openSettings, {}}; }
    friend bool operator==(const Destination&, const Destination&) = default;
  };

  std::string label;
  std::string systemImage;
  Destination destination;

  // "打开设置" with "gearshape".
  static AskAiAvailabilityAction openSettings();

  friend bool operator==(const AskAiAvailabilityAction&, const AskAiAvailabilityAction&) = default;
};

struct AskAiAvailability {
  bool isReady = true;
  std::optional<std::string> title;
  std::optional<std::string> message;
  std::optional<AskAiAvailabilityAction> primaryAction;

  static AskAiAvailability ready() { return {}; }
  static AskAiAvailability notReady(std::string title, std::string message, AskAiAvailabilityAction action) {
    return {false, std::move(title), std::move(message), std::move(action)};
  }

  // Whether the user's own provider settings allow asking: a key of either provider, and a base
  // URL of the provider used first that is https, or http to this machine (keys never cross the
  // network in clear; the client refuses such an endpoint anyway).
  static AskAiAvailability evaluate(const ClaudeConfig& config);

  friend bool operator==(const AskAiAvailability&, const AskAiAvailability&) = default;
};

// What the AI settings say of the relay.
struct RelayClientConfigurationStatus {
  std::string baseUrl;
  bool hasStoredToken = false;
  bool isEnabled = false;
  bool hasConfigurationError = false;

  friend bool operator==(const RelayClientConfigurationStatus&, const RelayClientConfigurationStatus&) = default;
};

struct AskAiRouteDecision {
  AskAiRequestRoute route = AskAiRequestRoute::unavailable;
  AskAiAvailability availability;
  std::optional<std::string> providerLabel;

  // The relay's display label.
  static constexpr std::string_view relayProviderLabel = "栖铃 AI 中转";

  static AskAiRouteDecision resolve(const RelayClientConfigurationStatus& relayStatus, const ClaudeConfig& claudeConfig,
                                    const ClientUpgradeGate& upgradeGate);

  friend bool operator==(const AskAiRouteDecision&, const AskAiRouteDecision&) = default;
};

// The decision and what sending needs; a question keeps the snapshot it started with.
struct AskAiRouteSnapshot {
  AskAiRouteDecision decision;
  ClaudeConfig claudeConfig;
  std::shared_ptr<HttpClient> claudeSession;
  std::shared_ptr<AiProxyClient> proxyClient;  // present exactly on route relay
};

// Only https addresses from outside are opened: a relay answer must not make a click open a
// local file, a launcher or another program's scheme.
std::optional<std::string> openableHttpsUrl(std::string_view text);

}  // namespace ls

/*
 * Decides whether a question can be asked and over which route, and otherwise supplies a notice
 * with one action. resolve goes through a required upgrade, the relay and the user's own
 * configuration in that order, and the first that applies settles the result. evaluate judges the
 * user's own configuration by itself and feeds the last of these steps. openableHttpsUrl filters
 * download addresses, here and for the error texts.
 */
#include "app/services/askai/ask_ai_route.h"

#include "core/ai/ai_proxy_client.h"
#include "core/ai/client_upgrade_gate.h"
#include "core/net/local_hosts.h"
#include "core/net/url.h"
#include "core/text/text.h"

namespace ls {

namespace {

AskAiAvailability notConfigured() {
  return AskAiAvailability::notReady(
      "AI 未配置",
      "在设置里保存主用中转（Auth Token + Base URL）或智谱备援 API Key。也可用环境变量 ANTHROPIC_AUTH_TOKEN / "
      "GLM_API_KEY。",
      AskAiAvailabilityAction::openSettings());
}

AskAiAvailability invalidBaseUrl() {
  return AskAiAvailability::notReady("Base URL 无效",
                                     "请在设置里检查主用 Base URL（默认 " + std::string(ClaudeConfig::defaultBaseUrl) +
                                         "）或智谱备援（" + std::string(ClaudeConfig::defaultSecondaryBaseUrl) + "）。",
                                     AskAiAvailabilityAction::openSettings());
}

// Plain http would carry the key unencrypted, so it is accepted for loopback hosts only; https
// works with any non-empty host. The early return also guards the dereferences that follow it.
bool isUsableBaseUrl(std::string_view text) {
  const auto url = Url::parse(text);
  if (!url || !url->hasNonEmptyHost()) return false;
  const auto scheme = url->lowercasedScheme();
  if (scheme == "https") return true;
  return scheme == "http" && isLoopbackHost(*url->host());
}

}  // namespace

AskAiAvailabilityAction AskAiAvailabilityAction::openSettings() {
  return {"打开设置", "gearshape", Destination::openSettings()};
}

// The primary configuration is judged whenever it is complete, and the secondary only in its
// absence. A primary address left blank is judged as the default one, so it does not count as
// invalid.
AskAiAvailability AskAiAvailability::evaluate(const ClaudeConfig& config) {
  if (!config.isConfigured() && !config.hasSecondary()) return notConfigured();
  std::string baseUrl = text::trimWhitespace(config.isConfigured() ? config.baseUrl : config.secondaryBaseUrl);
  if (baseUrl.empty()) baseUrl = std::string(ClaudeConfig::defaultBaseUrl);
  return isUsableBaseUrl(baseUrl) ? ready() : invalidBaseUrl();
}

AskAiRouteDecision AskAiRouteDecision::resolve(const RelayClientConfigurationStatus& relayStatus,
                                               const ClaudeConfig& claudeConfig, const ClientUpgradeGate& upgradeGate) {
  // Comes first so that a required upgrade blocks both routes, however well they are configured.
  if (const auto requirement = upgradeGate.activeRequirement()) {
    const auto url = openableHttpsUrl(requirement->downloadURL);
    // The action needs a destination, so without an openable https address it leads to the
    // settings.
    AskAiAvailabilityAction action{"前往下载", "arrow.down.circle",
                                   url ? AskAiAvailabilityAction::Destination::openURL(*url)
                                       : AskAiAvailabilityAction::Destination::openSettings()};
    return {AskAiRequestRoute::unavailable,
            AskAiAvailability::notReady("需要升级栖铃",
                                        "当前版本过低，AI 功能已暂停。请升级到 " + requirement->minVersion +
                                            " 或更高版本；本地阅读不受影响。",
                                        std::move(action)),
            std::nullopt};
  }
  if (relayStatus.isEnabled) {
    bool usableUrl = true;
    try {
      // Called only to see whether it throws; the normalized address is not used here. An
      // exception marks the address as unusable and does not leave resolve.
      AiProxyConfig::normalizedBaseUrl(relayStatus.baseUrl, true);
    } catch (const std::exception&) {
      usableUrl = false;
    }
    if (usableUrl && relayStatus.hasStoredToken && !relayStatus.hasConfigurationError) {
      return {AskAiRequestRoute::relay, AskAiAvailability::ready(), std::string(relayProviderLabel)};
    }
    // Returning here keeps an enabled but unusable relay from falling through to the user's own
    // key. The notice promises exactly that, so the two must change together.
    return {AskAiRequestRoute::unavailable,
            AskAiAvailability::notReady("AI 中转配置不可用",
                                        "已选择通过 AI 中转提问，但中转的 https Base URL 或访问凭证不可用。请在设置里检查；"
                                        "栖铃不会自动改用其他 AI 设置。",
                                        AskAiAvailabilityAction::openSettings()),
            std::nullopt};
  }
  if (claudeConfig.isConfigured() || claudeConfig.hasSecondary()) {
    auto availability = AskAiAvailability::evaluate(claudeConfig);
    // The notice from evaluate is handed on, so the user reads which part of the configuration is
    // at fault.
    if (!availability.isReady) return {AskAiRequestRoute::unavailable, std::move(availability), std::nullopt};
    // The label follows the same preference as evaluate, primary before secondary, so it names the
    // configuration that was checked.
    return {AskAiRequestRoute::byok, std::move(availability),
            claudeConfig.isConfigured() ? ClaudeConfig::providerLabel(claudeConfig.baseUrl, claudeConfig.model)
                                        : claudeConfig.secondaryProviderLabel()};
  }
  // Reached when the relay is off and neither own configuration is present.
  return {AskAiRequestRoute::unavailable,
          AskAiAvailability::notReady("启用问 AI",
                                      "在设置里开启 AI 中转并填写它的 https 地址和访问凭证，或保存你自己的 API Key，"
                                      "即可针对文章提问。",
                                      AskAiAvailabilityAction::openSettings()),
          std::nullopt};
}

// Stricter than isUsableBaseUrl: http is refused even for loopback. The result is the parsed
// address written out again, not the caller's text, and surrounding white space is dropped before
// parsing.
std::optional<std::string> openableHttpsUrl(std::string_view text) {
  const auto url = Url::parse(text::trimWhitespace(text));
  if (!url || url->lowercasedScheme() != "https" || !url->hasNonEmptyHost()) return std::nullopt;
  return url->string();
}

}  // namespace ls

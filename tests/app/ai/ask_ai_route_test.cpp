/*
 * Checks how a request route is chosen from the relay status, the user's own keys and the upgrade
 * gate. Small builders make the configurations, and a table of cases runs them through
 * AskAiRouteDecision::resolve with a gate that requires nothing. Separate tests cover the
 * availability evaluated from keys alone and the gate once it demands an upgrade. The order of
 * precedence that emerges is upgrade first, then the relay, then own keys, and a broken earlier
 * choice is reported instead of being skipped.
 */
#include "app/services/askai/ask_ai_route.h"

#include <gtest/gtest.h>

#include "core/ai/client_upgrade_gate.h"

namespace ls {
namespace {

// A primary key with the given URL and no secondary key, so a failure can come from that URL
// alone.
ClaudeConfig primary(std::string baseUrl) {
  ClaudeConfig c;
  c.apiKey = "k";
  c.baseUrl = std::move(baseUrl);
  return c;
}

ClaudeConfig secondaryOnly(std::string baseUrl) {
  ClaudeConfig c;
  c.secondaryApiKey = "g";
  c.secondaryBaseUrl = std::move(baseUrl);
  return c;
}

// The third field stays true here; the table row that switches the relay off has to spell out the
// whole status.
RelayClientConfigurationStatus relay(std::string baseUrl, bool token = true, bool error = false) {
  return {std::move(baseUrl), token, true, error};
}

struct RouteCase {
  const char* name;
  RelayClientConfigurationStatus relay;
  ClaudeConfig config;
  // From here on the fields are expectations. An unavailable route has a title and no label; a
  // usable one has a label and no title.
  AskAiRequestRoute route;
  std::optional<std::string> title;  // nothing: ready
  std::optional<std::string> label;
};

class RouteDecisionTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RouteDecisionTest, DecidesRouteAvailabilityAndLabel) {
  const auto& c = GetParam();
  // A fresh gate demands no upgrade, so the outcome depends on the case's relay and config alone.
  ClientUpgradeGate gate;
  const auto decision = AskAiRouteDecision::resolve(c.relay, c.config, gate);
  EXPECT_EQ(decision.route, c.route);
  EXPECT_EQ(decision.availability.isReady, !c.title);
  EXPECT_EQ(decision.availability.title, c.title);
  EXPECT_EQ(decision.providerLabel, c.label);
  // Ready comes without title, message and action; not ready with all three.
  EXPECT_EQ(decision.availability.message.has_value(), !decision.availability.isReady);
  EXPECT_EQ(decision.availability.primaryAction.has_value(), !decision.availability.isReady);
  if (!decision.availability.isReady) {
    // Whatever the reason for being unavailable in this table, the way out is the settings page.
    EXPECT_EQ(decision.availability.primaryAction, AskAiAvailabilityAction::openSettings());
  }
}

ClaudeConfig both() {
  auto c = primary("https://api.example.com");
  c.secondaryApiKey = "g";
  return c;
}

// The primary URL has a scheme that is refused, while the secondary key with its default URL would
// do by itself.
ClaudeConfig badPrimaryGoodSecondary() {
  auto c = primary("ftp://api.example.com");
  c.secondaryApiKey = "g";
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RouteDecisionTest,
    ::testing::Values(
        RouteCase{"BlankPrimaryUrlTestsTheDefault", {}, primary("  \n"), AskAiRequestRoute::byok, std::nullopt,
                  "  \n"},
        RouteCase{"TrimmedUpperCaseScheme", {}, primary(" HTTPS://api.example.com/\n"), AskAiRequestRoute::byok,
                  std::nullopt, " HTTPS://api.example.com/\n"},
        RouteCase{"OtherScheme", {}, primary("ftp://api.example.com"), AskAiRequestRoute::unavailable, "Base URL 无效",
                  std::nullopt},
        RouteCase{"NoHost", {}, primary("https://"), AskAiRequestRoute::unavailable, "Base URL 无效", std::nullopt},
        RouteCase{"PlainHttpToAnotherMachine", {}, primary("http://api.example.com"), AskAiRequestRoute::unavailable,
                  "Base URL 无效", std::nullopt},
        RouteCase{"PlainHttpToThisMachine", {}, primary("http://127.0.0.1:9000"), AskAiRequestRoute::byok,
                  std::nullopt, "127.0.0.1"},
        RouteCase{"SecondaryOnlyBlankUrl", {}, secondaryOnly(""), AskAiRequestRoute::byok, std::nullopt,
                  "open.bigmodel.cn · glm-5.2"},
        RouteCase{"SecondaryOnlyBadUrl", {}, secondaryOnly("nope"), AskAiRequestRoute::unavailable, "Base URL 无效",
                  std::nullopt},
        RouteCase{"BadPrimaryDespiteGoodSecondary", {}, badPrimaryGoodSecondary(), AskAiRequestRoute::unavailable,
                  "Base URL 无效", std::nullopt},
        RouteCase{"RelayUsable", relay("https://relay.example.com"), both(), AskAiRequestRoute::relay, std::nullopt,
                  std::string(AskAiRouteDecision::relayProviderLabel)},
        RouteCase{"RelayWithoutToken", relay("https://relay.example.com", false), both(),
                  AskAiRequestRoute::unavailable, "AI 中转配置不可用", std::nullopt},
        RouteCase{"RelayOverPlainHttp", relay("http://relay.example.com"), both(), AskAiRequestRoute::unavailable,
                  "AI 中转配置不可用", std::nullopt},
        RouteCase{"RelayConfigurationError", relay("https://relay.example.com", true, true), both(),
                  AskAiRequestRoute::unavailable, "AI 中转配置不可用", std::nullopt},
        RouteCase{"TokenWithRelayOffLeavesOwnKeys", {"https://relay.example.com", true, false, false},
                  primary("https://api.example.com"), AskAiRequestRoute::byok, std::nullopt, "api.example.com"},
        RouteCase{"NothingConfigured", {}, ClaudeConfig{}, AskAiRequestRoute::unavailable, "启用问 AI",
                  std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AskAiAvailabilityTest, SettingsWithoutAnyKeyAreNotConfigured) {
  const auto availability = AskAiAvailability::evaluate(ClaudeConfig{});
  // The same empty configuration is titled differently by resolve, as the table's last row shows.
  EXPECT_EQ(availability.title, "AI 未配置");
  EXPECT_EQ(availability.primaryAction, AskAiAvailabilityAction::openSettings());
  EXPECT_EQ(AskAiAvailability::evaluate(primary("ftp://x")).message,
            "请在设置里检查主用 Base URL（默认 https://api.anthropic.com）或智谱备援（https://open.bigmodel.cn/api/"
            "anthropic）。");
}

TEST(AskAiRouteUpgradeTest, AnUpgradeRequirementClosesEveryRouteAndOpensOnlyHttpsDownloads) {
  struct Case {
    std::string downloadURL;
    AskAiAvailabilityAction::Destination destination;
  };
  // Only the https address is opened. Text that is no URL, a file URL and plain http all lead to
  // the settings instead.
  for (const auto& c : {Case{"https://example.com/download", AskAiAvailabilityAction::Destination::openURL("https://example.com/download")},
                        Case{"not a url", AskAiAvailabilityAction::Destination::openSettings()},
                        Case{"file:///etc/passwd", AskAiAvailabilityAction::Destination::openSettings()},
                        Case{"http://example.com/download", AskAiAvailabilityAction::Destination::openSettings()}}) {
    ClientUpgradeGate gate;
    // The version given here reappears in the message expected below.
    gate.require({"2.3.0", c.downloadURL});
    // Both statuses would be usable without the gate: the first through the relay, the second
    // through the own keys of both().
    for (const auto& status : {relay("https://relay.example.com"), RelayClientConfigurationStatus{}}) {
      const auto decision = AskAiRouteDecision::resolve(status, both(), gate);
      EXPECT_EQ(decision.route, AskAiRequestRoute::unavailable);
      EXPECT_EQ(decision.providerLabel, std::nullopt);
      EXPECT_EQ(decision.availability.title, "需要升级栖铃");
      EXPECT_EQ(decision.availability.message, "当前版本过低，AI 功能已暂停。请升级到 2.3.0 或更高版本；本地阅读不受影响。");
      ASSERT_TRUE(decision.availability.primaryAction);
      // Label and icon stay those of a download even where the destination falls back to the
      // settings.
      EXPECT_EQ(decision.availability.primaryAction->label, "前往下载");
      EXPECT_EQ(decision.availability.primaryAction->systemImage, "arrow.down.circle");
      EXPECT_EQ(decision.availability.primaryAction->destination, c.destination) << c.downloadURL;
    }
  }
}

}  // namespace
}  // namespace ls

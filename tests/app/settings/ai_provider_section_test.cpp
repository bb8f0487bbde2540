// The AI provider sections over the real settings store and an in-memory keyring: what the form
// shows of stored secrets, what each save stores, a refused keyring, and the connection tests.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <mutex>
#include <stdexcept>

#include "app/settings/ai_provider_section.h"
#include "core/ai/claude_provider_settings.h"
#include "core/ai/secret_store.h"
#include "tests/app/settings/settings_test_support.h"

namespace ls {
namespace {

using settings_test::SettingsFixture;
using settings_test::waitFor;

class AiProviderSectionTest : public ::testing::Test {
 protected:
  AiProviderSection::Dependencies deps(AiEnvironment environment = {}) {
    AiProviderSection::Dependencies d;
    d.loadStored = [this] { return ClaudeProviderSettings(*f.settings, *secrets).storedValues(); };
    d.save = [this](const ClaudeConfig& config) { ClaudeProviderSettings(*f.settings, *secrets).save(config); };
    d.ask = [this](const ClaudeConfig& config) -> std::string {
      std::lock_guard lock(mutex);
      asked.push_back(config);
      if (askError) throw std::runtime_error(*askError);
      return "好";
    };
    d.usage = [] {
      AskAiUsageSnapshot snapshot;
      snapshot.asks = 3;
      snapshot.successes = 2;
      snapshot.failures = 1;
      snapshot.lastProvider = "api.example.com · m";
      return snapshot;
    };
    d.environment = std::move(environment);
    return d;
  }
  void loaded(AiProviderSection& section) {
    QSignalSpy done(&section, &AiProviderSection::finished);
    section.load();
    ASSERT_TRUE(waitFor(done));
  }
  void run(AiProviderSection& section, void (AiProviderSection::*action)()) {
    QSignalSpy done(&section, &AiProviderSection::finished);
    (section.*action)();
    ASSERT_TRUE(waitFor(done));
  }
  std::optional<std::string> secret(const char* key) { return secrets->read(key); }

  SettingsFixture f;
  std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
  std::mutex mutex;
  std::vector<ClaudeConfig> asked;
  std::optional<std::string> askError;
};

TEST(SecretHintTest, ShowsAtMostTheLastFourCharactersOfALongSecret) {
  EXPECT_EQ(SecretHint::describe(std::nullopt), "");
  EXPECT_EQ(SecretHint::describe(std::string("  ")), "");
  EXPECT_EQ(SecretHint::describe(std::string("short-key")), "已保存");
  EXPECT_EQ(SecretHint::describe(std::string("sk-ant-0123456789wxyz")), "已保存 · 末四位 wxyz");
  EXPECT_EQ(SecretHint::describe(std::string("密钥密钥密钥密钥")), "已保存");
}

TEST_F(AiProviderSectionTest, StoredSecretsNeverReachTheForm) {
  ClaudeProviderSettings(*f.settings, *secrets)
      .save({"sk-ant-0123456789wxyz", "tok", "m1", "https://relay.example", "", "glm-token-000000abcd", "", ""});
  AiProviderSection section(deps());
  loaded(section);
  EXPECT_TRUE(section.keyField().isEmpty());
  EXPECT_TRUE(section.tokenField().isEmpty());
  EXPECT_TRUE(section.secondaryTokenField().isEmpty());
  EXPECT_EQ(section.keyHint(), "已保存 · 末四位 wxyz");
  EXPECT_EQ(section.tokenHint(), "已保存");
  EXPECT_EQ(section.secondaryTokenHint(), "已保存 · 末四位 abcd");
  EXPECT_EQ(section.secondaryKeyHint(), "");
  EXPECT_EQ(section.statusMessage(), "API Key 已保存到本地设置。");
  EXPECT_EQ(section.model(), "m1");
  EXPECT_EQ(section.baseUrl(), "https://relay.example");
  // An empty stored fallback model and base URL read as their defaults.
  EXPECT_EQ(section.secondaryModel(), "glm-5.2");
  EXPECT_EQ(section.secondaryBaseUrl(), "https://open.bigmodel.cn/api/anthropic");
  // A stored secondary token enables its test with both fields empty.
  EXPECT_FALSE(section.secondaryTestDisabled());
}

TEST_F(AiProviderSectionTest, BlankFieldsKeepStoredSecretsTypedOnesReplaceAndClearedOnesGo) {
  ClaudeProviderSettings(*f.settings, *secrets).save({"old-key", "old-token", "", "", "s-key", "", "", ""});
  AiProviderSection section(deps());
  loaded(section);
  section.setKeyField(QStringLiteral("  new-key \n"));
  section.clearSecret(int(AiProviderSection::Secret::token));
  EXPECT_EQ(section.tokenHint(), "将在保存时清除");
  section.setModel(QStringLiteral("claude-x"));
  run(section, &AiProviderSection::saveClaude);
  EXPECT_EQ(section.saveError(), "");
  EXPECT_TRUE(section.saved());
  EXPECT_EQ(secret("claude_api_key"), "new-key");
  EXPECT_EQ(secret("claude_auth_token"), std::nullopt);
  EXPECT_EQ(secret("claude_secondary_api_key"), "s-key");
  EXPECT_EQ(f.stored("claude_model"), "claude-x");
  // Keys and tokens never go into the settings table.
  for (const char* key : {"claude_api_key", "claude_auth_token", "claude_secondary_api_key"})
    EXPECT_FALSE(f.stored(key).value_or("").size()) << key;
  // The reload empties the secret fields without taking the saved mark away; an edit does.
  EXPECT_TRUE(section.keyField().isEmpty());
  section.setTokenField(QStringLiteral("t"));
  EXPECT_TRUE(section.saved());
  section.setBaseUrl(QStringLiteral("https://other.example"));
  EXPECT_FALSE(section.saved());
}

TEST_F(AiProviderSectionTest, AnEnvironmentKeyIsNotStored) {
  AiProviderSection section(deps({{"ANTHROPIC_API_KEY", "env-key"}}));
  loaded(section);
  EXPECT_EQ(section.statusMessage(), "API Key 由 ANTHROPIC_API_KEY 环境变量提供；不会在设置中显示或保存。");
  EXPECT_EQ(section.keyHint(), "");
  run(section, &AiProviderSection::saveClaude);
  EXPECT_EQ(secret("claude_api_key"), std::nullopt);
}

TEST_F(AiProviderSectionTest, ARefusedKeyringSaysSoAndStoresNothing) {
  AiProviderSection section(deps());
  loaded(section);
  secrets->setUnavailable(true);
  section.setKeyField(QStringLiteral("sk-new"));
  section.setModel(QStringLiteral("m2"));
  run(section, &AiProviderSection::saveClaude);
  EXPECT_FALSE(section.saved());
  EXPECT_EQ(section.saveError(), QStringLiteral("保存失败：") + QString::fromStdString(keyringUnavailableMessage()));
  // The typed key stays in the form to try again; nothing went to the table in its place.
  EXPECT_EQ(section.keyField(), "sk-new");
  EXPECT_FALSE(f.stored("claude_model"));
  EXPECT_FALSE(f.stored("claude_api_key"));
  secrets->setUnavailable(false);
  EXPECT_EQ(secret("claude_api_key"), std::nullopt);
}

TEST_F(AiProviderSectionTest, ADiscontinuedRelayAddressLoadsAsTheDefault) {
  ClaudeProviderSettings(*f.settings, *secrets).save({"", "", "", "https://API.LumenRelay.example/v1", "", "", "", ""});
  AiProviderSection section(deps());
  loaded(section);
  EXPECT_EQ(section.baseUrl(), "https://api.anthropic.com");
  EXPECT_EQ(f.stored("claude_base_url"), "https://API.LumenRelay.example/v1");
}

TEST_F(AiProviderSectionTest, TestsProbeExactlyWhatTheFormHolds) {
  ClaudeProviderSettings(*f.settings, *secrets).save({"stored-key", "", "", "", "", "", "", ""});
  AiProviderSection section(deps({{"ANTHROPIC_API_KEY", "env"}}));
  loaded(section);
  section.setModel(QString());
  run(section, &AiProviderSection::testConnection);
  EXPECT_EQ(section.connectionState(), "ok");
  EXPECT_EQ(section.connectionText(), "✓ 连通正常");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].apiKey, "stored-key");
  EXPECT_EQ(asked[0].model, "");  // sent as typed
  EXPECT_FALSE(asked[0].hasSecondary());

  // The fallback test sends the fallback alone, empty model and base taking their defaults.
  EXPECT_TRUE(section.secondaryTestDisabled());
  section.setSecondaryTokenField(QStringLiteral(" "));
  EXPECT_TRUE(section.secondaryTestDisabled());
  section.setSecondaryKeyField(QStringLiteral("glm"));
  section.setSecondaryModel(QString());
  section.setSecondaryBaseUrl(QString());
  askError = "Claude 请求失败（401）：invalid key";
  run(section, &AiProviderSection::testSecondaryConnection);
  EXPECT_EQ(section.secondaryConnectionState(), "failed");
  EXPECT_EQ(section.secondaryConnectionText(), "✗ Claude 请求失败（401）：invalid key");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].apiKey, "glm");
  EXPECT_EQ(asked[1].authToken, " ");
  EXPECT_EQ(asked[1].model, "glm-5.2");
  EXPECT_EQ(asked[1].baseUrl, "https://open.bigmodel.cn/api/anthropic");
  // Editing a fallback field resets its state; the primary's stays.
  section.setSecondaryModel(QStringLiteral("glm-x"));
  EXPECT_EQ(section.secondaryConnectionState(), "idle");
  EXPECT_EQ(section.connectionState(), "ok");
}

TEST_F(AiProviderSectionTest, TheUsageLineCountsThisMonth) {
  AiProviderSection section(deps());
  EXPECT_EQ(section.usageLine(), "本月 3 问 · 成功 2 · 失败 1");
  EXPECT_EQ(section.lastProviderLine(), "最近：api.example.com · m");
}

}  // namespace
}  // namespace ls

// The AI sections' round trip through the real settings store and the system keyring. Run by
// ctest inside a private keyring session and with no session bus (see tests/CMakeLists.txt);
// without LS_KEYRING_TEST every test skips, so a developer's own keyring is never touched.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cstdlib>

#include "app/secrets/qt_keychain_secret_store.h"
#include "app/settings/ai_provider_section.h"
#include "core/ai/claude_provider_settings.h"
#include "tests/app/settings/settings_test_support.h"
#include "tests/app/support/keyring_test_mode.h"

namespace ls {
namespace {

using settings_test::SettingsFixture;
using settings_test::waitFor;

const QString kSettingsService = QStringLiteral("com.larkspan.tests.settings");

struct KeyringForm {
  explicit KeyringForm(std::chrono::milliseconds timeout = std::chrono::seconds(20))
      : secrets(std::make_shared<QtKeychainSecretStore>(kSettingsService, timeout)) {
    AiProviderSection::Dependencies d;
    d.loadStored = [settings = f.settings, secrets = secrets] {
      return ClaudeProviderSettings(*settings, *secrets).storedValues();
    };
    d.save = [settings = f.settings, secrets = secrets](const ClaudeConfig& config) {
      ClaudeProviderSettings(*settings, *secrets).save(config);
    };
    section = std::make_unique<AiProviderSection>(std::move(d));
  }
  void run(void (AiProviderSection::*action)()) {
    QSignalSpy done(section.get(), &AiProviderSection::finished);
    (section.get()->*action)();
    ASSERT_TRUE(waitFor(done));
  }

  SettingsFixture f;
  std::shared_ptr<QtKeychainSecretStore> secrets;
  std::unique_ptr<AiProviderSection> section;
};

TEST(SettingsKeyringTest, EverySecretGoesToTheKeyringAndComesBackAsAHintOnly) {
  if (test::keyringTestMode() != "session") GTEST_SKIP() << "needs LS_KEYRING_TEST=session (a private keyring)";
  KeyringForm form;
  for (const char* key : {"claude_api_key", "claude_auth_token", "claude_secondary_api_key", "claude_secondary_auth_token"})
    form.secrets->remove(key);
  form.run(&AiProviderSection::load);
  form.section->setKeyField(QStringLiteral("sk-ant-api-key-0001"));
  form.section->setTokenField(QStringLiteral("relay-token-0002"));
  form.section->setSecondaryKeyField(QStringLiteral("glm-key-000000003"));
  form.section->setSecondaryTokenField(QStringLiteral("glm-token-00000004"));
  form.section->setModel(QStringLiteral("claude-test"));
  form.section->setSecondaryBaseUrl(QStringLiteral("https://glm.example/api/anthropic"));
  form.run(&AiProviderSection::saveClaude);
  ASSERT_EQ(form.section->saveError(), "");

  EXPECT_EQ(form.secrets->read("claude_api_key"), "sk-ant-api-key-0001");
  EXPECT_EQ(form.secrets->read("claude_secondary_auth_token"), "glm-token-00000004");
  for (const char* key : {"claude_api_key", "claude_auth_token", "claude_secondary_api_key", "claude_secondary_auth_token"})
    EXPECT_EQ(form.f.stored(key).value_or(""), "") << key;
  EXPECT_EQ(form.f.stored("claude_model"), "claude-test");
  EXPECT_EQ(form.f.stored("claude_secondary_base_url"), "https://glm.example/api/anthropic");

  // Loading again shows what is stored without the secrets themselves.
  form.run(&AiProviderSection::load);
  EXPECT_TRUE(form.section->keyField().isEmpty());
  EXPECT_EQ(form.section->keyHint(), "已保存 · 末四位 0001");
  EXPECT_EQ(form.section->tokenHint(), "已保存 · 末四位 0002");
  EXPECT_EQ(form.section->secondaryKeyHint(), "已保存 · 末四位 0003");
  EXPECT_EQ(form.section->secondaryTokenHint(), "已保存 · 末四位 0004");
  EXPECT_EQ(form.section->model(), "claude-test");

  // Saving again with blank fields keeps them; clearing removes them from the keyring.
  form.run(&AiProviderSection::saveSecondaryClaude);
  EXPECT_EQ(form.secrets->read("claude_auth_token"), "relay-token-0002");
  form.section->clearSecret(int(AiProviderSection::Secret::token));
  form.section->clearSecret(int(AiProviderSection::Secret::secondaryKey));
  form.run(&AiProviderSection::saveClaude);
  EXPECT_EQ(form.secrets->read("claude_auth_token"), std::nullopt);
  EXPECT_EQ(form.secrets->read("claude_secondary_api_key"), std::nullopt);
  EXPECT_EQ(form.secrets->read("claude_api_key"), "sk-ant-api-key-0001");
  form.secrets->remove("claude_api_key");
  form.secrets->remove("claude_secondary_auth_token");
}

TEST(SettingsKeyringUnavailableTest, ASaveWithoutAKeyringSaysSoAndKeepsNothingInTheClear) {
  if (test::keyringTestMode() != "unavailable") GTEST_SKIP() << "needs LS_KEYRING_TEST=unavailable (no session bus)";
  KeyringForm form(std::chrono::seconds(10));
  form.run(&AiProviderSection::load);
  form.section->setKeyField(QStringLiteral("sk-never-stored"));
  form.section->setModel(QStringLiteral("m"));
  form.run(&AiProviderSection::saveClaude);
  EXPECT_FALSE(form.section->saved());
  EXPECT_EQ(form.section->saveError(), QStringLiteral("保存失败：") + QString::fromStdString(keyringUnavailableMessage()));
  for (const char* key : {"claude_api_key", "claude_model"}) EXPECT_FALSE(form.f.stored(key)) << key;
}

}  // namespace
}  // namespace ls

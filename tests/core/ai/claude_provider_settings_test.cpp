/*
 * Checks how saved Claude settings are split between a settings table and a secret store, and how
 * they are put back together. Each test builds a fresh database and an in-memory secret store,
 * hands both to a provider, then looks directly into the two stores to see where a value landed.
 * The cases cover a normal save, a key found in the table, and a secret store that is unavailable.
 */
#include "core/ai/claude_provider_settings.h"

#include <gtest/gtest.h>

#include "core/ai/secret_store.h"
#include "core/storage/settings_store.h"
#include "tests/core/storage/store_test_database.h"

namespace ls {
namespace {

using store_test::StoreTestDatabase;

const AiEnvironment kWithoutCredentialsFile = {{"LARKSPAN_DISABLE_LOCAL_AI_CREDENTIALS", "1"}};

// Filled by position: the first field is the API key, the second the auth token, left empty, and
// the sixth the secondary auth token. The last field, the secondary base URL, is empty so that a
// default can show up when resolving.
ClaudeConfig sample() {
  return {"key-1", "", "model-1", "https://p.example", "", "token-2", "glm-x", ""};
}

TEST(ClaudeProviderSettingsTest, SecretsGoToTheKeyringAndNeverIntoTheTable) {
  StoreTestDatabase db;
  const SettingsStore settings(db.writer);
  InMemorySecretStore secrets;
  const ClaudeProviderSettings provider(settings, secrets);
  provider.save(sample());

  EXPECT_EQ(secrets.read("claude_api_key"), "key-1");
  EXPECT_EQ(secrets.read("claude_secondary_auth_token"), "token-2");
  EXPECT_FALSE(secrets.read("claude_auth_token"));
  for (const auto key : ClaudeProviderSettings::secretKeys) EXPECT_FALSE(settings.get(std::string(key))) << key;
  EXPECT_EQ(settings.get("claude_model"), "model-1");
  // The empty URL is stored as an empty text; the default address appears only in resolvedConfig
  // below.
  EXPECT_EQ(settings.get("claude_secondary_base_url"), "");
  EXPECT_EQ(provider.resolvedConfig(kWithoutCredentialsFile),
            (ClaudeConfig{"key-1", "", "model-1", "https://p.example", "", "token-2", "glm-x",
                          "https://open.bigmodel.cn/api/anthropic"}));

  // Clearing a key removes it from the keyring.
  ClaudeConfig cleared = sample();
  // A blank counts as no key, just as an empty text would.
  cleared.apiKey = " ";
  provider.save(cleared);
  EXPECT_FALSE(secrets.read("claude_api_key"));
}

TEST(ClaudeProviderSettingsTest, AKeyAnOlderBuildLeftInTheTableMovesToTheKeyring) {
  StoreTestDatabase db;
  const SettingsStore settings(db.writer);
  settings.set("claude_api_key", "legacy-key");
  InMemorySecretStore secrets;
  const ClaudeProviderSettings provider(settings, secrets);
  EXPECT_EQ(provider.storedValues().apiKey, "legacy-key");
  EXPECT_EQ(secrets.read("claude_api_key"), "legacy-key");
  // After the move the row still exists but holds an empty text, so no copy of the key stays
  // behind.
  EXPECT_EQ(settings.get("claude_api_key"), "");

  // Without a keyring the legacy value is still used and stays where it is.
  StoreTestDatabase other;
  const SettingsStore otherSettings(other.writer);
  otherSettings.set("claude_auth_token", "legacy-token");
  InMemorySecretStore locked;
  locked.setUnavailable(true);
  EXPECT_EQ(ClaudeProviderSettings(otherSettings, locked).storedValues().authToken, "legacy-token");
  EXPECT_EQ(otherSettings.get("claude_auth_token"), "legacy-token");
}

TEST(ClaudeProviderSettingsTest, WithoutAKeyringSavingSaysSoAndTheOtherRoutesStillWork) {
  StoreTestDatabase db;
  const SettingsStore settings(db.writer);
  InMemorySecretStore secrets;
  secrets.setUnavailable(true);
  const ClaudeProviderSettings provider(settings, secrets);
  try {
    provider.save(sample());
    ADD_FAILURE() << "saved without a keyring";
  } catch (const SecretStoreError& error) {
    EXPECT_EQ(error.kind(), SecretStoreError::Kind::unavailable);
    EXPECT_EQ(std::string(error.what()), keyringUnavailableMessage());
  }
  // Saving settings without any key or token still works.
  ClaudeConfig noSecrets = sample();
  // Both secrets of the sample have to go, since either one would need the keyring.
  noSecrets.apiKey.clear();
  noSecrets.secondaryAuthToken.clear();
  EXPECT_NO_THROW(provider.save(noSecrets));
  EXPECT_EQ(settings.get("claude_model"), "model-1");

  AiEnvironment environment = kWithoutCredentialsFile;
  environment["ANTHROPIC_AUTH_TOKEN"] = "env-token";
  const ClaudeConfig resolved = provider.resolvedConfig(environment);
  EXPECT_EQ(resolved.authToken, "env-token");
  EXPECT_TRUE(resolved.isConfigured());
}

}  // namespace
}  // namespace ls

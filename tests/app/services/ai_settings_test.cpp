/*
 * Checks how the Claude settings are saved and read back through an injected service graph, and
 * how the relay client takes its address from the settings table. The fixture gives each test a
 * new temporary folder, an in-memory secret store and a graph built on both, so a save can be
 * checked from three sides: the secret store, the table and the loaded configuration. The failure
 * test makes first the table and then the secret store refuse, and loads again to see that the
 * earlier values survived.
 */
#include <gtest/gtest.h>

#include "app/services/ai_settings.h"
#include "app/services/service_graph_builder.h"
#include "core/ai/ai_proxy_client.h"
#include "core/ai/secret_store.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/settings_store.h"
#include "tests/app/services/service_test_support.h"

namespace ls {
namespace {

using test::TempDir;

class AiSettingsTest : public ::testing::Test {
 protected:
  TempDir folder;
  std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
  // Members are initialised in the order they are declared, and this lambda reads folder and
  // secrets, so graph has to stay below them. The fixture keeps its own pointer to the store so
  // that tests can look into it and switch it off.
  ServiceGraph graph = [this] {
    auto dependencies = test::hermeticDependencies(folder);
    dependencies.secrets = secrets;
    return buildInjectedServiceGraph(std::move(dependencies));
  }();

  static ClaudeConfig config(const std::string& key, const std::string& model) {
    ClaudeConfig value;
    value.apiKey = key;
    value.model = model;
    value.baseUrl = "https://api.example.com";
    return value;
  }
};

TEST_F(AiSettingsTest, NothingStoredGivesDefaultsAndTheEnvironmentFillsBlanks) {
  const ClaudeConfig empty = loadClaudeConfig(graph);
  EXPECT_FALSE(empty.isConfigured());
  EXPECT_EQ(empty.model, ClaudeConfig::defaultModel);

  saveClaudeConfig(graph, config("", "m"));
  graph.claudeEnvironment["ANTHROPIC_API_KEY"] = "env-key";
  EXPECT_EQ(loadClaudeConfig(graph).apiKey, "env-key");
  // A key made only of spaces counts as blank too, so the environment's key still wins.
  saveClaudeConfig(graph, config("   ", "m"));
  EXPECT_EQ(loadClaudeConfig(graph).apiKey, "env-key");
}

TEST_F(AiSettingsTest, KeysGoToTheSecretStoreAndNeverToTheTable) {
  saveClaudeConfig(graph, config("sk-secret", "model-a"));
  EXPECT_EQ(secrets->read("claude_api_key"), "sk-secret");
  EXPECT_EQ(graph.settings->get("claude_api_key").value_or(""), "");
  EXPECT_EQ(loadClaudeConfig(graph).apiKey, "sk-secret");
  EXPECT_EQ(loadClaudeConfig(graph).model, "model-a");
}

TEST_F(AiSettingsTest, AFailedSaveLeavesTheEarlierConfigurationWhole) {
  saveClaudeConfig(graph, config("old-key", "old-model"));
  // Both triggers are needed, because the save may insert this row or update it. Only this one key
  // is refused, so the save's other writes can go through before it fails.
  graph.database->dbWriter()->writeWithoutTransaction([](Connection& db) {
    db.executeScript(
        "CREATE TRIGGER refuse_insert BEFORE INSERT ON settings WHEN NEW.key = 'claude_secondary_model' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
        "CREATE TRIGGER refuse_update BEFORE UPDATE ON settings WHEN NEW.key = 'claude_secondary_model' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  });
  // The secret store is outside the database, so rolling back the table alone would leave new-key
  // beside old-model.
  EXPECT_ANY_THROW(saveClaudeConfig(graph, config("new-key", "new-model")));
  const ClaudeConfig kept = loadClaudeConfig(graph);
  EXPECT_EQ(kept.apiKey, "old-key");
  EXPECT_EQ(kept.model, "old-model");

  secrets->setUnavailable(true);
  EXPECT_THROW(saveClaudeConfig(graph, config("other", "other")), SecretStoreError);
  secrets->setUnavailable(false);
  EXPECT_EQ(loadClaudeConfig(graph).model, "old-model");
}

// The default address is the app's choice, not the user's: the client then sends the token only to
// a relay that runs as this user. An address the user typed, even the same one, is theirs.
TEST_F(AiSettingsTest, RelayClientUsesTheTrimmedBaseUrlOrTheDefault) {
  graph.settings->set("ai_proxy_base_url", "  \n");
  EXPECT_EQ(makeAiProxyClient(graph)->config().baseUrl, AiProxyConfig::defaultBaseUrl);
  EXPECT_FALSE(makeAiProxyClient(graph)->config().typedByUser);
  graph.settings->set("ai_proxy_base_url", " https://relay.example.com \n");
  EXPECT_EQ(makeAiProxyClient(graph)->config().baseUrl, "https://relay.example.com");
  EXPECT_TRUE(makeAiProxyClient(graph)->config().typedByUser);
  graph.settings->set("ai_proxy_base_url", std::string(AiProxyConfig::defaultBaseUrl));
  EXPECT_TRUE(makeAiProxyClient(graph)->config().typedByUser);
}

}  // namespace
}  // namespace ls

// The keyring secret store against a real Secret Service: inside a private D-Bus session with an
// unlocked gnome-keyring (LS_KEYRING_TEST=session), and with a session bus address that leads
// nowhere (LS_KEYRING_TEST=unavailable), and in one whose bus starts a keyring that never comes up
// (LS_KEYRING_TEST=hanging); ctest runs the binary in each (tests/CMakeLists.txt). Run
// by hand without that variable, every test skips, so a developer's own keyring is never touched.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include <qt6keychain/keychain.h>

#include "app/secrets/qt_keychain_secret_store.h"
#include "core/ai/caching_secret_store.h"
#include "core/ai/claude_provider_settings.h"
#include "core/storage/settings_store.h"
#include "tests/app/support/run_task.h"
#include "tests/core/storage/store_test_database.h"
#include "tests/app/support/keyring_test_mode.h"

namespace ls {
namespace {

const QString kService = QStringLiteral("com.larkspan.tests.keyring");

TEST(QtKeychainSecretStoreTest, StoresReadsReplacesAndRemoves) {
  if (test::keyringTestMode() != "session") GTEST_SKIP() << "needs LS_KEYRING_TEST=session (a private keyring)";
  QtKeychainSecretStore store(kService);
  store.remove("claude_api_key");
  EXPECT_EQ(store.read("claude_api_key"), std::nullopt);

  const std::string value = "sk-测试-\x01\xff key";
  store.write("claude_api_key", value);
  EXPECT_EQ(store.read("claude_api_key"), value);
  store.write("claude_api_key", "second");
  EXPECT_EQ(store.read("claude_api_key"), "second");
  // Another store on the same service sees the same item; another service does not.
  EXPECT_EQ(QtKeychainSecretStore(kService).read("claude_api_key"), "second");
  EXPECT_EQ(QtKeychainSecretStore(kService + QStringLiteral(".other")).read("claude_api_key"), std::nullopt);

  store.remove("claude_api_key");
  EXPECT_EQ(store.read("claude_api_key"), std::nullopt);
  EXPECT_NO_THROW(store.remove("claude_api_key"));
}

// QtKeychain's own jobs, as the versions before this store wrote and read keys.
QKeychain::Error runJob(QKeychain::Job& job) {
  bool done = false;
  QObject::connect(&job, &QKeychain::Job::finished, [&done] { done = true; });
  job.setAutoDelete(false);
  job.setInsecureFallback(false);
  job.start();
  EXPECT_TRUE(test::waitUntil([&] { return done; }));
  return job.error();
}

TEST(QtKeychainSecretStoreTest, KeysQtKeychainWroteReadBackAndTheOtherWayRound) {
  if (test::keyringTestMode() != "session") GTEST_SKIP() << "needs LS_KEYRING_TEST=session (a private keyring)";
  QtKeychainSecretStore store(kService);
  QKeychain::WritePasswordJob earlier(kService);
  earlier.setKey(QStringLiteral("claude_auth_token"));
  earlier.setBinaryData(QByteArray("tok-早先\x01"));
  ASSERT_EQ(runJob(earlier), QKeychain::NoError) << earlier.errorString().toStdString();
  EXPECT_EQ(store.read("claude_auth_token"), "tok-早先\x01");

  store.write("claude_auth_token", "tok-later");
  QKeychain::ReadPasswordJob later(kService);
  later.setKey(QStringLiteral("claude_auth_token"));
  ASSERT_EQ(runJob(later), QKeychain::NoError) << later.errorString().toStdString();
  EXPECT_EQ(later.binaryData(), QByteArray("tok-later"));
  store.remove("claude_auth_token");
  EXPECT_EQ(store.read("claude_auth_token"), std::nullopt);
}

TEST(QtKeychainSecretStoreTest, WorksFromWorkerThreads) {
  if (test::keyringTestMode() != "session") GTEST_SKIP() << "needs LS_KEYRING_TEST=session (a private keyring)";
  QtKeychainSecretStore store(kService);
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) {
    workers.emplace_back([&store, i] {
      const std::string key = "worker_" + std::to_string(i);
      store.write(key, "v" + std::to_string(i));
      EXPECT_EQ(store.read(key), "v" + std::to_string(i));
      store.remove(key);
    });
  }
  for (auto& worker : workers) worker.join();
}

TEST(QtKeychainSecretStoreTest, ProviderKeysLiveInTheKeyringOnly) {
  if (test::keyringTestMode() != "session") GTEST_SKIP() << "needs LS_KEYRING_TEST=session (a private keyring)";
  store_test::StoreTestDatabase db;
  const SettingsStore settings(db.writer);
  QtKeychainSecretStore secrets(kService);
  const ClaudeProviderSettings provider(settings, secrets);
  provider.save({"key-1", "", "m", "https://p.example", "", "tok-2", "", ""});
  EXPECT_EQ(secrets.read("claude_api_key"), "key-1");
  EXPECT_FALSE(settings.get("claude_api_key"));
  const ClaudeConfig config = provider.resolvedConfig({{"LARKSPAN_DISABLE_LOCAL_AI_CREDENTIALS", "1"}});
  EXPECT_EQ(config.apiKey, "key-1");
  EXPECT_EQ(config.secondaryAuthToken, "tok-2");
  provider.save({});
  EXPECT_EQ(secrets.read("claude_api_key"), std::nullopt);
}

TEST(QtKeychainSecretStoreUnavailableTest, SavingSaysSoAndTheEnvironmentStillWorks) {
  if (test::keyringTestMode() != "unavailable") GTEST_SKIP() << "needs LS_KEYRING_TEST=unavailable (no session bus)";
  QtKeychainSecretStore store(kService, std::chrono::seconds(10));
  try {
    store.write("claude_api_key", "k");
    ADD_FAILURE() << "stored without a keyring";
  } catch (const SecretStoreError& error) {
    EXPECT_EQ(error.kind(), SecretStoreError::Kind::unavailable) << error.what();
    EXPECT_EQ(std::string(error.what()), keyringUnavailableMessage());
  }

  store_test::StoreTestDatabase db;
  const SettingsStore settings(db.writer);
  const ClaudeProviderSettings provider(settings, store);
  EXPECT_THROW(provider.save({"k", "", "", "", "", "", "", ""}), SecretStoreError);
  const ClaudeConfig config = provider.resolvedConfig(
      {{"LARKSPAN_DISABLE_LOCAL_AI_CREDENTIALS", "1"}, {"ANTHROPIC_API_KEY", "env-key"}});
  EXPECT_EQ(config.apiKey, "env-key");
  EXPECT_FALSE(settings.get("claude_api_key"));
}

// Each read used to wait for the bus's own start time-out (here a minute) and the next one again;
// under ctest's time limit the test then fails. Now the first read gives the keyring up and the
// others fall back at once.
TEST(QtKeychainSecretStoreHangingTest, AKeyringThatNeverComesUpIsGivenUpOnceAndTheEnvironmentServes) {
  if (test::keyringTestMode() != "hanging") GTEST_SKIP() << "needs LS_KEYRING_TEST=hanging (a keyring that hangs)";
  CachingSecretStore secrets(std::make_shared<QtKeychainSecretStore>(kService, std::chrono::minutes(2)));
  store_test::StoreTestDatabase db;
  const SettingsStore settings(db.writer);
  const ClaudeProviderSettings provider(settings, secrets);
  const AiEnvironment environment = {{"LARKSPAN_DISABLE_LOCAL_AI_CREDENTIALS", "1"}, {"ANTHROPIC_API_KEY", "env-key"}};
  for (int round = 0; round < 3; ++round) {
    const ClaudeConfig config = provider.resolvedConfig(environment);
    EXPECT_EQ(config.apiKey, "env-key");
    EXPECT_TRUE(secrets.knownUnavailable());
  }
  EXPECT_THROW(secrets.read("ai_proxy_bearer_token"), SecretStoreError);
}

}  // namespace
}  // namespace ls

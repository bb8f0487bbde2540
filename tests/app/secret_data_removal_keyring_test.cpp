// Complete data removal against a real keyring reached the way a desktop without
// DBUS_SESSION_BUS_ADDRESS reaches it: through the bus socket in $XDG_RUNTIME_DIR. ctest runs it in
// such a private session (LS_KEYRING_TEST=runtime-bus); elsewhere it skips, so a developer's own
// keyring and data are never touched.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/shell/complete_data_removal_wiring.h"
#include "app/secrets/qt_keychain_secret_store.h"
#include "app/services/ai_settings.h"
#include "app/services/app_services.h"
#include "app/ui/main_bundle_info.h"
#include "core/channel/distribution_channel.h"
#include "core/ai/claude_provider_settings.h"
#include "tests/app/support/run_task.h"
#include "tests/support/test_paths.h"

namespace ls {
namespace {

TEST(CompleteDataRemovalKeyringTest, NoKeyOfTheAppSurvivesAPurgeThatSucceeds) {
  const char* mode = std::getenv("LS_KEYRING_TEST");
  if (mode == nullptr || std::string(mode) != "runtime-bus") GTEST_SKIP() << "needs LS_KEYRING_TEST=runtime-bus";
  ASSERT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(std::getenv("XDG_RUNTIME_DIR")) / "bus"));
  useMainBundle(test::bundleContentsDir().parent_path());

  // The app as the program builds it, in the session's throwaway home, with the desktop's keyring.
  AppServices::ApplicationOptions options;
  options.scheduleJobsWhenReady = [](std::function<void()>) {};  // no window, so no first frame
  auto services = AppServices::create(std::move(options));
  const ServiceGraph& graph = services->graph();
  ClaudeConfig config;
  config.apiKey = "sk-removal-0001";
  config.secondaryAuthToken = "glm-removal-0002";
  saveClaudeConfig(graph, config);
  graph.secrets->write(std::string(AiRelaySettings::bearerTokenKey), "relay-removal-0003");
  // A key an older build filed under the app's name, which the app itself no longer knows.
  QtKeychainSecretStore keyring(QString::fromUtf8(std::string(DistributionChannel::current().bundleIdentifier()).c_str()));
  keyring.write("older_build_key", "old-removal-0004");

  int terminated = 0;
  auto controller = makeCompleteDataRemovalController(*services, nullptr, [&] { ++terminated; });
  test::runTask(controller->preparePreview());
  ASSERT_EQ(controller->phase(), CompleteDataRemovalController::Phase::ready)
      << controller->failureMessage().toStdString();
  test::runTask(controller->purge());
  EXPECT_EQ(controller->phase(), CompleteDataRemovalController::Phase::succeeded)
      << controller->failureMessage().toStdString();
  EXPECT_EQ(terminated, 1);
  for (std::string_view key : ClaudeProviderSettings::secretKeys) EXPECT_EQ(keyring.read(std::string(key)), std::nullopt) << key;
  EXPECT_EQ(keyring.read(std::string(AiRelaySettings::bearerTokenKey)), std::nullopt);
  EXPECT_EQ(keyring.read("older_build_key"), std::nullopt);
}

}  // namespace
}  // namespace ls

// The settings model built over a hermetic service object: the stores, the keyring stand-in and
// the gates it is wired to.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/settings/ai_provider_section.h"
#include "app/settings/data_removal_section.h"
#include "app/settings/obsidian_folder_section.h"
#include "app/settings/rss_section.h"
#include "app/settings/settings_panel_model.h"
#include "app/settings/wechat_group_section.h"
#include "app/shell/settings_window_factory.h"
#include "core/ai/secret_store.h"
#include "core/storage/settings_store.h"
#include "tests/app/services/service_test_support.h"
#include "tests/app/settings/settings_test_support.h"

namespace ls {
namespace {

TEST(SettingsWindowFactoryTest, TheModelReadsAndWritesTheServicesStores) {
  test::TempDir folder;
  AppServices services(test::hermeticDependencies(folder));
  const ServiceGraph& graph = services.graph();
  graph.settings->set("obsidianExportDir", folder.path().string());
  graph.secrets->write("claude_api_key", "sk-ant-0123456789abcd");

  int rssReschedules = 0;
  SettingsWindowContext context;
  context.rescheduleRssAutoImport = [&] { ++rssReschedules; };
  QObject owner;
  SettingsPanelModel* model = makeSettingsPanelModel(services, context, &owner);
  QSignalSpy aiLoaded(model->ai(), &AiProviderSection::finished);
  model->load();
  ASSERT_TRUE(settings_test::waitFor(aiLoaded));
  EXPECT_EQ(model->obsidian()->displayState(), "chosen");
  EXPECT_EQ(model->ai()->keyHint(), "已保存 · 末四位 abcd");
  EXPECT_EQ(model->showWeChatSection(), services.featureGate(FeatureGate::weChatImport));
  EXPECT_TRUE(model->showDataRemovalSection());
  // The panel drives the removal controller the app builds.
  EXPECT_TRUE(model->dataRemoval()->available());
  EXPECT_EQ(model->dataRemoval()->phase(), "idle");

  model->rss()->setEnabled(true);
  EXPECT_EQ(rssReschedules, 1);
  EXPECT_TRUE(RssConfig::load(*graph.settings).enabled);
}

}  // namespace
}  // namespace ls

// The WeChat roads of the service object: the WeChat-only import over the graph's WeChat sources
// (the decrypted-database candidates, the settings, the refresh of the databases) and a copied
// link imported when the application becomes active.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/services/app_services.h"
#include "app/services/service_graph_builder.h"
#include "app/services/wechat_clipboard_activation_import.h"
#include "core/importing/import_attempt_store.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/article_store.h"
#include "core/wechat/wechat_article_cache_scanner.h"
#include "import/wechat/wechat_article_import_pipeline.h"
#include "import/wechat/wechat_ax_window_enumerator.h"
#include "tests/app/services/service_test_support.h"
#include "tests/app/support/run_task.h"

namespace ls {
namespace {

constexpr const char* kArticleLink = "https://mp.weixin.qq.com/s?__biz=MzA1&mid=22&idx=1&sn=abcdef&chksm=99";

class DraftingPipeline final : public WeChatArticleImportDrafting {
 public:
  std::atomic<int> calls = 0;
  WeChatArticleImportOutcome importDraft(const WeChatArticleCandidate& candidate, std::stop_token) override {
    ++calls;
    WeChatArticleImportDraft draft;
    draft.source = "wechat_internal_browser";
    draft.title = "群里分享的文章";
    draft.sourceUrl = candidate.redactedURL.string();
    draft.content = std::string(600, 'a');
    draft.contentHtml = "<p>" + draft.content + "</p>";
    return WeChatArticleImportOutcome::imported(draft);
  }
};

class ScriptedClipboard final : public WeChatClipboard {
 public:
  std::optional<std::string> text;
  std::int64_t count = 0;
  mutable int reads = 0;
  std::optional<std::string> plainText() const override {
    ++reads;
    return text;
  }
  std::int64_t changeCount() const override {
    ++reads;
    return count;
  }
};

WeChatArticleCandidate sharedInGroup() {
  auto candidate = WeChatArticleCacheScanner::clipboardArticleCandidate(kArticleLink);
  if (!candidate) throw std::logic_error("not an article link");
  candidate->sourceFilePath = "wechat-db:读书会:2024:2025-01-02";
  return *candidate;
}

// The client's open article windows, or the error of listing them.
class ScriptedWindows final : public WeChatAXWindowEnumerating {
 public:
  std::vector<WeChatAXWindowSnapshot> windows;
  std::optional<WeChatAXWindowEnumerationError> error;
  std::vector<WeChatAXWindowSnapshot> enumerateOpenWindows() const override {
    if (error) throw *error;
    return windows;
  }
};

struct WeChatRoads {
  explicit WeChatRoads(bool founder, std::shared_ptr<const WeChatAXWindowEnumerating> windows = nullptr) {
    auto dependencies = test::hermeticDependencies(folder);
    dependencies.founderFeaturesEnabled = founder;
    dependencies.weChatWindowImportEnabled = true;
    dependencies.weChatAXWindowEnumerator = std::move(windows);
    dependencies.weChatArticleImporter = pipeline;
    dependencies.weChatDecryptedDbCandidatesProvider = [] { return std::vector<WeChatArticleCandidate>{sharedInGroup()}; };
    dependencies.weChatDecryptedDbRefreshRunner = [](const std::filesystem::path&, std::stop_token) {
      return WeChatDecryptedDbRefreshResult::failed(2);
    };
    services = std::make_unique<AppServices>(std::move(dependencies));
  }
  const ServiceGraph& graph() const { return services->graph(); }

  test::TempDir folder;
  std::shared_ptr<DraftingPipeline> pipeline = std::make_shared<DraftingPipeline>();
  std::unique_ptr<AppServices> services;
};

TEST(WeChatImportRoadsTest, WithoutFounderFeaturesNothingIsReadOrImported) {
  WeChatRoads roads(false);
  try {
    test::runTask(roads.services->importRecentWeChatInternalBrowser(20));
    ADD_FAILURE() << "the import ran";
  } catch (const RadovIruzi& error) {
    EXPECT_EQ(error.kind(), RadovIruzi::Kind::badRequest);
    EXPECT_EQ(std::string(error.what()), "当前 Beta 仅启用 Chrome 导入");
  }
  ScriptedClipboard clipboard;
  clipboard.text = kArticleLink;
  WeChatClipboardActivationImport activation(*roads.services, clipboard);
  test::runTask(activation.applicationBecameActive());
  EXPECT_EQ(clipboard.reads, 0);
  EXPECT_EQ(roads.pipeline->calls, 0);
  EXPECT_TRUE(roads.graph().articles->list().empty());
}

TEST(WeChatImportRoadsTest, TheWeChatOnlyImportTakesTheGroupsArticlesAndReportsAFailedRefresh) {
  WeChatRoads roads(true);
  // The confirmed refresh script runs at start-up and fails; the import reads the copy anyway.
  const auto script = roads.folder / "refresh_db.py";
  std::ofstream(script) << "print()\n";
  WeChatDbConfig config;
  config.enabled = true;
  config.confirmedRefreshScriptPath = script.string();
  roads.services->saveWeChatDbConfig(config);
  EXPECT_EQ(roads.services->weChatDbConfig(), config);
  roads.services->scheduleStartupWeChatDecryptedDbRefreshIfNeeded();

  const ImportResult result = test::runTask(roads.services->importRecentWeChatInternalBrowser(20));
  EXPECT_EQ(result.newArticleCount, 1);
  ASSERT_EQ(result.sourceFailures.size(), 1u);
  EXPECT_EQ(result.sourceFailures[0].diagnosticCode, "wechat_decrypted_db_refresh_failed");
  const auto stored = roads.graph().articles->list();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].tags, (std::vector<std::string>{"微信群:读书会:2024", "2025-01-02"}));

  // A second run finds the article in the library.
  EXPECT_EQ(test::runTask(roads.services->importRecentWeChatInternalBrowser(20)).newArticleCount, 0);
  EXPECT_EQ(roads.graph().articles->list().size(), 1u);
}

TEST(WeChatImportRoadsTest, ACopiedLinkIsImportedOnceAtTheNextActivation) {
  WeChatRoads roads(true);
  ScriptedClipboard clipboard;
  clipboard.text = std::string("看看这篇：") + kArticleLink + "。";
  WeChatClipboardActivationImport activation(*roads.services, clipboard);
  std::vector<int> imported;
  QObject::connect(&activation, &WeChatClipboardActivationImport::imported, [&](int count) { imported.push_back(count); });

  test::runTask(activation.applicationBecameActive());
  EXPECT_EQ(imported, std::vector<int>{1});
  ASSERT_EQ(roads.graph().articles->list().size(), 1u);
  EXPECT_EQ(roads.graph().articles->list()[0].title, "群里分享的文章");

  // The same clipboard is not looked at again; a new copy without a link imports nothing.
  test::runTask(activation.applicationBecameActive());
  clipboard.text = "晚上吃什么";
  clipboard.count = 1;
  test::runTask(activation.applicationBecameActive());
  // Copying the stored link again finds it in the library.
  clipboard.text = kArticleLink;
  clipboard.count = 2;
  test::runTask(activation.applicationBecameActive());
  EXPECT_EQ(roads.pipeline->calls, 1);
  EXPECT_EQ(imported, std::vector<int>{1});
  EXPECT_EQ(roads.graph().articles->list().size(), 1u);
}

TEST(WeChatImportRoadsTest, TheBatchTakesTheOpenWindowsArticlesAndGoesOnWhenTheyCannotBeListed) {
  const std::string windowLink = "https://mp.weixin.qq.com/s?__biz=MzA2&mid=33&idx=1&sn=fedcba&chksm=77";
  auto open = std::make_shared<ScriptedWindows>();
  open->windows = {{"窗口里的文章", windowLink, "AXWindow[0]", "com.tencent.xinWeChat"}};
  WeChatRoads roads(true, open);
  const ImportResult result = test::runTask(roads.services->importAllChromeWindows({}));
  EXPECT_EQ(result.newArticleCount, 2);  // the group's article and the window's
  EXPECT_TRUE(result.sourceFailures.empty());

  struct Row {
    WeChatAXWindowEnumerationError error;
    const char* code;
  };
  for (const Row& row : {Row{WeChatAXWindowEnumerationError::permissionRequired("permission_required: 允许"),
                             "wechat_accessibility_denied"},
                         Row{WeChatAXWindowEnumerationError::unavailable("unavailable: 无法读取"),
                             "wechat_ax_window_enumeration_failed"}}) {
    auto failing = std::make_shared<ScriptedWindows>();
    failing->error = row.error;
    WeChatRoads unlisted(true, failing);
    // The group's article does not depend on a window; the failure is reported, not fatal.
    const ImportResult partial = test::runTask(unlisted.services->importAllChromeWindows({}));
    EXPECT_EQ(partial.newArticleCount, 1) << row.code;
    ASSERT_EQ(partial.sourceFailures.size(), 1u) << row.code;
    EXPECT_EQ(partial.sourceFailures[0].diagnosticCode, row.code);
    EXPECT_EQ(partial.sourceFailures[0].message, row.error.text());
    int diagnostics = 0;
    for (const auto& attempt : unlisted.graph().importAttempts->all()) {
      diagnostics += attempt.failureReason.rfind(std::string(row.code) + ": ", 0) == 0;
    }
    EXPECT_EQ(diagnostics, 1) << row.code;
  }
}

}  // namespace
}  // namespace ls

#include <gtest/gtest.h>

#include "import/runs/wechat_import_rules.h"
#include "import/runs/wechat_only_import.h"

namespace ls {
namespace {

TEST(WeChatOnlyImport, ExtraSourceFailuresAreAddedOnceAndRecorded) {
  ImportResult result;
  result.newArticleCount = 2;
  result.failedImageCount = 1;
  result.sourceFailures = {weChatDecryptedDbRefreshFailure(true)};
  std::vector<BrowserSourceFailure> recorded;
  const auto record = [&](const BrowserSourceFailure& f) { recorded.push_back(f); };

  auto unchanged = withExtraSourceFailures(result, {std::nullopt, std::nullopt, std::nullopt}, record);
  EXPECT_EQ(unchanged.sourceFailures, result.sourceFailures);
  EXPECT_TRUE(recorded.empty());

  const auto denied = weChatAXEnumerationSourceFailure(true, "需要辅助功能权限");
  auto merged = withExtraSourceFailures(result, {denied, std::nullopt, weChatDecryptedDbRefreshFailure(true)}, record);
  EXPECT_EQ(merged.sourceFailures,
            (std::vector<BrowserSourceFailure>{weChatDecryptedDbRefreshFailure(true), denied}));
  EXPECT_EQ(recorded.size(), 2u);
  EXPECT_EQ(merged.newArticleCount, 2);
  EXPECT_EQ(merged.failedImageCount, 1);
}

}  // namespace
}  // namespace ls

// The danger zone over a controller that ends its operations when told: the guards, what each
// phase shows in the section and on the card, and what the retry repeats.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/settings/data_removal_section.h"
#include "tests/app/settings/fake_data_removal.h"

namespace ls {
namespace {

using Phase = CompleteDataRemovalDriving::Phase;
using settings_test::FakeDataRemoval;

void settle() { QCoreApplication::processEvents(); }

TEST(DataRemovalSectionTest, APreviewStartsOnceAndShowsTheInventory) {
  FakeDataRemoval controller;
  controller.categories_ = {{"db", "资料库", "文章与笔记", 1'234'567}, {"keys", "密钥环项目", "历史项目", std::nullopt}};
  controller.total_ = 1'234'567;
  DataRemovalSection section(&controller);
  EXPECT_EQ(section.phase(), "idle");
  section.preparePreview();
  section.preparePreview();
  section.retry();
  EXPECT_EQ(controller.previews, 1);
  EXPECT_TRUE(section.isWorking());
  EXPECT_EQ(section.progressText(), "正在准备清理清单…");

  controller.finish(Phase::ready);
  settle();
  EXPECT_FALSE(section.isWorking());
  EXPECT_EQ(section.totalText(), "将清理 1.2 MB 的本机数据");
  ASSERT_EQ(section.inventory().size(), 2);
  EXPECT_EQ(section.inventory()[0].toMap()["size"].toString(), "1.2 MB");
  EXPECT_EQ(section.inventory()[1].toMap()["size"].toString(), "大小不可读取");
  EXPECT_FALSE(section.isCleanupLocked());
}

TEST(DataRemovalSectionTest, AFailedPreviewIsRetriedAsAPreviewWithoutTheCard) {
  FakeDataRemoval controller;
  DataRemovalSection section(&controller);
  section.preparePreview();
  controller.finish(Phase::failed, "清理清单读取失败");
  settle();
  EXPECT_EQ(section.failureMessage(), "清理清单读取失败");
  EXPECT_FALSE(section.isCleanupLocked());
  section.retry();
  EXPECT_EQ(controller.previews, 2);
  EXPECT_EQ(controller.purges, 0);
}

TEST(DataRemovalSectionTest, AFailedPurgeLocksTheWindowAndIsRetriedAsAPurge) {
  FakeDataRemoval controller;
  DataRemovalSection section(&controller);
  section.preparePreview();
  controller.finish(Phase::ready);
  settle();
  section.setShowConfirmation(true);
  section.purge();
  EXPECT_FALSE(section.showConfirmation());
  EXPECT_TRUE(section.isCleanupLocked());
  EXPECT_EQ(section.cardMode(), "progress");
  EXPECT_EQ(section.cardProgressText(), "正在清理本机数据，请保持栖铃打开…");
  section.purge();
  EXPECT_EQ(controller.purges, 1);

  controller.finish(Phase::failed, "脚本报告不完整");
  settle();
  EXPECT_EQ(section.cardMode(), "recovery");
  EXPECT_EQ(section.cardMessage(), "脚本报告不完整");
  section.retry();
  EXPECT_EQ(controller.purges, 2);
  controller.finish(Phase::ready);  // interrupted
  settle();
  EXPECT_EQ(section.cardMessage(), "清理已中断。为避免本机数据被重新写入，请重新尝试或退出栖铃。");
  section.quit();
  EXPECT_EQ(controller.quits, 1);
}

TEST(DataRemovalSectionTest, WithoutAControllerNothingStarts) {
  DataRemovalSection section(nullptr);
  EXPECT_FALSE(section.available());
  section.preparePreview();
  EXPECT_EQ(section.phase(), "idle");
  EXPECT_FALSE(section.isWorking());
}

TEST(DataRemovalSectionTest, BytesUseDecimalUnits) {
  EXPECT_EQ(DataRemovalSection::formatBytes(0), "0 字节");
  EXPECT_EQ(DataRemovalSection::formatBytes(999), "999 字节");
  EXPECT_EQ(DataRemovalSection::formatBytes(1000), "1 KB");
  EXPECT_EQ(DataRemovalSection::formatBytes(2'500'000'000), "2.5 GB");
}

}  // namespace
}  // namespace ls

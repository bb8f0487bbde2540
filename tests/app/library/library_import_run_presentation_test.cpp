// The import button and banner for every state of a browser batch import.
#include <gtest/gtest.h>

#include <limits>

#include "app/library/library_sidebar_import_run_presentation.h"

namespace ls {
namespace {

using Kind = LibrarySidebarImportButtonMode::Kind;
using LibrarySidebarImportRunPresentation::content;
using LibrarySidebarImportRunPresentation::sourceFailureLine;

// Wraps a progress snapshot in a running state; snapshot fields not named here keep their
// defaults.
ChromeImportRunState running(ImportProgressPhase phase, double fraction, std::int64_t completed, std::int64_t total) {
  ImportProgressSnapshot snapshot;
  snapshot.phase = phase;
  snapshot.overallFraction = fraction;
  snapshot.phaseCompleted = completed;
  snapshot.phaseTotal = total;
  return {ChromeImportRunState::Running{snapshot}};
}

ChromeImportRunState done(ChromeImportRunState::Done payload) { return {std::move(payload)}; }

// The bundle comes last here, though second in the struct, so that tests which do not look at it
// can leave it out.
BrowserSourceFailure failure(std::string app, std::string code, std::string message, std::string bundle = "b") {
  return {std::move(app), std::move(bundle), std::move(code), std::move(message)};
}

TEST(LibrarySidebarImportRunPresentation, IdleAndRunning) {
  auto idle = content(ChromeImportRunState{});
  EXPECT_EQ(idle.buttonMode.kind, Kind::idle);
  EXPECT_EQ(idle.bannerText, std::nullopt);
  EXPECT_EQ(idle.accessibilityLabel, "导入");
  EXPECT_EQ(idle.hoverHint, "导入");

  // With nothing counted yet there is no honest fraction, so the ring is indeterminate and carries
  // no digits.
  auto scanning = content(running(ImportProgressPhase::scanning, 0, 0, 0));
  EXPECT_EQ(scanning.buttonMode.kind, Kind::running);
  EXPECT_TRUE(scanning.buttonMode.progress.isIndeterminate);
  EXPECT_EQ(scanning.buttonMode.progress.digitText, std::nullopt);
  EXPECT_EQ(scanning.accessibilityLabel, "正在扫描浏览器，点击可取消");
  EXPECT_EQ(scanning.bannerText, "正在导入…");
  EXPECT_TRUE(scanning.isBannerRunning);
  EXPECT_EQ(scanning.hoverHint, "点击取消导入");

  auto capturing = content(running(ImportProgressPhase::capturing, 0.125, 3, 12));
  // 0.125 is 12.5 percent and is shown as 13%, so halves round up; the ring itself keeps the
  // unrounded 0.125.
  EXPECT_EQ(capturing.buttonMode.progress,
            (LibrarySidebarImportRingProgress{0.125, false, std::string("13%")}));
  // The 3/12 comes from the phase's own counts, not from the overall fraction, which would be a
  // quarter if the two were tied.
  EXPECT_EQ(capturing.accessibilityLabel, "正在采集网页 3/12，点击可取消");
  EXPECT_EQ(content(running(ImportProgressPhase::organizing, 0.456, 0, 0)).buttonMode.progress.digitText, "46%");
  // The state is still running here; the phase alone changes the banner to finished.
  EXPECT_EQ(content(running(ImportProgressPhase::completed, 1, 5, 5)).bannerText, "导入完成");

  // Fractions outside the estimator's contract are drawn at the nearest end, never converted raw.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN fails every comparison, so a plain clamp can let it through, and converting NaN or 1e300
  // to an integer is undefined in C++. The expected ends are 0% for NaN and 100% for the huge
  // value.
  EXPECT_EQ(content(running(ImportProgressPhase::capturing, nan, 0, 0)).buttonMode.progress.digitText, "0%");
  EXPECT_EQ(content(running(ImportProgressPhase::capturing, 1e300, 0, 0)).buttonMode.progress.digitText, "100%");
  EXPECT_EQ(content(running(ImportProgressPhase::capturing, -3, 0, 0)).buttonMode.progress.fraction, 0);
}

TEST(LibrarySidebarImportRunPresentation, Failed) {
  // An unknown failure has no fixed text to fall back on, so its own message fills the banner and,
  // after a prefix, the accessibility label.
  ChromeImportRunState unknown{ChromeImportRunState::Failed{ImportFailureCode::unknown, "自己的说明", std::nullopt}};
  auto failed = content(unknown);
  EXPECT_EQ(failed.buttonMode.kind, Kind::failed);
  EXPECT_EQ(failed.bannerText, "自己的说明");
  EXPECT_EQ(failed.accessibilityLabel, "导入失败：自己的说明");
  EXPECT_TRUE(failed.isBannerError);
  EXPECT_EQ(failed.recoveryAction, std::nullopt);

  // The failure's own words name the user's browser; a class's fixed text stands in without them.
  ChromeImportRunState named{ChromeImportRunState::Failed{ImportFailureCode::bridgeDisconnected,
                                                          "Chromium 中的栖铃扩展未连接。请到设置的「导入来源」中检查连接后重新导入。",
                                                          ChromeImportRecoveryAction::openImportSourceSettings()}};
  auto bridge = content(named);
  EXPECT_EQ(bridge.bannerText, "Chromium 中的栖铃扩展未连接。请到设置的「导入来源」中检查连接后重新导入。");
  EXPECT_EQ(bridge.hoverHint, bridge.bannerText);
  EXPECT_EQ(bridge.recoveryAction, ChromeImportRecoveryAction::openImportSourceSettings());
  // The same code with an empty message: now the fixed text is shown, which names no particular
  // browser.
  ChromeImportRunState bare{ChromeImportRunState::Failed{ImportFailureCode::bridgeDisconnected, "", std::nullopt}};
  EXPECT_EQ(content(bare).bannerText, "浏览器扩展未连接。请到设置的「导入来源」检查连接后重试。");
  // A network failure shows its fixed text even when a message is supplied, unlike the
  // disconnected extension above.
  ChromeImportRunState network{ChromeImportRunState::Failed{ImportFailureCode::network, "ignored", std::nullopt}};
  EXPECT_EQ(content(network).bannerText, "网络连接失败。请检查网络后重新导入。");
}

// Each payload is turned into a banner, an error mark and, for some, a recovery action. Pieces
// with a zero count are left out of the banner, and the rest are joined by a middle dot.
TEST(LibrarySidebarImportRunPresentation, DoneBannerLinesAndRecovery) {
  struct Row {
    ChromeImportRunState::Done payload;
    std::string banner;
    bool error;
  };
  ChromeImportRunState::Done nothing;
  ChromeImportRunState::Done mixed;
  mixed.importedCount = 5;
  mixed.includesWeChat = true;
  mixed.existingCount = 2;
  mixed.updatedCount = 1;
  ChromeImportRunState::Done updatedOnly;
  // With nothing imported the update leads and the existing count follows; in `mixed`, where
  // articles were imported, the existing count comes before the update.
  updatedOnly.updatedCount = 1;
  updatedOnly.existingCount = 2;
  ChromeImportRunState::Done images;
  images.importedCount = 1;
  images.failedImageCount = 3;
  images.selfOwnedSkippedUrls = {"https://tindrel.app/a"};
  // Copied from `images`, so the added source failure alone accounts for what differs in the
  // banner and the action. `failedPage` builds on `skipped` in the same way.
  ChromeImportRunState::Done sources = images;
  sources.sourceFailures = {failure("Chrome", "chrome_timeout", "timed out")};
  ChromeImportRunState::Done skipped;
  skipped.importedCount = 2;
  skipped.notArticleSkippedCount = 3;
  skipped.tooShortSkippedCount = 1;
  ChromeImportRunState::Done failedPage = skipped;
  failedPage.failedPageCount = 1;
  // Pages found and failed are no "nothing new"; a reason they share is said with them.
  ChromeImportRunState::Done diskFull;
  diskFull.tooShortSkippedCount = 1;
  // Seven failed pages share one reason, which is said once in brackets after the count.
  diskFull.failedPageCount = 7;
  diskFull.failedPageReason = "磁盘空间不足，无法写入数据库";
  // Each thing left out or gone wrong is said as what it is, never folded into "n 项失败".
  const Row rows[] = {
      {nothing, "没有找到新文章", false},
      {mixed, "+5 篇（含微信） · 2 已存在 · 更新 1 篇", false},
      {updatedOnly, "更新 1 篇 · 2 已存在", false},
      {images, "+1 篇 · 跳过 1 个栖铃页面 · 3 张图片未能保存", true},
      {sources, "+1 篇 · 跳过 1 个栖铃页面 · 3 张图片未能保存。Chrome 未响应，该来源本次已跳过", true},
      {skipped, "+2 篇 · 跳过 3 个非文章页面 · 跳过 1 个正文过短的页面", false},
      {failedPage, "+2 篇 · 跳过 3 个非文章页面 · 跳过 1 个正文过短的页面 · 1 个页面导入失败", true},
      {diskFull, "跳过 1 个正文过短的页面 · 7 个页面导入失败（磁盘空间不足，无法写入数据库）", true},
  };
  for (const auto& row : rows) {
    auto result = content(done(row.payload));
    EXPECT_EQ(result.bannerText, row.banner);
    // Pages skipped on purpose are no error; images not saved, pages that failed and sources that
    // failed are, even when articles were imported.
    EXPECT_EQ(result.isBannerError, row.error) << row.banner;
    EXPECT_EQ(result.buttonMode.kind, Kind::done);
    EXPECT_EQ(result.hoverHint, "导入完成");
  }
  auto empty = content(done(nothing));
  // The label speaks its zero counts, where the banner just says that nothing new was found.
  EXPECT_EQ(empty.accessibilityLabel, "导入完成，0 篇，已存在 0 篇");
  EXPECT_EQ(empty.recoveryAction, std::nullopt);
  auto withImages = content(done(images));
  EXPECT_EQ(withImages.recoveryAction, ChromeImportRecoveryAction::openDiagnosticReport());
  EXPECT_EQ(withImages.accessibilityLabel,
            "导入完成，1 篇，已存在 0 篇，3 张图片未能保存，已跳过 1 个栖铃自有页面，可选择仍要导入");
  // The addresses travel with the content, because the label offers to import those pages anyway.
  EXPECT_EQ(withImages.selfOwnedSkippedUrls, images.selfOwnedSkippedUrls);
  // This payload has unsaved images as well: the failed source's way on wins over the diagnostic
  // report.
  EXPECT_EQ(content(done(sources)).recoveryAction, ChromeImportRecoveryAction::openImportSourceSettings());
  EXPECT_EQ(content(done(failedPage)).recoveryAction, ChromeImportRecoveryAction::openDiagnosticReport());
  // The label carries the skipped pages, the failures and their shared reason too, so nothing is
  // said by the banner alone.
  EXPECT_EQ(content(done(diskFull)).accessibilityLabel,
            "导入完成，0 篇，已存在 0 篇，跳过 1 个正文过短的页面，7 个页面导入失败（磁盘空间不足，无法写入数据库）");
  // Skips alone leave nothing to repair, so no action is offered.
  EXPECT_EQ(content(done(skipped)).recoveryAction, std::nullopt);
  // A browser that was closed while other sources imported: the button opens it.
  ChromeImportRunState::Done closed;
  closed.importedCount = 1;
  // The helper's default bundle is passed here, yet the action below opens org.chromium.Chromium:
  // the browser is found by its name.
  closed.sourceFailures = {failure("Chromium", "chrome_not_running", "Chromium 没有运行。")};
  auto closedContent = content(done(closed));
  EXPECT_EQ(closedContent.bannerText, "+1 篇。Chromium 没有运行，该来源本次已跳过");
  EXPECT_EQ(closedContent.recoveryAction, ChromeImportRecoveryAction::openBrowser("Chromium", "org.chromium.Chromium"));
}

TEST(LibrarySidebarImportRunPresentation, SourceFailureLine) {
  // This failure has no app name and carries its own full sentence, padded with blanks to show
  // that they are trimmed.
  const auto refresh = failure("", "wechat_decrypted_db_refresh_timeout", "  刷新超时 \n", "local.nessamo.refresh");
  // Without a failure there is no line, even though four tabs were skipped.
  EXPECT_EQ(sourceFailureLine({}, 4), std::nullopt);
  std::vector<BrowserSourceFailure> only = {refresh};
  EXPECT_EQ(sourceFailureLine(only, 0), "刷新超时");

  // Two failures of one browser with different codes but the same kind of reason: the line names
  // Chrome once. The refresh failure follows after a semicolon in its own words.
  std::vector<BrowserSourceFailure> same = {failure("Chrome", "x", "request timed out"),
                                            failure("Chrome", "y", "timeout again"), refresh};
  // Taken from the function itself, so the checks below fix how the line is put together and leave
  // the wording of the reason free.
  const auto reasonOfSame = LibrarySidebarImportRunPresentation::sourceFailureReasonText(
      std::span<const BrowserSourceFailure>(same).first(2));
  EXPECT_EQ(sourceFailureLine(same, 0), "Chrome " + reasonOfSame + "，该来源本次已跳过；刷新超时");
  // A skipped-tab count above zero replaces the words about the whole source being skipped.
  EXPECT_EQ(sourceFailureLine(std::span<const BrowserSourceFailure>(same).first(2), 3),
            "Chrome " + reasonOfSame + "，已跳过 3 个标签页");

  // Differing reasons fold into one general phrase. A missing name is replaced by the bundle
  // identifier, and the entry that has neither is left out of the names.
  std::vector<BrowserSourceFailure> mixed = {failure("Chrome", "chrome_bridge_disconnected", "扩展未连接"),
                                             failure("", "net", "network unreachable", "com.example.Edge"),
                                             failure("", "", "", "")};
  EXPECT_EQ(sourceFailureLine(mixed, 0), "Chrome、com.example.Edge 未响应或未授权，该来源本次已跳过");
  // With neither a name nor a bundle there is nobody to speak of, and the result is no line, even
  // with the refresh failure beside it.
  std::vector<BrowserSourceFailure> nameless = {failure("", "x", "y", ""), refresh};
  EXPECT_EQ(sourceFailureLine(nameless, 0), std::nullopt);
}

TEST(LibrarySidebarImportPresentation, SelfOwnedSkippedUrlsOnceInOrder) {
  std::vector<ChromeSkippedItem> items = {
      {"a", "https://tindrel.app/guide", ChromeSkipReason::localAppUrl, std::nullopt, std::nullopt},
      {"b", "https://example.com/", ChromeSkipReason::localAppUrl, std::nullopt, std::nullopt},
      {"c", "https://www.larkspan.app/x", ChromeSkipReason::localAppUrl, std::nullopt, std::nullopt},
      {"d", "https://tindrel.app/guide", ChromeSkipReason::localAppUrl, std::nullopt, std::nullopt},
      {"e", "https://tindrel.app/other", ChromeSkipReason::duplicateInBatch, std::nullopt, std::nullopt},
  };
  EXPECT_EQ(LibrarySidebarImportPresentation::selfOwnedSkippedUrls(items),
            (std::vector<std::string>{"https://tindrel.app/guide", "https://www.larkspan.app/x"}));
}

}  // namespace
}  // namespace ls

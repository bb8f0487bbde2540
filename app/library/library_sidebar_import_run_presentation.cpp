/*
 * Translates one import run state into the column's button mode, banner, spoken label, hover hint
 * and recovery action. The entry point picks a branch by the variant's alternative: running and
 * done have their own builders, failed is filled in place, and what is left becomes the idle
 * button. A finished run can still carry failed sources; these are condensed into one line, and
 * whether that line exists decides much of the done state's error look and recovery. All of it is
 * computed from the arguments, with no state shared between calls.
 */
#include "app/library/library_sidebar_import_run_presentation.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "app/ui/import_outcome_policies.h"
#include "core/importing/import_failure_taxonomy.h"
#include "core/linkimport/article_link_import_policy.h"
#include "core/text/text.h"

namespace ls {

namespace {

constexpr std::string_view kRefreshBundleId = "local.nessamo.refresh";
// The code of a browser source whose browser does not run at all.
constexpr std::string_view kNotRunningCode = "chrome_not_running";

// Needs both the bundle id and one of the two codes; another failure from the same bundle id is
// treated as an ordinary source failure and listed by name.
bool isRefreshFailure(const BrowserSourceFailure& failure) {
  return failure.sourceBundleId == kRefreshBundleId &&
         (failure.diagnosticCode == "wechat_decrypted_db_refresh_failed" ||
          failure.diagnosticCode == "wechat_decrypted_db_refresh_timeout");
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) text += separator;
    text += parts[i];
  }
  return text;
}

// The estimator keeps its fraction within 0…1; anything else (not a number included) is drawn as
// the nearest end, so the rounding below never converts a value it cannot hold.
double clampedFraction(double fraction) { return std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0; }

// Known codes get fixed advice in place of the failure's message. For an unknown code the message
// is all there is, so it is shown as it stands, even when empty.
std::string failedText(const ChromeImportRunState::Failed& failed) {
  switch (failed.code) {
    case ImportFailureCode::network: return "网络连接失败。请检查网络后重新导入。";
    case ImportFailureCode::timeout: return "导入超时。请确认来源可访问后重试。";
    case ImportFailureCode::parseFailed: return "页面解析失败。请打开原文后重试；仍失败可导出脱敏诊断报告。";
    case ImportFailureCode::emptyContent: return "没有提取到正文。请确认打开的是文章正文后重试。";
    case ImportFailureCode::sourceUnauthorized: return "导入来源未授权。请先完成授权后重试。";
    case ImportFailureCode::bridgeDisconnected:
      // The failure's own words name the browser the user has.
      if (!failed.message.empty()) return failed.message;
      return "浏览器扩展未连接。请到设置的「导入来源」检查连接后重试。";
    case ImportFailureCode::unknown: return failed.message;
  }
  return failed.message;
}

bool isNotRunning(const BrowserSourceFailure& failure) { return failure.diagnosticCode == kNotRunningCode; }

LibrarySidebarImportRunContent runningContent(const ImportProgressSnapshot& snapshot) {
  LibrarySidebarImportRunContent content;
  content.buttonMode.kind = LibrarySidebarImportButtonMode::Kind::running;
  // Ring and digits share this one clamped value, so they cannot disagree: 0.456 draws 0.456 and
  // reads "46%", while 1.2 becomes 1 and reads "100%".
  const double fraction = clampedFraction(snapshot.overallFraction);
  content.buttonMode.progress.fraction = fraction;
  // While scanning, the ring is indeterminate and the digits stay unset, so no percentage is shown
  // beside it.
  content.buttonMode.progress.isIndeterminate = snapshot.phase == ImportProgressPhase::scanning;
  if (snapshot.phase != ImportProgressPhase::scanning)
    content.buttonMode.progress.digitText = std::to_string(std::llround(fraction * 100)) + "%";
  content.bannerText = snapshot.phase == ImportProgressPhase::completed ? "导入完成" : "正在导入…";
  content.isBannerRunning = true;
  content.accessibilityLabel = LibrarySidebarImportRunPresentation::phaseAccessibilityLabel(snapshot) + "，点击可取消";
  content.hoverHint = "点击取消导入";
  return content;
}

LibrarySidebarImportRunContent doneContent(const ChromeImportRunState::Done& done) {
  LibrarySidebarImportRunContent content;
  content.buttonMode.kind = LibrarySidebarImportButtonMode::Kind::done;
  // Worked out first because the banner, the spoken label, the error flag and the recovery action
  // all depend on it.
  const auto line = LibrarySidebarImportRunPresentation::sourceFailureLine(done.sourceFailures,
                                                                           done.unresponsiveSkippedCount);
  const auto n = [](std::int64_t value) { return std::to_string(value); };

  std::vector<std::string> parts;
  // Three imported and two existing give "+3 篇 · 2 已存在". With nothing imported, updates lead the
  // banner instead, and "nothing new" is said only if no page failed. Either way at least one part
  // results, since a failed page adds its own part below, so the banner is never empty.
  if (done.importedCount >= 1) {
    parts.push_back("+" + n(done.importedCount) + (done.includesWeChat ? " 篇（含微信）" : " 篇"));
    if (done.existingCount >= 1) parts.push_back(n(done.existingCount) + " 已存在");
    if (done.updatedCount >= 1) parts.push_back("更新 " + n(done.updatedCount) + " 篇");
  } else {
    // Pages that failed were found: their failure says what became of them.
    if (done.updatedCount >= 1) {
      parts.push_back("更新 " + n(done.updatedCount) + " 篇");
    } else if (done.failedPageCount < 1) {
      parts.push_back("没有找到新文章");
    }
    if (done.existingCount >= 1) parts.push_back(n(done.existingCount) + " 已存在");
  }
  if (done.notArticleSkippedCount >= 1) parts.push_back("跳过 " + n(done.notArticleSkippedCount) + " 个非文章页面");
  if (done.tooShortSkippedCount >= 1) parts.push_back("跳过 " + n(done.tooShortSkippedCount) + " 个正文过短的页面");
  // Built once so that the banner and the spoken label word it alike; at a count of zero it is
  // built but not used.
  const std::string failedPages =
      n(done.failedPageCount) + " 个页面导入失败" +
      (done.failedPageReason.empty() ? std::string() : "（" + done.failedPageReason + "）");
  if (done.failedPageCount >= 1) parts.push_back(failedPages);
  const auto selfOwned = static_cast<std::int64_t>(done.selfOwnedSkippedUrls.size());
  if (selfOwned >= 1) parts.push_back("跳过 " + n(selfOwned) + " 个栖铃页面");
  // Images that could not be kept leave a readable article: a note, not a failed import.
  if (done.failedImageCount >= 1) parts.push_back(n(done.failedImageCount) + " 张图片未能保存");
  content.bannerText = joined(parts, " · ");
  // The dereference is valid because the banner text was assigned just above.
  if (line) *content.bannerText += "。" + *line;

  // The spoken label is a list of its own, not the banner read aloud: it states the imported and
  // existing counts even when they are zero.
  std::vector<std::string> lines = {"导入完成，" + n(done.importedCount) + " 篇", "已存在 " + n(done.existingCount) + " 篇"};
  if (done.notArticleSkippedCount >= 1) lines.push_back("跳过 " + n(done.notArticleSkippedCount) + " 个非文章页面");
  if (done.tooShortSkippedCount >= 1) lines.push_back("跳过 " + n(done.tooShortSkippedCount) + " 个正文过短的页面");
  if (done.failedPageCount >= 1) lines.push_back(failedPages);
  if (done.failedImageCount >= 1) lines.push_back(n(done.failedImageCount) + " 张图片未能保存");
  if (line) lines.push_back(*line);
  if (selfOwned >= 1) lines.push_back("已跳过 " + n(selfOwned) + " 个栖铃自有页面，可选择仍要导入");
  content.accessibilityLabel = joined(lines, "，");
  content.hoverHint = "导入完成";
  // Skipped pages alone do not make the banner an error; a source line, a failed image or a failed
  // page does.
  content.isBannerError = line.has_value() || done.failedImageCount > 0 || done.failedPageCount > 0;
  if (line) {
    // A line exists only when there are source failures, so front() is valid here and all_of is
    // not true merely for want of elements. When several browsers are not running, the first one
    // names the recovery action. One failure of another kind, a refresh failure included, sends
    // the user to the import source settings instead.
    const bool notRunning = std::all_of(done.sourceFailures.begin(), done.sourceFailures.end(), isNotRunning);
    content.recoveryAction = notRunning ? ChromeImportFailurePresentation::recoveryActionForBrowser(
                                              done.sourceFailures.front().sourceAppName)
                                        : std::optional(ChromeImportRecoveryAction::openImportSourceSettings());
  } else if (done.failedImageCount >= 1 || done.failedPageCount >= 1) {
    // Offered only without a source line: when a source failed as well, its recovery takes
    // precedence over the diagnostic report.
    content.recoveryAction = ChromeImportRecoveryAction::openDiagnosticReport();
  }
  content.selfOwnedSkippedUrls = done.selfOwnedSkippedUrls;
  return content;
}

}  // namespace

namespace LibrarySidebarImportRunPresentation {

std::string phaseAccessibilityLabel(const ImportProgressSnapshot& snapshot) {
  std::string name;
  switch (snapshot.phase) {
    case ImportProgressPhase::scanning: name = "正在扫描浏览器"; break;
    case ImportProgressPhase::filtering: name = "正在筛选文章"; break;
    case ImportProgressPhase::capturing: name = "正在采集网页"; break;
    case ImportProgressPhase::organizing: name = "正在整理文章"; break;
    case ImportProgressPhase::finalizing: name = "正在完成导入"; break;
    case ImportProgressPhase::completed: name = "导入完成"; break;
  }
  // The count appears only when the phase has a total: 3 of 10 while capturing reads "正在采集网页
  // 3/10", and a total of 0 leaves the bare name.
  if (snapshot.phaseTotal >= 1)
    name += " " + std::to_string(snapshot.phaseCompleted) + "/" + std::to_string(snapshot.phaseTotal);
  return name;
}

std::string sourceFailureReasonText(std::span<const BrowserSourceFailure> failures) {
  // The empty check is needed because all_of is true for an empty range, which would report a
  // browser as not running when nothing failed.
  if (!failures.empty() && std::all_of(failures.begin(), failures.end(), isNotRunning)) return "没有运行";
  std::optional<ImportFailureCode> common;
  for (std::size_t i = 0; i < failures.size(); ++i) {
    const auto& failure = failures[i];
    // Code and message are classified as one text, "code: message"; a failure the taxonomy cannot
    // place counts as unknown.
    const ImportFailureCode code =
        ImportFailureTaxonomy::classify(ImportAttemptResult::sourceFailed, failure.diagnosticCode + ": " + failure.message, {})
            .value_or(ImportFailureCode::unknown);
    // The first failure sets the code and the rest must agree with it. One timeout and one
    // unauthorized source therefore end in the general wording, as neither reason would be true of
    // both.
    if (i == 0)
      common = code;
    else if (common != code)
      return "未响应或未授权";
  }
  if (!common) return "未响应或未授权";
  switch (*common) {
    case ImportFailureCode::network: return "网络连接失败";
    case ImportFailureCode::timeout: return "未响应";
    case ImportFailureCode::parseFailed: return "页面解析失败";
    case ImportFailureCode::emptyContent: return "未提取到正文";
    case ImportFailureCode::sourceUnauthorized: return "未授权";
    case ImportFailureCode::bridgeDisconnected: return "扩展未连接";
    case ImportFailureCode::unknown: return "未响应或未授权";
  }
  return "未响应或未授权";
}

std::optional<std::string> sourceFailureLine(std::span<const BrowserSourceFailure> failures,
                                             std::int64_t unresponsiveSkippedCount) {
  if (failures.empty()) return std::nullopt;
  std::string refreshMessage;
  bool sawRefresh = false;
  std::vector<BrowserSourceFailure> others;
  for (const auto& failure : failures) {
    if (isRefreshFailure(failure)) {
      // Only the first refresh failure's message is kept. The flag, not the message, records that
      // one was seen, so a blank first message is not replaced by a later one.
      if (!sawRefresh) refreshMessage = text::trimWhitespace(failure.message);
      sawRefresh = true;
    } else {
      others.push_back(failure);
    }
  }
  // With refresh failures alone their message is the whole line; if it is blank there is no line,
  // and so no source error in the done state.
  if (others.empty()) {
    if (refreshMessage.empty()) return std::nullopt;
    return refreshMessage;
  }
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const auto& failure : others) {
    // The bundle id stands in for a missing app name. Names are listed once, in order of first
    // appearance: failures from A, B and A give "A、B".
    std::string name = failure.sourceAppName.empty() ? failure.sourceBundleId : failure.sourceAppName;
    if (name.empty() || !seen.insert(name).second) continue;
    names.push_back(std::move(name));
  }
  if (names.empty()) return std::nullopt;
  // The reason is drawn from all the remaining failures, repeated names included. Two browsers not
  // running with 4 skipped tabs give "A、B 没有运行，已跳过 4 个标签页".
  std::string line = joined(names, "、") + " " + sourceFailureReasonText(others);
  line += unresponsiveSkippedCount >= 1 ? "，已跳过 " + std::to_string(unresponsiveSkippedCount) + " 个标签页"
                                        : std::string("，该来源本次已跳过");
  if (!refreshMessage.empty()) line += "；" + refreshMessage;
  return line;
}

LibrarySidebarImportRunContent content(const ChromeImportRunState& state) {
  if (const auto* running = std::get_if<ChromeImportRunState::Running>(&state.value))
    return runningContent(running->snapshot);
  if (const auto* done = std::get_if<ChromeImportRunState::Done>(&state.value)) return doneContent(*done);
  LibrarySidebarImportRunContent content;
  if (const auto* failed = std::get_if<ChromeImportRunState::Failed>(&state.value)) {
    // One text serves the banner, the hover hint and the spoken label, which only adds a prefix.
    const std::string text = failedText(*failed);
    content.buttonMode.kind = LibrarySidebarImportButtonMode::Kind::failed;
    content.bannerText = text;
    content.hoverHint = text;
    content.accessibilityLabel = "导入失败：" + text;
    content.isBannerError = true;
    content.recoveryAction = failed->recovery;
    return content;
  }
  // What is left keeps the defaults: an idle button, no banner and no recovery action.
  content.accessibilityLabel = "导入";
  content.hoverHint = "导入";
  return content;
}

}  // namespace LibrarySidebarImportRunPresentation

std::vector<std::string> LibrarySidebarImportPresentation::selfOwnedSkippedUrls(std::span<const ChromeSkippedItem> items) {
  std::vector<std::string> urls;
  std::set<std::string> seen;
  for (const auto& item : items) {
    // Both tests must hold: the run skipped the page as a local app URL, and the link policy,
    // asked again, names the app's own domain. Other local URLs are therefore left out.
    if (item.reason != ChromeSkipReason::localAppUrl) continue;
    if (ArticleLinkImportPolicy::skipReason(item.url, "", "") != ArticleLinkImportSkipReason::selfOwnedDomain) continue;
    // Duplicates are judged by the exact URL string, so two spellings of one address both stay.
    if (seen.insert(item.url).second) urls.push_back(item.url);
  }
  return urls;
}

}  // namespace ls

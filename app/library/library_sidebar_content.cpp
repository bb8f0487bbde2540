/*
 * Turns the library column's states and counts into fixed Chinese texts and symbol names. Nothing
 * is kept between calls: the spans and string views point at static storage, and the other texts
 * are built afresh. The bulk-status banner takes a plain line and picks its look by searching the
 * words, so the wording of the status lines is part of the logic. A re-import first becomes a
 * typed outcome, and its toast follows from that.
 */
#include "app/library/library_sidebar_content.h"

#include <array>

#include "core/text/text.h"

namespace ls {

namespace {

// These arrays have static storage, so the spans handed out below stay valid for the whole run.
constexpr std::array<LibrarySidebarBulkAction, 3> kBulkActions = {
    LibrarySidebarBulkAction::remove, LibrarySidebarBulkAction::restore, LibrarySidebarBulkAction::cancel};
constexpr std::array<LibrarySidebarBulkAction, 2> kRemoveActions = {LibrarySidebarBulkAction::remove,
                                                                    LibrarySidebarBulkAction::cancel};
constexpr std::array<LibrarySidebarBulkAction, 2> kRestoreActions = {LibrarySidebarBulkAction::restore,
                                                                     LibrarySidebarBulkAction::cancel};

}  // namespace

std::string_view LibrarySidebarBulkActions::label(LibrarySidebarBulkAction action) {
  switch (action) {
    case LibrarySidebarBulkAction::remove: return "移除";
    case LibrarySidebarBulkAction::restore: return "恢复";
    case LibrarySidebarBulkAction::cancel: return "取消";
  }
  // Reached only by a value outside the enumerators, which then reads as cancel, the choice that
  // changes nothing.
  return "取消";
}

std::string_view LibrarySidebarBulkActions::systemImage(LibrarySidebarBulkAction action) {
  switch (action) {
    case LibrarySidebarBulkAction::remove: return "trash";
    case LibrarySidebarBulkAction::restore: return "arrow.uturn.backward";
    case LibrarySidebarBulkAction::cancel: return "xmark";
  }
  return "xmark";
}

std::span<const LibrarySidebarBulkAction> LibrarySidebarBulkActions::allCases() { return kBulkActions; }

std::span<const LibrarySidebarBulkAction> LibrarySidebarBulkActions::offered(ArticleLibraryBucket tab) {
  // Inbox and completed share the remove list; removed articles can only be restored from here.
  if (tab == ArticleLibraryBucket::removed) return kRestoreActions;
  return kRemoveActions;
}

LibrarySidebarEmptyStateContent LibrarySidebarEmptyStatePresentation::content(ArticleLibraryBucket tab,
                                                                              bool hasSearchText) {
  // Tested before the tab, because an empty result under a search says nothing about the tab
  // itself: the way out is to clear the search.
  if (hasSearchText)
    return {"没有匹配文章", "换一个关键词，或清空搜索。", "magnifyingglass", "清空搜索", "xmark.circle"};
  switch (tab) {
    case ArticleLibraryBucket::inbox:
      return {"收件箱是空的", "从当前浏览器收进一篇长文，开始一次完整阅读。", "tray", "导入文章",
              "square.and.arrow.down"};
    case ArticleLibraryBucket::completed:
      return {"还没有完成阅读的文章", "完成阅读后，文章会沉淀到这里。", "checkmark.circle.fill", std::nullopt,
              std::nullopt};
    case ArticleLibraryBucket::removed:
      return {"没有已移除文章", "移除是唯一的终态；误移除的文章可以随时从这里恢复。", "trash", std::nullopt,
              std::nullopt};
  }
  return {};
}

LibrarySidebarEmptyStateContent LibrarySidebarEmptyStatePresentation::loadFailedContent() {
  return {"无法读取资料库", "请稍后重试，或在帮助菜单中导出诊断报告。", "exclamationmark.triangle", std::nullopt,
          std::nullopt};
}

std::optional<LibrarySidebarBulkStatusContent> LibrarySidebarBulkStatusPresentation::content(
    const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string message = text::trimWhitespace(*text);
  // Blank text counts as no status, so the caller gets no banner rather than an empty one.
  if (message.empty()) return std::nullopt;
  // Matches the word anywhere in the line, so any failure text must contain it to look like a
  // warning. It has to be worked out before the message is moved from below.
  const bool warning = message.find("失败") != std::string::npos;
  return LibrarySidebarBulkStatusContent{std::move(message),
                                         warning ? "exclamationmark.triangle.fill" : "checkmark.circle.fill", warning};
}

LibrarySidebarUndoToastContent LibrarySidebarUndoPresentation::content(std::int64_t removedCount) {
  return {"已移除 " + std::to_string(removedCount) + " 篇", "撤销"};
}

LibrarySidebarReimportToastContent LibrarySidebarReimportPresentation::content(Outcome outcome) {
  switch (outcome) {
    case Outcome::kept: return {"新版本不如现有版本，已保留原文", "exclamationmark.triangle.fill", true};
    case Outcome::unchanged: return {"重新导入完成，内容无变化", "checkmark.circle.fill", false};
    case Outcome::updated: return {"已重新导入，内容已更新", "checkmark.circle.fill", false};
  }
  return {};
}

LibrarySidebarReimportPresentation::Outcome LibrarySidebarReimportPresentation::outcome(
    bool retainedOriginal, const std::optional<Article>& before, const Article& after) {
  // The refusal comes first: a kept original also has equal HTML and title, and would otherwise be
  // reported as unchanged.
  if (retainedOriginal) return Outcome::kept;
  if (before && before->contentHtml == after.contentHtml && before->title == after.title) return Outcome::unchanged;
  return Outcome::updated;
}

std::string LibrarySidebarReimportPresentation::failureStatus(std::string_view message) {
  return "重新导入失败：" + std::string(message);
}

namespace LibrarySidebarStatusTexts {

std::string restored(std::int64_t count, bool failed) {
  std::string done = "已恢复 " + std::to_string(count) + " 篇";
  // With count 3 and failed set this gives "恢复失败：已恢复 3 篇，其余未变", which the banner shows as a
  // warning; without it, "已恢复 3 篇".
  return failed ? "恢复失败：" + done + "，其余未变" : done;
}

std::string reopened(std::int64_t count, bool failed) {
  std::string done = "已移回收件箱 " + std::to_string(count) + " 篇";
  return failed ? "移回收件箱失败：" + done + "，其余未变" : done;
}

std::string removalFailed(std::int64_t removedCount) {
  return "移除失败：已移除 " + std::to_string(removedCount) + " 篇，其余未变";
}

std::string completionFailed(std::string_view reason) { return "完成阅读失败：" + std::string(reason); }

std::string permanentlyRemoved(std::int64_t count) { return "已彻底移除 " + std::to_string(count) + " 篇"; }

std::string permanentRemovalFailed(std::string_view message) {
  std::string text = "彻底移除失败";
  // The colon is added together with the message, so an empty message leaves no dangling
  // punctuation.
  if (!message.empty()) text += "：" + std::string(message);
  return text;
}

std::string selectedCount(std::int64_t count) { return std::to_string(count) + " 篇已选"; }

std::string permanentRemovalConfirmTitle(std::int64_t count) {
  return std::to_string(count) + " 篇文章带有摘抄、笔记或阅读记录，彻底移除后无法恢复。";
}

std::string lowRecommendationLabel(std::int64_t count) { return "低推荐度 · " + std::to_string(count) + " 篇"; }

double bottomOverlayScrollInset(bool hasReimportToast, bool hasUndoToast, bool hasSelection) {
  // Each flag counts as 0 or 1: an undo toast with a selection bar gives 52 × 2 = 104, and no
  // overlay gives 0.
  return 52.0 * (int(hasReimportToast) + int(hasUndoToast) + int(hasSelection));
}

}  // namespace LibrarySidebarStatusTexts
}  // namespace ls

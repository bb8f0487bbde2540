#pragma once

// The texts of the library column kept out of its views: empty states, the bulk-status banner,
// the undo and re-import toasts, the floating bulk bar and the status lines of its actions. Pure;
// nothing here fails.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/metrics/article_library_bucket.h"
#include "core/records/article.h"

namespace ls {

struct LibrarySidebarEmptyStateContent {
  std::string title;
  std::string message;
  std::string systemImage;
  std::optional<std::string> primaryActionLabel;
  std::optional<std::string> primaryActionSystemImage;
  bool operator==(const LibrarySidebarEmptyStateContent&) const = default;
};

struct LibrarySidebarBulkStatusContent {
  std::string message;
  std::string systemImage;
  bool isWarning = false;
  bool operator==(const LibrarySidebarBulkStatusContent&) const = default;
};

struct LibrarySidebarUndoToastContent {
  std::string message;
  std::string actionLabel;
  bool operator==(const LibrarySidebarUndoToastContent&) const = default;
};

struct LibrarySidebarReimportToastContent {
  std::string message;
  std::string systemImage;
  bool isWarning = false;
  bool operator==(const LibrarySidebarReimportToastContent&) const = default;
};

enum class LibrarySidebarBulkAction { remove, restore, cancel };

namespace LibrarySidebarBulkActions {
std::string_view label(LibrarySidebarBulkAction action);       // "移除", "恢复", "取消"
std::string_view systemImage(LibrarySidebarBulkAction action);  // "trash", "arrow.uturn.backward", "xmark"
std::span<const LibrarySidebarBulkAction> allCases();
// What the floating bar offers on a tab, in order.
std::span<const LibrarySidebarBulkAction> offered(ArticleLibraryBucket tab);
}  // namespace LibrarySidebarBulkActions

namespace LibrarySidebarEmptyStatePresentation {
LibrarySidebarEmptyStateContent content(ArticleLibraryBucket tab, bool hasSearchText);
// Shown in place of a tab's empty state when the library could not be read, so that a failed read
// never looks like an empty library.
LibrarySidebarEmptyStateContent loadFailedContent();
}  // namespace LibrarySidebarEmptyStatePresentation

namespace LibrarySidebarBulkStatusPresentation {
std::optional<LibrarySidebarBulkStatusContent> content(const std::optional<std::string>& text);
}

namespace LibrarySidebarUndoPresentation {
LibrarySidebarUndoToastContent content(std::int64_t removedCount);
}

namespace LibrarySidebarReimportPresentation {
enum class Outcome { kept, unchanged, updated };
// "新版本不如现有版本，已保留原文" (a warning), "重新导入完成，内容无变化", "已重新导入，内容已更新".
LibrarySidebarReimportToastContent content(Outcome outcome);
// A finished re-import: kept when the content-upgrade check refused the new version, otherwise
// unchanged when the article has the HTML and title it had before (an unreadable before counts as
// changed).
Outcome outcome(bool retainedOriginal, const std::optional<Article>& before, const Article& after);
// "重新导入失败：" and the failure's message.
std::string failureStatus(std::string_view message);
}  // namespace LibrarySidebarReimportPresentation

// Status lines of the column's actions. A batch that stops at a failing article says so (the
// banner turns to its warning look on "失败") and counts what did change.
namespace LibrarySidebarStatusTexts {
std::string restored(std::int64_t count, bool failed);          // "已恢复 3 篇"
std::string reopened(std::int64_t count, bool failed);          // "已移回收件箱 3 篇"
std::string removalFailed(std::int64_t removedCount);
std::string completionFailed(std::string_view reason);          // "完成阅读失败：" and why
std::string permanentlyRemoved(std::int64_t count);             // "已彻底移除 3 篇"
std::string permanentRemovalFailed(std::string_view message);
std::string selectedCount(std::int64_t count);                  // "3 篇已选"
std::string permanentRemovalConfirmTitle(std::int64_t count);   // "3 篇文章带有摘抄、笔记或阅读记录，…"
std::string lowRecommendationLabel(std::int64_t count);         // "低推荐度 · 12 篇"
inline constexpr std::string_view highRecommendationHeader = "高度推荐";
// The room the list keeps under the floating overlays: 52 per overlay shown.
double bottomOverlayScrollInset(bool hasReimportToast, bool hasUndoToast, bool hasSelection);
}  // namespace LibrarySidebarStatusTexts

}  // namespace ls

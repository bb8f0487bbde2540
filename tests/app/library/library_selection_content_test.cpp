// The library column's selection rules and the texts of its empty states, banners, toasts and bar.
#include <gtest/gtest.h>

#include "app/library/library_sidebar_content.h"
#include "app/library/library_sidebar_selection_logic.h"

namespace ls {
namespace {

using Ids = std::vector<std::int64_t>;

// Checks, without any window or store, the rules that turn clicks and keys in the library column
// into a selection, and the wording shown around the list. Most cases call free functions with an
// input and compare the whole result, so they can run in any order. The bulk selection test is the
// exception: one object carries its chosen ids and its anchor from step to step, and each
// expectation depends on the calls before it. The wording tests also tie producers to their
// reader, since status lines built by one function are classified by another from their text
// alone.
TEST(LibrarySidebarSelectionLogic, RangeIds) {
  // The id 20 sits at indexes 1 and 4 - 1 = 3, so a range ending on it has two possible runs. From
  // anchor 40 at index 4, the first match at index 1 gives indexes 1 to 4: 20, 30, 20, 40.
  const Ids list = {10, 20, 30, 20, 40};
  struct Row {
    std::optional<std::int64_t> anchor;
    std::int64_t target;
    Ids expected;
  } rows[] = {
      {std::nullopt, 30, {30}},
      {99, 30, {30}},                    // anchor not listed
      {10, 99, {}},                      // target not listed, anchor present
      {10, 30, {10, 20, 30}},
      {30, 10, {10, 20, 30}},            // anchor below the target: same run
      {40, 20, {20, 30, 20, 40}},        // first occurrence of a repeated id
      {30, 30, {30}},
  };
  for (const auto& row : rows)
    EXPECT_EQ(LibrarySidebarSelectionLogic::rangeIds(list, row.anchor, row.target), row.expected) << row.target;
}

TEST(LibrarySidebarSelectionLogic, UndoChordAndFocusRules) {
  using namespace LibrarySidebarSelectionLogic;
  // Two chords count: z with command, and u with no modifier, each in either letter case. The
  // whole string has to match, which is why "zz" is refused.
  struct Chord {
    std::optional<std::string_view> characters;
    bool command;
    bool other;
    bool expected;
  } chords[] = {
      {"z", true, false, true},  {"Z", true, false, true},  {"u", false, false, true}, {"U", false, false, true},
      {"z", true, true, false},  // shift, option or caps lock with command
      {"u", false, true, false},  // shift-U
      {"u", true, false, false}, {"z", false, false, false}, {std::nullopt, true, false, false},
      {"zz", true, false, false},
  };
  for (const auto& chord : chords)
    EXPECT_EQ(isUndoRemovalChord(chord.characters, chord.command, chord.other), chord.expected)
        << chord.characters.value_or("<none>") << chord.command << chord.other;

  // Text fields refuse undo even with command, so typing keeps its own undo. A list accepts it
  // only with command, while no focus, an empty name and the web views accept it without.
  // "_NSTokenFieldX" shows that a name need not match exactly.
  struct Focus {
    std::optional<std::string_view> name;
    bool command;
    bool undo;
  } focuses[] = {
      {std::nullopt, false, true}, {"", false, true},          {"NSSearchField", true, false},
      {"NSTextField", false, false}, {"_NSTokenFieldX", true, false}, {"ListView", true, true},
      {"ListView", false, false},  {"WKWebView", false, true}, {"WKContentView", false, true},
  };
  for (const auto& focus : focuses)
    EXPECT_EQ(shouldHandleUndoRemoval(focus.name, focus.command), focus.undo) << focus.name.value_or("<none>");

  EXPECT_TRUE(shouldHandleSelectAll(std::nullopt));
  EXPECT_TRUE(shouldHandleSelectAll(""));
  EXPECT_TRUE(shouldHandleSelectAll("ListView"));
  EXPECT_FALSE(shouldHandleSelectAll("NSTextField"));  // "NSText" covers it
  // Select all differs from undo here: the web view keeps it for its own text, though it lets the
  // undo key through.
  EXPECT_FALSE(shouldHandleSelectAll("WKWebView"));
}

TEST(LibrarySidebarBulkSelection, ClicksRangesSelectAllAndAdjacent) {
  const Ids list = {1, 2, 3, 4, 5};
  LibrarySidebarBulkSelection selection;
  selection.applyRange(list, 2);  // no anchor: only the clicked one
  EXPECT_EQ(selection.ids(), (Ids{2}));
  EXPECT_EQ(selection.anchorId, 2);
  // The anchor is still 2 from the step before, so the run is 2, 3, 4.
  selection.applyRange(list, 4);
  EXPECT_EQ(selection.ids(), (Ids{2, 3, 4}));
  // Toggling moves the anchor to the clicked id even when the click deselects it, so the next
  // range starts from 3.
  selection.toggle(3);
  EXPECT_EQ(selection.ids(), (Ids{2, 4}));
  EXPECT_EQ(selection.anchorId, 3);
  // A range adds to what is selected: 2 and 4 stay and only 5 joins them. The anchor then moves to
  // 5.
  selection.applyRange(Ids{1, 2, 4, 5}, 5);  // anchor filtered out: only the target
  EXPECT_EQ(selection.ids(), (Ids{2, 4, 5}));
  selection.selectedIds.insert(99);  // of another tab
  // Select all replaces the set instead of adding to it, so 99, 4 and 5 all go. The anchor stays
  // at 5 although that id is not in the new list.
  selection.selectAll(Ids{1, 2});
  EXPECT_EQ(selection.ids(), (Ids{1, 2}));
  EXPECT_EQ(selection.anchorId, 5);
  selection.clear();
  EXPECT_EQ(selection, LibrarySidebarBulkSelection{});

  // With nothing open, both directions land on the first article.
  EXPECT_EQ(adjacentArticleId(list, std::nullopt, 1), 1);
  EXPECT_EQ(adjacentArticleId(list, std::nullopt, -1), 1);
  // Moving past either end gives no id; the list does not wrap round.
  EXPECT_EQ(adjacentArticleId(list, 5, 1), std::nullopt);
  EXPECT_EQ(adjacentArticleId(list, 1, -1), std::nullopt);
  EXPECT_EQ(adjacentArticleId(list, 3, -1), 2);
  // An id that is not listed is treated like nothing open, so the first article is returned.
  EXPECT_EQ(adjacentArticleId(list, 42, 1), 1);
  EXPECT_EQ(adjacentArticleId({}, 3, 1), std::nullopt);
}

TEST(LibrarySidebarContent, EmptyStates) {
  using LibrarySidebarEmptyStatePresentation::content;
  const LibrarySidebarEmptyStateContent search{"没有匹配文章", "换一个关键词，或清空搜索。", "magnifyingglass",
                                               "清空搜索", "xmark.circle"};
  // An active search takes precedence over the tab's own text.
  EXPECT_EQ(content(ArticleLibraryBucket::removed, true), search);
  EXPECT_EQ(content(ArticleLibraryBucket::inbox, false),
            (LibrarySidebarEmptyStateContent{"收件箱是空的", "从当前浏览器收进一篇长文，开始一次完整阅读。", "tray",
                                             "导入文章", "square.and.arrow.down"}));
  for (auto tab : {ArticleLibraryBucket::completed, ArticleLibraryBucket::removed}) {
    EXPECT_EQ(content(tab, false).primaryActionLabel, std::nullopt);
    EXPECT_EQ(content(tab, false).primaryActionSystemImage, std::nullopt);
  }
  EXPECT_EQ(content(ArticleLibraryBucket::completed, false).title, "还没有完成阅读的文章");
  EXPECT_EQ(content(ArticleLibraryBucket::removed, false).message, "移除是唯一的终态；误移除的文章可以随时从这里恢复。");
  // Equality has to notice a missing button label, or the whole-value comparisons above would pass
  // without it.
  auto withoutAction = search;
  withoutAction.primaryActionLabel.reset();
  EXPECT_NE(withoutAction, search);
  EXPECT_NE(LibrarySidebarEmptyStatePresentation::loadFailedContent().title, content(ArticleLibraryBucket::inbox, false).title);
}

TEST(LibrarySidebarContent, BulkStatusUndoAndBar) {
  using LibrarySidebarBulkStatusPresentation::content;
  EXPECT_EQ(content(std::nullopt), std::nullopt);
  // Text of only whitespace counts as no message, so no empty banner appears.
  EXPECT_EQ(content(" \n\t "), std::nullopt);
  EXPECT_EQ(content(" \n重新导入失败：网络错误 \n"),
            (LibrarySidebarBulkStatusContent{"重新导入失败：网络错误", "exclamationmark.triangle.fill", true}));
  // The word 错误 occurs in this message and in the failed one above, so it must not be enough to
  // make a warning.
  EXPECT_EQ(content("已恢复 3 篇（出现错误已跳过）"),
            (LibrarySidebarBulkStatusContent{"已恢复 3 篇（出现错误已跳过）", "checkmark.circle.fill", false}));

  EXPECT_EQ(LibrarySidebarUndoPresentation::content(1), (LibrarySidebarUndoToastContent{"已移除 1 篇", "撤销"}));
  EXPECT_EQ(LibrarySidebarUndoPresentation::content(1200).message, "已移除 1200 篇");

  using namespace LibrarySidebarBulkActions;
  EXPECT_EQ(label(LibrarySidebarBulkAction::remove), "移除");
  EXPECT_EQ(label(LibrarySidebarBulkAction::restore), "恢复");
  EXPECT_EQ(label(LibrarySidebarBulkAction::cancel), "取消");
  // Copied into a vector so that the comparisons cover the order of the buttons as well as their
  // presence.
  auto offeredOn = [](ArticleLibraryBucket tab) {
    auto span = offered(tab);
    return std::vector<LibrarySidebarBulkAction>(span.begin(), span.end());
  };
  using A = LibrarySidebarBulkAction;
  EXPECT_EQ(offeredOn(ArticleLibraryBucket::inbox), (std::vector<A>{A::remove, A::cancel}));
  EXPECT_EQ(offeredOn(ArticleLibraryBucket::completed), (std::vector<A>{A::remove, A::cancel}));
  EXPECT_EQ(offeredOn(ArticleLibraryBucket::removed), (std::vector<A>{A::restore, A::cancel}));

  using namespace LibrarySidebarStatusTexts;
  EXPECT_EQ(selectedCount(1), "1 篇已选");
  EXPECT_EQ(bottomOverlayScrollInset(false, false, true), 52);
  // Each visible overlay adds 52, so three give 3 × 52 = 156.
  EXPECT_EQ(bottomOverlayScrollInset(true, true, true), 156);
  EXPECT_EQ(permanentRemovalConfirmTitle(1), "1 篇文章带有摘抄、笔记或阅读记录，彻底移除后无法恢复。");
  EXPECT_EQ(lowRecommendationLabel(12), "低推荐度 · 12 篇");
  EXPECT_EQ(restored(3, false), "已恢复 3 篇");
  EXPECT_EQ(reopened(2, false), "已移回收件箱 2 篇");
  // A batch that stopped part-way reads as a failure and counts what changed.
  for (const std::string& text : {restored(1, true), reopened(1, true), removalFailed(1), permanentRemovalFailed("x")})
    EXPECT_TRUE(LibrarySidebarBulkStatusPresentation::content(text)->isWarning) << text;
  // The success counterpart: without it, marking every message as a warning would pass the loop
  // above.
  EXPECT_FALSE(LibrarySidebarBulkStatusPresentation::content(permanentlyRemoved(2))->isWarning);
}

}  // namespace
}  // namespace ls

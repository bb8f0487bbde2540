/*
 * Drives the highlight library model through its public calls against the in-memory services. The
 * fixture builds four highlights from three articles and loads them, so that rows 0 to 3 hold the
 * ids 4, 3, 2 and 1. Reloads and exports finish asynchronously, so tests run them through a helper
 * that waits for the model's settled signal. The services are shared with the model: a test
 * changes them directly, and changed library items show after a reload.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QSignalSpy>

#include "app/notes/highlight_library_model.h"
#include "tests/app/notes/fake_notes_services.h"

namespace ls {
namespace {

// The export time stays unset, which marks the highlight as not exported yet.
HighlightLibraryItem item(std::int64_t id, std::int64_t articleId, std::string excerpt, std::string topic) {
  HighlightLibraryItem made;
  made.highlight.id = id;
  made.highlight.articleId = articleId;
  made.highlight.excerpt = std::move(excerpt);
  made.articleTopic = std::move(topic);
  made.articleSourceUrl = "https://example.com/" + std::to_string(articleId);
  return made;
}

struct LibraryFixture : ::testing::Test {
  std::shared_ptr<test::FakeNotesServices> services = std::make_shared<test::FakeNotesServices>();
  std::vector<std::string> opened;
  std::unique_ptr<HighlightLibraryModel> model;

  void SetUp() override {
    HighlightLibraryItem ai = item(4, 3, "AI 的回答", "经济");
    ai.highlight.note = "【AI 摘抄】答";
    // Its article's topic is "经济", but the mark in the note and the highlight's own topic put it
    // under "AI 回答".
    ai.highlight.topic = "AI 回答";
    HighlightLibraryItem local = item(1, 2, "本地文件", "阅读");
    // A source that is no web address, for the checks that it is neither offered nor opened.
    local.articleSourceUrl = "file:///etc/passwd";
    services->library = {ai, item(3, 1, "复利的力量", "经济"), item(2, 1, "长期主义", "经济"), local};
    model = std::make_unique<HighlightLibraryModel>(services, [this](const std::string& url) { opened.push_back(url); });
    reload();
  }
  // Runs `act` until the model has settled (its list is made on the pool).
  template <class Act>
  void settling(Act act) {
    // The spy is attached before the action, so a signal sent during the action is not lost. The
    // wait runs only when none has come yet, because it would see only later signals and otherwise
    // time out.
    QSignalSpy settled(model.get(), &HighlightLibraryModel::settled);
    act();
    if (settled.isEmpty()) ASSERT_TRUE(settled.wait(20000));
  }
  void reload() {
    settling([this] { model->reload(); });
  }
  std::vector<std::int64_t> listedIds() const {
    std::vector<std::int64_t> ids;
    for (const auto* listed : model->filteredItems()) ids.push_back(listed->highlight.id);
    return ids;
  }
};

TEST_F(LibraryFixture, TopicsFiltersAndEmptyStates) {
  EXPECT_EQ(model->topics(), (QStringList{"AI 回答", "经济", "阅读"}));
  model->setTopicFilter(QStringLiteral("AI 回答"));
  EXPECT_EQ(listedIds(), std::vector<std::int64_t>{4});
  model->setTopicFilter(QStringLiteral("经济"));
  // Highlight 4 is left out although its article has this topic, since AI excerpts count under
  // their own.
  EXPECT_EQ(listedIds(), (std::vector<std::int64_t>{3, 2}));
  // The menu keeps every topic while a search hides some.
  model->setSearchText(QStringLiteral("复利"));
  // The search narrows the topic filter still in force rather than replacing it.
  EXPECT_EQ(listedIds(), std::vector<std::int64_t>{3});
  EXPECT_EQ(model->topics().size(), 3);
  model->setSearchText(QStringLiteral("没有"));
  EXPECT_TRUE(model->showsEmptyState());
  EXPECT_EQ(model->emptyTitle(), "没有匹配摘抄");
  EXPECT_EQ(model->emptyActionLabel(), "清空筛选");
  model->clearFilters();
  EXPECT_EQ(model->rowCount(), 4);

  services->library.clear();
  reload();
  // In an empty library the search text does not change the message, and there is no button, since
  // clearing filters would bring nothing back.
  model->setSearchText(QStringLiteral("x"));
  EXPECT_EQ(model->emptyTitle(), "还没有摘抄");
  EXPECT_TRUE(model->emptyActionLabel().isEmpty());
}

TEST_F(LibraryFixture, SelectionsPerModeSurviveFilters) {
  model->select(0, false, false);
  // The second argument adds a row to the selection; the third extends it to a range.
  model->select(1, true, false);
  model->setSearchText(QStringLiteral("复利"));
  EXPECT_TRUE(model->showsSelectionBar());
  // The search hides highlight 4, yet it stays selected.
  EXPECT_EQ(model->selectedIds().size(), 2u);
  model->setByArticle(true);
  // The article view has a selection of its own, still empty here, and switching back finds the
  // two highlights again.
  EXPECT_FALSE(model->showsSelectionBar());
  EXPECT_EQ(model->selectionBarLabel(), "批量生成文章包");
  model->select(0, false, false);
  EXPECT_TRUE(model->showsSelectionBar());
  model->setByArticle(false);
  EXPECT_EQ(model->selectedIds().size(), 2u);
  model->clearFilters();
  // Clearing the filters also empties the selection of the current mode, but leaves the one made
  // by article.
  EXPECT_TRUE(model->selectedIds().empty());
  EXPECT_EQ(model->selectedArticleIds().size(), 1u);
  // Shift extends from the last plain click.
  model->select(0, false, false);
  // Rows 0 to 2 hold the ids 4, 3 and 2.
  model->select(2, false, true);
  EXPECT_EQ(model->selectedIds(), (std::set<std::int64_t>{4, 3, 2}));
}

TEST_F(LibraryFixture, JumpsAndSources) {
  std::vector<QString> ids;
  QObject::connect(model.get(), &HighlightLibraryModel::jumpRequested,
                   [&](const QString& id, qint64, const QString&) { ids.push_back(id); });
  model->perform(QStringLiteral("jumpToSource"), 1);
  model->perform(QStringLiteral("jumpToSource"), 1);
  ASSERT_EQ(ids.size(), 2u);
  // The same jump asked for twice carries two different ids, so that the receiver can tell the
  // second from the first.
  EXPECT_NE(ids[0], ids[1]);
  model->perform(QStringLiteral("openSource"), 1);
  model->perform(QStringLiteral("openSource"), 3);  // a file address is never opened
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/1"});
  const auto actions = model->data(model->index(3), HighlightLibraryModel::ActionsRole).toList();
  // Without a web address the action that opens the source is left out, which leaves the jump and
  // the export.
  EXPECT_EQ(actions.size(), 2);
}

TEST_F(LibraryFixture, Exports) {
  settling([this] { model->exportRow(1); });
  EXPECT_EQ(model->exportStatus(), "已导出");
  EXPECT_FALSE(model->exportStatusIsFailure());
  EXPECT_TRUE(model->data(model->index(1), HighlightLibraryModel::IsExportedRole).toBool());
  // The first export stamped highlight 3 in the services, so the same row now reports a repeated
  // export.
  settling([this] { model->exportRow(1); });
  EXPECT_EQ(model->exportStatus(), "已重新导出");
  services->failingHighlights = {2};
  settling([this] { model->exportRow(2); });
  EXPECT_EQ(model->exportStatus(), "导出失败");
  EXPECT_TRUE(model->exportStatusIsFailure());

  // One exported before (skipped), one failing, one new.
  model->select(0, false, false);
  // Rows 0 to 2 are the new highlight 4, highlight 3 exported above, and the failing highlight 2.
  // The status counts one exported and one failed; the skipped one is not mentioned.
  model->select(1, true, false);
  model->select(2, true, false);
  settling([this] { model->batchExport(); });
  EXPECT_EQ(model->exportStatus(), "已导出 1 条，1 条失败");
  EXPECT_FALSE(model->showsSelectionBar());

  services->failBatch = true;
  model->select(0, false, false);
  settling([this] { model->batchExport(); });
  EXPECT_EQ(model->exportStatus(), "导出失败");
  // The selection is dropped even when the whole batch fails.
  EXPECT_TRUE(model->selectedIds().empty());

  model->setByArticle(true);
  services->failingArticles = {2};
  // Selects all three articles. Article 2 fails and the other two are packaged; the batch failure
  // switched on above touches only highlight exports.
  for (int row = 0; row < model->cards()->rowCount(); ++row) model->select(row, true, false);
  settling([this] { model->batchExport(); });
  EXPECT_EQ(model->exportStatus(), "已生成 2 个文章包，1 个失败");
  EXPECT_TRUE(model->selectedArticleIds().empty());
}

TEST_F(LibraryFixture, CardsFollowTheFilteredGroups) {
  model->setByArticle(true);
  ASSERT_EQ(model->cards()->rowCount(), 3);
  const auto card = [&](int row, int role) { return model->cards()->data(model->cards()->index(row), role); };
  // The row is found by article id, so the test does not depend on the order of the cards.
  int economics = -1;
  for (int row = 0; row < 3; ++row)
    if (card(row, HighlightLibraryCardsModel::ArticleIdRole).toLongLong() == 1) economics = row;
  ASSERT_GE(economics, 0);
  EXPECT_EQ(card(economics, HighlightLibraryCardsModel::CountRole), "2 条摘抄");
  EXPECT_TRUE(card(economics, HighlightLibraryCardsModel::ExpandedRole).toBool());
  // Cards start expanded, so the first toggle folds this one.
  model->cards()->toggleExpanded(economics);
  EXPECT_FALSE(card(economics, HighlightLibraryCardsModel::ExpandedRole).toBool());
  model->setSearchText(QStringLiteral("复利"));
  EXPECT_EQ(model->cards()->rowCount(), 1);
  // The count follows the filtered list: of highlights 3 and 2 in article 1, only 3 matches.
  EXPECT_EQ(card(0, HighlightLibraryCardsModel::CountRole), "1 条摘抄");
}

}  // namespace
}  // namespace ls

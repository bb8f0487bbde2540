// The recently-removed and reading-statistics panels over fakes.
#include <gtest/gtest.h>

#include <future>
#include <utility>

#include "app/library/library_import_run_model.h"
#include "app/library/reading_stats_model.h"
#include "app/library/recently_removed_model.h"
#include "tests/app/library/fake_library_source.h"
#include "tests/app/support/run_task.h"

namespace ls {
namespace {

using test::daysBefore;
using test::libraryArticle;
using test::libraryNow;

// SetUp leaves the model loaded and idle with ids 1, 2 and 3 listed. Tests then edit the shared
// source's rows directly, as changes made outside the model, which it picks up at the next reload.
struct RemovedFixture : ::testing::Test {
  std::shared_ptr<test::FakeLibrarySource> source = std::make_shared<test::FakeLibrarySource>();
  std::unique_ptr<RecentlyRemovedModel> model;
  // Counts onChanged calls. The reload in SetUp does not add to it, so a test starts from 0.
  int changes = 0;

  void SetUp() override {
    for (std::int64_t id = 1; id <= 4; ++id) {
      Article article = libraryArticle(id, "已移除 " + std::to_string(id));
      article.archivedAt = daysBefore(libraryNow(), double(id));
      source->rows[id] = article;
    }
    source->rows[4].archivedAt = daysBefore(libraryNow(), 31);  // outside the window
    // Has no removal date, so the list must leave it out.
    source->rows[5] = libraryArticle(5, "收件箱");
    // The clock is passed in and returns the same libraryNow() that the rows are dated back from,
    // so id 1 is exactly one day old.
    model = std::make_unique<RecentlyRemovedModel>(source, [] { return libraryNow(); }, "UTC");
    model->onChanged = [this] { ++changes; };
    model->reload();
    settle();
  }
  // Until the model's reads and changes off the interface thread are in.
  void settle() { ASSERT_TRUE(test::waitUntil([this] { return !model->working(); })); }
};

TEST_F(RemovedFixture, ListsTheLastThirtyDaysAndRestores) {
  EXPECT_EQ(model->listedIds(), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(model->data(model->index(0), RecentlyRemovedModel::RemovedAgoRole).toString(), "1 天前移除");
  // Selected before the restore, so the count of 0 below shows that a restored id also leaves the
  // selection.
  model->toggleSelection(2);
  EXPECT_EQ(model->selectionLabel(), "已选 1");
  model->restore(2);
  settle();
  EXPECT_EQ(model->listedIds(), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(model->selectedCount(), 0);
  EXPECT_EQ(changes, 1);

  // A selected article restored elsewhere drops out of the selection at the next reload.
  model->toggleSelectAll();
  EXPECT_TRUE(model->allSelected());
  source->rows[1].archivedAt.reset();
  model->reload();
  settle();
  EXPECT_EQ(model->selectedCount(), 1);
}

TEST_F(RemovedFixture, AReadOvertakenByANewerOneIsDropped) {
  // The first read takes its rows, then waits until the second has been shown.
  std::promise<void> taken, release;
  std::shared_future<void> released = release.get_future().share();
  // The exchange returns true once and false from then on, so the first of the two reloads below
  // is held and the second passes. Without it the second call would reach set_value() again, which
  // throws.
  source->afterList = [&, first = true]() mutable {
    if (!std::exchange(first, false)) return;
    taken.set_value();
    released.wait();
  };
  model->reload();
  // Row 3 may change only after the first read has its three rows; otherwise both reads could
  // return the same list and the test would prove nothing.
  taken.get_future().wait();
  source->rows[3].archivedAt.reset();
  model->reload();
  // Waits for the two rows instead of calling settle(), since the first read is still held here.
  ASSERT_TRUE(test::waitUntil([this] { return model->listedIds().size() == 2; }));
  release.set_value();
  // The held read now finishes with its older rows 1, 2 and 3; the list must stay at the newer
  // two.
  settle();
  EXPECT_EQ(model->listedIds(), (std::vector<std::int64_t>{1, 2}));
}

TEST_F(RemovedFixture, PermanentRemovalConfirmsBatchesAndArticlesWithAssets) {
  // Three articles at once ask for confirmation even before any of them is given assets.
  model->requestRemovalOfAll();
  settle();
  EXPECT_TRUE(model->showConfirm());
  EXPECT_EQ(model->confirmTitle(), "彻底移除后无法恢复，确定要彻底移除这 3 篇文章吗？");
  model->cancel();
  EXPECT_FALSE(model->showConfirm());
  EXPECT_EQ(model->listedIds().size(), 3u);

  source->withAssets = {1};
  model->requestRemoval(1);
  settle();
  EXPECT_EQ(model->confirmTitle(), "1 篇文章带有摘抄、笔记或阅读记录，彻底移除后无法恢复。");
  model->confirm();
  settle();
  EXPECT_EQ(source->deleted, (std::vector<std::int64_t>{1}));
  // Counts the confirmed removal alone: the request cancelled before it did not notify.
  EXPECT_EQ(changes, 1);

  // A failed read of the assets asks too; an article without any goes at once.
  source->unreadableAssets = {2};
  model->requestRemoval(2);
  settle();
  EXPECT_TRUE(model->showConfirm());
  model->cancel();
  model->requestRemoval(3);
  settle();
  EXPECT_EQ(source->deleted, (std::vector<std::int64_t>{1, 3}));
  EXPECT_FALSE(model->showConfirm());
}

// A load that is read at once; nothing: a failed read.
QCoro::Task<ReadingStatsSummary> readAtOnce(std::optional<ReadingStatsSummary> summary) {
  // The co_return below makes this a coroutine, so the throw does not leave the call itself: the
  // task keeps the exception and rethrows it where it is awaited. Neither path suspends, which is
  // why the test can check the state right after load().
  if (!summary) throw std::runtime_error("read failed");
  co_return *summary;
}

TEST(ReadingStatsModel, EmptyOnFailureOrNothingCompletedElseCardsAndBars) {
  ReadingStatsModel failing([] { return readAtOnce(std::nullopt); });
  EXPECT_EQ(failing.state(), "loading");
  failing.load();
  EXPECT_EQ(failing.state(), "empty");

  ReadingStatsSummary summary;
  summary.weeklyTrend.resize(4);
  // 5400 seconds are 90 minutes, shown below as 1h30m. Index 3 is the last of the four weeks, the
  // one labelled 本周.
  summary.weeklyTrend[3].activeSeconds = 5400;
  ReadingStatsModel none([summary] { return readAtOnce(summary); });
  none.load();
  EXPECT_EQ(none.state(), "empty");  // time was read, nothing completed

  summary.articlesCompleted = 2;
  ReadingStatsModel some([summary] { return readAtOnce(summary); });
  some.load();
  EXPECT_EQ(some.state(), "content");
  ASSERT_EQ(some.cards().size(), 4);
  EXPECT_EQ(some.cards()[0].toMap()["value"].toString(), "1h30m");
  ASSERT_EQ(some.bars().size(), 4);
  EXPECT_EQ(some.bars()[3].toMap()["weekLabel"].toString(), "本周");
  // No interruptions were recorded, yet the bar keeps a height of 2 instead of vanishing.
  EXPECT_EQ(some.bars()[3].toMap()["interruptionHeight"].toDouble(), 2.0);
}

}  // namespace
}  // namespace ls

namespace ls {
namespace {

TEST(LibraryImportRunModel, NotifiesOnlyWhenTheContentChanges) {
  LibraryImportRunModel model;
  int changes = 0;
  QObject::connect(&model, &LibraryImportRunModel::changed, [&] { ++changes; });
  EXPECT_EQ(model.buttonMode(), "idle");
  EXPECT_EQ(model.hoverHint(), "导入");
  // A default state equals the one the model starts with, so no signal is sent.
  model.setState(ChromeImportRunState{});
  EXPECT_EQ(changes, 0);

  ChromeImportRunState::Done done;
  done.failedImageCount = 2;
  done.selfOwnedSkippedUrls = {"https://tindrel.app/a"};
  model.setState({done});
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(model.buttonMode(), "done");
  EXPECT_TRUE(model.bannerError());
  EXPECT_EQ(model.recoveryKind(), "openDiagnosticReport");
  EXPECT_EQ(model.recoveryLabel(), "查看诊断");
  EXPECT_EQ(model.selfOwnedSkippedUrls(), QStringList{"https://tindrel.app/a"});
  // The braces build a new state with equal content, so the model has to compare by value to stay
  // silent.
  model.setState({done});
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace ls

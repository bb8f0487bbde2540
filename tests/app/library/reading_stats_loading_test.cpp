// The reading-statistics panel loads its numbers off the interface thread: the spinner meanwhile,
// the numbers when they land, and a load that lands after the panel closed or was opened again
// dropped.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "app/library/reading_stats_model.h"
#include "app/shell/reader_pane_factory.h"
#include "app/reader/reader_pane_model.h"
#include "app/services/app_services.h"
#include "app/shell/app_services_shell.h"
#include "app/ui/article_list_selection.h"
#include "core/channel/distribution_channel.h"
#include "core/defaults/user_defaults.h"
#include "core/storage/article_store.h"
#include "tests/app/support/qml_view_fixture.h"
#include "tests/app/support/run_task.h"
#include "tests/app/support/temporary_home.h"

namespace ls {
namespace {

// Loads that wait until the test finishes them; a finished load resumes its panel at once.
class HeldLoads {
 public:
  ReadingStatsModel::Loader loader() {
    return [this] { return heldLoad(this); };
  }
  std::size_t count() const { return loads_.size(); }
  void finish(std::size_t index, std::int64_t articlesCompleted) {
    Load& load = *loads_.at(index);
    load.summary.articlesCompleted = articlesCompleted;
    load.summary.weeklyTrend.resize(4);
    load.waiting.resume();
  }
  void fail(std::size_t index) {
    loads_.at(index)->failed = true;
    loads_.at(index)->waiting.resume();
  }

 private:
  struct Load {
    std::coroutine_handle<> waiting;
    ReadingStatsSummary summary;
    bool failed = false;
  };
  struct Held {
    Load* load;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) noexcept { load->waiting = waiting; }
    void await_resume() const noexcept {}
  };
  static QCoro::Task<ReadingStatsSummary> heldLoad(HeldLoads* loads) {
    Load* load = loads->loads_.emplace_back(std::make_unique<Load>()).get();
    co_await Held{load};
    if (load->failed) throw std::runtime_error("read failed");
    co_return load->summary;
  }

  std::vector<std::unique_ptr<Load>> loads_;
};

TEST(ReadingStatsLoadingTest, TheSpinnerUntilTheNumbersLandAndALateLoadIsDropped) {
  HeldLoads loads;
  ReadingStatsModel stats(loads.loader());
  stats.load();
  EXPECT_EQ(stats.state(), "loading");
  loads.finish(0, 2);
  EXPECT_EQ(stats.state(), "content");
  EXPECT_EQ(stats.cards()[1].toMap()["value"].toString(), "2");

  // Closed while loading: what lands afterwards is not shown.
  stats.load();
  EXPECT_EQ(stats.state(), "loading");
  stats.reset();
  loads.finish(1, 3);
  EXPECT_EQ(stats.state(), "loading");
  EXPECT_TRUE(stats.cards().isEmpty());

  // Opened again while the earlier showing still loads: only the newer load counts, whichever
  // lands first.
  stats.load();
  stats.reset();
  stats.load();
  loads.finish(3, 5);
  EXPECT_EQ(stats.cards()[1].toMap()["value"].toString(), "5");
  loads.fail(2);
  EXPECT_EQ(stats.state(), "content");
  EXPECT_EQ(stats.cards()[1].toMap()["value"].toString(), "5");
  EXPECT_EQ(loads.count(), 4u);
}

// Every item named `name` at or below `from`, in the visual tree.
void collectItems(QQuickItem* from, const QString& name, std::vector<QQuickItem*>& found) {
  if (from->objectName() == name) found.push_back(from);
  for (QQuickItem* child : from->childItems()) collectItems(child, name, found);
}

TEST(ReadingStatsLoadingTest, ThePanelShowsItsSpinnerThenLaysOutTheNumbersWhenTheyLand) {
  test::QmlViewFixture view(QStringLiteral("Library"), {560, 620});
  HeldLoads loads;
  ReadingStatsModel stats(loads.loader());
  QQuickItem* panel = view.load("ReadingStatsPanel", {{"stats", QVariant::fromValue<QObject*>(&stats)}});
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(loads.count(), 1u);
  EXPECT_EQ(stats.state(), "loading");
  EXPECT_EQ(test::findItem(panel, "statCard"), nullptr);

  loads.finish(0, 2);
  // The numbers are laid out a few frames later, and the spinner goes then.
  const auto spinnerShows = [panel] {
    QQuickItem* spinner = test::findItem(panel, "statsSpinner");
    return spinner && spinner->isVisible();
  };
  // Two rows of two cards, and the trend below them.
  std::vector<QQuickItem*> cards;
  ASSERT_TRUE(test::waitUntil([&] {
    cards.clear();
    collectItems(panel, "statCard", cards);
    return cards.size() == 4u;
  })) << cards.size();
  view.window.grabWindow();
  EXPECT_FALSE(spinnerShows());
  std::vector<qreal> columns;
  std::vector<qreal> rows;
  for (QQuickItem* card : cards) {
    const QPointF middle = card->mapToItem(panel, QPointF(0, card->height() / 2));
    columns.push_back(middle.x());
    rows.push_back(middle.y());
    EXPECT_GT(card->width(), 100);
  }
  // Cards of one row share their middle, within a pixel (one without a unit is shorter).
  const auto lines = [](std::vector<qreal> places) {
    std::sort(places.begin(), places.end());
    int count = 0;
    for (std::size_t i = 0; i < places.size(); ++i) count += i == 0 || places[i] - places[i - 1] > 1;
    return count;
  };
  EXPECT_EQ(lines(columns), 2);
  EXPECT_EQ(lines(rows), 2);
  QQuickItem* trend = test::findItem(panel, "trendSection");
  ASSERT_NE(trend, nullptr);
  EXPECT_TRUE(trend->isVisible());
  EXPECT_GT(trend->mapToItem(panel, QPointF(0, 0)).y(), *std::max_element(rows.begin(), rows.end()));
}

// Holds every thread of the global pool until released, so that work queued there waits.
class HeldPool {
 public:
  HeldPool() {
    QThreadPool& pool = *QThreadPool::globalInstance();
    threads_ = pool.maxThreadCount();
    for (int i = 0; i < threads_; ++i) {
      pool.start([state = state_] {
        std::unique_lock lock(state->mutex);
        ++state->holding;
        state->changed.notify_all();
        state->changed.wait(lock, [&] { return state->released; });
      });
    }
  }
  ~HeldPool() { release(); }
  // Whether every thread is held; false when other work kept one busy (not waited for long).
  bool holdsEveryThread() {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::seconds(30), [&] { return state_->holding == threads_; });
  }
  void release() {
    std::lock_guard lock(state_->mutex);
    state_->released = true;
    state_->changed.notify_all();
  }

 private:
  // Shared with the holding threads, which may still be leaving when this object goes.
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    int holding = 0;
    bool released = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  int threads_ = 0;
};

TEST(ReadingStatsLoadingTest, TheReaderPanelOfTheApplicationReadsOffTheInterfaceThread) {
  test::TemporaryHome home;
  AppServices::ApplicationOptions options;
  options.scheduleJobsWhenReady = [](std::function<void()>) {};  // no window shows: no start-up jobs
  AppServicesShell shell(AppServices::create(std::move(options)),
                         UserDefaults::shared(DistributionChannel::current().bundleIdentifier()));
  const ServiceGraph& graph = shell.services().graph();
  ArticleStore::CreateInput article;
  article.title = "读完的";
  article.content = "正文。";
  graph.articles->complete(graph.articles->create(article).id);
  article.title = "没读完的";
  graph.articles->create(article);

  ArticleListSelection selection;
  std::unique_ptr<ReaderPaneModel> pane(makeReaderPaneModel(shell, selection, nullptr));
  ASSERT_NE(pane, nullptr);
  for (int showing = 0; showing < 2; ++showing) {
    pane->setShowReadingStats(true);
    auto* stats = qobject_cast<ReadingStatsModel*>(pane->readingStatsModel());
    ASSERT_NE(stats, nullptr);
    HeldPool pool;
    ASSERT_TRUE(pool.holdsEveryThread());
    stats->load();
    // With every worker held the numbers cannot have been read, and the window goes on.
    EXPECT_EQ(stats->state(), "loading");
    pool.release();
    ASSERT_TRUE(test::waitUntil([&] { return stats->state() != "loading"; }));
    EXPECT_EQ(stats->state(), "content");
    EXPECT_EQ(stats->cards()[1].toMap()["value"].toString(), "1");
    pane->setShowReadingStats(false);
  }
}

}  // namespace
}  // namespace ls

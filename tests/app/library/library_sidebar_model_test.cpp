// The library column's model over a fake store: tabs, search and order from memory, clicks with
// Shift and Control, keys, the bulk bar, removal with undo, permanent removal, empty states and
// topic labels resolved once per revision.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

#include "app/library/library_article_source.h"
#include "app/library/library_sidebar_model.h"
#include "tests/app/library/fake_library_source.h"
#include "tests/app/library/library_test_articles.h"
#include "tests/app/support/run_task.h"

namespace ls {
namespace {

using test::daysBefore;
using test::libraryArticle;
using test::libraryNow;


// Counts a signal's emissions.
struct Counter {
  int count = 0;
  template <class Object, class Signal>
  Counter(Object* object, Signal signal) {
    QObject::connect(object, signal, [this] { ++count; });
  }
};

// The first read holds its rows until `release`, after telling `read`; later reads go straight
// through.
class GatedSource final : public LibraryArticleSource {
 public:
  explicit GatedSource(std::shared_ptr<test::FakeLibrarySource> inner) : inner_(std::move(inner)) {}
  std::promise<void> read;
  std::promise<void> release;

  std::vector<Article> list() override {
    auto rows = inner_->list();
    if (gated_.exchange(false)) {
      read.set_value();
      released_.wait();
    }
    return rows;
  }
  void archive(std::int64_t id) override { inner_->archive(id); }
  void restore(std::int64_t id) override { inner_->restore(id); }
  void reopenToInbox(std::int64_t id) override { inner_->reopenToInbox(id); }
  void complete(std::int64_t id) override { inner_->complete(id); }
  bool hasReadingAssets(std::int64_t id) override { return inner_->hasReadingAssets(id); }
  QCoro::Task<std::int64_t> bulkDelete(std::vector<std::int64_t> ids) override {
    return inner_->bulkDelete(std::move(ids));
  }
  std::map<std::int64_t, double> scrollPositions() override { return inner_->scrollPositions(); }

 private:
  std::shared_ptr<test::FakeLibrarySource> inner_;
  std::shared_future<void> released_ = release.get_future().share();
  std::atomic<bool> gated_{true};
};

// Lets the background topic resolutions finish and delivers their results.
void settleBackgroundWork() {
  QThreadPool::globalInstance()->waitForDone();
  for (int round = 0; round < 10; ++round) QCoreApplication::processEvents();
}

struct ModelFixture : ::testing::Test {
  std::shared_ptr<test::FakeLibrarySource> source = std::make_shared<test::FakeLibrarySource>();
  std::vector<QString> opened;
  std::atomic<int> resolverCalls{0};
  std::unique_ptr<LibrarySidebarModel> model;

  void SetUp() override {
    // Inbox 1..4 imported newest first by id; 5 completed; 6 removed.
    for (std::int64_t id = 1; id <= 6; ++id) {
      Article article = libraryArticle(id, "文章 " + std::to_string(id), "https://site" + std::to_string(id) + ".example/a");
      article.lastImportedAt = daysBefore(libraryNow(), 10 - id);
      article.valueScore = id == 2 ? 40 : 10;
      source->rows[id] = article;
    }
    source->rows[5].completedAt = libraryNow();
    source->rows[6].archivedAt = libraryNow();
    source->rows[1].sourceUrl = "javascript:alert(1)";
    makeModel();
  }

  void makeModel() {
    LibrarySidebarModel::Dependencies deps;
    deps.source = source;
    deps.now = [] { return libraryNow(); };
    deps.openUrl = [this](const QString& url) { opened.push_back(url); };
    deps.topicResolver = [this](const Article& article) -> std::optional<std::string> {
      ++resolverCalls;
      return "主题 " + article.title;
    };
    deps.readSmartSort = [] { return false; };
    model = std::make_unique<LibrarySidebarModel>(deps);
    model->reload();
    settle();
  }

  // As over a large library: the rows are listed on a worker and the articles keep no texts. Not
  // read yet.
  void makeLargeLibraryModel() {
    LibrarySidebarModel::Dependencies deps;
    deps.source = source;
    deps.now = [] { return libraryNow(); };
    deps.readSmartSort = [] { return false; };
    deps.storeRereadMilliseconds = 0;
    deps.listInBackgroundFrom = 0;
    model = std::make_unique<LibrarySidebarModel>(deps);
  }

  std::vector<std::int64_t> shownIds() const {
    std::vector<std::int64_t> ids;
    for (int row = 0; row < model->rowCount(); ++row)
      ids.push_back(model->data(model->index(row), LibrarySidebarModel::ArticleIdRole).toLongLong());
    return ids;
  }
  QVariant role(int row, int role) const { return model->data(model->index(row), role); }
  // Until the model's reads and store calls off the interface thread are in.
  void settle() { ASSERT_TRUE(test::waitUntil([this] { return !model->working(); })); }
  static QVariantList list(std::initializer_list<qint64> ids) {
    QVariantList values;
    for (auto id : ids) values.push_back(id);
    return values;
  }
};

TEST_F(ModelFixture, TabsSearchOrderAndCountsFromOneRead) {
  EXPECT_EQ(model->inboxCount(), 4);
  EXPECT_EQ(model->completedCount(), 1);
  EXPECT_EQ(model->removedCount(), 1);
  EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{4, 3, 2, 1}));
  EXPECT_EQ(role(0, LibrarySidebarModel::SectionRole).toString(), "本周");
  EXPECT_EQ(role(3, LibrarySidebarModel::SectionRole).toString(), "更早");
  EXPECT_EQ(role(3, LibrarySidebarModel::ProgressLabelRole).toString(), "读到 46%");
  EXPECT_EQ(role(0, LibrarySidebarModel::SourceLabelRole).toString(), "site4.example");
  EXPECT_TRUE(role(0, LibrarySidebarModel::HoverReasonRole).toString().isEmpty());

  const int reads = source->listCalls;
  model->setSearchText(" SITE2 ");
  EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(source->listCalls, reads);  // filtered from memory
  EXPECT_EQ(model->inboxCount(), 4);  // counts ignore the search
  model->setSearchText("nothing");
  EXPECT_TRUE(model->listEmpty());
  EXPECT_EQ(model->emptyState()["title"].toString(), "没有匹配文章");
  model->clearSearchOrImport();
  EXPECT_EQ(model->searchText(), "");

  // Recommendation order: only article 2 scores 33 or more; the low group starts collapsed.
  model->chooseRecommendationOrder();
  EXPECT_TRUE(model->showsRecommendationSections());
  EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(model->lowRecommendationLabel(), "低推荐度 · 3 篇");
  EXPECT_EQ(role(0, LibrarySidebarModel::SectionRole).toString(), "高度推荐");
  EXPECT_FALSE(role(0, LibrarySidebarModel::HoverReasonRole).toString().isEmpty());
  model->setLowRecommendationExpanded(true);
  EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{2, 4, 3, 1}));
  model->chooseRecommendationOrder();
  EXPECT_FALSE(model->lowRecommendationExpanded());
  EXPECT_TRUE(model->lowRecommendationFolded());
  // Folded, the group would hide a search's results, or everything when it holds all that is
  // listed: it is shown open then.
  struct Search {
    const char* text;
    std::vector<std::int64_t> shown;
    bool folded;
  };
  for (const Search& search : std::vector<Search>{{"site4", {4}, false},
                                                 {"文章", {2, 4, 3, 1}, false},
                                                 {"site2", {2}, false},
                                                 {"  ", {2}, true}}) {
    model->setSearchText(search.text);
    EXPECT_EQ(shownIds(), search.shown) << search.text;
    EXPECT_EQ(model->lowRecommendationFolded(), search.folded) << search.text;
  }
  model->setSearchText("");
  source->rows[2].valueScore = 10;
  model->reload();
  settle();
  EXPECT_EQ(model->rowCount(), 4);
  EXPECT_FALSE(model->lowRecommendationFolded());

  model->setSearchText("文章");
  const int before = source->listCalls;
  model->applyRequestedTab("已读完");  // consumes the search and reads the store again
  settle();
  EXPECT_EQ(model->searchText(), "");
  EXPECT_EQ(source->listCalls, before + 1);
  EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{5}));
  EXPECT_EQ(role(0, LibrarySidebarModel::SectionRole).toString(), "今天");
  EXPECT_EQ(model->bulkActions().size(), 2);

  source->listFails = true;
  model->reload();
  settle();
  EXPECT_TRUE(model->loadFailed());
  EXPECT_EQ(model->emptyState()["title"].toString(), "无法读取资料库");
}

// A refresh after one article left the list, or a new one arrived, takes out or puts in that row
// alone: the list keeps every other row (and its delegate) instead of building them all again.
// A change of tab is another list, and resets it. The tester checks each change is consistent.
TEST_F(ModelFixture, ARefreshMovesOnlyTheRowsThatChanged) {
  QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
  QSignalSpy removals(model.get(), &QAbstractItemModel::rowsRemoved);
  QSignalSpy insertions(model.get(), &QAbstractItemModel::rowsInserted);
  ASSERT_EQ(shownIds(), (std::vector<std::int64_t>{4, 3, 2, 1}));

  source->rows[3].completedAt = libraryNow();
  model->reload();
  settle();
  EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{4, 2, 1}));
  EXPECT_EQ(resets.count(), 0);
  ASSERT_EQ(removals.count(), 1);
  EXPECT_EQ(removals[0][1].toInt(), 1);
  EXPECT_EQ(removals[0][2].toInt(), 1);
  EXPECT_EQ(role(1, LibrarySidebarModel::ArticleIdRole).toLongLong(), 2);

  Article arrived = libraryArticle(7, "文章 7", "https://site7.example/a");
  arrived.lastImportedAt = libraryNow();
  source->rows[7] = arrived;
  model->reload();
  settle();
  EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{7, 4, 2, 1}));
  EXPECT_EQ(resets.count(), 0);
  ASSERT_EQ(insertions.count(), 1);
  EXPECT_EQ(insertions[0][1].toInt(), 0);
  EXPECT_EQ(insertions[0][2].toInt(), 0);

  // In the recommendation order the low group's heading counts its rows: a row leaving it is still
  // one row out, and the heading reads the new count.
  model->chooseRecommendationOrder();
  model->setLowRecommendationExpanded(true);
  ASSERT_EQ(shownIds(), (std::vector<std::int64_t>{2, 4, 1, 7}));
  const int resetsBefore = resets.count();
  source->rows[4].completedAt = libraryNow();
  model->reload();
  settle();
  EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{2, 1, 7}));
  EXPECT_EQ(resets.count(), resetsBefore);
  EXPECT_EQ(role(1, LibrarySidebarModel::SectionHeadingRole).toString(), "低推荐度 · 2 篇");

  model->applyRequestedTab("已读完");
  settle();
  EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{5, 4, 3}));
  EXPECT_GT(resets.count(), resetsBefore);

  // A list emptied is reset: taken out row by row, the reused delegates stayed in sight.
  const int resetsWhileListed = resets.count();
  model->setSearchText("没有这个词");
  EXPECT_TRUE(model->listEmpty());
  EXPECT_EQ(resets.count(), resetsWhileListed + 1);
}

// Another long list (a tab, a search) takes the places of the rows shown, be it shorter or longer,
// the view told first to go back to its start; a short one is reset. Every row reads its own new
// article, as the tester checks each change is consistent.
TEST_F(ModelFixture, AnotherLongListTakesThePlacesOfTheRowsShown) {
  // Over the fixture's six: 300 more in the inbox, 150 finished and 40 removed, every third a 长文.
  for (std::int64_t id = 10; id < 500; ++id) {
    Article article = libraryArticle(id, (id % 3 == 0 ? "长文 " : "短文 ") + std::to_string(id),
                                     "https://many.example/" + std::to_string(id));
    article.lastImportedAt = daysBefore(libraryNow(), double(id) / 100);
    if (id >= 310 && id < 460) article.completedAt = libraryNow();
    if (id >= 460) article.archivedAt = libraryNow();
    source->rows[id] = article;
  }
  model->reload();
  settle();
  QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
  QSignalSpy replacing(model.get(), &LibrarySidebarModel::listReplacing);
  const auto ids = [](std::int64_t from, std::int64_t to, std::int64_t step, std::vector<std::int64_t> then = {}) {
    std::vector<std::int64_t> made;
    for (std::int64_t id = from; step > 0 ? id <= to : id >= to; id += step) made.push_back(id);
    made.insert(made.end(), then.begin(), then.end());
    return made;
  };
  ASSERT_EQ(shownIds(), ids(10, 309, 1, {4, 3, 2, 1}));

  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::int64_t> shown;
    int resets;
    int replacements;
  };
  const Step steps[] = {
      {"a shorter tab", [&] { model->setTab(ArticleLibraryBucket::completed); }, ids(459, 310, -1, {5}), 0, 1},
      {"a longer tab", [&] { model->setTab(ArticleLibraryBucket::inbox); }, ids(10, 309, 1, {4, 3, 2, 1}), 0, 2},
      {"a search", [&] { model->setSearchText("长文"); }, ids(12, 309, 3), 0, 3},
      {"a short list", [&] { model->setTab(ArticleLibraryBucket::removed); }, ids(462, 498, 3), 1, 3},
      {"a short one again", [&] { model->setSearchText(""); }, ids(6, 6, 1, ids(460, 499, 1)), 2, 3},
  };
  for (const Step& step : steps) {
    step.act();
    settle();
    EXPECT_EQ(shownIds(), step.shown) << step.what;
    EXPECT_EQ(resets.count(), step.resets) << step.what;
    EXPECT_EQ(replacing.count(), step.replacements) << step.what;
    for (int row = 0; row < model->rowCount(); ++row)
      ASSERT_EQ(role(row, LibrarySidebarModel::TitleRole).toString().toStdString(),
                source->rows[step.shown[std::size_t(row)]].title)
          << step.what << " row " << row;
  }
}

// Over a large library a tab, search or order change lists its rows on a worker: the rows shown
// stay until the listing is in, a burst of changes ends on the last one's rows, and a read landing
// meanwhile with other filters is listed for the current ones.
TEST_F(ModelFixture, OverALargeLibraryTheRowsAreListedOnAWorkerAndTheLastChangeWins) {
  makeLargeLibraryModel();
  QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  model->reload();
  settle();
  ASSERT_EQ(shownIds(), (std::vector<std::int64_t>{4, 3, 2, 1}));

  model->setSearchText("site2");
  EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{4, 3, 2, 1}));  // until the worker is done
  model->setTab(ArticleLibraryBucket::completed);
  model->setTab(ArticleLibraryBucket::inbox);
  settle();
  EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{2}));

  model->setSearchText("");
  model->chooseRecommendationOrder();
  model->setLowRecommendationExpanded(true);
  settle();
  EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{2, 4, 3, 1}));
  EXPECT_EQ(role(1, LibrarySidebarModel::SectionHeadingRole).toString(), "低推荐度 · 3 篇");

  // A read asked with the inbox lands after the tab changed.
  source->rows[7] = libraryArticle(7, "文章 7", "https://site7.example/a");
  source->rows[7].completedAt = libraryNow();
  model->reload();
  model->setTab(ArticleLibraryBucket::completed);
  settle();
  std::vector<std::int64_t> completed = shownIds();
  std::sort(completed.begin(), completed.end());
  EXPECT_EQ(completed, (std::vector<std::int64_t>{5, 7}));
  EXPECT_EQ(model->completedCount(), 2);
}

// Over a large library the articles keep no titles or addresses: a list comes with its first rows'
// texts, a row further down reads its own once it is shown, a search reads the stored ones, and a
// title changed in the store reaches a row already shown with the next read.
TEST_F(ModelFixture, OverALargeLibraryOnlyTheRowsInSightHoldTheirTexts) {
  for (std::int64_t id = 10; id < 300; ++id) {
    Article article = libraryArticle(id, "长文 " + std::to_string(id), "https://many.example/" + std::to_string(id));
    article.lastImportedAt = daysBefore(libraryNow(), double(id) / 100);
    source->rows[id] = article;
  }
  makeLargeLibraryModel();
  QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  model->reload();
  settle();
  for (const ListedArticle& article : model->articles()) ASSERT_EQ(article.texts, ListedTexts()) << article.id;
  const auto title = [this](int row) { return role(row, LibrarySidebarModel::TitleRole).toString().toStdString(); };
  const auto rowOf = [this](std::int64_t id) {
    const auto ids = shownIds();
    return int(std::find(ids.begin(), ids.end(), id) - ids.begin());
  };

  // Newest import first: 10 to 299, then the fixture's inbox.
  ASSERT_EQ(model->rowCount(), 294);
  EXPECT_EQ(title(0), "长文 10");
  EXPECT_EQ(role(0, LibrarySidebarModel::SourceUrlRole).toString(), "https://many.example/10");
  EXPECT_EQ(role(0, LibrarySidebarModel::SourceLabelRole).toString(), "many.example");
  EXPECT_EQ(title(99), "长文 109");

  QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
  const int far = rowOf(260);
  EXPECT_EQ(title(far), "");
  EXPECT_EQ(role(far, LibrarySidebarModel::SourceUrlRole).toString(), "");
  ASSERT_TRUE(test::waitUntil([&] { return title(far) == "长文 260"; }));
  EXPECT_EQ(role(far, LibrarySidebarModel::SourceUrlRole).toString(), "https://many.example/260");
  ASSERT_FALSE(changes.isEmpty());
  EXPECT_LE(changes.back()[0].toModelIndex().row(), far);
  EXPECT_GE(changes.back()[1].toModelIndex().row(), far);
  EXPECT_EQ(model->menuInfo(260)["hasSource"].toBool(), true);
  EXPECT_EQ(model->storedTitle(260), "长文 260");

  model->setSearchText("长文 26");
  ASSERT_TRUE(test::waitUntil([&] { return model->rowCount() == 11; }));
  EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{26, 260, 261, 262, 263, 264, 265, 266, 267, 268, 269}));
  for (int row = 0; row < model->rowCount(); ++row) EXPECT_EQ(title(row), "长文 " + std::to_string(shownIds()[row]));
  model->setSearchText("MANY.example/29");
  ASSERT_TRUE(test::waitUntil([&] { return !shownIds().empty() && shownIds().front() == 29; }));
  EXPECT_EQ(model->rowCount(), 11);

  model->setSearchText("");
  settle();
  source->rows[260].title = "改过的 260";
  source->rows[260].updatedAt = libraryNow();
  changes.clear();
  model->reload();
  settle();
  EXPECT_EQ(title(rowOf(260)), "改过的 260");
  EXPECT_TRUE(std::any_of(changes.begin(), changes.end(), [&](const QList<QVariant>& change) {
    return change[0].toModelIndex().row() <= rowOf(260) && change[1].toModelIndex().row() >= rowOf(260) &&
           change[2].value<QList<int>>().isEmpty();
  }));
  for (const ListedArticle& article : model->articles()) ASSERT_EQ(article.texts, ListedTexts()) << article.id;
}

// A read of the store after typing mostly finds the rows as they were: those read again in full
// are only the ones whose article or reading position changed, the others their section alone.
TEST_F(ModelFixture, AFreshReadRefreshesWhollyOnlyTheRowsItChanged) {
  QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  ASSERT_EQ(shownIds(), (std::vector<std::int64_t>{4, 3, 2, 1}));
  QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
  const auto whollyChangedRows = [&] {
    std::set<int> rows;
    for (const auto& change : changes) {
      if (!change[2].value<QList<int>>().isEmpty()) continue;
      for (int row = change[0].toModelIndex().row(); row <= change[1].toModelIndex().row(); ++row) rows.insert(row);
    }
    return rows;
  };

  model->reload();
  settle();
  EXPECT_EQ(whollyChangedRows(), std::set<int>{});
  EXPECT_EQ(role(3, LibrarySidebarModel::ProgressLabelRole).toString(), "读到 46%");

  changes.clear();
  source->rows[4].highlightCount = 3;
  source->rows[3].highlightCount = 2;
  source->positions[1] = 0.9;
  model->reload();
  settle();
  EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{4, 3, 2, 1}));
  EXPECT_EQ(whollyChangedRows(), (std::set<int>{0, 1, 3}));
  EXPECT_EQ(role(0, LibrarySidebarModel::HighlightLabelRole).toString(), "3 摘抄");
  EXPECT_EQ(role(1, LibrarySidebarModel::HighlightLabelRole).toString(), "2 摘抄");
  EXPECT_EQ(role(3, LibrarySidebarModel::ProgressLabelRole).toString(), "读到 90%");
}

TEST_F(ModelFixture, TabSwitchesAndSearchesShowTheLoadedRowsAtOnceThenReadTheStoreOnAWorker) {
  LibrarySidebarModel::Dependencies deps;
  deps.source = source;
  deps.now = [] { return libraryNow(); };
  deps.readSmartSort = [] { return false; };
  deps.storeRereadMilliseconds = 0;
  model = std::make_unique<LibrarySidebarModel>(deps);
  model->reload();
  settle();
  QSignalSpy loading(model.get(), &LibrarySidebarModel::loadingChanged);
  const auto sorted = [this] {
    auto ids = shownIds();
    std::sort(ids.begin(), ids.end());
    return ids;
  };

  // Stored since the last read, with no refresh: another finished article.
  source->rows[7] = libraryArticle(7, "文章 7", "https://site7.example/a");
  source->rows[7].completedAt = libraryNow();
  model->setTab(ArticleLibraryBucket::completed);
  EXPECT_EQ(shownIds(), (std::vector<std::int64_t>{5}));  // the loaded rows, at once
  EXPECT_TRUE(test::waitUntil([&] { return sorted() == std::vector<std::int64_t>{5, 7}; }));
  EXPECT_EQ(model->completedCount(), 2);

  model->setTab(ArticleLibraryBucket::inbox);
  model->reload();  // settled before the store changes again
  settle();
  source->rows[3].title = "改名的文章";
  model->setSearchText("改名");
  EXPECT_TRUE(model->listEmpty());  // the loaded title does not match yet
  EXPECT_TRUE(test::waitUntil([&] { return shownIds() == std::vector<std::int64_t>{3}; }));
  // The rows stay on screen while the store is read: no loading line.
  EXPECT_EQ(loading.count(), 0);
}

TEST_F(ModelFixture, ClicksKeysAndTheBulkBar) {
  model->clickRow(3, Qt::NoModifier);
  EXPECT_EQ(model->openArticleId(), 3);
  EXPECT_TRUE(role(1, LibrarySidebarModel::IsOpenRole).toBool());
  model->clickRow(4, Qt::ShiftModifier);  // no anchor: only the clicked row
  model->clickRow(2, Qt::ShiftModifier | Qt::ControlModifier);  // Shift wins
  EXPECT_EQ(model->bulkSelection().ids(), (std::vector<std::int64_t>{2, 3, 4}));
  EXPECT_EQ(model->openArticleId(), 3);  // selection clicks do not open
  model->clickRow(3, Qt::ControlModifier);
  EXPECT_EQ(model->bulkSelection().ids(), (std::vector<std::int64_t>{2, 4}));
  EXPECT_TRUE(role(0, LibrarySidebarModel::CheckedRole).toBool());
  EXPECT_EQ(model->selectedCountLabel(), "2 篇已选");
  EXPECT_EQ(model->bottomOverlayScrollInset(), 52);
  model->performBulkAction("cancel");
  settle();
  EXPECT_EQ(model->selectedCount(), 0);

  EXPECT_TRUE(model->handleKey(Qt::Key_A, "\x01", Qt::ControlModifier, ""));
  EXPECT_EQ(model->selectedCount(), 4);
  EXPECT_FALSE(model->handleKey(Qt::Key_A, "\x01", Qt::ControlModifier, "NSTextField"));
  EXPECT_TRUE(model->handleKey(Qt::Key_Down, "", Qt::NoModifier, "ListView"));
  EXPECT_EQ(model->openArticleId(), 2);
  EXPECT_FALSE(model->handleKey(Qt::Key_Down, "", Qt::NoModifier, "WKWebView"));
  model->setOpenArticleId(1);
  EXPECT_TRUE(model->handleKey(Qt::Key_Down, "", Qt::KeypadModifier, ""));  // last row: nothing moves
  EXPECT_EQ(model->openArticleId(), 1);
  EXPECT_FALSE(model->handleKey(Qt::Key_U, "u", Qt::NoModifier, "NSSearchField"));
  EXPECT_FALSE(model->handleKey(Qt::Key_Z, "\x1a", Qt::ControlModifier | Qt::ShiftModifier, ""));
  EXPECT_TRUE(model->handleKey(Qt::Key_Z, "\x1a", Qt::ControlModifier, "ListView"));  // consumed, nothing to undo
}

TEST_F(ModelFixture, RemovalUndoAndPartialFailures) {
  Counter refreshes(model.get(), &LibrarySidebarModel::refreshRequested);
  model->setOpenArticleId(3);
  model->selectAllInCurrentTab();
  model->performBulkAction("remove");
  settle();
  EXPECT_EQ(model->inboxCount(), 0);
  EXPECT_EQ(model->removedCount(), 5);
  EXPECT_EQ(model->openArticleId(), std::nullopt);
  EXPECT_EQ(model->selectedCount(), 0);
  EXPECT_EQ(model->undoToastContent()["message"].toString(), "已移除 4 篇");
  EXPECT_EQ(refreshes.count, 1);

  model->undoLastRemoval();
  settle();
  EXPECT_EQ(model->inboxCount(), 4);
  EXPECT_FALSE(model->undoToastPending());
  EXPECT_EQ(refreshes.count, 2);
  model->undoLastRemoval();  // nothing left to undo
  settle();
  EXPECT_EQ(refreshes.count, 2);

  // Two removals: only the second can be undone; the toast goes when its timer fires.
  model->removeArticles(list({1}));
  settle();
  model->removeArticles(list({2}));
  settle();
  EXPECT_EQ(model->undoToastContent()["message"].toString(), "已移除 1 篇");
  model->undoLastRemoval();
  settle();
  EXPECT_TRUE(source->rows[1].archivedAt.has_value());
  EXPECT_FALSE(source->rows[2].archivedAt.has_value());
  model->removeArticles(list({2}));
  settle();
  model->expireUndoToast();
  EXPECT_FALSE(model->undoToastPending());
  EXPECT_TRUE(model->undoToastContent().isEmpty());

  // A removal that stops part-way counts what changed and says that the rest did not.
  source->failing = {4};
  model->removeArticles(list({3, 4}));
  settle();
  EXPECT_EQ(model->undoToastContent()["message"].toString(), "已移除 1 篇");
  EXPECT_TRUE(model->bulkStatusContent()["isWarning"].toBool());
  model->restoreArticles(list({3, 4}));
  settle();
  EXPECT_EQ(model->bulkStatusContent()["message"].toString(), "恢复失败：已恢复 1 篇，其余未变");
  // One that removes nothing offers nothing to undo.
  model->expireUndoToast();
  model->removeArticles(list({4}));
  settle();
  EXPECT_EQ(model->bulkStatusContent()["message"].toString(), "移除失败：已移除 0 篇，其余未变");
  EXPECT_FALSE(model->undoToastPending());
  source->failing.clear();
  model->setTabTitle("已移除");
  EXPECT_TRUE(model->bulkStatusContent().isEmpty());  // a tab switch clears it
  EXPECT_EQ(model->bulkActions()[0].toMap()["label"].toString(), "恢复");
}

// The row menu's 完成阅读: a completion the store refuses is said so, not passed over.
TEST_F(ModelFixture, ACompletionFromTheMenuThatFailsSaysWhy) {
  model->completeArticle(1);
  settle();
  EXPECT_TRUE(source->rows[1].completedAt.has_value());
  EXPECT_TRUE(model->bulkStatusContent().isEmpty());
  source->failing = {2};
  model->completeArticle(2);
  settle();
  EXPECT_FALSE(source->rows[2].completedAt.has_value());
  EXPECT_EQ(model->bulkStatusContent()["message"].toString(), "完成阅读失败：失败");
  EXPECT_TRUE(model->bulkStatusContent()["isWarning"].toBool());
}

TEST_F(ModelFixture, PermanentRemovalAsksWhenAssetsExistOrCannotBeRead) {
  model->setTabTitle("已移除");
  source->rows[5].archivedAt = libraryNow();
  model->reload();
  settle();
  model->requestPermanentRemoval(list({6}));
  settle();
  EXPECT_EQ(source->deleted, (std::vector<std::int64_t>{6}));
  EXPECT_EQ(model->bulkStatusContent()["message"].toString(), "已彻底移除 1 篇");

  source->unreadableAssets = {5};
  model->requestPermanentRemoval(list({5}));
  settle();
  EXPECT_TRUE(model->showPermanentRemovalConfirm());
  EXPECT_EQ(model->permanentRemovalTitle(), "1 篇文章带有摘抄、笔记或阅读记录，彻底移除后无法恢复。");
  model->cancelPermanentRemoval();
  EXPECT_FALSE(model->showPermanentRemovalConfirm());
  EXPECT_TRUE(source->rows.contains(5));

  source->deleteFails = true;
  model->requestPermanentRemoval(list({5}));
  settle();
  model->confirmPermanentRemoval();
  settle();
  // SQLite's message and statement stay out of the line.
  EXPECT_EQ(model->bulkStatusContent()["message"].toString(), "彻底移除失败：磁盘空间不足，无法写入数据库。");
  EXPECT_TRUE(model->bulkStatusContent()["isWarning"].toBool());
}

TEST_F(ModelFixture, OutsideAddressesOpenOnlyOverHttp) {
  EXPECT_FALSE(model->openSourceUrl(1));  // javascript:
  EXPECT_TRUE(model->openSourceUrl(2));
  EXPECT_EQ(opened, (std::vector<QString>{"https://site2.example/a"}));
  EXPECT_FALSE(role(3, LibrarySidebarModel::CanOpenSourceRole).toBool());
  EXPECT_FALSE(model->menuInfo(1)["canOpenSource"].toBool());
  EXPECT_TRUE(model->menuInfo(1)["hasSource"].toBool());
  EXPECT_EQ(model->menuInfo(6)["bucket"].toString(), "removed");
  EXPECT_TRUE(model->menuInfo(99).isEmpty());
}

TEST_F(ModelFixture, TopicLabelsResolveOncePerRevisionInTheBackground) {
  EXPECT_FALSE(role(0, LibrarySidebarModel::TopicLabelRole).isValid());  // asked, not yet known
  EXPECT_FALSE(role(0, LibrarySidebarModel::TopicLabelRole).isValid());  // asked again: same request
  settleBackgroundWork();
  EXPECT_EQ(role(0, LibrarySidebarModel::TopicLabelRole).toString(), "主题 文章 4");
  EXPECT_EQ(resolverCalls, 1);
  model->reload();  // same revision: nothing resolves again
  settle();
  EXPECT_EQ(role(0, LibrarySidebarModel::TopicLabelRole).toString(), "主题 文章 4");
  EXPECT_EQ(resolverCalls, 1);

  source->rows[4].updatedAt = libraryNow();
  source->rows[4].title = "新标题";
  model->reload();
  settle();
  EXPECT_EQ(role(0, LibrarySidebarModel::TopicLabelRole).toString(), "主题 文章 4");  // the old label stays meanwhile
  settleBackgroundWork();
  EXPECT_EQ(role(0, LibrarySidebarModel::TopicLabelRole).toString(), "主题 新标题");
  EXPECT_EQ(resolverCalls, 2);
}

// Scrolling through a whole library keeps the texts and labels of the latest rows only: a row
// read long ago makes its texts and resolves its label again, and reads right.
TEST_F(ModelFixture, RowsScrolledPastLongAgoAreMadeAgainWhenTheyComeBack) {
  for (std::int64_t id = 7; id <= 1000; ++id) {
    Article article = libraryArticle(id, "文章 " + std::to_string(id), "https://site" + std::to_string(id) + ".example/a");
    article.lastImportedAt = daysBefore(libraryNow(), 10);
    source->rows[id] = article;
  }
  model->reload();
  settle();
  const int rows = model->rowCount();
  ASSERT_GT(rows, 900);
  const QString firstTitle = role(0, LibrarySidebarModel::TitleRole).toString();
  const qint64 firstId = role(0, LibrarySidebarModel::ArticleIdRole).toLongLong();
  for (int row = 0; row < rows; ++row) {
    role(row, LibrarySidebarModel::TitleRole);
    role(row, LibrarySidebarModel::TopicLabelRole);
    if (row % 100 == 0) settleBackgroundWork();
  }
  settleBackgroundWork();
  const int resolvedOnce = resolverCalls;
  EXPECT_EQ(resolvedOnce, rows);
  // The last rows are still known; the first is made again.
  EXPECT_EQ(role(rows - 1, LibrarySidebarModel::TopicLabelRole).toString(),
            "主题 " + role(rows - 1, LibrarySidebarModel::TitleRole).toString());
  EXPECT_EQ(resolverCalls, resolvedOnce);
  EXPECT_EQ(role(0, LibrarySidebarModel::TitleRole).toString(), firstTitle);
  EXPECT_EQ(role(0, LibrarySidebarModel::ArticleIdRole).toLongLong(), firstId);
  EXPECT_FALSE(role(0, LibrarySidebarModel::TopicLabelRole).isValid());
  settleBackgroundWork();
  EXPECT_EQ(role(0, LibrarySidebarModel::TopicLabelRole).toString(), "主题 " + firstTitle);
  EXPECT_EQ(resolverCalls, resolvedOnce + 1);
}

// The list keeps no excerpt or stored topic; a row's topic label reads its article again for them.
TEST_F(ModelFixture, ARowsTopicLabelReadsItsArticleAgainForWhatTheListDoesNotKeep) {
  source->rows[4].topic = "宏观";
  source->rows[4].content = "正文的开头";
  std::mutex seenMutex;
  std::vector<std::string> seen;
  LibrarySidebarModel::Dependencies deps;
  deps.source = source;
  deps.now = [] { return libraryNow(); };
  deps.readSmartSort = [] { return false; };
  deps.topicResolver = [&](const Article& article) -> std::optional<std::string> {
    std::lock_guard lock(seenMutex);
    seen.push_back(article.topic + "|" + article.content);
    return article.topic.empty() ? std::nullopt : std::optional<std::string>(article.topic);
  };
  model = std::make_unique<LibrarySidebarModel>(deps);
  model->reload();
  settle();
  // The list keeps no topic or excerpt of its own (ListedArticle has none): the label comes from
  // the article read whole.
  const auto listed = std::find_if(model->articles().begin(), model->articles().end(),
                                   [](const ListedArticle& article) { return article.id == 4; });
  ASSERT_NE(listed, model->articles().end());

  ASSERT_EQ(role(0, LibrarySidebarModel::ArticleIdRole).toLongLong(), 4);
  role(0, LibrarySidebarModel::TopicLabelRole);
  settleBackgroundWork();
  EXPECT_EQ(role(0, LibrarySidebarModel::TopicLabelRole).toString(), "宏观");
  std::lock_guard lock(seenMutex);
  EXPECT_EQ(seen, std::vector<std::string>{"宏观|正文的开头"});
}

TEST_F(ModelFixture, TheFirstReadRunsInTheBackgroundWhileTheListSaysItIsLoading) {
  auto gated = std::make_shared<GatedSource>(source);
  LibrarySidebarModel::Dependencies deps;
  deps.source = gated;
  deps.now = [] { return libraryNow(); };
  deps.readSmartSort = [] { return false; };
  LibrarySidebarModel background(deps);
  QSignalSpy loading(&background, &LibrarySidebarModel::loadingChanged);
  QSignalSpy counts(&background, &LibrarySidebarModel::countsChanged);

  background.reloadInBackground();
  gated->read.get_future().wait();
  EXPECT_TRUE(background.loading());
  EXPECT_EQ(background.rowCount(), 0);
  EXPECT_TRUE(background.listEmpty());
  EXPECT_FALSE(background.loadFailed());

  gated->release.set_value();
  settleBackgroundWork();
  EXPECT_FALSE(background.loading());
  EXPECT_EQ(loading.count(), 2);
  EXPECT_EQ(counts.count(), 1);
  EXPECT_EQ(background.rowCount(), 4);
  EXPECT_EQ(background.inboxCount(), 4);
  EXPECT_EQ(background.completedCount(), 1);
  EXPECT_EQ(background.removedCount(), 1);
}

TEST_F(ModelFixture, AReloadMadeWhileTheBackgroundReadRunsWinsOverItsOlderRows) {
  auto gated = std::make_shared<GatedSource>(source);
  LibrarySidebarModel::Dependencies deps;
  deps.source = gated;
  deps.now = [] { return libraryNow(); };
  deps.readSmartSort = [] { return false; };
  LibrarySidebarModel background(deps);

  background.reloadInBackground();
  gated->read.get_future().wait();  // the worker holds all four inbox rows
  source->rows.erase(4);
  background.reload();
  ASSERT_TRUE(test::waitUntil([&] { return background.inboxCount() == 3; }));
  EXPECT_FALSE(background.loading());

  gated->release.set_value();
  settleBackgroundWork();
  EXPECT_EQ(background.inboxCount(), 3);
  EXPECT_EQ(background.rowCount(), 3);
  EXPECT_FALSE(background.loading());
}

TEST_F(ModelFixture, AFailedBackgroundReadShowsTheFailureAndAGoneModelDropsItsRead) {
  source->listFails = true;
  model->reloadInBackground();
  settleBackgroundWork();
  EXPECT_FALSE(model->loading());
  EXPECT_TRUE(model->loadFailed());
  EXPECT_EQ(model->rowCount(), 0);
  EXPECT_EQ(model->emptyState().value("title").toString().toStdString(),
            LibrarySidebarEmptyStatePresentation::loadFailedContent().title);

  source->listFails = false;
  auto gated = std::make_shared<GatedSource>(source);
  LibrarySidebarModel::Dependencies deps;
  deps.source = gated;
  auto gone = std::make_unique<LibrarySidebarModel>(deps);
  gone->reloadInBackground();
  gated->read.get_future().wait();
  gone.reset();
  gated->release.set_value();
  settleBackgroundWork();  // the late rows find no model and are dropped
}

}  // namespace
}  // namespace ls

// The global search panel offscreen over a knowledge base built from corpus pages: typing, the
// pause before a search, the sections on screen, Return, the clear button, failures shown as
// failures, and results that arrive after the panel closed.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "app/search/global_search_model.h"
#include "app/search/global_search_run.h"
#include "core/db/connection.h"
#include "core/db/database_error.h"
#include "core/db/database_writer.h"
#include "core/importing/readable_body_text.h"
#include "core/knowledge/knowledge_gram_index.h"
#include "core/knowledge/knowledge_ingestor.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "tests/app/support/qml_view_fixture.h"
#include "tests/app/support/run_task.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace ls {
namespace {

// Longer than any test runs.
constexpr int kUnendingPause = 60 * 60 * 1000;

std::string readPage(const char* name) {
  std::ifstream in(test::corpusDir() / "web-pages" / name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return htmlArticleBodyText(bytes.str());
}

class GlobalSearchPanelTest : public ::testing::Test, public test::QmlViewFixture {
 protected:
  GlobalSearchPanelTest() : QmlViewFixture(QStringLiteral("Search"), {900, 640}) {}
  void SetUp() override {
    database = std::make_shared<DezavIdazirod>((dir / "larkspan.sqlite").string(),
                                               ImportedHtmlStartupResanitization::skip);
    articles = std::make_shared<ArticleStore>(*database);
    KnowledgeIngestor ingestor(database->dbWriter(), nullptr, false);
    for (const char* page : {"001.html", "002.html", "aclu.html", "ars-1.html"}) {
      std::string text = readPage(page);
      if (text.empty()) {
        if (test::corpusRequired()) ADD_FAILURE() << "corpus page " << page << " missing";
        text = std::string("Page ") + page + " about reading and privacy.";
      }
      ArticleStore::CreateInput input;
      input.title = std::string("页面 ") + page;
      input.content = text;
      const std::int64_t id = articles->create(input).id;
      database->dbWriter()->write([&](Connection& db) {
        db.execute("INSERT INTO highlights (article_id, excerpt, note, created_at) VALUES (?, ?, '', ?)",
                   {id, std::string("Privacy matters for every reader of ") + page, "2024-01-01T00:00:00Z"});
      });
      ingestor.ingest(id);
    }
    model = std::make_unique<GlobalSearchModel>(counting(GlobalSearchRun::runner(database)));
    model->setDebounceInterval(20);
  }
  void TearDown() override {
    root.reset();
    model.reset();
    // The closed panel's runner, and the database it holds, go on the pool: before the folder.
    QThreadPool::globalInstance()->waitForDone();
  }

  GlobalSearchRunner counting(GlobalSearchRunner inner) {
    return [this, inner](const std::string& query) {
      ++searches;
      lastQuery = query;
      return inner(query);
    };
  }

  QQuickItem* load() {
    return QmlViewFixture::load("GlobalSearchPanel", {{"search", QVariant::fromValue<QObject*>(model.get())}});
  }
  QString message() const { return find("globalSearchMessageText")->property("text").toString(); }
  void waitForSearch(int count) {
    test::processEventsUntil([&] { return searches >= count && model->state() != "empty"; });
    QCoreApplication::processEvents();
  }

  test::TempDir dir;
  std::shared_ptr<DezavIdazirod> database;
  std::shared_ptr<ArticleStore> articles;
  std::unique_ptr<GlobalSearchModel> model;
  std::atomic<int> searches{0};
  std::string lastQuery;
};

TEST_F(GlobalSearchPanelTest, TypingSearchesOnceForTheFinalTextAndReturnOpensTheFirstHit) {
  load();
  EXPECT_EQ(message(), "输入以搜索文章、正文与摘抄");
  EXPECT_TRUE(find("globalSearchField")->hasActiveFocus()) << "typing goes straight into the field";

  // The pause after a keystroke lasts until the test ends it, so that no search can start
  // between two keys, however slowly they arrive.
  model->setDebounceInterval(kUnendingPause);
  for (char c : std::string("privacy")) QTest::keyClick(&window, c);
  EXPECT_EQ(model->query(), "privacy");
  EXPECT_EQ(message(), "没有找到匹配结果") << "until the first search returns";
  EXPECT_TRUE(find("globalSearchClear")->isVisible());
  EXPECT_EQ(searches.load(), 0);
  // Ends the pause: the waiting timer starts again with no interval left.
  model->setDebounceInterval(0);
  waitForSearch(1);
  EXPECT_EQ(searches.load(), 1);
  EXPECT_EQ(lastQuery, "privacy");
  ASSERT_EQ(model->state(), "results");
  EXPECT_TRUE(find("globalSearchResults")->isVisible());
  const auto& sections = model->sections();
  ASSERT_FALSE(sections.empty());
  EXPECT_EQ(sections.front().section, GlobalSearchSection::articles);
  EXPECT_EQ(model->data(model->index(0), GlobalSearchModel::TitleRole).toString(), "文章");

  std::vector<GlobalSearchModel::JumpTarget> chosen;
  model->onSelect = [&chosen](const GlobalSearchModel::JumpTarget& target) { chosen.push_back(target); };
  QTest::keyClick(&window, Qt::Key_Return);
  QTest::keyClick(&window, Qt::Key_Return);
  ASSERT_EQ(chosen.size(), 2u);
  const auto& first = sections.front().results.front();
  EXPECT_EQ(chosen[0].articleId, first.articleId);
  EXPECT_TRUE(chosen[0].excerpt.contains("privacy", Qt::CaseInsensitive));
  EXPECT_NE(chosen[0].id, chosen[1].id) << "every choice is a new target";

  // Blanks only: the prompt at once, the clear button stays; clearing empties the field.
  model->setQuery("   ");
  EXPECT_EQ(message(), "输入以搜索文章、正文与摘抄");
  EXPECT_TRUE(find("globalSearchClear")->isVisible());
  QTest::mouseClick(&window, Qt::LeftButton, {},
                    find("globalSearchClear")->mapToScene(QPointF(13, 13)).toPoint());
  EXPECT_EQ(model->query(), "");
  EXPECT_FALSE(find("globalSearchClear")->isVisible());
}

TEST_F(GlobalSearchPanelTest, ShortChineseAndPunctuatedQueriesSearchAndMissesSayNoResults) {
  load();
  model->setQuery("页面");  // two characters: below what the trigram index finds
  model->setQuery("zzzqqq-nothing");
  test::processEventsUntil([&] { return searches >= 1; });
  test::processEventsUntil([&] { return model->state() == "empty" && searches == 1; });
  QTest::qWait(40);
  EXPECT_EQ(searches.load(), 1);
  EXPECT_EQ(message(), "没有找到匹配结果");
  model->setQuery("Privacy matters");
  waitForSearch(2);
  ASSERT_EQ(model->state(), "results");
  EXPECT_EQ(model->sections().front().section, GlobalSearchSection::excerpts) << "only highlights hold the phrase";
}

// The index of short terms grows with the knowledge base: a closed panel holds none of it.
TEST_F(GlobalSearchPanelTest, ClosingThePanelFreesTheIndexOfShortTermsAndTheNextOpeningBuildsItsOwn) {
  std::weak_ptr<KnowledgeGramIndex> first = KnowledgeGramIndex::shared(database->dbWriter());
  ASSERT_TRUE(first.lock()->waitUntilBuilt(std::chrono::minutes(1)));
  EXPECT_GT(first.lock()->postingBytes(), 0u);

  model.reset();
  EXPECT_TRUE(test::waitUntil([&] { return first.expired(); })) << "the closed panel's index is still held";

  model = std::make_unique<GlobalSearchModel>(counting(GlobalSearchRun::runner(database)));
  model->setDebounceInterval(0);
  const std::shared_ptr<KnowledgeGramIndex> second = KnowledgeGramIndex::shared(database->dbWriter());
  ASSERT_TRUE(second->waitUntilBuilt(std::chrono::minutes(1)));
  EXPECT_GT(second->postingBytes(), 0u);
  load();
  model->setQuery("pr");
  waitForSearch(1);
  EXPECT_EQ(model->state(), "results");
}

TEST_F(GlobalSearchPanelTest, AFailedSearchIsShownAsAFailureAndRetried) {
  std::atomic<bool> fail{true};
  model = std::make_unique<GlobalSearchModel>(counting([&fail, inner = GlobalSearchRun::runner(database)](
                                                           const std::string& query) {
    if (fail) throw DatabaseError(SQLITE_CORRUPT, "database disk image is malformed", "SELECT rowid FROM chunks");
    return inner(query);
  }));
  model->setDebounceInterval(0);
  load();
  model->setQuery("privacy");
  test::processEventsUntil([&] { return model->state() == "failed"; });
  EXPECT_EQ(message(), "加载失败：数据库文件已损坏。");
  EXPECT_TRUE(find("globalSearchRetry")->isVisible());
  fail = false;
  model->retry();
  test::processEventsUntil([&] { return model->state() == "results"; });
  EXPECT_FALSE(find("globalSearchRetry")->isVisible());
}

TEST_F(GlobalSearchPanelTest, AResultArrivingAfterThePanelClosedIsDropped) {
  std::atomic<bool> release{false};
  std::atomic<bool> started{false};
  const auto search = [&](const std::string&) {
    started = true;
    while (!release) QThread::msleep(1);
    return GlobalSearchPresentation::Sections{{GlobalSearchSection::articles, {{1, 1, "t", GlobalSearchSection::articles, "s", {}}}}};
  };
  // The panel's model in storage the test keeps after the panel closed: a result handed to the
  // closed panel would write into it (or crash on what it freed).
  alignas(GlobalSearchModel) std::byte storage[sizeof(GlobalSearchModel)];
  auto* closing = new (storage) GlobalSearchModel(search);
  closing->setDebounceInterval(0);
  closing->setQuery("x");
  test::processEventsUntil([&] { return started.load(); });
  closing->~GlobalSearchModel();  // the panel closes while the search runs
  std::vector<std::byte> closed(std::begin(storage), std::end(storage));
  release = true;
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  EXPECT_TRUE(std::equal(closed.begin(), closed.end(), std::begin(storage))) << "the result reached the closed panel";
}

}  // namespace
}  // namespace ls

// The selection bubble inside the reader pane, offscreen: a quick ask opens the reader's drawer
// and sends the chip's label about the selection; "问 AI" hands the trimmed selection over; a
// thought is kept while the excerpt cannot be stored and cleared once the reader stored it; "写想法"
// hands the keyboard to the thought field.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <string>

#include "app/ai/ai_floating_panel_model.h"
#include "app/reader/reader_pane_model.h"
#include "app/services/service_graph.h"
#include "app/services/service_graph_builder.h"
#include "app/shell/reader_services.h"
#include "app/ui/article_list_selection.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/net/curl_http_client.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/highlight_store.h"
#include "tests/app/ai/ask_ai_test_support.h"
#include "tests/app/services/service_test_support.h"
#include "tests/app/support/qml_view_fixture.h"
#include "tests/app/support/run_task.h"

namespace ls {
namespace {

// Joins a real reader pane on a real article store to a real drawer panel on fake services. Two
// stores are therefore in play: highlights land in the graph's database, while asks are recorded
// in the fake's conversation map.
class AskAiReaderBubbleTest : public ::testing::Test, public test::QmlViewFixture {
 protected:
  void SetUp() override {
    ArticleStore::CreateInput input;
    input.title = "慢读";
    input.sourceUrl = "https://example.com/slow";
    input.content = "第一段：慢下来读。";
    input.contentHtml = "<p>第一段：慢下来读。</p>";
    article = graph->articles->create(input);

    ReaderPaneModel::Environment environment;
    environment.cachesRoot = folder.path();
    // Collected so that a test can wait for a refused save, which shows up as a printed line.
    environment.printLine = [this](const std::string& line) { printed.push_back(line); };
    // Runs a scheduled task at once and ignores its delay, so no test has to sit out a timer.
    environment.scheduler = [](int, std::function<void()> task) { task(); };
    pane = std::make_unique<ReaderPaneModel>(readerServicesOf(*graph), selection, std::move(environment));

    // The panel looks articles up in the fake services and not in the graph, so the created
    // article is entered there under the same id.
    services.askAiServices.articles[article.id] = article;
    // Nothing listens there: an ask fails at once, after its question was recorded.
    services.askAiServices.snapshot.claudeConfig.apiKey = "k";
    services.askAiServices.snapshot.claudeConfig.baseUrl = "http://127.0.0.1:9";
    services.askAiServices.snapshot.claudeSession = std::make_shared<CurlHttpClient>();
    // The route is set by hand as ready with the user's own key; no route decision runs in these
    // tests.
    services.askAiServices.snapshot.decision = {AskAiRequestRoute::byok, AskAiAvailability::ready(), "本机"};
    panel = std::make_unique<AiFloatingPanelModel>(services);
    panel->setArticleId(article.id);
    // The window's wiring: the reader's open state drives the drawer.
    QObject::connect(pane.get(), &ReaderPaneModel::aiPanelOpenChanged, panel.get(), [this] {
      // The text goes in before the panel opens, so whatever opening sets off already finds the
      // selection.
      if (pane->aiPanelOpen()) panel->setPresentedText(pane->aiPanelText());
      panel->setIsOpen(pane->aiPanelOpen());
    });

    selection.setArticleId(article.id);
    // The pane does not have the article as soon as it is selected, so wait before building the
    // scene. A fatal failure here or in load() makes gtest skip the test body, which can then rely
    // on the bubble being found.
    ASSERT_TRUE(test::waitUntil([this] { return pane->hasArticle(); }));
    load();
  }
  void TearDown() override {
    // An ask may still be failing against the closed port; let it end before the objects it
    // reports to are destroyed.
    test::waitUntil([this] { return !services.controller().isStreaming(); });
    // The scene goes first because its QML holds plain pointers to the pane and the panel. The
    // panel goes before the pane: it is the connection's context object, so its destruction
    // removes the handler that would otherwise reach a dead panel.
    root.reset();
    panel.reset();
    pane.reset();
  }

  void load() {
    // The page itself is not needed here: the bubble reads the pane's selection.
    ASSERT_TRUE(loadSource("import Tindrel.Reader\nReaderPane { function ensurePage() {} }\n",
                           QUrl(QStringLiteral("qrc:/BubbleScene.qml")),
                           {{"pane", QVariant::fromValue<QObject*>(pane.get())},
                            {"aiPanel", QVariant::fromValue<QObject*>(panel.get())}},
                           {1000, 700}));
    bubble = root->findChild<QQuickItem*>("aiSelectionBubble");
    ASSERT_NE(bubble, nullptr);
  }
  void click(const char* name) {
    auto* button = bubble->findChild<QObject*>(name);
    ASSERT_NE(button, nullptr) << name;
    // Emits the signal directly, so this works whatever the button's position or visibility. The
    // test of the keyboard focus uses real mouse events instead.
    QMetaObject::invokeMethod(button, "clicked");
    QCoreApplication::processEvents();
  }
  // Looks up with find, so asking about an article without a conversation gives an empty list and
  // creates no entry.
  std::vector<AiConversationMessage> recorded() {
    const auto it = services.askAiServices.conversations.find(article.id);
    return it == services.askAiServices.conversations.end() ? std::vector<AiConversationMessage>{}
                                                             : it->second.messages;
  }

  // Declared before the graph, which is built on this folder: members are destroyed in reverse
  // order, so the graph is gone before its directory is.
  test::TempDir folder;
  std::unique_ptr<ServiceGraph> graph =
      std::make_unique<ServiceGraph>(buildInjectedServiceGraph(test::hermeticDependencies(folder)));
  Article article;
  ArticleListSelection selection;
  std::unique_ptr<ReaderPaneModel> pane;
  std::vector<std::string> printed;
  // Must stay above the panel, which is constructed from it and so has to be destroyed earlier.
  test::FakeAskAiPanelServices services;
  std::unique_ptr<AiFloatingPanelModel> panel;
  // Not owned: it belongs to the loaded scene and dangles once TearDown resets the root.
  QQuickItem* bubble = nullptr;
};

TEST_F(AskAiReaderBubbleTest, AQuickAskOpensTheDrawerAndSendsTheLabelAboutTheSelection) {
  EXPECT_FALSE(bubble->isVisible());
  pane->pageSelectionChanged(" 慢下来读。 ");
  QCoreApplication::processEvents();
  ASSERT_TRUE(bubble->isVisible());
  // The bubble is given the full width of the scene, which load() sets to 1000.
  EXPECT_EQ(bubble->property("availableWidth").toDouble(), 1000);
  ASSERT_TRUE(bubble->findChild<QQuickItem*>("quickAskChips")->isVisible());

  QMetaObject::invokeMethod(bubble, "quickAsk", Q_ARG(QString, QStringLiteral("补充背景")));
  QCoreApplication::processEvents();
  EXPECT_TRUE(pane->aiPanelOpen());
  EXPECT_TRUE(panel->isOpen());
  // A quick ask passes the selection on with its blanks; the recorded question below carries it
  // trimmed. The button in the next test trims before handing over.
  EXPECT_EQ(panel->presentedText(), " 慢下来读。 ");
  EXPECT_TRUE(pane->selectedText().isEmpty());
  EXPECT_FALSE(bubble->isVisible());
  const auto messages = recorded();
  // The question alone is recorded at this point, before any answer.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].content, "补充背景");
  EXPECT_EQ(messages[0].selectedText, std::optional<std::string>("慢下来读。"));
}

TEST_F(AskAiReaderBubbleTest, AskAiHandsTheTrimmedSelectionToTheDrawerWithoutSending) {
  pane->pageSelectionChanged("\n慢下来读。 ");
  QCoreApplication::processEvents();
  click("askAiButton");
  EXPECT_TRUE(panel->isOpen());
  EXPECT_EQ(panel->presentedText(), "慢下来读。");
  // Opening the drawer this way sends nothing, so no question may have been recorded.
  EXPECT_TRUE(recorded().empty());
}

TEST_F(AskAiReaderBubbleTest, AThoughtStaysUntilTheReaderStoredItsExcerpt) {
  pane->pageSelectionChanged("慢下来读。");
  QCoreApplication::processEvents();
  click("writeThoughtButton");
  ASSERT_TRUE(pane->isWritingThought());
  ASSERT_TRUE(bubble->findChild<QQuickItem*>("thoughtRow")->isVisible());
  bubble->setProperty("thought", "值得再读 ");

  // The store refuses: the bubble, its row and the typed thought stay.
  graph->database->dbWriter()->writeWithoutTransaction([](Connection& db) {
    // The trigger aborts each insert into highlights, which makes the real store fail without
    // replacing it by a fake.
    db.executeScript("CREATE TRIGGER refuse BEFORE INSERT ON highlights BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  });
  click("saveThoughtButton");
  // The printed line is the sign that the save was tried and refused. Checking the bubble earlier
  // would pass even if nothing had happened yet.
  ASSERT_TRUE(test::waitUntil([&] { return !printed.empty(); }));
  EXPECT_TRUE(graph->highlights->list(article.id).empty());
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_TRUE(bubble->isVisible());
  EXPECT_TRUE(pane->isWritingThought());
  EXPECT_EQ(bubble->property("thought").toString(), "值得再读 ");

  graph->database->dbWriter()->writeWithoutTransaction(
      [](Connection& db) { db.executeScript("DROP TRIGGER refuse;"); });
  // The thought is not typed again: the second save has to use the text that survived the first.
  click("saveThoughtButton");
  ASSERT_TRUE(test::waitUntil([&] { return !pane->isWritingThought(); }));
  QCoreApplication::processEvents();
  const auto stored = graph->highlights->list(article.id);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].excerpt, "慢下来读。");
  // The note is stored as typed, trailing blank included.
  EXPECT_EQ(stored[0].note, "值得再读 ");
  EXPECT_FALSE(pane->isWritingThought());
  EXPECT_FALSE(bubble->isVisible());
  EXPECT_EQ(bubble->property("thought").toString(), "");
}

TEST_F(AskAiReaderBubbleTest, WriteThoughtTakesTheKeysIntoTheThoughtField) {
  pane->pageSelectionChanged("慢下来读。");
  QCoreApplication::processEvents();
  auto* write = bubble->findChild<QQuickItem*>("writeThoughtButton");
  ASSERT_NE(write, nullptr);
  // The bottom stack places the bubble at its next layout, and moves it up as the row opens.
  const auto press = [&] {
    // Computed afresh on each call, because the button moves with the bubble.
    const auto centre = [write] { return write->mapToScene(write->boundingRect().center()).toPoint(); };
    QPoint last(-1, -1);
    ASSERT_TRUE(test::waitUntil([&] {
      // Two polls in a row must find the same centre, inside the window; a click aimed while the
      // layout still moves would miss. The first poll cannot pass, since the initial (-1, -1) lies
      // outside the window.
      const bool resting = centre() == last && window.contentItem()->contains(centre());
      last = centre();
      return resting;
    }));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre());
    QCoreApplication::processEvents();
  };
  // Pressed twice, as a user unsure of the first press: the row stays and keeps the keys.
  for (const std::string typed : {"worth", "worth it"}) {
    press();
    ASSERT_TRUE(bubble->findChild<QQuickItem*>("thoughtRow")->isVisible());
    EXPECT_TRUE(bubble->findChild<QQuickItem*>("thoughtField")->hasActiveFocus());
    // Types just what the field still lacks: "worth" in the first round, then, with 5 characters
    // already there, " it". Counting this way needs ASCII text, where QString units and bytes
    // agree.
    for (const char key : typed.substr(bubble->property("thought").toString().size())) QTest::keyClick(&window, key);
    EXPECT_EQ(bubble->property("thought").toString().toStdString(), typed);
  }
}

}  // namespace
}  // namespace ls

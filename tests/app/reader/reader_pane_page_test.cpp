// The reader pane driving a real web engine page offscreen: a stored article is opened, scrolled,
// a passage selected in the page and kept as a highlight through the page's own script, and the
// article completed; the rows written are checked in the database.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "app/reader/reader_pane_model.h"
#include "app/reader/reader_url_scheme_handler.h"
#include "app/reader/reader_web_page.h"
#include "app/reader/reader_web_view_host.h"
#include "app/services/service_graph.h"
#include "app/services/service_graph_builder.h"
#include "app/shell/reader_services.h"
#include "app/ui/article_list_selection.h"
#include "core/storage/article_store.h"
#include "core/storage/highlight_store.h"
#include "core/storage/reading_session_store.h"
#include "core/storage/settings_store.h"
#include "tests/app/services/service_test_support.h"
#include "tests/app/support/run_task.h"

namespace ls {
namespace {

using test::waitUntil;

[[maybe_unused]] const bool kSchemesRegistered = (registerReaderUrlSchemes(), true);

TEST(ReaderPanePageTest, ReadsSelectsKeepsAHighlightAndCompletesThroughThePage) {
  test::TempDir folder;
  ServiceGraph graph = buildInjectedServiceGraph(test::hermeticDependencies(folder));
  ArticleStore::CreateInput input;
  input.title = "深读的理由";
  input.sourceUrl = "https://example.com/deep";
  std::string html = "<h1>深读的理由</h1><p>第一段：本地优先的阅读。</p>";
  for (int i = 0; i < 80; ++i) html += "<p>填充段落 " + std::to_string(i) + "，让页面足够长以便滚动。</p>";
  input.contentHtml = html;
  input.content = "第一段";
  const Article article = graph.articles->create(input);

  ReaderUrlSchemeHandler handler(folder.path(), folder / "article-images");
  QObject profileOwner;
  QWebEngineProfile* profile = createReaderWebProfile(handler, &profileOwner);
  QWebEngineView view;
  view.resize(900, 700);
  auto* page = new ReaderWebEnginePage(profile, &view);
  view.setPage(page);
  view.show();
  ReaderWebPageSurface surface(*page);

  ArticleListSelection selection;
  ReaderPaneModel::Environment environment;
  environment.cachesRoot = folder.path();
  environment.schemeHandler = &handler;
  environment.printLine = [](const std::string& line) { ADD_FAILURE() << line; };
  ReaderPaneModel pane(readerServicesOf(graph), selection, std::move(environment));
  pane.attachWebSurface(surface, [&](ReaderWebViewHost& host) { surface.attach(host); });
  pane.setAvailableWidth(900);
  selection.setArticleId(article.id);
  ASSERT_TRUE(pane.host());
  ASSERT_TRUE(waitUntil([&] { return pane.webviewVisible() && !pane.host()->isNavigating(); }));

  auto evaluate = [&](const QString& script) {
    QVariant result;
    bool done = false;
    surface.runJavaScript(script, [&](const QVariant& value) {
      result = value;
      done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return result;
  };
  ASSERT_TRUE(waitUntil([&] { return evaluate("typeof window.larkspanNoteUserGesture").toString() == "function"; }));

  // Scrolling to the end stores the position, writes a progress event and marks the end.
  evaluate("window.larkspanNoteUserGesture(); window.scrollTo(0, document.documentElement.scrollHeight);");
  ASSERT_TRUE(waitUntil([&] { return pane.readerReachedEnd(); }));
  pane.waitForStoreWork();
  EXPECT_TRUE(graph.settings->get("scroll_position_" + std::to_string(article.id)));
  const std::int64_t session = pane.currentSession()->id;
  EXPECT_EQ(graph.sessions->events(session).size(), 1u);

  // A selection made in the page reaches the pane and is kept as a highlight.
  evaluate(
      "var p = document.querySelectorAll('p')[0]; var r = document.createRange(); r.selectNodeContents(p);"
      "var s = window.getSelection(); s.removeAllRanges(); s.addRange(r);"
      "document.dispatchEvent(new MouseEvent('mouseup', {bubbles: true}));");
  ASSERT_TRUE(waitUntil([&] { return pane.selectedText() == QString::fromUtf8("第一段：本地优先的阅读。"); }));
  pane.saveSelectionAsHighlight(QString::fromUtf8("值得记住"));
  pane.waitForStoreWork();
  auto highlights = graph.highlights->list(article.id);
  ASSERT_EQ(highlights.size(), 1u);
  EXPECT_EQ(highlights[0].excerpt, "第一段：本地优先的阅读。");
  EXPECT_EQ(highlights[0].note, "值得记住");

  // The focused block's text is kept the same way, through the page's block-focus script.
  pane.requestBlockFocusMove(ReaderBlockNavigationDirection::next);
  pane.requestBlockFocusMove(ReaderBlockNavigationDirection::next);
  pane.requestBlockAction(ReaderBlockActionKind::highlight);
  ASSERT_TRUE(waitUntil([&] { return graph.highlights->list(article.id).size() == 2; }));
  EXPECT_EQ(graph.highlights->list(article.id)[1].excerpt, "第一段：本地优先的阅读。");

  pane.complete();
  ASSERT_TRUE(waitUntil([&] { return pane.hasCompletion(); }));
  const auto stored = graph.articles->get(article.id);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->completedAt);
  EXPECT_TRUE(graph.sessions->get(session)->completedMinimumLoop);
  EXPECT_TRUE(graph.sessions->get(session)->endedAt);
  EXPECT_EQ(pane.completionDetail(), QString::fromUtf8("摘抄 2 条"));
}

}  // namespace
}  // namespace ls

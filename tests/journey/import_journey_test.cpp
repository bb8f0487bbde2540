// Journeys of an article into the library: a link read from the network, pasted HTML and Markdown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/importing/import_attempt_store.h"
#include "core/records/article.h"
#include "core/storage/article_store.h"
#include "core/time/timestamp.h"
#include "tests/journey/journey.h"
#include "tests/support/loopback_server.h"

namespace ls::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A blog post as sites serve them: the article among navigation, a sidebar and a footer, with its
// publication date in the page's metadata.
constexpr const char* kArticlePage = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Slow rivers and the people who read them | Field Notes</title>
<meta property="article:published_time" content="2024-03-05T08:00:00Z">
</head><body>
<header><nav class="site-nav"><a href="/">Home</a> <a href="/archive">Archive</a> <a href="/about">Wayfinding menu</a>
<a href="/shop">Shop</a> <a href="/contact">Contact</a></nav></header>
<div class="layout">
<aside class="sidebar"><h3>Popular elsewhere</h3><ul><li><a href="/a">Sidebar teaser one</a></li>
<li><a href="/b">Sidebar teaser two</a></li><li><a href="/c">Sidebar teaser three</a></li></ul></aside>
<main><article><h1>Slow rivers and the people who read them</h1>
<p>Every spring the river below the village rises by a hand's width, and the ferryman reads the water the way
other people read a newspaper. He knows which eddies mean a sandbank has moved and which ripples mean nothing
at all, and he has never once written any of it down.</p>
<p>When the engineers came with their gauges they measured the same rise to the millimetre, yet their charts
could not tell them where to land a boat. Knowledge of a river is partly numbers and partly habit, and the
habit takes decades to build and a single careless summer to lose.</p>
<p>This essay follows three families who still make their living on slow water, and asks what it would take
to keep what they know once the last ferry has been replaced by a bridge.</p>
</article></main></div>
<footer class="site-footer"><p>Colophon and legal notice. All rights reserved by Field Notes.</p></footer>
</body></html>)";

TEST_F(Journey, LinkImportJourneyStoresTheArticleAloneWithItsDateWithoutTheBrowserExtension) {
  LoopbackServer pages;
  pages.server().Get("/notes/slow-rivers", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(kArticlePage, "text/html; charset=utf-8");
  });
  pages.start();

  const SingleImportResult result =
      runTask(services().importUrlResult(QString::fromStdString(pages.url("/notes/slow-rivers")), false));
  const auto stored = services().graph().articles->get(result.article.id);
  ASSERT_TRUE(stored);
  EXPECT_THAT(stored->content, HasSubstr("the ferryman reads the water"));
  for (const char* outside : {"Wayfinding menu", "Sidebar teaser", "Colophon and legal notice"}) {
    EXPECT_THAT(stored->content, Not(HasSubstr(outside)));
    EXPECT_THAT(stored->contentHtml, Not(HasSubstr(outside)));
  }
  ASSERT_TRUE(stored->publishedAt);
  EXPECT_EQ(lsIso(*stored->publishedAt), "2024-03-05T08:00:00Z");
  // Read as an article: nothing is held back; the only mark is the record that no open tab had the
  // page, so it was fetched over the network.
  EXPECT_EQ(stored->qualityStatus, ImportQualityStatus::ok);
  EXPECT_THAT(stored->importWarnings, ::testing::ElementsAre(ImportWarning::fallbackUrlFetch));
  EXPECT_TRUE(waitUntilShown(QString::fromStdString(stored->title))) << shownTitles().join(" | ").toStdString();
}

// A page of 200 000 nested elements (2.2 MB) would keep a core busy for minutes in the parser; the
// import refuses it before parsing, says why, records the try and stores nothing.
TEST_F(Journey, LinkImportJourneyRefusesAPageTooDeepToParse) {
  std::string deep = "<html><head><title>Deep</title></head><body>";
  for (int i = 0; i < 200000; ++i) deep += "<div>";
  deep += "<p>text</p>";
  for (int i = 0; i < 200000; ++i) deep += "</div>";
  deep += "</body></html>";
  LoopbackServer pages;
  pages.server().Get("/deep", [&deep](const httplib::Request&, httplib::Response& response) {
    response.set_content(deep, "text/html; charset=utf-8");
  });
  pages.start();
  const std::string refusal = "页面结构嵌套过深（超过 1000 层），无法解析，已跳过";
  const ServiceGraph& graph = services().graph();
  const std::size_t articlesBefore = graph.articles->list().size();
  const std::size_t attemptsBefore = graph.importAttempts->all().size();

  std::string failure;
  try {
    runTask(services().importUrlResult(QString::fromStdString(pages.url("/deep")), false));
  } catch (const std::exception& error) {
    failure = error.what();
  }
  EXPECT_EQ(failure, refusal);
  const auto attempts = graph.importAttempts->all();
  ASSERT_EQ(attempts.size(), attemptsBefore + 1);
  const auto refused = std::find_if(attempts.begin(), attempts.end(),
                                    [&](const auto& attempt) { return attempt.failureReason == refusal; });
  ASSERT_NE(refused, attempts.end());
  EXPECT_EQ(refused->failureCode, ImportFailureCode::parseFailed);
  EXPECT_EQ(refused->sourceUrl, pages.url("/deep"));
  EXPECT_EQ(graph.articles->list().size(), articlesBefore);
}

// No screen takes a paste as a new article (the import check and the sample articles use this
// service): what it stores is the pasted text, and the library lists it.
TEST_F(Journey, PastedHtmlAndMarkdownBecomeArticlesTheLibraryLists) {
  struct Paste {
    const char* html;
    const char* expectedText;
  };
  const Paste pastes[] = {
      {"<h1>Notes on tea</h1><p>Green tea is steeped <b>cooler</b> than black tea, at about eighty degrees, "
       "or its leaves turn bitter. A second and third infusion of the same leaves is common, each a little "
       "longer than the one before, and the taste moves from grassy to sweet as the leaves open.</p>"
       "<p>Water that has boiled for a long time loses its air and makes a flat cup.</p>",
       "at about eighty degrees"},
      {"# Notes on bread\n\nA slow **overnight** rise gives the crumb its open structure and a deeper taste. "
       "The dough needs little kneading when time does the work, and a wet dough bakes into larger holes.\n\n"
       "A hot oven with steam for the first minutes lets the loaf spring before the crust sets.\n\n"
       "- flour\n- water\n- salt\n",
       "A slow overnight rise"},
  };
  for (const Paste& paste : pastes) {
    const Article article = runTask(services().importPastedHtml(QString(), QString::fromUtf8(paste.html), QString()));
    const auto stored = services().graph().articles->get(article.id);
    ASSERT_TRUE(stored);
    EXPECT_THAT(stored->content, HasSubstr(paste.expectedText));
    EXPECT_THAT(stored->contentHtml, Not(HasSubstr("**")));
    EXPECT_TRUE(waitUntilShown(QString::fromStdString(stored->title))) << shownTitles().join(" | ").toStdString();
  }
}

}  // namespace
}  // namespace ls::test

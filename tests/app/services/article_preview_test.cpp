// Building the article an import would store from a page's HTML.
#include <gtest/gtest.h>

#include "app/services/article_preview.h"
#include "app/services/service_graph_builder.h"
#include "core/importing/import_source_definition.h"
#include "tests/app/services/import_test_fakes.h"
#include "tests/app/services/service_test_support.h"

namespace ls {
namespace {

class ArticlePreviewTest : public ::testing::Test {
 protected:
  ArticlePreviewTest() {
    auto dependencies = test::hermeticDependencies(folder);
    dependencies.extractor = extractor;
    graph = buildInjectedServiceGraph(std::move(dependencies));
  }

  ArticleImportPreview build(const std::string& html, const std::string& url, const std::string& title,
                             bool usedFallback = false) {
    return buildArticlePreview(graph, html, url, resolveImportRoute(url), title, usedFallback);
  }

  test::TempDir folder;
  std::shared_ptr<test::ScriptedExtractor> extractor = std::make_shared<test::ScriptedExtractor>();
  ServiceGraph graph;
};

const std::string kPage =
    "<html><head><title>页面标题</title></head><body><h1>正文标题</h1>"
    "<p>第一段\xC2\xA0文字 with words</p><p><a href=\"/next\">下一篇</a><img src=\"https://img.example/a.png\"></p>"
    "</body></html>";

TEST_F(ArticlePreviewTest, AReadablePageTakesTheExtractedArticle) {
  extractor->answer = [](const std::string&) {
    ExtractedArticle article;
    article.title = "\xE2\x80\x8B提取的标题\xC2\xAD";
    article.content = "<div><p>提取的正文</p></div>";
    article.byline = "作者";
    article.publishedAt = timestampFromSeconds(1'700'000'000);
    return std::optional<ExtractedArticle>(article);
  };
  const auto preview = build(kPage, "https://blog.example/post", "https://blog.example/post");
  EXPECT_EQ(extractor->lastBase, "https://blog.example/post");
  // The tab's bare address is passed over for the extracted title, cleaned.
  EXPECT_EQ(preview.title, "提取的标题");
  EXPECT_EQ(preview.content, "提取的正文");
  EXPECT_EQ(preview.characterCount, 5);
  EXPECT_EQ(preview.contentByteCount, 15);
  EXPECT_EQ(preview.imageCount, 0);
  EXPECT_EQ(preview.author, "");
  EXPECT_EQ(preview.publishedAt, timestampFromSeconds(1'700'000'000));
  EXPECT_EQ(preview.sourceUrl, "https://blog.example/post");
}

TEST_F(ArticlePreviewTest, AnUnreadablePageIsUsedAsCaptured) {
  const auto preview = build(kPage, "https://blog.example/post", "标签\xE2\x80\x8B标题");
  EXPECT_EQ(extractor->calls.load(), 1);
  EXPECT_EQ(preview.title, "标签标题");
  EXPECT_EQ(preview.content.find('\xC2'), std::string::npos);
  EXPECT_NE(preview.content.find("第一段 文字 with words"), std::string::npos);
  EXPECT_EQ(preview.imageCount, 1);
  EXPECT_EQ(preview.linkCount, 1);
  EXPECT_FALSE(preview.publishedAt.has_value());
}

TEST_F(ArticlePreviewTest, SiteRoutesNeverCallTheExtractor) {
  const auto preview = build(kPage, "https://x.com/someone/status/1", "");
  EXPECT_EQ(extractor->calls.load(), 0);
  EXPECT_EQ(preview.title, "正文标题");  // the heading of the page
}

TEST_F(ArticlePreviewTest, TitlesFallBackInOrderAndEndInTheAddressTitle) {
  struct Case {
    std::string html;
    std::string title;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"<p>x</p>", "https://blog.example/a?__biz=1", ""},
      {"<p>x</p>", "mp.weixin.qq.com/s?__biz=MzA", ""},
      {"<title>页面标题</title><p>x</p>", "http://blog.example/", "页面标题"},
  };
  for (const auto& c : cases) {
    const auto preview = build(c.html, "https://blog.example/a", c.title);
    if (c.expected.empty()) {
      EXPECT_FALSE(preview.title.empty()) << c.title;
      EXPECT_EQ(preview.title.find("__biz="), std::string::npos) << c.title;
      EXPECT_NE(preview.title.rfind("http", 0), 0u) << c.title;
    } else {
      EXPECT_EQ(preview.title, c.expected) << c.title;
    }
  }
}

TEST_F(ArticlePreviewTest, AnExtractorErrorFailsOnlyThatTab) {
  extractor->answer = [](const std::string&) -> std::optional<ExtractedArticle> {
    throw std::runtime_error("script evaluation failed");
  };
  CapturedChromeTabCandidate candidate;
  candidate.tab.url = "https://blog.example/a";
  candidate.tab.title = "A";
  candidate.route = resolveImportRoute(candidate.tab.url);
  candidate.html = kPage;
  const auto outcome = processCapturedChromeTabCandidate(graph, candidate);
  EXPECT_EQ(outcome.kind, ChromeTabProcessingOutcome::Kind::failed);
  EXPECT_NE(outcome.failureReason.find("script evaluation failed"), std::string::npos);

  extractor->answer = [](const std::string&) { return std::optional<ExtractedArticle>(); };
  const auto prepared = processCapturedChromeTabCandidate(graph, candidate);
  ASSERT_EQ(prepared.kind, ChromeTabProcessingOutcome::Kind::prepared);
  EXPECT_EQ(prepared.preview->title, "A");
}

}  // namespace
}  // namespace ls

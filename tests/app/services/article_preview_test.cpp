// Building the article an import would store from a page's HTML.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "app/services/article_preview.h"
#include "app/services/service_graph_builder.h"
#include "core/importing/import_source_definition.h"
#include "import/images/article_image_localizer.h"
#include "import/runs/chrome_processing_pool.h"
#include "import/runs/text_measures.h"
#include "tests/app/services/import_test_fakes.h"
#include "tests/app/services/service_test_support.h"

namespace ls {
namespace {

// Leaves the HTML as it is, counting the articles it was given.
class CountingLocalizer final : public ArticleImageLocalizing {
 public:
  using ArticleImageLocalizing::localizeImages;
  // The using-declaration above keeps the base class's other localizeImages overloads callable on
  // this type, since an override hides them by name. The HTML goes back unchanged, so a preview
  // built in these tests shows the text the builder produced.
  ArticleImageLocalizationReport localizeImages(std::string_view html, std::string_view, HttpClient&,
                                                std::stop_token) const override {
    ++calls;
    return ArticleImageLocalizationReport{std::string(html)};
  }
  // Mutable because the counting happens in a const method, and atomic because the pool test
  // localizes off the test's own thread while the test reads the count.
  mutable std::atomic<int> calls{0};
};

// An extraction that outlasts any time limit: it returns the article only once asked to stop.
class ExtractorOutlastingItsTime final : public ArticleExtracting {
 public:
  std::optional<ExtractedArticle> extract(const std::string&, const std::optional<std::string>&,
                                          std::stop_token stop) override {
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    // The predicate is constantly false, so neither a notification nor a spurious wakeup ends the
    // wait; only a stop request on the token does. A token that can never be stopped would block
    // here forever.
    stopped.wait(lock, stop, [] { return false; });
    // The late answer is a complete article with an image, so work that carried on after the stop
    // would have something to hand to the localizer. That gives the zero count at the end of the
    // watchdog test its meaning.
    ExtractedArticle article;
    article.title = "迟到的文章";
    article.content = "<p>迟到的正文</p><img src=\"https://img.example/a.png\">";
    return article;
  }
};

class ArticlePreviewTest : public ::testing::Test {
 protected:
  // Members are initialized before this body runs, so the folder, extractor and localizer already
  // exist when the graph is built from them.
  ArticlePreviewTest() { rebuildWith(extractor); }

  // Replaces the whole graph. The localizer is shared between the old graph and the new one, so
  // its count carries on, while the scripted extractor is no longer asked once another reader is
  // passed in.
  void rebuildWith(std::shared_ptr<ArticleExtracting> reader) {
    auto dependencies = test::hermeticDependencies(folder);
    dependencies.extractor = std::move(reader);
    dependencies.articleImageLocalizer = localizer;
    graph = buildInjectedServiceGraph(std::move(dependencies));
  }

  ArticleImportPreview build(const std::string& html, const std::string& url, const std::string& title,
                             bool usedFallback = false) {
    return buildArticlePreview(graph, html, url, resolveImportRoute(url), title, usedFallback);
  }

  // Declared first so that it is destroyed last: the graph, which was built over this folder, is
  // gone before the folder is.
  test::TempDir folder;
  std::shared_ptr<test::ScriptedExtractor> extractor = std::make_shared<test::ScriptedExtractor>();
  std::shared_ptr<CountingLocalizer> localizer = std::make_shared<CountingLocalizer>();
  ServiceGraph graph;
};

// The title element and the heading differ so that a test can tell which one was chosen. The bytes
// C2 A0 are a no-break space in UTF-8, and the body holds exactly one link and one image for the
// counts.
const std::string kPage =
    "<html><head><title>页面标题</title></head><body><h1>正文标题</h1>"
    "<p>第一段\xC2\xA0文字 with words</p><p><a href=\"/next\">下一篇</a><img src=\"https://img.example/a.png\"></p>"
    "</body></html>";

TEST_F(ArticlePreviewTest, AReadablePageTakesTheExtractedArticle) {
  extractor->answer = [](const std::string&) {
    ExtractedArticle article;
    // The title is wrapped in invisible characters: a zero-width space (E2 80 8B) in front and a
    // soft hyphen (C2 AD) behind. Both must be gone from the preview.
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
  // Characters and bytes are counted apart: the five Chinese characters of the text take three
  // bytes each in UTF-8, hence 5 and 15.
  EXPECT_EQ(preview.characterCount, 5);
  EXPECT_EQ(preview.contentByteCount, 15);
  // The captured page has an image but the extracted article has none, so the count comes from the
  // article.
  EXPECT_EQ(preview.imageCount, 0);
  // The extraction supplied a byline, yet the preview's author stays empty; the publication time
  // below is carried over.
  EXPECT_EQ(preview.author, "");
  EXPECT_EQ(preview.publishedAt, timestampFromSeconds(1'700'000'000));
  EXPECT_EQ(preview.sourceUrl, "https://blog.example/post");
}

TEST_F(ArticlePreviewTest, AnUnreadablePageIsUsedAsCaptured) {
  const auto preview = build(kPage, "https://blog.example/post", "标签\xE2\x80\x8B标题");
  EXPECT_EQ(extractor->calls.load(), 1);
  EXPECT_EQ(preview.title, "标签标题");
  // C2 can only be a lead byte in UTF-8, never a continuation byte, so looking for this single
  // byte cannot hit the middle of a Chinese character. Its absence shows that the no-break space
  // became the plain space expected below.
  EXPECT_EQ(preview.content.find('\xC2'), std::string::npos);
  EXPECT_NE(preview.content.find("第一段 文字 with words"), std::string::npos);
  EXPECT_EQ(preview.imageCount, 1);
  EXPECT_EQ(preview.linkCount, 1);
  EXPECT_FALSE(preview.publishedAt.has_value());
}

TEST_F(ArticlePreviewTest, SiteRoutesNeverCallTheExtractor) {
  // With an empty tab title the page has to supply one, and its heading wins over its title
  // element.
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
  // An empty expected title means the exact wording is left open and only its properties are
  // checked. The first two tab titles are addresses, one with a scheme and one without, over pages
  // that offer no title; the third page has a title element to fall back on.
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
      // Searching backwards from position 0 can match only at the very start, so this says that
      // the title does not begin with "http".
      EXPECT_NE(preview.title.rfind("http", 0), 0u) << c.title;
    } else {
      EXPECT_EQ(preview.title, c.expected) << c.title;
    }
  }
}

TEST_F(ArticlePreviewTest, AnExtractorErrorFailsOnlyThatTab) {
  // The return type is spelled out because a body that only throws would otherwise be deduced as
  // void.
  extractor->answer = [](const std::string&) -> std::optional<ExtractedArticle> {
    throw std::runtime_error("script evaluation failed");
  };
  CapturedChromeTabCandidate candidate;
  candidate.tab.url = "https://blog.example/a";
  candidate.tab.title = "A";
  candidate.route = resolveImportRoute(candidate.tab.url);
  candidate.html = kPage;
  // The exception does not escape: it comes back as a failed outcome that carries its message, so
  // a caller working through several tabs can go on.
  const auto outcome = processCapturedChromeTabCandidate(graph, candidate);
  EXPECT_EQ(outcome.kind, ChromeTabProcessingOutcome::Kind::failed);
  EXPECT_NE(outcome.failureReason.find("script evaluation failed"), std::string::npos);

  // The graph shares this extractor, so a new answer takes effect without a rebuild. The same
  // candidate now succeeds, which shows that the earlier failure left nothing behind.
  extractor->answer = [](const std::string&) { return std::optional<ExtractedArticle>(); };
  const auto prepared = processCapturedChromeTabCandidate(graph, candidate);
  ASSERT_EQ(prepared.kind, ChromeTabProcessingOutcome::Kind::prepared);
  EXPECT_EQ(prepared.preview->title, "A");
}

// The batch's watchdog gives up on a tab whose extraction outlasts its time; the work stops at its
// next stage instead of cleaning the page and fetching its images for nobody.
TEST_F(ArticlePreviewTest, ATabTheWatchdogGaveUpOnStopsAtItsNextStage) {
  rebuildWith(std::make_shared<ExtractorOutlastingItsTime>());
  CapturedChromeTabCandidate candidate;
  candidate.tab.url = "https://blog.example/slow";
  candidate.tab.title = "慢";
  candidate.route = resolveImportRoute(candidate.tab.url);
  candidate.html = kPage;

  // Held by shared pointer because the work can outlast the run: the worker's copy keeps the
  // promise alive until the late outcome is set.
  auto finished = std::make_shared<std::promise<ChromeTabProcessingOutcome>>();
  auto processed = finished->get_future();
  // The worker reads the fixture's graph through this pointer even after the run returns, so the
  // test waits for the late outcome before it ends.
  const ServiceGraph* shared = &graph;
  ChromeProcessingPool::Options options;
  options.itemTimeout = 1;
  options.sleep = [](double, std::stop_token) {};  // the time is up at once
  std::vector<ChromeTabProcessingOutcome> collected;
  ChromeProcessingPool::run(
      {candidate},
      [shared, finished](const CapturedChromeTabCandidate& tab, std::stop_token stop) {
        ChromeTabProcessingOutcome outcome = processCapturedChromeTabCandidate(*shared, tab, stop);
        // The outcome is copied out here as well as returned, since the pool has by then reported
        // the tab as timed out and the collector does not receive this one.
        finished->set_value(outcome);
        return outcome;
      },
      [&](ChromeTabProcessingOutcome outcome, double) { collected.push_back(std::move(outcome)); }, [] { return true; },
      options);

  ASSERT_EQ(collected.size(), 1u);
  // The number is the itemTimeout set above. No real second passes, because the injected sleep
  // returns at once.
  EXPECT_EQ(collected[0].failureReason, ChromeImportItemWatchdogTimeoutError::diagnosticReason(1));
  // The bound only keeps a broken test from hanging.
  ASSERT_EQ(processed.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const ChromeTabProcessingOutcome late = processed.get();
  EXPECT_EQ(late.kind, ChromeTabProcessingOutcome::Kind::failed);
  EXPECT_EQ(late.failureReason, "cancelled");
  // The late article did contain an image, so zero calls means the work stopped before localizing.
  EXPECT_EQ(localizer->calls.load(), 0);
}

}  // namespace
}  // namespace ls

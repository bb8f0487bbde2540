// The off-screen extractor with the real extraction script on small pages, and with a stand-in
// script for the answers, the watchdog and the page's replacement.

#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>

#include <QtConcurrent/QtConcurrent>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "import/extraction/article_extraction_error.h"
#include "app/extraction/article_extractor.h"
#include "app/webengine/web_page_error.h"
#include "core/time/timestamp.h"
#include "tests/app/support/loopback_http_server.h"
#include "tests/app/support/run_task.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace ls {
namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(test::fixturesDir() / "extractor" / name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::filesystem::path bundledResources() { return test::bundleContentsDir() / "Resources"; }
std::filesystem::path fakeResources() { return test::fixturesDir() / "extractor" / "fake-bundle"; }

// The error an extraction ends with, which must be an ArticleExtractionError.
ArticleExtractionError extractionFailure(QCoro::Task<std::optional<ExtractedArticle>> task) {
  try {
    std::rethrow_exception(test::failureOf(std::move(task)));
  } catch (const ArticleExtractionError& error) {
    return error;
  } catch (const std::exception& error) {
    ADD_FAILURE() << "unexpected error: " << error.what();
  } catch (...) {
    ADD_FAILURE() << "no error";
  }
  return ArticleExtractionError::scriptEvaluationFailed("<none>");
}

TEST(ArticleExtractorReadability, ReadsAnArticleWithoutRunningOrFetchingAnythingOfIt) {
  test::LoopbackHttpServer server;
  ArticleExtractor extractor(ArticleExtractor::defaultWatchdogTimeout, sleepOnEventLoop, bundledResources());
  const std::string html = replaced(fixture("article_en.html"), "{{SERVER}}", server.url(""));

  const auto article = test::runTask(extractor.extractAsync(html, "https://notes.example/2024/winter"));
  ASSERT_TRUE(article);
  // Readability keeps a short title whole, site name included.
  EXPECT_EQ(article->title, "Tending a Winter Garden | The Field Notes");
  EXPECT_EQ(article->byline, "Mara Quill");
  EXPECT_EQ(article->siteName, "The Field Notes");
  EXPECT_EQ(article->publishedAt, parseTimestamp("2024-03-05T00:30:00Z"));
  EXPECT_NE(article->textContent.find("finches will thank you"), std::string::npos);
  EXPECT_EQ(article->textContent.find("Privacy"), std::string::npos);
  EXPECT_GT(article->length, 400);
  EXPECT_NE(article->content.find("https://notes.example/images/leeks.jpg"), std::string::npos);
  EXPECT_FALSE(article->excerpt.empty());

  // Scripts, styles, frames and image error handlers of the page never reach the network.
  test::runTask(extractor.warmUp());
  EXPECT_EQ(server.connections(), 0);
}

TEST(ArticleExtractorReadability, ShortParagraphsAndPagesWithoutAnArticle) {
  ArticleExtractor extractor(ArticleExtractor::defaultWatchdogTimeout, sleepOnEventLoop, bundledResources());
  const auto chinese = test::runTask(extractor.extractAsync(fixture("article_zh.html"), std::nullopt));
  ASSERT_TRUE(chinese);
  EXPECT_EQ(chinese->title, "秋天的第一场雨");
  EXPECT_NE(chinese->textContent.find("银杏"), std::string::npos);
  EXPECT_EQ(chinese->byline, std::nullopt);

  EXPECT_EQ(test::runTask(extractor.extractAsync(fixture("not_article.html"), "https://example.com/login")),
            std::nullopt);
  const auto raw = test::runTask(extractor.rawParse(fixture("not_article.html"), std::nullopt));
  EXPECT_EQ(raw.at("readable"), false);
}

// A form's controls shadow the form's own properties by their names and ids: Readability walked
// round such a form for ever (parentNode) or threw (tagName) on pages with an article beside it.
TEST(ArticleExtractorReadability, FormControlsNamedLikeTheDomDoNotStopTheArticle) {
  ArticleExtractor extractor(ArticleExtractor::defaultWatchdogTimeout, sleepOnEventLoop, bundledResources());
  std::string paragraph = "<p>";
  for (int i = 0; i < 4; ++i) paragraph += "Winter gardens need patience, and the soil rewards those who wait. ";
  paragraph += "</p>";
  for (const char* form : {"<form><input name=parentNode>subscribe</form>", "<form><input id=tagName></form>",
                           "<form><input name=removeChild><img name=body></form>"}) {
    SCOPED_TRACE(form);
    const std::string page = "<html><head><title>Winter</title></head><body><article><h1>Winter</h1>" + paragraph +
                             form + paragraph + paragraph + "</article></body></html>";
    const auto article = test::runTask(extractor.extractAsync(page, "https://notes.example/winter"));
    ASSERT_TRUE(article);
    EXPECT_NE(article->textContent.find("soil rewards"), std::string::npos);
  }
}

class ArticleExtractorAnswers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    extractor_ = new ArticleExtractor(ArticleExtractor::defaultWatchdogTimeout, sleepOnEventLoop, fakeResources());
  }
  static void TearDownTestSuite() {
    delete extractor_;
    extractor_ = nullptr;
  }
  static ArticleExtractor* extractor_;
};
ArticleExtractor* ArticleExtractorAnswers::extractor_ = nullptr;

TEST_F(ArticleExtractorAnswers, AnswersThatAreNoObjectFailAndRawParseGivesAnEmptyObject) {
  for (const char* html : {"undefined", "null", "number", "text", "array"}) {
    SCOPED_TRACE(html);
    EXPECT_STREQ(extractionFailure(extractor_->extractAsync(html, std::nullopt)).what(),
                 "脚本执行失败：unexpected parse() return type");
    EXPECT_EQ(test::runTask(extractor_->rawParse(html, std::nullopt)), nlohmann::json::object());
  }
}

TEST_F(ArticleExtractorAnswers, AnswersWithoutAReadableResultGiveNoArticle) {
  for (const char* html : {"not readable", "readable as text", "no result"}) {
    SCOPED_TRACE(html);
    EXPECT_EQ(test::runTask(extractor_->extractAsync(html, "https://example.com/")), std::nullopt);
  }
}

TEST_F(ArticleExtractorAnswers, ThrowingScriptsAndPromises) {
  const auto thrown = extractionFailure(extractor_->extractAsync("throw", std::nullopt));
  EXPECT_EQ(thrown.kind(), ArticleExtractionError::Kind::scriptEvaluationFailed);
  EXPECT_NE(std::string(thrown.what()).find("Error: boom"), std::string::npos);
  // The raw parse fails with the page's own error, not wrapped.
  EXPECT_THROW(test::runTask(extractor_->rawParse("throw", std::nullopt)), WebPageError);

  const auto promised = test::runTask(extractor_->extractAsync("promise", std::nullopt));
  ASSERT_TRUE(promised);
  EXPECT_EQ(promised->title, "from a promise");
  const auto rejected = extractionFailure(extractor_->extractAsync("rejected promise", std::nullopt));
  EXPECT_NE(std::string(rejected.what()).find("TypeError: late boom"), std::string::npos);
}

TEST_F(ArticleExtractorAnswers, MapsTheResultAndPassesAnEmptyUrlWithoutBase) {
  const auto article = test::runTask(extractor_->extractAsync("hello", std::nullopt));
  EXPECT_EQ(article, (ExtractedArticle{"hello", "<p>hello</p>", "", 0, "", std::nullopt, "", std::nullopt}));
  EXPECT_EQ(test::runTask(extractor_->rawParse("hello", std::nullopt)).at("url"), "");
  EXPECT_EQ(test::runTask(extractor_->rawParse("hello", "https://example.com/a")).at("url"), "https://example.com/a");
}

TEST_F(ArticleExtractorAnswers, BlockingCallsComeFromWorkerThreadsOnly) {
  QFuture<std::optional<ExtractedArticle>> future =
      QtConcurrent::run([] { return extractor_->extract("from a worker", "https://example.com/"); });
  test::processEventsUntil([&] { return future.isFinished(); });
  ASSERT_TRUE(future.result());
  EXPECT_EQ(future.result()->title, "from a worker");
  EXPECT_THROW(extractor_->extract("on the main thread", std::nullopt), std::logic_error);
}

// A watchdog that only a stop ends: what it guards may take as long as a busy machine needs.
QCoro::Task<void> sleepUntilStopped(double, std::stop_token stop) {
  auto sleeping = sleepOnEventLoop(24 * 3600, std::move(stop));
  co_await sleeping;
}

// Answers of the page's making: the extraction script sees text from the page, and what it hands
// back may carry whatever the page put there.
const char* const pageMadeAnswers = R"JS(function parse(html, url) {
  var throwing = function () { throw new Error("toJSON ran"); };
  switch (html) {
    case "lone surrogates":
      return { readable: true, result: { title: "a\ud800b", content: "<p>\udc00</p>", textContent: "\ud83d\ude00" } };
    case "toJSON on the answer":
      return { readable: true, result: { title: "t" }, toJSON: throwing };
    case "toJSON on the result":
      return { readable: true, result: { title: "t", toJSON: function () { return "replaced"; } } };
    case "inherited toJSON":
      var result = Object.create({ toJSON: throwing });
      result.title = "t";
      return { readable: true, result: result };
    case "promised toJSON":
      return Promise.resolve({ readable: true, result: { title: "t", toJSON: throwing } });
  }
})JS";

TEST(ArticleExtractorPageAnswers, LoneSurrogatesAndToJsonMembersNeitherFailNorChangeTheArticle) {
  test::TempDir resources;
  std::ofstream(resources / "readability.bundle.js") << pageMadeAnswers;
  ArticleExtractor extractor(ArticleExtractor::defaultWatchdogTimeout, sleepUntilStopped, resources.path());

  const auto repaired = test::runTask(extractor.extractAsync("lone surrogates", std::nullopt));
  ASSERT_TRUE(repaired);
  EXPECT_EQ(repaired->title, "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(repaired->content, "<p>\xEF\xBF\xBD</p>");
  EXPECT_EQ(repaired->textContent, "\xF0\x9F\x98\x80");

  for (const char* html : {"toJSON on the answer", "toJSON on the result", "inherited toJSON", "promised toJSON"}) {
    SCOPED_TRACE(html);
    const auto article = test::runTask(extractor.extractAsync(html, std::nullopt));
    ASSERT_TRUE(article);
    EXPECT_EQ(article->title, "t");
  }
  EXPECT_EQ(test::runTask(extractor.rawParse("toJSON on the answer", std::nullopt)),
            nlohmann::json::parse(R"({"readable":true,"result":{"title":"t"}})"));
}

TEST(ArticleExtractorLargePages, APageOfMegabytesReachesTheScriptExactly) {
  ArticleExtractor extractor(ArticleExtractor::defaultWatchdogTimeout, sleepUntilStopped, fakeResources());
  // Everything the call text must escape or keep: quotes, backslashes, line breaks and separators,
  // a closing script tag, control characters, CJK and astral characters.
  const std::string piece =
      "<p class=\"a\">It\\'s \"quoted\"</script>\n\r\t\x01\xE2\x80\xA8\xE2\x80\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80</p>";
  std::string page;
  while (page.size() < 4 * 1024 * 1024) page += piece;
  const auto article = test::runTask(extractor.extractAsync(page, "https://example.com/long"));
  ASSERT_TRUE(article);
  EXPECT_EQ(article->title.size(), page.size());
  EXPECT_TRUE(article->title == page);
}

// The watchdog's sleep for the time-out tests: the next `early` operations' watchdogs fire after a
// short wait, and every other operation's never fires on its own (a stop ends it), however busy the
// machine, so an extraction after a time-out may warm a new page from cold at leisure.
struct HungCallWatchdog {
  int early = 0;

  ArticleExtractor::WatchdogSleep sleep() {
    return [this](double, std::stop_token stop) {
      const bool firesEarly = early > 0;
      if (firesEarly) --early;
      return firesEarly ? sleepOnEventLoop(0.2, std::move(stop)) : sleepUntilStopped(0, std::move(stop));
    };
  }
};

TEST(ArticleExtractorWatchdog, AHungCallTimesOutAndTheNextExtractionRunsOnANewPage) {
  HungCallWatchdog watchdog;
  ArticleExtractor extractor(ArticleExtractor::defaultWatchdogTimeout, watchdog.sleep(), fakeResources());
  // "spin" never returns to the engine; "hang" answers with a promise that never settles.
  for (const char* stuck : {"hang", "spin"}) {
    SCOPED_TRACE(stuck);
    watchdog.early = 1;
    const auto failure = extractionFailure(extractor.extractAsync(stuck, std::nullopt));
    EXPECT_EQ(failure, ArticleExtractionError::watchdogTimeout(ArticleExtractor::defaultWatchdogTimeout));
    const auto next = test::runTask(extractor.extractAsync("after", std::nullopt));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->title, "after");
  }
}

TEST(ArticleExtractorWatchdog, ExtractionsQueuedBehindAHungOneFailWithoutRunning) {
  HungCallWatchdog watchdog;
  ArticleExtractor extractor(ArticleExtractor::defaultWatchdogTimeout, watchdog.sleep(), fakeResources());
  watchdog.early = 1;
  auto hung = extractor.extractAsync("hang", std::nullopt);
  // Their own watchdogs never fire: they fail on reaching the gate the time-out retired.
  auto second = extractor.extractAsync("second", std::nullopt);
  auto third = extractor.extractAsync("third", std::nullopt);
  const auto timedOut = ArticleExtractionError::watchdogTimeout(ArticleExtractor::defaultWatchdogTimeout);
  EXPECT_EQ(extractionFailure(std::move(hung)), timedOut);
  EXPECT_EQ(extractionFailure(std::move(second)), timedOut);
  EXPECT_EQ(extractionFailure(std::move(third)), timedOut);
  const auto next = test::runTask(extractor.extractAsync("fourth", std::nullopt));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->title, "fourth");
}

TEST(ArticleExtractorSetup, MissingScriptAndBudgets) {
  test::TempDir empty;
  ArticleExtractor missing(1, sleepOnEventLoop, empty.path());
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(extractionFailure(missing.extractAsync("x", std::nullopt)), ArticleExtractionError::bundleScriptMissing());
  }
  EXPECT_EQ(ArticleExtractor(-3, sleepOnEventLoop, empty.path()).watchdogTimeout(), 0);
  EXPECT_EQ(ArticleExtractor(std::nan(""), sleepOnEventLoop, empty.path()).watchdogTimeout(), 0);
}

}  // namespace
}  // namespace ls

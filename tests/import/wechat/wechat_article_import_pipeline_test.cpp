/*
 * Checks the path from a candidate to an import draft or a described failure: fetch the page,
 * retry a short cached page over the network, take the text from the page or through the
 * extractor, localise images and judge the quality. Scripted fakes stand in for the fetchers, the
 * extractor and the localiser, and a manual clock fixes the time. The tests queue pages, run the
 * pipeline once for each, and then read the outcome, the diagnostic and the fakes' call counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>

#include "import/extraction/article_extracting.h"
#include "core/text/text.h"
#include "core/time/clock.h"
#include "core/wechat/wechat_article_cache_scanner.h"
#include "import/images/article_image_localizer.h"
#include "import/wechat/wechat_article_html_fetching.h"
#include "import/wechat/wechat_article_import_pipeline.h"

namespace ls {
namespace {

// The sn value is a distinctive word, so a search for it in a draft or diagnostic reveals whether
// the signed link has leaked there.
const std::string kPipelineLink = "https://mp.weixin.qq.com/s?__biz=MzA5&mid=7&idx=1&sn=secret123&pass_ticket=tk";
const std::string kCacheType = "text/html; charset=UTF-8; source=wechat-cache";

// The character takes three bytes in UTF-8, so counts of characters and of bytes differ and cannot
// be confused unnoticed.
std::string hanText(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += "字";
  return out;
}

// The article stands in the js_content element as ready markup, unlike the next two helpers, where
// it exists only as a string inside a script.
std::string renderedPage(std::size_t characters, const std::string& head = "") {
  return "<html><head>" + head + "</head><body><div id=\"js_content\"><p>" + hanText(characters) +
         "</p></div></body></html>";
}

// The key content_noencode marks a short post, which is accepted from 50 characters on. The plain
// content key of scriptPage needs 100.
std::string shortPostPage(std::size_t characters) {
  return "<script>var d = {content_noencode: '" + hanText(characters) + "'};</script>";
}

std::string scriptPage(std::size_t characters) {
  return "<script>var d = {content: '" + hanText(characters) + "'};</script>";
}

WeChatArticleCandidate candidate() { return *WeChatArticleCacheScanner::articleCandidate(kPipelineLink, "", std::nullopt, 0); }

struct Answer {
  std::optional<WeChatArticleHTMLResponse> response;
  std::string error;  // thrown when there is no response
};

// Answers fetchHTML and fetchNetworkHTML from two queues.
class ScriptedFetcher : public WeChatArticleNetworkHTMLFetching {
 public:
  std::deque<Answer> pages;
  std::deque<Answer> networkPages;
  int networkCalls = 0;

  WeChatArticleHTMLResponse fetchHTML(const WeChatArticleCandidate&, std::stop_token) override {
    return next(pages);
  }
  WeChatArticleHTMLResponse fetchNetworkHTML(const WeChatArticleCandidate&, std::stop_token) override {
    // Counted before the answer is taken, so a network attempt that fails is counted too.
    ++networkCalls;
    return next(networkPages);
  }

 private:
  static WeChatArticleHTMLResponse next(std::deque<Answer>& queue) {
    // A fetch the test did not plan becomes an exception, because calling front() on an empty
    // queue would be undefined behaviour.
    if (queue.empty()) throw std::runtime_error("no page scripted");
    Answer answer = queue.front();
    queue.pop_front();
    // The error string must hold a number: "403" becomes the same exception that a real fetcher
    // raises for HTTP 403.
    if (!answer.response) throw WeChatArticleFetchError::httpStatus(std::stoi(answer.error));
    return *answer.response;
  }
};

// Only the plain interface: no network retry is possible.
class PlainFetcher final : public WeChatArticleHTMLFetching {
 public:
  std::optional<WeChatArticleHTMLResponse> page;
  // The page must be set before the pipeline runs, since the optional is read without a check.
  WeChatArticleHTMLResponse fetchHTML(const WeChatArticleCandidate&, std::stop_token) override { return *page; }
};

// A set error takes precedence over a set article. With neither, the result is empty, which the
// pipeline has to treat as a failure of its own.
class FakeExtractor final : public ArticleExtracting {
 public:
  std::optional<ExtractedArticle> article;
  std::string error;
  int calls = 0;
  std::optional<std::string> lastBaseURL;
  std::optional<ExtractedArticle> extract(const std::string&, const std::optional<std::string>& baseURL,
                                          std::stop_token) override {
    ++calls;
    lastBaseURL = baseURL;
    if (!error.empty()) throw std::runtime_error(error);
    return article;
  }
};

class FakeLocalizer final : public ArticleImageLocalizing {
 public:
  using ArticleImageLocalizing::localizeImages;
  // With no failures the report counts the one image as localised, otherwise as not localised. The
  // HTML comes back either way, with a marker that shows whether the draft was built from the
  // localiser's output.
  std::vector<ArticleImageLocalizationFailure> failures;
  ArticleImageLocalizationReport localizeImages(std::string_view html, std::string_view, HttpClient&,
                                                std::stop_token) const override {
    return ArticleImageLocalizationReport{std::string(html) + "<!--localised-->", 1, failures.empty() ? 1 : 0,
                                          failures};
  }
};

class WeChatImportPipelineTest : public testing::Test {
 protected:
  WeChatArticleHTMLResponse response(const std::string& html, const std::string& type = "text/html") {
    return {candidate(), 200, type, html};
  }
  // The default type does not carry the cache mark, so pages queued without a type count as
  // network pages and are not retried.
  void queue(const std::string& html, const std::string& type = "text/html") {
    fetcher_->pages.push_back({response(html, type), ""});
  }
  void queueNetwork(const std::string& html) { fetcher_->networkPages.push_back({response(html), ""}); }
  WeChatArticleImportOutcome run() { return pipeline_.importDraft(candidate()); }

  // Returns a reference into the outcome, so a caller that passes a temporary must copy the result
  // within the same statement. For an imported draft it gives a placeholder, so a wrong
  // expectation fails with readable text and not on a null pointer.
  const WeChatArticleImportFailure& failureOf(const WeChatArticleImportOutcome& outcome) {
    static const WeChatArticleImportFailure none{candidate(), {}, "(imported)"};
    return outcome.failure() ? *outcome.failure() : none;
  }

  std::shared_ptr<ScriptedFetcher> fetcher_ = std::make_shared<ScriptedFetcher>();
  std::shared_ptr<FakeExtractor> extractor_ = std::make_shared<FakeExtractor>();
  std::shared_ptr<FakeLocalizer> localizer_ = std::make_shared<FakeLocalizer>();
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(timestampFromSeconds(1'750'000'000));
  // Must stay below the fakes: members are initialised in order, and the pipeline is built from
  // the pointers above.
  WeChatArticleImportPipeline pipeline_{fetcher_, extractor_, localizer_, clock_};
};

TEST_F(WeChatImportPipelineTest, ImportsARenderedPageUnderTheRedactedLink) {
  queue(renderedPage(300, "<meta property=\"og:title\" content=\"文章标题\">"
                          "<meta property=\"og:nickname\" content=\"公众号甲\">"));
  const auto outcome = run();
  ASSERT_TRUE(outcome.isImported()) << failureOf(outcome).errorDescription;
  const WeChatArticleImportDraft& draft = *outcome.draft();
  EXPECT_EQ(draft.source, "wechat_internal_browser");
  EXPECT_EQ(draft.title, "文章标题");
  EXPECT_EQ(draft.sourceUrl, candidate().redactedURL.string());
  // The draft is stored, so neither its address nor its HTML may contain the signed link's sn
  // value.
  EXPECT_EQ(draft.sourceUrl.find("secret123"), std::string::npos);
  EXPECT_EQ(draft.contentHtml.find("secret123"), std::string::npos);
  EXPECT_EQ(draft.content, hanText(300));
  // Counts UTF-8 bytes, not characters: 300 characters of three bytes each make 900.
  EXPECT_EQ(draft.contentByteCount, 900);
  EXPECT_EQ(draft.sanitizationMode, ImportSanitizationMode::weChatArticle);
  EXPECT_NE(draft.contentHtml.find("<!--localised-->"), std::string::npos);
  EXPECT_EQ(draft.qualityStatus, ImportQualityStatus::ok);
  EXPECT_EQ(draft.author, "公众号甲");
  // A rendered page of this length is converted directly, without the extractor.
  EXPECT_EQ(extractor_->calls, 0);
}

TEST_F(WeChatImportPipelineTest, ShortCachedPagesAreRetriedOverTheNetworkOnce) {
  struct Case {
    const char* name;
    std::string cachedPage;
    bool retried;
  };
  // One case just below and one exactly at each limit: 49 against 50 and 99 against 100. The
  // limits are inclusive, so a page that reaches its limit is imported from the cache.
  const Case cases[] = {
      {"short post of 49", shortPostPage(49), true},
      {"short post of 50", shortPostPage(50), false},
      {"script body of 99", scriptPage(99), true},
      {"script body of 100", scriptPage(100), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fetcher_->networkCalls = 0;
    queue(c.cachedPage, kCacheType);
    // Queued in every case, so it is the pipeline's decision and not a lack of pages that keeps
    // networkCalls at zero.
    queueNetwork(renderedPage(200));
    const auto outcome = run();
    EXPECT_TRUE(outcome.isImported());
    EXPECT_EQ(fetcher_->networkCalls, c.retried ? 1 : 0);
    // Cases without a retry leave their page in the queue, and the next case would otherwise start
    // with a stale one.
    fetcher_->networkPages.clear();
  }
}

TEST_F(WeChatImportPipelineTest, ShortPageFailures) {
  // The retry fails with 403: the long message with the retry's error.
  queue(scriptPage(99), kCacheType);
  // No response, only a status, so the queue makes the retry fail with HTTP 403.
  fetcher_->networkPages.push_back({std::nullopt, "403"});
  auto failure = failureOf(run());
  EXPECT_EQ(failure.errorDescription,
            "微信缓存正文过短：99 字；已尝试用 signed URL 拉取全文但失败（微信文章抓取失败：HTTP 403）。"
            "请在微信中重新打开该文章后重试。");
  EXPECT_EQ(failure.diagnostic.failureReason, "short_text");
  // The length reported is that of the cached page, as the failed retry gave no text to measure.
  EXPECT_EQ(failure.diagnostic.contentLength, 99);
  EXPECT_EQ(failure.diagnostic.warnings, std::vector<ImportWarning>{ImportWarning::shortText});

  // A retry that is short again ends with the short message; there is no second retry.
  fetcher_->networkCalls = 0;
  queue(scriptPage(10), kCacheType);
  queueNetwork(scriptPage(20));
  // The message names 20, the length of the retried page, and not the 10 of the cached one. The
  // count of one below proves that the second short page did not start another round.
  EXPECT_EQ(failureOf(run()).errorDescription, "微信缓存正文过短：20 字");
  EXPECT_EQ(fetcher_->networkCalls, 1);

  // A short network page is not retried.
  fetcher_->networkCalls = 0;
  // Queued without the cache type: the page already came from the network, so asking again would
  // bring nothing new.
  queue(scriptPage(30));
  EXPECT_EQ(failureOf(run()).errorDescription, "微信缓存正文过短：30 字");
  EXPECT_EQ(fetcher_->networkCalls, 0);

  // Nor with a fetcher that cannot go to the network past the cache.
  auto plain = std::make_shared<PlainFetcher>();
  // The cached type and the short text call for a retry, but this fetcher lacks the interface for
  // one, so the pipeline goes straight to the short message.
  plain->page = response(scriptPage(30), kCacheType);
  WeChatArticleImportPipeline pipeline(plain, extractor_, localizer_, clock_);
  EXPECT_EQ(pipeline.importDraft(candidate()).failure()->errorDescription, "微信缓存正文过短：30 字");
}

TEST_F(WeChatImportPipelineTest, VerificationUnknownTemplateAndFetchFailures) {
  const std::string verification = "<body><p>当前环境异常</p><a>去验证</a></body>";
  queue(verification);
  auto failure = failureOf(run());
  EXPECT_EQ(failure.errorDescription, "微信返回了环境验证页，不是文章正文");
  EXPECT_EQ(failure.diagnostic.failureReason, "extractor_failed");
  EXPECT_EQ(failure.diagnostic.warnings, std::vector<ImportWarning>{ImportWarning::extractorFailed});
  // The length here is that of the whole page source in visible characters, markup included, since
  // a verification page has no article text to count.
  EXPECT_EQ(failure.diagnostic.contentLength, static_cast<std::int64_t>(text::graphemeCount(verification)));
  EXPECT_EQ(failure.diagnostic.capturePath, CapturePath::fallbackUrlFetch);
  EXPECT_EQ(failure.diagnostic.sanitizationMode, ImportSanitizationMode::notApplicable);
  EXPECT_EQ(failure.diagnostic.sourceUrl.find("secret123"), std::string::npos);

  // A "content" value that gives no document, and no js_content element: the extractor is not asked.
  queue("<script>var d = {content: '   '};</script>");
  failure = failureOf(run());
  EXPECT_EQ(failure.errorDescription, "未知微信模板");
  // For an unknown template the reason is the message itself, unlike the short codes of the other
  // failures.
  EXPECT_EQ(failure.diagnostic.failureReason, "未知微信模板");
  EXPECT_EQ(extractor_->calls, 0);

  // The first fetch itself fails, so there is no page and the content length is zero.
  fetcher_->pages.push_back({std::nullopt, "404"});
  failure = failureOf(run());
  EXPECT_EQ(failure.errorDescription, "微信文章抓取失败：HTTP 404");
  EXPECT_EQ(failure.diagnostic.failureReason, "fetch_failed");
  EXPECT_EQ(failure.diagnostic.warnings, std::vector<ImportWarning>{ImportWarning::fetchFailed});
  EXPECT_EQ(failure.diagnostic.contentLength, 0);
}

TEST_F(WeChatImportPipelineTest, APageTooDeepToParseIsRefusedBeforeAnythingReadsIt) {
  std::string deep = "<html><body><div id=\"js_content\">";
  for (int i = 0; i < 200000; ++i) deep += "<div>";
  // The text is long enough to import and the page has a js_content element, so only the nesting
  // of 200,000 levels, against a limit of 1000, can cause the refusal.
  queue(deep + hanText(300));
  const auto failure = failureOf(run());
  EXPECT_EQ(failure.errorDescription, "页面结构嵌套过深（超过 1000 层），无法解析，已跳过");
  EXPECT_EQ(failure.diagnostic.failureReason, "page_too_complex");
  EXPECT_EQ(failure.diagnostic.failureCode, ImportFailureCode::parseFailed);
  EXPECT_EQ(extractor_->calls, 0);
}

TEST_F(WeChatImportPipelineTest, ExtractorFallback) {
  // Twenty characters in js_content are too few for the direct conversion, so the pipeline turns
  // to the extractor. The nickname in single quotes serves the author check at the end.
  const std::string page = renderedPage(20, "<meta property='og:nickname' content='单引号'>");

  extractor_->error = "提取失败了";
  queue(page);
  // An exception from the extractor is not passed up to the caller: its text becomes the
  // description of the failure.
  EXPECT_EQ(failureOf(run()).errorDescription, "提取失败了");

  // Clearing the error while no article is set makes the extractor return nothing, which has to
  // end in a failure with a fixed code and not in an empty draft.
  extractor_->error.clear();
  queue(page);
  auto failure = failureOf(run());
  EXPECT_EQ(failure.errorDescription, "extractor_failed");
  EXPECT_EQ(failure.diagnostic.failureReason, "extractor_failed");

  // An article with no title and no text: the redacted link as title, the HTML's text as text.
  extractor_->article = ExtractedArticle{"", "<p>" + hanText(250) + "</p>", "", 0, "", std::nullopt, std::nullopt,
                                         std::nullopt};
  queue(page);
  const auto outcome = run();
  ASSERT_TRUE(outcome.isImported()) << failureOf(outcome).errorDescription;
  EXPECT_EQ(outcome.draft()->title, candidate().redactedURL.string());
  // The article's own text field is empty, so these 250 characters were taken from its HTML.
  EXPECT_EQ(outcome.draft()->content, hanText(250));
  // Single-quoted nickname does not count; no site name: no author.
  EXPECT_EQ(outcome.draft()->author, "");
  // The extractor resolves links against the redacted link, never the signed one.
  EXPECT_EQ(extractor_->lastBaseURL, candidate().redactedURL.string());
}

TEST_F(WeChatImportPipelineTest, ImageFailuresNeedReview) {
  // A lost image does not stop the import. It lowers the quality to a review and adds a warning,
  // so the text is kept.
  localizer_->failures = {ArticleImageLocalizationFailure{"mmbiz.qpic.cn", 1, ImportFailureCode::network,
                                                          "image_localization_http_status_500"}};
  queue(renderedPage(300));
  const auto outcome = run();
  ASSERT_TRUE(outcome.isImported());
  EXPECT_EQ(outcome.draft()->qualityStatus, ImportQualityStatus::needsReview);
  EXPECT_NE(std::find(outcome.draft()->importWarnings.begin(), outcome.draft()->importWarnings.end(),
                      ImportWarning::missingImages),
            outcome.draft()->importWarnings.end());
  // A WeChat document without any nickname: the site name is the author.
  EXPECT_EQ(outcome.draft()->author, "微信公众号");
}

TEST(WeChatAuthor, Rules) {
  struct Case {
    const char* html;
    std::optional<std::string> siteName;
    const char* author;
  };
  // The cases step down through the sources. A nickname in double quotes is trimmed and used; one
  // in single quotes is passed over in favour of the script variable; the js_name element comes
  // next. If that holds only blanks, the site name is used, and without one the author is empty.
  const Case cases[] = {
      {R"(<meta property="og:nickname" content=" 甲 ">)", std::nullopt, "甲"},
      {R"(<meta property='og:nickname' content='乙'><script>var nickname = "丙";</script>)", std::nullopt, "丙"},
      {R"(<a id="js_name">  丁	</a>)", "站点", "丁"},
      {R"(<a id="js_name">   </a>)", "站点", "站点"},
      {"<p>nothing</p>", std::nullopt, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WeChatArticleImportPipeline::extractWeChatAuthor(c.html, c.siteName), c.author) << c.html;
}

}  // namespace
}  // namespace ls

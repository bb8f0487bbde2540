/*
 * Turns a fetched WeChat page into a draft or a failure record by passing it through a fixed
 * series of gates. The public importDraft fetches and hands over to the private overload, which
 * checks the page's shape, turns away verification pages, takes the article from the WeChat
 * parsers or the extractor, then sanitises, localises images and assesses quality. A cached page
 * with too little text sends control through that overload once more with a network page. The
 * start time travels along the whole path, so durations cover fetch, retry and processing.
 */
#include "import/wechat/wechat_article_import_pipeline.h"

#include <algorithm>
#include <exception>

#include "import/extraction/article_extracting.h"
#include "core/cleaning/html_sanitizer.h"
#include "core/importing/assess_import_quality.h"
#include "core/importing/import_diagnostic_input.h"
#include "core/importing/import_source_definition.h"
#include "core/importing/page_shape.h"
#include "core/text/regex.h"
#include "core/text/text.h"
#include "import/images/article_image_localizer.h"
#include "import/wechat/wechat_article_html_fetching.h"
#include "import/wechat/wechat_article_page_parsing.h"

namespace ls {
namespace {

constexpr std::string_view kVerificationMessage = "微信返回了环境验证页，不是文章正文";
constexpr std::string_view kUnknownTemplate = "未知微信模板";
constexpr std::string_view kExtractorFailed = "extractor_failed";

double millisecondsSince(Timestamp start, Timestamp now) {
  // Clamped at zero because the clock may be set back between the two readings: a start at 5 s and
  // an end at 4 s gives 0, not -1000.
  return std::max(0.0, std::chrono::duration<double, std::milli>(now - start).count());
}

std::int64_t characterCount(std::string_view text) { return static_cast<std::int64_t>(text::graphemeCount(text)); }

std::string shortPageMessage(std::int64_t count) { return "微信缓存正文过短：" + std::to_string(count) + " 字"; }

std::string trimSpacesAndTabs(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// The text between the first and the last double quote of a match, when they are two.
std::optional<std::string> betweenDoubleQuotes(std::string_view match) {
  // A match whose value stands in single quotes has no double quote here and gives nothing, so the
  // author search moves on to its next source.
  const auto first = match.find('"');
  const auto last = match.rfind('"');
  if (first == std::string_view::npos || first == last) return std::nullopt;
  return trimSpacesAndTabs(match.substr(first + 1, last - first - 1));
}

std::string describe(const std::exception& error) { return error.what(); }

}  // namespace

// A null clock is replaced by the system clock, so clock_ can be read without a check. The other
// three pointers are stored as given and used unchecked, so they must not be null.
WeChatArticleImportPipeline::WeChatArticleImportPipeline(std::shared_ptr<WeChatArticleHTMLFetching> fetcher,
                                                         std::shared_ptr<ArticleExtracting> extractor,
                                                         std::shared_ptr<const ArticleImageLocalizing> imageLocalizer,
                                                         std::shared_ptr<const Clock> clock)
    : fetcher_(std::move(fetcher)),
      extractor_(std::move(extractor)),
      imageLocalizer_(std::move(imageLocalizer)),
      clock_(clock ? std::move(clock) : SystemClock::shared()) {}

std::string WeChatArticleImportPipeline::extractWeChatAuthor(std::string_view html,
                                                              const std::optional<std::string>& siteName) {
  // In this pattern [^>]* keeps the match inside one tag, and property has to stand before content
  // for the tag to count.
  static const Regex nicknameMeta(R"re(property=["']og:nickname["'][^>]*content=["']([^"']+)["'])re");
  static const Regex contentValue(R"re(content=["']([^"']+)["'])re");
  static const Regex nicknameVariable(R"re(var\s+nickname\s*=\s*["']([^"']+)["'])re");
  static const Regex accountName(R"re(id=["']js_name["'][^>]*>([^<]+)<)re");

  if (auto meta = nicknameMeta.find(html)) {
    // The content attribute is searched again inside the matched tag because the whole match also
    // holds the quotes around og:nickname, and betweenDoubleQuotes takes the outermost pair. From
    // property="og:nickname" content="Abc" the second match is content="Abc", which gives Abc.
    if (auto content = contentValue.find(meta->group())) {
      if (auto author = betweenDoubleQuotes(content->group())) return *author;
    }
  }
  if (auto variable = nicknameVariable.find(html)) {
    if (auto author = betweenDoubleQuotes(variable->group())) return *author;
  }
  if (auto name = accountName.find(html)) {
    std::string author = trimSpacesAndTabs(name->group(1));
    if (!author.empty()) return author;
  }
  if (siteName && !siteName->empty()) return *siteName;
  return {};
}

WeChatArticleImportOutcome WeChatArticleImportPipeline::failure(const WeChatArticleCandidate& candidate,
                                                                Timestamp startedAt, std::string errorDescription,
                                                                std::string failureReason, ImportWarning warning,
                                                                std::int64_t contentLength) const {
  // One clock reading serves both the duration and the event's own time, so the two agree.
  const Timestamp now = clock_->now();
  const std::string sourceUrl = candidate.redactedURL.string();
  ImportDiagnosticInput input(sourceUrl, resolveImportRoute(sourceUrl), CapturePath::fallbackUrlFetch,
                              ImportAttemptResult::failed, ImportEntryPoint::unknown,
                              ImportSanitizationMode::notApplicable, ImportImageCounts{}, 0,
                              millisecondsSince(startedAt, now), {warning}, false, contentLength,
                              std::move(failureReason), false, now);
  return WeChatArticleImportOutcome::failed(
      WeChatArticleImportFailure{candidate, makeImportDiagnosticEvent(input), std::move(errorDescription)});
}

WeChatArticleImportOutcome WeChatArticleImportPipeline::importDraft(const WeChatArticleCandidate& candidate,
                                                                    std::stop_token stop) {
  // Read before the fetch, so that the reported duration includes the time spent on it.
  const Timestamp startedAt = clock_->now();
  std::optional<WeChatArticleHTMLResponse> response;
  try {
    response = fetcher_->fetchHTML(candidate, stop);
  } catch (const std::exception& error) {
    // The content length is 0 because no page arrived; later failures report the length they
    // measured.
    return failure(candidate, startedAt, describe(error), "fetch_failed", ImportWarning::fetchFailed, 0);
  }
  return importDraft(candidate, *response, true, startedAt, stop);
}

WeChatArticleImportOutcome WeChatArticleImportPipeline::importDraft(const WeChatArticleCandidate& candidate,
                                                                    const WeChatArticleHTMLResponse& response,
                                                                    bool allowShortCacheNetworkFallback,
                                                                    Timestamp startedAt, std::stop_token stop) {
  const std::string& page = response.html;
  // Runs ahead of the regular expressions and the extractor, so a page judged too complex reaches
  // neither.
  try {
    judgePageShape(page);
  } catch (const PageTooComplexError& error) {
    return failure(candidate, startedAt, error.what(), "page_too_complex", ImportWarning::extractorFailed,
                   characterCount(page));
  }
  if (wechat_page::isWeChatEnvironmentVerificationPage(page))
    return failure(candidate, startedAt, std::string(kVerificationMessage), std::string(kExtractorFailed),
                   ImportWarning::extractorFailed, characterCount(page));

  // The js_content element is preferred over script values. A page whose element is missing or
  // holds too little text falls through to the script form, and if that fails too, to the
  // extractor below.
  std::optional<CachedWeChatArticleDocument> document = wechat_page::directWeChatArticleDocument(page);
  if (!document) document = wechat_page::cachedWeChatArticleDocument(page);

  const std::string redacted = candidate.redactedURL.string();
  std::optional<ExtractedArticle> extracted;
  ImportContentTemplate contentTemplate = ImportContentTemplate::standard;
  if (document) {
    // The limit depends on the template: 80 characters without whitespace are enough for a short
    // post (50) but too few for a standard article (100).
    const std::int64_t minimum = document->contentTemplate == ImportContentTemplate::wechatShortPost ? 50 : 100;
    const std::int64_t n = document->compactTextLength;
    if (n < minimum) {
      // The fetcher may not offer network access as a separate step; the cast then gives null and
      // a short page fails at once instead of being retried.
      auto* networkFetcher = dynamic_cast<WeChatArticleNetworkHTMLFetching*>(fetcher_.get());
      if (allowShortCacheNetworkFallback && networkFetcher &&
          text::containsIgnoringCase(response.contentType, "source=wechat-cache")) {
        std::optional<WeChatArticleHTMLResponse> retried;
        try {
          retried = networkFetcher->fetchNetworkHTML(candidate, stop);
        } catch (const std::exception& error) {
          return failure(candidate, startedAt,
                         shortPageMessage(n) + "；已尝试用 signed URL 拉取全文但失败（" + describe(error) +
                             "）。请在微信中重新打开该文章后重试。",
                         "short_text", ImportWarning::shortText, n);
        }
        // Passing false stops a second retry, so this recursion is at most one level deep even if
        // the network page is short as well.
        return importDraft(candidate, *retried, false, startedAt, stop);
      }
      return failure(candidate, startedAt, shortPageMessage(n), "short_text", ImportWarning::shortText, n);
    }
    extracted = document->fallbackExtractedArticle();
    contentTemplate = document->contentTemplate;
  } else {
    // The extractor accepts general pages, so this check keeps it to pages that show a WeChat
    // trait: a js_content element or a content_noencode string. Other pages are reported as an
    // unknown template.
    if (!wechat_page::containsWeChatContentElement(page) &&
        !wechat_page::firstJavaScriptStringValue(page, {"content_noencode"}))
      return failure(candidate, startedAt, std::string(kUnknownTemplate), std::string(kUnknownTemplate),
                     ImportWarning::extractorFailed, characterCount(page));
    // The redacted link as base: links the extractor resolves end up in stored HTML, and the
    // signed link's tickets must not.
    try {
      extracted = extractor_->extract(page, redacted, stop);
    } catch (const std::exception& error) {
      return failure(candidate, startedAt, describe(error), std::string(kExtractorFailed),
                     ImportWarning::extractorFailed, characterCount(page));
    }
    if (!extracted)
      return failure(candidate, startedAt, std::string(kExtractorFailed), std::string(kExtractorFailed),
                     ImportWarning::extractorFailed, characterCount(page));
  }

  // Sanitising comes first, so the localizer works on the HTML that survived it and not on images
  // that were removed.
  const HtmlSanitizationResult sanitized = HtmlSanitizer::sanitizeWithDiagnostics(extracted->content, redacted);
  ArticleImageLocalizationReport localization = imageLocalizer_->localizeImages(sanitized.html, redacted, stop);

  const std::string normalizedText = wechat_page::normalizedText(extracted->textContent);
  // An article without usable text of its own gets it from the sanitised HTML, so the checks below
  // and the stored content use the same string.
  std::string text = normalizedText.empty() ? wechat_page::plainText(sanitized.html) : normalizedText;
  // Checked again on the result, because the notice may show up only in the extracted content,
  // after the first check passed the raw page.
  if (wechat_page::isWeChatEnvironmentVerificationPage(sanitized.html) ||
      wechat_page::isWeChatEnvironmentVerificationText(text))
    return failure(candidate, startedAt, std::string(kVerificationMessage), std::string(kExtractorFailed),
                   ImportWarning::extractorFailed, characterCount(text));

  QualityAssessmentInput qualityInput;
  qualityInput.text = text;
  qualityInput.html = sanitized.html;
  qualityInput.usedFallback = false;
  qualityInput.sourceUrl = redacted;
  qualityInput.contentTemplate = contentTemplate;
  // Quality is judged on the HTML as it was before localisation; the failures of localisation are
  // then merged into that judgement.
  const ImportQualityAssessment quality = localization.applyingFailures(assessImportQuality(qualityInput));

  std::string title = wechat_page::normalizedText(extracted->title);
  if (title.empty()) title = redacted;

  WeChatArticleImportDraft draft;
  draft.source = std::string(source);
  draft.title = std::move(title);
  draft.sourceUrl = redacted;
  // The size in bytes, not characters, has to be read before the next line moves the text away.
  draft.contentByteCount = static_cast<std::int64_t>(text.size());
  draft.content = std::move(text);
  // Copied before localization itself is moved into the draft below; the other order would read a
  // moved-from report.
  draft.contentHtml = localization.html;
  draft.qualityStatus = quality.qualityStatus;
  draft.importWarnings = quality.importWarnings;
  draft.sanitizationMode = sanitized.mode;
  draft.imageCounts = sanitized.imageCounts;
  draft.imageLocalization = std::move(localization);
  draft.durationMilliseconds = millisecondsSince(startedAt, clock_->now());
  // The raw page is searched because the author sources are meta tags and scripts, which the
  // article's content does not carry.
  draft.author = extractWeChatAuthor(page, extracted->siteName);
  return WeChatArticleImportOutcome::imported(std::move(draft));
}

}  // namespace ls

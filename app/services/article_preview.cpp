#include "app/services/article_preview.h"

#include <chrono>

#include "import/extraction/article_extracting.h"
#include "app/services/article_creation.h"
#include "app/services/service_graph.h"
#include "core/cleaning/html_sanitizer.h"
#include "core/html/document.h"
#include "core/importing/article_readable_length.h"
#include "core/importing/assess_import_quality.h"
#include "core/importing/chatgpt_capture_metadata.h"
#include "core/importing/import_audit_rules.h"
#include "core/importing/page_shape.h"
#include "core/importing/readable_body_text.h"
#include "core/importing/wrapped_html.h"
#include "core/net/url.h"
#include "core/text/text.h"
#include "import/images/article_image_localizer.h"
#include "import/runs/batch_import_rules.h"
#include "import/watchdog/cancellation_error.h"

namespace ls {

namespace {

bool isUsableTitle(const std::string& title) { return !title.empty() && !isBareUrlLikeImportTitle(title); }

// Every stage can take long on a large page: a watchdog that gave up on the import stops it at the
// next one.
void throwIfStopped(const std::stop_token& stop) {
  if (stop.stop_requested()) throw CancellationError();
}

std::int64_t countMatching(const WrappedHtml& parsed, std::string_view css) {
  return parsed.document ? static_cast<std::int64_t>(parsed.document->select(css).size()) : 0;
}

}  // namespace

// The page is parsed once by the sanitiser, whose reading also serves the title and the capture
// markers, and its cleaned HTML once more to make sure the reader reads it so; every measure
// after that, and the image sources' rewriting, work on that last reading.
ArticleImportPreview buildArticlePreview(const ServiceGraph& graph, const std::string& html,
                                         const std::string& sourceUrl, const ImportRoute& route,
                                         const std::string& title, bool usedFallback, std::stop_token stop) {
  const auto start = std::chrono::steady_clock::now();
  judgePageShape(html);
  std::optional<Timestamp> publishedAt;

  std::string working = html;
  std::string extractedTitle;
  bool extracted = false;
  bool effectiveFallback = usedFallback;
  if (route.domStrategy == DomStrategy::readability && !graph.extractor) {
    effectiveFallback = true;  // nothing can read the page, as when it holds no article
  } else if (route.domStrategy == DomStrategy::readability) {
    std::optional<std::string> base;
    if (Url::parse(sourceUrl)) base = sourceUrl;
    auto article = graph.extractor->extract(html, base, stop);
    if (!article) {
      effectiveFallback = true;
    } else {
      working = std::move(article->content);
      extractedTitle = cleanImportTitle(article->title);
      publishedAt = article->publishedAt;
      extracted = true;
    }
  }
  throwIfStopped(stop);

  const std::string tabTitle = cleanImportTitle(title);
  const bool needsPageTitle = !isUsableTitle(tabTitle) && !isUsableTitle(extractedTitle);
  // The sanitiser reads the page inside a "<main>" wrapper, where its first heading and title
  // read as in the page alone, unless the page closed the wrapper early (what followed then lies
  // after it) or a frameset took the body's place (the wrapper is gone, and nothing is seen).
  std::optional<std::string> pageTitle;
  std::optional<ChatGPTCaptureMetadata> captureMetadata;
  SanitizedArticleHtml sanitized =
      HtmlSanitizer::sanitizeKeepingParse(working, sourceUrl, [&](const WrappedHtml& input) {
        if (needsPageTitle && !extracted && input.wrapper->nextSibling() == nullptr)
          pageTitle = deriveTitle(*input.document, "");
        captureMetadata = chatGPTCaptureMetadata(input, sourceUrl);
      });
  std::string derivedFromInput;
  if (needsPageTitle) derivedFromInput = pageTitle ? std::move(*pageTitle) : deriveTitle(html, "");
  throwIfStopped(stop);

  const WrappedHtml& cleaned = sanitized.parsed;
  const std::string& cleanedHtml = sanitized.result.html;
  const std::string text = articleTextOfSanitizedHtml(cleaned, cleanedHtml);

  std::string chosenTitle;
  for (const std::string& candidate : {tabTitle, extractedTitle, derivedFromInput}) {
    if (isUsableTitle(candidate)) {
      chosenTitle = candidate;
      break;
    }
  }
  if (chosenTitle.empty() && cleaned.document) {
    std::string derivedFromCleaned = deriveTitle(*cleaned.document, "");
    if (isUsableTitle(derivedFromCleaned)) chosenTitle = std::move(derivedFromCleaned);
  }
  if (chosenTitle.empty()) chosenTitle = fallbackImportTitle(sourceUrl, graph.clock->now());

  QualityAssessmentInput quality;
  quality.text = text;
  quality.html = cleanedHtml;
  quality.captureMetadataHtml = working;
  quality.usedFallback = effectiveFallback;
  quality.sourceUrl = sourceUrl;
  quality.contentTemplate = ImportContentTemplate::standard;
  const ImportQualityAssessment gate = assessParsedImportQuality(quality, cleaned, captureMetadata);
  const std::int64_t imageCount = countMatching(cleaned, "img");
  const std::int64_t linkCount = countMatching(cleaned, "a[href]");
  throwIfStopped(stop);

  // Last, as it rewrites image sources in the reading the measures above were taken from.
  const ArticleImageLocalizationReport images =
      cleaned.wrapper ? graph.articleImageLocalizer->localizeImagesIn(cleanedHtml, *cleaned.wrapper, sourceUrl, stop)
                      : graph.articleImageLocalizer->localizeImages(cleanedHtml, sourceUrl, stop);
  throwIfStopped(stop);
  const ImportQualityAssessment assessment = images.applyingFailures(gate);

  // The sanitiser's reading holds the same text as the stored HTML, whose images alone changed.
  const ArticleReadableLength length = ArticleReadableLengthPolicy::measure(cleaned);
  const double milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return ArticleImportPreview(chosenTitle, sourceUrl, text, images.html,
                              length.characterCount, length.wordCount,
                              assessment.qualityStatus, assessment.importWarnings, imageCount, linkCount,
                              sanitized.result.mode, sanitized.result.imageCounts, images,
                              static_cast<std::int64_t>(text.size()), milliseconds, std::string(), publishedAt);
}

ChromeTabProcessingOutcome processCapturedChromeTabCandidate(const ServiceGraph& graph,
                                                             const CapturedChromeTabCandidate& candidate,
                                                             std::stop_token stop) {
  try {
    return ChromeTabProcessingOutcome::prepared(
        candidate, buildArticlePreview(graph, candidate.html, candidate.tab.url, candidate.route, candidate.tab.title,
                                       false, stop));
  } catch (...) {
    return ChromeTabProcessingOutcome::failed(candidate, importFailureReason(std::current_exception()));
  }
}

}  // namespace ls

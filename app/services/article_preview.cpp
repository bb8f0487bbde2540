#include "app/services/article_preview.h"

#include <chrono>

#include "import/extraction/article_extracting.h"
#include "app/services/article_creation.h"
#include "app/services/service_graph.h"
#include "core/cleaning/html_sanitizer.h"
#include "core/html/document.h"
#include "core/importing/assess_import_quality.h"
#include "core/importing/import_audit_rules.h"
#include "core/importing/readable_body_text.h"
#include "core/net/url.h"
#include "core/text/text.h"
#include "import/images/article_image_localizer.h"
#include "import/runs/batch_import_rules.h"
#include "import/runs/text_measures.h"

namespace ls {

namespace {

std::int64_t countMatching(const std::string& html, std::string_view css) {
  try {
    const auto document = html::Document::parse(html);
    return document ? static_cast<std::int64_t>(document->select(css).size()) : 0;
  } catch (...) {
    return 0;
  }
}

bool isUsableTitle(const std::string& title) { return !title.empty() && !isBareUrlLikeImportTitle(title); }

}  // namespace

ArticleImportPreview buildArticlePreview(const ServiceGraph& graph, const std::string& html,
                                         const std::string& sourceUrl, const ImportRoute& route,
                                         const std::string& title, bool usedFallback, std::stop_token stop) {
  const auto start = std::chrono::steady_clock::now();
  std::optional<Timestamp> publishedAt;
  const std::string derivedFromInput = deriveTitle(html, "");

  std::string working = html;
  std::string extractedTitle;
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
    }
  }

  const HtmlSanitizationResult sanitized = HtmlSanitizer::sanitizeWithDiagnostics(working, sourceUrl);
  const ArticleImageLocalizationReport images = graph.articleImageLocalizer->localizeImages(sanitized.html, sourceUrl, stop);
  const std::string text = articleTextOfSanitizedHtml(images.html);

  std::string chosenTitle;
  for (const std::string& candidate :
       {cleanImportTitle(title), extractedTitle, derivedFromInput, deriveTitle(sanitized.html, "")}) {
    if (isUsableTitle(candidate)) {
      chosenTitle = candidate;
      break;
    }
  }
  if (chosenTitle.empty()) chosenTitle = fallbackImportTitle(sourceUrl, graph.clock->now());

  QualityAssessmentInput quality;
  quality.text = text;
  quality.html = sanitized.html;
  quality.captureMetadataHtml = working;
  quality.usedFallback = effectiveFallback;
  quality.sourceUrl = sourceUrl;
  quality.contentTemplate = ImportContentTemplate::standard;
  const ImportQualityAssessment assessment = images.applyingFailures(assessImportQuality(quality));

  const auto counts = splitCjkAndLatin(text);
  const double milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return ArticleImportPreview(chosenTitle, sourceUrl, text, images.html,
                              static_cast<std::int64_t>(text::graphemeCount(text)), counts.cjk + counts.latin,
                              assessment.qualityStatus, assessment.importWarnings,
                              countMatching(sanitized.html, "img"), countMatching(sanitized.html, "a[href]"),
                              sanitized.mode, sanitized.imageCounts, images,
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

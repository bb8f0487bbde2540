// The preview of a page over the parses its stages share equals the preview measured the way
// each measure reads HTML on its own, a parse apiece: over every real page under each site's
// rules, untitled (so that every title rule runs) and with images both stored and failing; over
// pages whose first heading and title a parse inside a wrapper could read otherwise; and over
// known injection payloads.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/services/article_creation.h"
#include "app/services/article_preview.h"
#include "app/services/service_graph_builder.h"
#include "core/cleaning/html_sanitizer.h"
#include "core/html/document.h"
#include "core/importing/article_readable_length.h"
#include "core/importing/assess_import_quality.h"
#include "core/importing/import_audit_rules.h"
#include "core/importing/import_source_definition.h"
#include "core/importing/readable_body_text.h"
#include "core/net/http_client.h"
#include "core/records/app_local_data_write_barrier.h"
#include "core/text/text.h"
#include "import/images/article_image_cache.h"
#include "import/images/article_image_localizer.h"
#include "import/runs/batch_import_rules.h"
#include "tests/app/services/service_test_support.h"
#include "tests/support/corpus_pages.h"

namespace ls {
namespace {

// Images whose address has an even length load; the others answer 404.
class HalfTheImages final : public HttpClient {
 public:
  HttpResponse send(const HttpRequest& request, std::stop_token) override {
    HttpResponse response;
    response.url = request.url;
    response.statusCode = request.url.size() % 2 == 0 ? 200 : 404;
    if (response.statusCode == 200) response.body = std::string("\x89PNG\r\n\x1A\n", 8) + "pixels";
    return response;
  }
  // Streaming follows the same parity rule, whichever way an image is asked for; the body comes
  // back in the response.
  HttpResponse stream(const HttpRequest& request, const HttpStreamHandler&, std::stop_token stop) override {
    return send(request, stop);
  }
};

// Parses anew on every call, which is the point here: no count can lean on a tree that another
// measure has used or changed. HTML that gives no document counts as zero.
std::int64_t countParsing(const std::string& html, std::string_view css) {
  const auto document = html::Document::parse(html);
  return document ? static_cast<std::int64_t>(document->select(css).size()) : 0;
}

// A heading that is only an address does not serve as a title, so the search goes on to the next
// candidate.
bool isUsableTitle(const std::string& title) { return !title.empty() && !isBareUrlLikeImportTitle(title); }

// The preview of a page that no extractor reads, each measure parsing its HTML itself.
ArticleImportPreview measuredApart(const ServiceGraph& graph, const std::string& page, const std::string& url) {
  // The order follows the data: the raw page is sanitized, images are localized in the result, and
  // the text is taken from that last HTML. Sanitizing gets the address as well as the page.
  const HtmlSanitizationResult sanitized = HtmlSanitizer::sanitizeWithDiagnostics(page, url);
  const ArticleImageLocalizationReport images = graph.articleImageLocalizer->localizeImages(sanitized.html, url);
  const std::string text = articleTextOfSanitizedHtml(images.html);
  std::string title;
  // The title of the raw page is preferred to that of the sanitized HTML; the first usable
  // candidate wins and later ones cannot replace it.
  for (const std::string& candidate : {deriveTitle(page, ""), deriveTitle(sanitized.html, "")}) {
    if (title.empty() && isUsableTitle(candidate)) title = candidate;
  }
  // The fallback takes the time as well as the address, so it reads the graph's clock and not the
  // system's.
  if (title.empty()) title = fallbackImportTitle(url, graph.clock->now());
  QualityAssessmentInput quality;
  quality.text = text;
  // Quality is judged on the HTML from before localization, although the text comes from after it.
  // Passing images.html here would report differences that are not in the preview itself.
  quality.html = sanitized.html;
  quality.captureMetadataHtml = page;
  // No extractor reads the page: the readable-article routes count that as a fallback.
  quality.usedFallback = resolveImportRoute(url).domStrategy == DomStrategy::readability;
  quality.sourceUrl = url;
  // Failed downloads are applied to the finished assessment, so they can still affect the status
  // and warnings that the preview carries.
  const ImportQualityAssessment assessment = images.applyingFailures(assessImportQuality(quality));
  const ArticleReadableLength length = ArticleReadableLengthPolicy::measure(images.html);
  // Lengths are measured on the localized HTML, but images and links are counted in the sanitized
  // one. The byte count is the size of the UTF-8 text, so Chinese text gives a larger number than
  // its character count.
  return ArticleImportPreview(title, url, text, images.html, length.characterCount, length.wordCount,
                              assessment.qualityStatus, assessment.importWarnings,
                              countParsing(sanitized.html, "img"), countParsing(sanitized.html, "a[href]"),
                              sanitized.mode, sanitized.imageCounts, images, static_cast<std::int64_t>(text.size()), 0,
                              std::string(), std::nullopt);
}

// The fields that differ, by name; empty when the previews agree.
std::vector<std::string> differences(const ArticleImportPreview& shared, const ArticleImportPreview& apart) {
  // Fields are compared one by one, so a failure says which measure drifted instead of only that
  // two large previews differ.
  std::vector<std::string> names;
  const auto check = [&](bool same, const char* name) {
    if (!same) names.emplace_back(name);
  };
  check(shared.title == apart.title, "title");
  check(shared.content == apart.content, "content");
  check(shared.contentHtml == apart.contentHtml, "contentHtml");
  check(shared.characterCount == apart.characterCount, "characterCount");
  check(shared.wordCount == apart.wordCount, "wordCount");
  check(shared.qualityStatus == apart.qualityStatus, "qualityStatus");
  check(shared.importWarnings == apart.importWarnings, "importWarnings");
  check(shared.imageCount == apart.imageCount, "imageCount");
  check(shared.linkCount == apart.linkCount, "linkCount");
  check(shared.sanitizationMode == apart.sanitizationMode, "sanitizationMode");
  check(shared.imageCounts == apart.imageCounts, "imageCounts");
  check(shared.imageLocalization == apart.imageLocalization, "imageLocalization");
  check(shared.contentByteCount == apart.contentByteCount, "contentByteCount");
  check(shared.author == apart.author, "author");
  check(shared.publishedAt == apart.publishedAt, "publishedAt");
  return names;
}

class ArticlePreviewCorpus : public ::testing::Test {
 protected:
  ArticlePreviewCorpus() {
    auto dependencies = test::hermeticDependencies(folder);
    // One localizer serves both ways of measuring, through the graph, so they meet the same cache,
    // limits and failing images.
    dependencies.articleImageLocalizer = std::make_shared<SharedArticleImageLocalizer>(
        barrier, images, ArticleImageDownloadLimits{}, std::make_shared<HalfTheImages>());
    graph = buildInjectedServiceGraph(std::move(dependencies));
  }

  // Each page under each address, on a few threads; the differences, as "page @ address: fields".
  std::vector<std::string> compare(const std::vector<std::pair<std::string, std::string>>& pages,
                                   const std::vector<std::string>& urls) {
    // One slot for each pair of page and address. A thread writes only to the slot whose index it
    // drew, so no lock is needed, and the report keeps the order of the input however the threads
    // run.
    std::vector<std::string> found(pages.size() * urls.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      // The atomic counter gives each index to exactly one thread. A thread stops when it draws an
      // index past the end.
      for (std::size_t i = next++; i < found.size(); i = next++) {
        // Pages advance slowest: with four addresses, index 6 is page 1 under address 2, since 6 /
        // 4 is 1 and 6 % 4 is 2.
        const auto& [name, page] = pages[i / urls.size()];
        const std::string& url = urls[i % urls.size()];
        const ArticleImportPreview shared =
            buildArticlePreview(graph, page, url, resolveImportRoute(url), "", false);
        // The page and address are written only before the first differing field, so a slot that
        // stays empty means agreement.
        for (const std::string& field : differences(shared, measuredApart(graph, page, url)))
          found[i] += (found[i].empty() ? name + " @ " + url + ":" : std::string()) + " " + field;
      }
    };
    std::vector<std::jthread> pool;
    // Starts three threads; the call to work() below makes this thread the fourth.
    for (int i = 1; i < 4; ++i) pool.emplace_back(work);
    work();
    // Destroying a jthread joins it, so this waits for all the work. Reading found before it would
    // race with threads still writing.
    pool.clear();
    std::vector<std::string> differing;
    for (std::string& entry : found)
      if (!entry.empty()) differing.push_back(std::move(entry));
    return differing;
  }

  // The order matters: images is built from folder, and graph comes last so that it is destroyed
  // first, while the barrier and cache handed to its localizer still exist.
  test::TempDir folder;
  AppLocalDataWriteBarrier barrier;
  ArticleImageCache images{folder / "article-images", "dev"};
  ServiceGraph graph;
};

// An ordinary site and each site with rules of its own.
struct Site {
  // Becomes the ending of the test's name, where GoogleTest allows only letters and digits, and
  // each must be unique.
  const char* name;
  std::string url;
};

// GoogleTest finds this by the type's namespace, so it must stay beside Site. Without it, a
// failing test would show the raw bytes of the struct.
void PrintTo(const Site& site, std::ostream* out) { *out << site.name; }

// The address alone selects the import route, so the same page can be run under each site's rules
// without being changed.
const std::vector<Site> kSites = {{"Generic", "https://example.org/articles/page.html"},
                                  {"X", "https://x.com/someone/status/1234567890"},
                                  {"ChatGpt", "https://chatgpt.com/share/0123-abcd"},
                                  {"WeChat", "https://mp.weixin.qq.com/s?__biz=abc&mid=1"}};
// Built from kSites when the program starts. Objects in one source file are initialised from top
// to bottom, so this has to stay below kSites.
const std::vector<std::string> kSiteAddresses = [] {
  std::vector<std::string> urls;
  for (const Site& site : kSites) urls.push_back(site.url);
  return urls;
}();

class ArticlePreviewRealPages : public ArticlePreviewCorpus, public ::testing::WithParamInterface<Site> {};

TEST_P(ArticlePreviewRealPages, EveryRealPageGivesThePreviewItsMeasuresGiveApart) {
  const auto paths = test::corpusPages();
  // With no pages the comparison below would find no difference and pass without having checked
  // anything.
  LS_REQUIRE_CORPUS_FILE(!paths.empty(), "web pages in " + (test::corpusDir() / "web-pages").string());
  std::vector<std::pair<std::string, std::string>> pages;
  for (const auto& path : paths) pages.emplace_back(path.filename().string(), test::fileBytes(path));
  // Reports every difference instead of stopping at the first, so one run shows all the pages that
  // are affected.
  for (const std::string& difference : compare(pages, {GetParam().url})) ADD_FAILURE() << difference;
}

INSTANTIATE_TEST_SUITE_P(EverySitesRules, ArticlePreviewRealPages, ::testing::ValuesIn(kSites),
                         [](const ::testing::TestParamInfo<Site>& info) { return std::string(info.param.name); });

// Each page is one that HTML's parsing rules treat differently alone and inside another element. A
// frameset replaces the body of a whole page but is ignored within one, so the heading after it
// would suddenly count. A stray end tag for main is ignored in a page alone, yet would close a
// main wrapped around it and cut the heading in two.
TEST_F(ArticlePreviewCorpus, PagesAWrapperCouldReadOtherwiseKeepTheirTitles) {
  const std::vector<std::pair<std::string, std::string>> pages = {
      {"doctype and head", "<!DOCTYPE html><html><head><title>T</title></head><body><h1>H</h1><p>x</p></body></html>"},
      {"title only", "<html><head><title> Only the title </title></head><body><p>x</p></body></html>"},
      {"frameset", "<frameset><frame src=a.html></frameset><h1>ignored heading</h1><title>T</title>"},
      {"frameset after the head", "<head><title>Framed</title></head><frameset><frame src=a.html></frameset>"},
      {"heading across a wrapper end", "<title>T</title><h1>a</main>b</h1><p>x</p>"},
      {"noscript in head", "<head><noscript><h1>N</h1></noscript><title>T</title></head><body><p>x</p></body>"},
      {"svg title first", "<body><svg><title>S</title></svg><title>T</title><p>x</p></body>"},
      {"table in a heading paragraph", "<!DOCTYPE html><h1>a<p>b<table><tr><td>c</td></tr></table>d</p></h1>"},
      {"template heading", "<template><h1>in template</h1></template><p>x</p>"},
      {"heading in a table", "<table><h1>in table</h1><tr><td>x</td></tr></table>"},
      {"heading in a select", "<select><h1>in select</h1></select><title>T</title>"},
      {"blank heading then title", "<h1>\xE2\x80\x8B</h1><title>Real title</title><p>x</p>"},
      {"bare address heading", "<h1>https://example.org/a</h1><p>x</p>"},
      {"own main", "<main><h1>Main heading</h1><p>x</p></main><main><p>y</p></main>"},
      {"plaintext", "<title>T</title><plaintext><h1>not a heading"},
  };
  // Fifteen pages under four addresses make 60 comparisons, since the rules for a title may depend
  // on the site.
  for (const std::string& difference : compare(pages, kSiteAddresses)) ADD_FAILURE() << difference;
}

TEST_F(ArticlePreviewCorpus, InjectionPayloadsGiveThePreviewTheirMeasuresGiveApart) {
  const auto path = test::corpusDir() / "xss" / "payloads.json";
  std::error_code error;
  LS_REQUIRE_CORPUS_FILE(std::filesystem::exists(path, error), "injection payloads at " + path.string());
  std::vector<std::pair<std::string, std::string>> pages;
  // The title only labels a failure and may be missing, but an entry without a payload throws, so
  // a malformed corpus cannot pass as an empty one.
  for (const auto& entry : nlohmann::json::parse(test::fileBytes(path)))
    pages.emplace_back(entry.value("title", std::string()), entry.at("payload").get<std::string>());
  // Payloads run under the ordinary site's address only; the site rules are covered by the tests
  // above.
  for (const std::string& difference : compare(pages, {kSiteAddresses[0]})) ADD_FAILURE() << difference;
}

}  // namespace
}  // namespace ls

// The HTML layer over whole web pages: gumbo's own parse as the baseline, then our tree on top,
// serialisation, and a pass shaped like the sanitiser's (wrap, select, walk every element,
// write the inner HTML).
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <string>

#include "bench/corpus.h"
#include "core/html/document.h"
#include "core/html/selector.h"

namespace {

using ls::bench::overPages;
using ls::bench::pages;

// Measures four stages over the same corpus pages: gumbo alone, Document::parse, parse plus
// html(), and html() on trees built beforehand, then a pass that mixes selectors, attributes and
// text. The gaps between the results show what each layer adds. All but BM_HtmlSerialiseOnly hand
// overPages a lambda that takes one page and drops its tree before returning, so freeing the tree
// is part of the work.
void BM_HtmlGumboParse(benchmark::State& state) {
  overPages(state, [](const std::string& page) {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
    benchmark::DoNotOptimize(output->root);
    // The options carry the deallocator, so the ones used for parsing must be passed again here.
    // The root pointer is dead after this call.
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  });
}
BENCHMARK(BM_HtmlGumboParse)->Unit(benchmark::kMillisecond);

void BM_HtmlParseIntoDom(benchmark::State& state) {
  overPages(state, [](const std::string& page) {
    auto document = ls::html::Document::parse(page);
    benchmark::DoNotOptimize(document->body());
  });
}
BENCHMARK(BM_HtmlParseIntoDom)->Unit(benchmark::kMillisecond);

void BM_HtmlParseAndSerialise(benchmark::State& state) {
  overPages(state, [](const std::string& page) {
    auto document = ls::html::Document::parse(page);
    // Parsing sits inside the lambda too, so this figure covers both steps; BM_HtmlSerialiseOnly
    // gives the share of html() by itself.
    benchmark::DoNotOptimize(document->html());
  });
}
BENCHMARK(BM_HtmlParseAndSerialise)->Unit(benchmark::kMillisecond);

void BM_HtmlSerialiseOnly(benchmark::State& state) {
  const auto& files = pages();
  std::vector<std::unique_ptr<ls::html::Document>> documents;
  // Parsing is done before the state loop and so stays out of the timing. The vector owns the
  // trees, which are reused by every iteration.
  for (const auto& file : files) documents.push_back(ls::html::Document::parse(file.bytes));
  for (auto _ : state) {
    for (const auto& document : documents) benchmark::DoNotOptimize(document->html());
  }
  // One iteration covers the whole corpus, so the rate is iterations times the input size, not the
  // length of the strings html() returns.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(ls::bench::totalBytes(files)));
}
BENCHMARK(BM_HtmlSerialiseOnly)->Unit(benchmark::kMillisecond);

// Roughly the selections of one sanitiser run: the wrapper, the media and background lists,
// every image, every element (walked backwards, reading attributes and the text of paragraphs)
// and the inner HTML at the end.
void BM_HtmlSanitiserShapedPass(benchmark::State& state) {
  // The selectors are function statics, built on the first call and before overPages starts, so
  // the lambda measures matching and not the parsing of selector text.
  static const ls::html::Selector kMain("main");
  static const ls::html::Selector kBackground(
      "[style*=background-image],[style*=background:],[data-style*=background-image],"
      "[data-original-style*=background-image],[data-bg],[data-background],[data-bg-img],"
      "[data-background-image],[data-bg-src],[data-bg-url],[data-lazy-bg],[data-croporisrc],[data-src]");
  static const ls::html::Selector kMedia(
      "audio,iframe,mp-common-article,mp-miniprogram,mp-common-file,mpvoice,mpvideo,mp-common-audio,video,"
      "mp-common-videosnap,[data-audio-src],[data-audio-url],[data-article-url],[data-card-url],"
      "[data-download-url],[data-file-url],[data-link-card-url],[data-miniprogram-appid],"
      "[data-miniprogram-imageurl],[data-miniprogram-title],[data-msg-url],[data-video-src],[data-video-url]");
  static const ls::html::Selector kModules(
      "span.video_iframe, iframe.video_iframe, [id^=js_mp_video_container], [id^=js_mpvedio_wrapper_wxv_]");
  static const ls::html::Selector kImages("img");
  static const ls::html::Selector kAll("*");
  static const ls::html::Selector kParagraphs("p");
  static const ls::html::Selector kPoster("[class*=video_poster] img, [class*=poster] img");
  overPages(state, [](const std::string& page) {
    auto document = ls::html::Document::parse("<main>" + page + "</main>");
    ls::html::Element* root = kMain.selectFirst(*document);
    // A page without a match ends here, because everything below dereferences root.
    if (root == nullptr) return;
    // Adding up the sizes uses every result, so no selection can be dropped as unused.
    benchmark::DoNotOptimize(kBackground.select(*root).size() + kMedia.select(*root).size() +
                             kModules.select(*root).size() + kImages.select(*root).size() +
                             kPoster.select(*root).size());
    const auto all = kAll.select(*root);
    // Holds the summed byte length of the attribute values, not the number of attributes.
    std::size_t attributes = 0;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      for (const auto& attribute : (*it)->attributesCopy()) attributes += attribute.value.size();
    }
    benchmark::DoNotOptimize(attributes);
    for (ls::html::Element* p : kParagraphs.select(*root)) benchmark::DoNotOptimize(p->text());
    benchmark::DoNotOptimize(root->html());
  });
}
BENCHMARK(BM_HtmlSanitiserShapedPass)->Unit(benchmark::kMillisecond);

}  // namespace

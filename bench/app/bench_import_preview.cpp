// The preview an import builds from a page (cleaned, its images stored, titled, judged by the
// quality gate and counted: what a browser tab, a link or a feed item becomes before it is
// stored) over the corpus pages, against gumbo's own parse of the same page. The target is a
// median of at most three such parses per page. BM_ImportPreviewPerPageRatio reports the median
// and the worst, over the pages, of the preview's time divided by the parse's: with no title at
// all (argument 0, so every title rule runs) and with the tab's title (argument 1). Nothing reads
// an article out of the page, so the whole page is cleaned; images are answered at once from
// memory, so only the work on the machine counts.
#include <benchmark/benchmark.h>

#include <string>

#include "app/services/article_preview.h"
#include "bench/app/bench_preview_graph.h"
#include "bench/corpus.h"
#include "bench/parse_ratio.h"
#include "core/importing/import_source_definition.h"

namespace ls {
namespace {

constexpr const char* kPageUrl = "https://example.org/articles/page.html";

const ServiceGraph& previewGraph() {
  static bench::PreviewGraph shared("ls-bench-import-preview");
  return shared.graph;
}

void buildPreview(const std::string& page, bool withTitle) {
  benchmark::DoNotOptimize(buildArticlePreview(previewGraph(), page, kPageUrl, resolveImportRoute(kPageUrl),
                                               withTitle ? "The tab's title" : "", false));
}

void BM_ImportPreview(benchmark::State& state) {
  const bool withTitle = state.range(0) != 0;
  bench::overPages(state, [&](const std::string& page) { buildPreview(page, withTitle); });
}
BENCHMARK(BM_ImportPreview)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ImportPreviewPerPageRatio(benchmark::State& state) {
  const bool withTitle = state.range(0) != 0;
  bench::reportPerPageRatio(state, [&](const std::string& page) { buildPreview(page, withTitle); });
}
BENCHMARK(BM_ImportPreviewPerPageRatio)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace ls

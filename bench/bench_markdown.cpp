// HTML to Markdown over whole web pages, against gumbo's own parse of the same pages (the
// budget: the conversion may cost at most twice gumbo alone, taken as the median per page).
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "core/cleaning/html_to_markdown.h"

namespace {

using ls::bench::overPages;
using ls::bench::pages;

void gumboAlone(const std::string& page) {
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
  benchmark::DoNotOptimize(output->root);
  gumbo_destroy_output(&kGumboDefaultOptions, output);
}

void toMarkdown(const std::string& page) { benchmark::DoNotOptimize(ls::HtmlToMarkdown::convert(page)); }

void BM_MarkdownGumboAlone(benchmark::State& state) { overPages(state, gumboAlone); }
BENCHMARK(BM_MarkdownGumboAlone)->Unit(benchmark::kMillisecond);

void BM_MarkdownConvert(benchmark::State& state) { overPages(state, toMarkdown); }
BENCHMARK(BM_MarkdownConvert)->Unit(benchmark::kMillisecond);

// The budget itself: for every page the best of a few runs of each, the two taken side by side
// so that a busy machine slows both alike; reports the median and the worst ratio over the pages.
void BM_MarkdownPerPageRatio(benchmark::State& state) {
  const auto& files = pages();
  if (files.empty()) {
    state.SkipWithError("no web-pages/*.html in the corpus");
    return;
  }
  constexpr int kRuns = 5;
  using Clock = std::chrono::steady_clock;
  const auto best = [](auto work, const std::string& page) {
    auto fastest = Clock::duration::max();
    for (int run = 0; run < kRuns; ++run) {
      const auto start = Clock::now();
      work(page);
      fastest = std::min(fastest, Clock::now() - start);
    }
    return std::chrono::duration<double>(fastest).count();
  };
  std::vector<double> ratios;
  for (auto _ : state) {
    ratios.clear();
    for (const auto& file : files) {
      const double gumbo = best(gumboAlone, file.bytes);
      const double markdown = best(toMarkdown, file.bytes);
      ratios.push_back(markdown / std::max(gumbo, 1e-9));
    }
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["median_ratio"] = ratios[ratios.size() / 2];
  state.counters["worst_ratio"] = ratios.back();
}
BENCHMARK(BM_MarkdownPerPageRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

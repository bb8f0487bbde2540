// The sanitiser over whole web pages, against gumbo's own parse of the same pages: the whole
// pipeline should cost at most three such parses. BM_SanitizerPerPageRatio reports the median,
// over the pages, of the pipeline's time divided by the parse's. BM_SanitizerManyAttributes
// does the same for one element with very many attributes, where gumbo's own duplicate check is
// quadratic: the pipeline's share on top of its parse should stay at most the parse's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>

#include "bench/corpus.h"
#include "bench/parse_ratio.h"
#include "core/cleaning/html_sanitizer.h"

namespace {

constexpr const char* kBaseUrl = "https://example.org/articles/page.html";

using ls::bench::fastestSeconds;
using ls::bench::gumboParse;
using ls::bench::overPages;

void sanitise(const std::string& page) {
  benchmark::DoNotOptimize(ls::HtmlSanitizer::sanitizeWithDiagnostics(page, kBaseUrl));
}

void BM_SanitizerGumboParse(benchmark::State& state) { overPages(state, gumboParse); }
BENCHMARK(BM_SanitizerGumboParse)->Unit(benchmark::kMillisecond);

void BM_SanitizerPipeline(benchmark::State& state) { overPages(state, sanitise); }
BENCHMARK(BM_SanitizerPipeline)->Unit(benchmark::kMillisecond);

void BM_SanitizerPerPageRatio(benchmark::State& state) { ls::bench::reportPerPageRatio(state, sanitise); }
BENCHMARK(BM_SanitizerPerPageRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

// A div (which every site's wrapper collapse looks at) with `count` attributes that the reader
// drops, under a plain, an X and a ChatGPT base URL.
std::string manyAttributes(std::int64_t count) {
  std::string html = "<div";
  for (std::int64_t i = 0; i < count; ++i) html += " a" + std::to_string(i) + "=1";
  html += "><p>text</p></div>";
  return html;
}

void BM_SanitizerManyAttributes(benchmark::State& state) {
  static const std::optional<std::string_view> kBases[] = {kBaseUrl, "https://x.com/someone/status/1",
                                                           "https://chatgpt.com/share/1"};
  const std::string page = manyAttributes(state.range(0));
  const std::optional<std::string_view> base = kBases[state.range(1)];
  const auto pipeline = [&](const std::string& html) {
    benchmark::DoNotOptimize(ls::HtmlSanitizer::sanitizeWithDiagnostics(html, base));
  };
  double parse = 0;
  double whole = 0;
  for (auto _ : state) {
    parse = fastestSeconds(page, gumboParse, 3);
    whole = fastestSeconds(page, pipeline, 3);
  }
  state.counters["parse_ms"] = parse * 1e3;
  state.counters["pipeline_ms"] = whole * 1e3;
  state.counters["own_share_over_parse"] = (whole - parse) / parse;
}
BENCHMARK(BM_SanitizerManyAttributes)
    ->ArgsProduct({{1 << 10, 1 << 12, 1 << 14}, {0, 1, 2}})
    ->ArgNames({"attributes", "site"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

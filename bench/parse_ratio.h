#pragma once

// Work over a page against gumbo's own parse of the same page, the measure the parsing
// benchmarks set their targets in.

#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/corpus.h"

namespace ls::bench {

inline void gumboParse(const std::string& page) {
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
  benchmark::DoNotOptimize(output->root);
  gumbo_destroy_output(&kGumboDefaultOptions, output);
}

// The fastest of `runs` runs of work(page), in seconds.
template <typename Work>
double fastestSeconds(const std::string& page, Work work, int runs) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work(page);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Each corpus page's work over its parse, the fastest of five runs of each, reported as the
// counters "median_ratio" and "worst_ratio".
template <typename Work>
void reportPerPageRatio(benchmark::State& state, Work work) {
  const auto& files = pages();
  if (files.empty()) {
    state.SkipWithError("no web-pages/*.html in the corpus");
    return;
  }
  double median = 0;
  double worst = 0;
  for (auto _ : state) {
    std::vector<double> ratios;
    for (const auto& file : files)
      ratios.push_back(fastestSeconds(file.bytes, work, 5) / fastestSeconds(file.bytes, gumboParse, 5));
    std::sort(ratios.begin(), ratios.end());
    median = ratios[ratios.size() / 2];
    worst = ratios.back();
  }
  state.counters["median_ratio"] = median;
  state.counters["worst_ratio"] = worst;
}

}  // namespace ls::bench

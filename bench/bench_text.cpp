// Text measures and the regex wrapper over whole web pages.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/corpus.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace {

using ls::bench::overPages;
using ls::bench::pages;

// DoNotOptimize uses the result here and in the other bodies, so the compiler cannot drop a call
// whose value nothing reads.
void BM_TextGraphemeCount(benchmark::State& state) {
  overPages(state, [](const std::string& page) { benchmark::DoNotOptimize(ls::text::graphemeCount(page)); });
}
BENCHMARK(BM_TextGraphemeCount)->Unit(benchmark::kMillisecond);

void BM_TextScalarCount(benchmark::State& state) {
  overPages(state, [](const std::string& page) { benchmark::DoNotOptimize(ls::text::scalarCount(page)); });
}
BENCHMARK(BM_TextScalarCount)->Unit(benchmark::kMillisecond);

void BM_TextCollapsed(benchmark::State& state) {
  overPages(state, [](const std::string& page) { benchmark::DoNotOptimize(ls::text::collapsed(page)); });
}
BENCHMARK(BM_TextCollapsed)->Unit(benchmark::kMillisecond);

void BM_RegexReplaceAllTags(benchmark::State& state) {
  // Static and built before overPages starts, so compiling the pattern stays out of the timed
  // loop. Each match runs from an opening bracket to the next closing one, so neighbouring tags
  // are replaced one by one.
  static const ls::Regex tags("<[^>]*>");
  overPages(state, [](const std::string& page) { benchmark::DoNotOptimize(tags.replaceAll(page, " ")); });
}
BENCHMARK(BM_RegexReplaceAllTags)->Unit(benchmark::kMillisecond);

void BM_RegexReplaceAllSpaces(benchmark::State& state) {
  // A run of any length is one match: three newlines between two words become a single space.
  static const ls::Regex spaces("\\s+");
  overPages(state, [](const std::string& page) { benchmark::DoNotOptimize(spaces.replaceAll(page, " ")); });
}
BENCHMARK(BM_RegexReplaceAllSpaces)->Unit(benchmark::kMillisecond);

}  // namespace

// Text measures and the regex wrapper over whole web pages.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/corpus.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace {

const std::vector<ls::bench::CorpusFile>& pages() { return ls::bench::corpusFiles("web-pages", ".html"); }

template <typename Work>
void overPages(benchmark::State& state, Work work) {
  const auto& files = pages();
  if (files.empty()) {
    state.SkipWithError("no web-pages/*.html in the corpus");
    return;
  }
  for (auto _ : state) {
    for (const auto& file : files) work(file.bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(ls::bench::totalBytes(files)));
}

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
  static const ls::Regex tags("<[^>]*>");
  overPages(state, [](const std::string& page) { benchmark::DoNotOptimize(tags.replaceAll(page, " ")); });
}
BENCHMARK(BM_RegexReplaceAllTags)->Unit(benchmark::kMillisecond);

void BM_RegexReplaceAllSpaces(benchmark::State& state) {
  static const ls::Regex spaces("\\s+");
  overPages(state, [](const std::string& page) { benchmark::DoNotOptimize(spaces.replaceAll(page, " ")); });
}
BENCHMARK(BM_RegexReplaceAllSpaces)->Unit(benchmark::kMillisecond);

}  // namespace

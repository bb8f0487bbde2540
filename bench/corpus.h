#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ls::bench {

struct CorpusFile {
  std::string name;
  std::string bytes;
};

// The corpus folder: $LS_CORPUS when set, else the shared corpus beside the checkout.
std::filesystem::path corpusDir();
// Every file of a corpus subfolder whose name ends in `suffix`, sorted by name, read once.
const std::vector<CorpusFile>& corpusFiles(const std::string& subfolder, const std::string& suffix);
std::size_t totalBytes(const std::vector<CorpusFile>& files);

// The corpus web pages.
inline const std::vector<CorpusFile>& pages() { return corpusFiles("web-pages", ".html"); }

// Runs `work` over every corpus page per iteration and reports bytes processed.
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
                          static_cast<std::int64_t>(totalBytes(files)));
}

}  // namespace ls::bench

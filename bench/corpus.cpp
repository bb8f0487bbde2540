/*
 * Loads corpus files into memory for the benchmarks. A subfolder and suffix pair is read from disk
 * on its first request and kept for the rest of the process, so timed loops touch no disk.
 */
#include "bench/corpus.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace ls::bench {

std::filesystem::path corpusDir() {
  if (const char* env = std::getenv("LS_CORPUS"); env && *env) return env;
  return LS_DEFAULT_CORPUS_DIR;
}

const std::vector<CorpusFile>& corpusFiles(const std::string& subfolder, const std::string& suffix) {
  static std::mutex mutex;
  static std::map<std::string, std::vector<CorpusFile>> cache;
  std::lock_guard lock(mutex);
  // The newline keeps "a" with "bc" apart from "ab" with "c".
  auto key = subfolder + "\n" + suffix;
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  std::vector<CorpusFile> files;
  std::error_code ec;
  // With `ec`, a missing folder gives an empty list, which is cached too.
  for (const auto& entry : std::filesystem::directory_iterator(corpusDir() / subfolder, ec)) {
    auto name = entry.path().filename().string();
    if (!entry.is_regular_file() || name.size() < suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files.push_back({name, bytes.str()});
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  // Map entries do not move on later inserts, so returned references stay valid.
  return cache.emplace(key, std::move(files)).first->second;
}

std::size_t totalBytes(const std::vector<CorpusFile>& files) {
  std::size_t total = 0;
  for (const auto& file : files) total += file.bytes.size();
  return total;
}

}  // namespace ls::bench

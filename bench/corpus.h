#pragma once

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

}  // namespace ls::bench

#pragma once

// The parts an injected service graph needs that the app benchmarks never use: a browser with no
// open tab and an extractor that finds no article; and the library such a graph is built over.

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/fs/files.h"
#include "core/storage/article_store.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/stored_import_quality_recomputation.h"
#include "import/extraction/article_extracting.h"
#include "import/capture/chrome_capturing.h"

namespace ls::bench {

class NoTabs final : public ChromeCapturing {
 public:
  std::vector<ChromeCaptureWindowSnapshot> enumerateAllWindowTabs(std::stop_token) override { return {}; }
  std::string readTabHtml(std::int64_t, std::int64_t, const std::string&, std::stop_token) override { return {}; }
};

class NoExtractor final : public ArticleExtracting {
 public:
  std::optional<ExtractedArticle> extract(const std::string&, const std::optional<std::string>&,
                                          std::stop_token) override {
    return std::nullopt;
  }
};

// A library of `count` articles, `article` filling in each, in a fresh folder of the private
// temporary folder, with no record of the start-up judgements of quality; the benchmarks make it
// once per run and time work on copies of it.
inline std::filesystem::path makeLibraryTemplate(const std::string& folderName, int count,
                                                 const std::function<void(int, ArticleStore::CreateInput&)>& article) {
  const std::filesystem::path folder = fs::privateTemporaryDirectory() / folderName;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "template.sqlite";
  DezavIdazirod database(file.string(), ImportedHtmlStartupResanitization::skip);
  ArticleStore articles(database);
  for (int i = 0; i < count; ++i) {
    ArticleStore::CreateInput input;
    article(i, input);
    articles.create(input);
  }
  // As a library from an earlier version: no judgement of the stored quality is recorded as done.
  database.dbWriter()->write([](Connection& db) {
    db.execute("DELETE FROM settings WHERE key IN (?, ?)",
               {kImportQualityRepairVersionKey, kStoredImportQualityRecomputationVersionKey});
  });
  return file;
}

}  // namespace ls::bench

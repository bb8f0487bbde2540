#pragma once

// The service graph the import benchmarks build previews with: the application's parts over a
// private folder, no extractor (so every page is cleaned whole, as when nothing reads an article
// out of it), and the application's image localiser over a private cache, its downloads answered
// at once from memory, so that only the work on this machine counts.

#include <filesystem>
#include <memory>
#include <string>

#include "app/services/service_graph.h"
#include "app/services/service_graph_builder.h"
#include "bench/app/bench_hermetic_parts.h"
#include "core/fs/files.h"
#include "core/net/http_client.h"
#include "core/records/app_local_data_write_barrier.h"
#include "import/images/article_image_cache.h"
#include "import/images/article_image_localizer.h"

namespace ls::bench {

class InstantImages final : public HttpClient {
 public:
  HttpResponse send(const HttpRequest& request, std::stop_token) override {
    HttpResponse response;
    response.statusCode = 200;
    response.url = request.url;
    response.body = std::string("\x89PNG\r\n\x1A\n", 8) + "pixels";
    return response;
  }
  HttpResponse stream(const HttpRequest& request, const HttpStreamHandler&, std::stop_token stop) override {
    return send(request, stop);
  }
};

struct PreviewGraph {
  explicit PreviewGraph(const std::string& folderName) : folder(fs::privateTemporaryDirectory() / folderName) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    AppServicesDependencies dependencies;
    dependencies.database = std::make_shared<const DezavIdazirod>((folder / "larkspan.sqlite").string(),
                                                                   ImportedHtmlStartupResanitization::skip);
    dependencies.chromeCapture = std::make_shared<NoTabs>();
    dependencies.extractor = std::make_shared<NoExtractor>();
    dependencies.articleImageLocalizer = std::make_shared<SharedArticleImageLocalizer>(
        barrier, images, ArticleImageDownloadLimits{}, std::make_shared<InstantImages>());
    ObsidianVault::DefaultLocations vault;
    vault.applicationSupportDirectory = folder / "support";
    dependencies.vaultLocations = vault;
    graph = buildInjectedServiceGraph(std::move(dependencies));
  }

  const std::filesystem::path folder;
  AppLocalDataWriteBarrier barrier;
  ArticleImageCache images{folder / "images", "bench"};
  ServiceGraph graph;
};

}  // namespace ls::bench

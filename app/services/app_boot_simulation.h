#pragma once

// A complete but isolated service object on a database at a given path: the re-cleaning of
// stored HTML runs at once, tabs would come from the script capture over the default browser
// sources, page fetches and AI requests fail without reaching the network, images stay as they
// are, exports go beside the database, every browser source counts as switched on (the user's
// settings are not read), the queue and the sanctuary keep nothing on disk, and nothing is scheduled.

#include <memory>
#include <string>

namespace ls {

class AppServices;
class ArticleExtracting;

struct AppBootSimulation {
  // Throws only the database's error. The extractor defaults to the off-screen one.
  static std::unique_ptr<AppServices> boot(const std::string& path,
                                           std::shared_ptr<ArticleExtracting> extractor = nullptr);
};

}  // namespace ls

#include "import/runs/feed_import_pass.h"

#include "import/feeds/feed_parser.h"
#include "import/runs/batch_import_rules.h"

namespace ls {

int runFeedImportPass(const RssConfig& config, const FeedImportPassEnvironment& environment, std::stop_token stop) {
  if (!config.enabled) return 0;
  int offered = 0;
  for (const auto& feed : config.enabledFeeds()) {
    if (stop.stop_requested()) break;
    if (!isContentCandidate(feed.url)) continue;
    std::string document;
    try {
      document = environment.fetch(feed.url, stop);
    } catch (...) {
      continue;  // unreachable this time; the next pass tries again
    }
    for (const auto& item : FeedParser::parse(document)) {
      if (stop.stop_requested()) break;
      if (!isContentCandidate(item.url)) continue;
      ++offered;
      try {
        environment.importUrl(item.url, stop);
      } catch (...) {
        // One entry's failure does not stop the pass.
      }
    }
  }
  return offered;
}

}  // namespace ls

#include "import/runs/feed_import_pass.h"

#include <algorithm>
#include <deque>
#include <set>
#include <vector>

#include "core/linkimport/import_url_dedup.h"
#include "core/net/url.h"
#include "import/feeds/feed_parser.h"
#include "import/runs/batch_import_rules.h"
#include "import/runs/chrome_import_batch_state.h"

namespace ls {
namespace {

struct FeedEntry {
  std::string url;
  NetworkReach reach;
};

struct FeedEntries {
  std::deque<FeedEntry> entries;  // newest first
};

// Dated entries newest first, then the undated ones in the feed's own order.
void sortNewestFirst(std::vector<FeedItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const FeedItem& a, const FeedItem& b) {
    if (a.publishedAt.has_value() != b.publishedAt.has_value()) return a.publishedAt.has_value();
    return a.publishedAt && *a.publishedAt > *b.publishedAt;
  });
}

bool wantsImport(const FeedImportPassEnvironment& environment, const std::string& url) {
  const std::optional<Article> stored = environment.findArticle(normalizeImportUrlForDedup(url));
  return !stored || allowsRefresh(*stored);
}

// The entries of one feed that want importing; `seen` keeps an entry of two feeds to the first.
FeedEntries entriesOf(const RssConfig::FeedEntry& feed, std::vector<FeedItem> items,
                      const FeedImportPassEnvironment& environment, std::set<std::string>& seen, std::stop_token stop) {
  FeedEntries entries;
  sortNewestFirst(items);
  for (const FeedItem& item : items) {
    if (stop.stop_requested()) break;
    if (!isContentCandidate(item.url)) continue;
    const auto url = Url::parseEncodingInvalidCharacters(item.url);
    const NetworkReach reach = linkedEntryReach(feed.url, item.url);
    if (!url || !mayReach(reach, *url)) continue;
    if (!seen.insert(item.url).second) continue;
    try {
      if (!wantsImport(environment, item.url)) continue;
    } catch (...) {
      // The single-link import looks again and records what fails.
    }
    entries.entries.push_back({item.url, reach});
  }
  return entries;
}

}  // namespace

FeedImportPassResult runFeedImportPass(const RssConfig& config, const FeedImportPassEnvironment& environment,
                                       std::stop_token stop) {
  FeedImportPassResult result;
  if (!config.enabled) return result;
  std::vector<FeedEntries> feeds;
  std::set<std::string> seen;
  for (const auto& feed : config.enabledFeeds()) {
    if (stop.stop_requested()) return result;
    if (!isContentCandidate(feed.url)) continue;
    std::string document;
    try {
      document = environment.fetch(feed.url, stop);
    } catch (...) {
      // Unreachable this time; the next pass tries again.
      if (environment.feedFailed && !stop.stop_requested()) environment.feedFailed(feed, std::current_exception());
      continue;
    }
    FeedDocument parsed = FeedParser::read(document, feed.url);
    if (!parsed.isFeed && environment.feedFailed) environment.feedFailed(feed, nullptr);
    feeds.push_back(entriesOf(feed, std::move(parsed.items), environment, seen, stop));
  }
  // One entry of each feed in turn, so that a feed of many new entries cannot hold back the others.
  for (bool any = true; any && result.offered < kFeedPassEntryLimit;) {
    any = false;
    for (FeedEntries& feed : feeds) {
      if (feed.entries.empty() || result.offered >= kFeedPassEntryLimit) continue;
      if (stop.stop_requested()) return result;
      any = true;
      const FeedEntry entry = std::move(feed.entries.front());
      feed.entries.pop_front();
      ++result.offered;
      try {
        environment.importUrl(entry.url, entry.reach, stop);
      } catch (...) {
        // One entry's failure does not stop the pass.
      }
    }
  }
  for (const FeedEntries& feed : feeds) result.left += static_cast<int>(feed.entries.size());
  return result;
}

}  // namespace ls

#pragma once

// One pass of the automatic feed import: the entries of the enabled feeds are offered to the
// single-link import, whose duplicate rules keep the library free of second copies.

#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "core/net/network_reach.h"
#include "core/records/article.h"
#include "import/settings/rss_config.h"

namespace ls {

// The entries one pass offers at most; the others wait for later passes.
inline constexpr int kFeedPassEntryLimit = 50;

struct FeedImportPassEnvironment {
  // Downloads a feed document (HtmlFetching::fetchHtml) within the feed's own reach, its
  // redirects included; throws when it cannot.
  std::function<std::string(const std::string& url, std::stop_token stop)> fetch;
  // findArticleBySourceUrl; a read error is thrown.
  std::function<std::optional<Article>(const std::string& key)> findArticle;
  // The single-link import of one entry, fetching no further than `reach`, without overriding the
  // functional-page rule; its result and errors are the import's own business.
  std::function<void(const std::string& url, NetworkReach reach, std::stop_token stop)> importUrl;
  // A feed this pass could not read: what its fetch threw, or none when the document is no feed.
  // Optional.
  std::function<void(const RssConfig::FeedEntry& feed, std::exception_ptr error)> feedFailed;
};

struct FeedImportPassResult {
  int offered = 0;  // entries handed to the single-link import
  int left = 0;     // entries that wanted importing beyond the pass's limit
};

// Offers the entries that the library lacks, or holds in a state that a new import may refresh:
// at most kFeedPassEntryLimit, the newest of each feed first, the feeds taking turns. Feeds that
// fail to download, or that are no feed, are reported and skipped for this pass. Entries that are
// not http or https addresses are never offered, so a feed cannot make the app read a local file;
// nor are entries on this machine or its local network, unless on the feed's own host and port
// when the feed is there itself (linkedEntryReach), which is then the only local place their
// pages are fetched from.
FeedImportPassResult runFeedImportPass(const RssConfig& config, const FeedImportPassEnvironment& environment,
                                       std::stop_token stop = {});

}  // namespace ls

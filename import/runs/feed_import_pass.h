#pragma once

// One pass of the automatic feed import: every entry of every enabled feed is offered to the
// single-link import, whose duplicate rules keep the library free of second copies.

#include <functional>
#include <stop_token>
#include <string>

#include "import/settings/rss_config.h"

namespace ls {

struct FeedImportPassEnvironment {
  // Downloads a feed document (HtmlFetching::fetchHtml); throws when it cannot.
  std::function<std::string(const std::string& url, std::stop_token stop)> fetch;
  // The single-link import of one entry, without overriding the functional-page rule; its result
  // and errors are the import's own business.
  std::function<void(const std::string& url, std::stop_token stop)> importUrl;
};

// Returns the number of entries offered. Feeds that fail to download are skipped for this pass;
// entries that are not http or https addresses are never offered, so a feed cannot make the
// app read a local file.
int runFeedImportPass(const RssConfig& config, const FeedImportPassEnvironment& environment, std::stop_token stop = {});

}  // namespace ls

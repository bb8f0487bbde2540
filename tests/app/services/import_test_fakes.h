/*
 * Stands in for the browser, the network and the article extractor with answers that a test sets
 * in public fields. Tabs are listed first and their pages read afterwards by the ids and indexes
 * from that listing, while the fetcher looks pages up by address and the extractor calls a
 * replaceable function. Each fake also records how it was used, so a test can check which calls
 * were made. The scripted fields have no lock, so set them before work starts on another thread.
 */
#pragma once

// Scripted collaborators of the import roads: browser tabs with their pages, a fetcher with its
// pages, and an extractor that answers per page.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "import/extraction/article_extracting.h"
#include "app/services/html_fetching.h"
#include "import/capture/chrome_capturing.h"

namespace ls::test {

class ScriptedTabs final : public ChromeCapturing {
 public:
  struct Tab {
    std::string title;
    std::string url;
    std::string html;
  };
  // Outer list is windows, inner list is tabs. Positions determine the numbers handed out, so
  // reordering entries between a listing and a read makes the read return another page.
  std::vector<std::vector<Tab>> windows;
  std::vector<std::pair<std::int64_t, std::int64_t>> reads;  // window id, tab index
  // Called before each listing, on the caller's thread.
  std::function<void()> beforeListing;

  std::vector<ChromeCaptureWindowSnapshot> enumerateAllWindowTabs(std::stop_token) override {
    // Runs before the windows are looked at, so the hook can hold a listing back or change what it
    // will return.
    if (beforeListing) beforeListing();
    std::vector<ChromeCaptureWindowSnapshot> out;
    for (std::size_t w = 0; w < windows.size(); ++w) {
      ChromeCaptureWindowSnapshot window;
      // Ids start at 10 and indexes at 1, so the two cannot be mixed up unnoticed in small
      // scripts: the second window has id 11 and index 2.
      window.windowId = static_cast<std::int64_t>(w) + 10;
      window.index = static_cast<std::int64_t>(w) + 1;
      for (std::size_t t = 0; t < windows[w].size(); ++t) {
        ChromeCaptureTabSnapshot tab;
        tab.windowId = window.windowId;
        tab.windowIndex = window.index;
        tab.index = static_cast<std::int64_t>(t) + 1;
        tab.title = windows[w][t].title;
        tab.url = windows[w][t].url;
        window.tabs.push_back(tab);
      }
      out.push_back(window);
    }
    return out;
  }
  // Reverses the numbering of the listing: window id 11 with tab index 2 reads windows[1][1]. An
  // unknown id or index throws std::out_of_range from at().
  std::string readTabHtml(std::int64_t windowId, std::int64_t tabIndex, const std::string&, std::stop_token) override {
    std::lock_guard lock(mutex_);
    // Logged before the lookup, so a read that throws is recorded too. The lock covers concurrent
    // reads, but a test looking at the list directly should wait until they are done.
    reads.emplace_back(windowId, tabIndex);
    return windows.at(static_cast<std::size_t>(windowId - 10)).at(static_cast<std::size_t>(tabIndex - 1)).html;
  }
  std::string resolvedBrowserAppName() const override { return "Chromium"; }

 private:
  std::mutex mutex_;
};

class ScriptedFetcher final : public HtmlFetching {
 public:
  std::map<std::string, std::string> pages;
  std::atomic<int> fetches{0};
  std::string fetchHtml(const std::string& url, std::stop_token, std::optional<NetworkReach>) override {
    // Counted before the lookup, so failed fetches are included. Addresses must match exactly; a
    // different query or fragment is a 404.
    ++fetches;
    auto found = pages.find(url);
    if (found == pages.end()) throw std::runtime_error("URL 抓取失败：HTTP 404");
    return found->second;
  }
};

// Answers each page with the article `answer` gives; counts its calls.
class ScriptedExtractor final : public ArticleExtracting {
 public:
  // Until a test replaces it, the extractor finds no article in any page.
  std::function<std::optional<ExtractedArticle>(const std::string& html)> answer = [](const std::string&) {
    return std::optional<ExtractedArticle>();
  };
  std::atomic<int> calls{0};
  // Holds the base of the latest call and has no lock, unlike the atomic counter, so calls from
  // several threads at once would race on it.
  std::optional<std::string> lastBase;
  std::optional<ExtractedArticle> extract(const std::string& html, const std::optional<std::string>& baseURL,
                                          std::stop_token) override {
    ++calls;
    lastBase = baseURL;
    return answer(html);
  }
};

}  // namespace ls::test

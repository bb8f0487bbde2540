#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "import/runs/feed_import_pass.h"

namespace ls {
namespace {

std::string rss(const std::vector<std::string>& links) {
  std::string items;
  for (const auto& link : links) items += "<item><title>t</title><link>" + link + "</link></item>";
  return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>f</title>" + items + "</channel></rss>";
}

TEST(FeedImportPass, OffersEveryWebEntryOfEveryEnabledFeed) {
  RssConfig config;
  config.enabled = true;
  config.feeds = {{"https://down.example/feed", "down", true},
                  {"https://feed.example/rss", "ok", true},
                  {"https://off.example/rss", "off", false},
                  {"file:///etc/feed.xml", "local", true}};
  std::vector<std::string> fetched, imported;
  FeedImportPassEnvironment environment;
  environment.fetch = [&](const std::string& url, std::stop_token) {
    fetched.push_back(url);
    if (url.find("down") != std::string::npos) throw std::runtime_error("URL 抓取失败：HTTP 503");
    return rss({"https://feed.example/a", "file:///home/u/.ssh/id_rsa", "https://feed.example/b"});
  };
  environment.importUrl = [&](const std::string& url, std::stop_token) {
    imported.push_back(url);
    if (url.ends_with("/a")) throw std::runtime_error("重复");
  };
  EXPECT_EQ(runFeedImportPass(config, environment), 2);
  EXPECT_EQ(fetched, (std::vector<std::string>{"https://down.example/feed", "https://feed.example/rss"}));
  EXPECT_EQ(imported, (std::vector<std::string>{"https://feed.example/a", "https://feed.example/b"}));

  config.enabled = false;
  EXPECT_EQ(runFeedImportPass(config, environment), 0);
}

}  // namespace
}  // namespace ls

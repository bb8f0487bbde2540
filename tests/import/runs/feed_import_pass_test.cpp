/*
 * Runs runFeedImportPass against an in-memory set of feeds and a small library, and checks which
 * entries are offered for import, in what order and with what network reach. The fake environment
 * logs each fetch and each offer, so a test sets up feeds and stored articles, runs the pass once
 * and compares the logs. Between them the tests cover unreadable feeds, links to local addresses,
 * and the limit on entries per pass.
 */
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/linkimport/import_url_dedup.h"
#include "core/time/timestamp.h"
#include "import/runs/feed_import_pass.h"

namespace ls {
namespace {

std::string rss(const std::vector<std::string>& links) {
  std::string items;
  // Links go in without XML escaping, so a test link must not contain & or <. The entries have no
  // date, which leaves their order in the feed as the only order.
  for (const auto& link : links) items += "<item><title>t</title><link>" + link + "</link></item>";
  return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>f</title>" + items + "</channel></rss>";
}

// Entries dated one day apart, the first the oldest, as a feed may list them.
std::string datedRss(const std::string& base, int count) {
  std::string items;
  for (int i = 0; i < count; ++i) {
    // Days run from 1 to 28 in January and then the year goes up: entry 27 is 2000-01-28, entry 28
    // is 2001-01-01 and entry 1999 is 2071-01-12. A higher number is always a later date, and no
    // month length has to be considered.
    const int date = i % 28 + 1;
    const std::string day = (date < 10 ? "0" : "") + std::to_string(date);
    items += "<item><title>t</title><link>" + base + std::to_string(i) + "</link><pubDate>" +
             std::to_string(2000 + i / 28) + "-01-" + day + "T08:00:00Z</pubDate></item>";
  }
  return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>f</title>" + items + "</channel></rss>";
}

struct Offered {
  std::string url;
  NetworkReach reach;
  bool operator==(const Offered&) const = default;
};

// Feeds served from a table; the library holds the articles given.
struct FakeEnvironment {
  // Keyed by the exact URL the pass fetches. One that is not listed throws, which is how a test
  // gets a feed that is down.
  std::map<std::string, std::string> feeds;
  std::map<std::string, Article> library;
  std::vector<std::string> fetched;
  std::vector<Offered> offered;

  // The callbacks capture this, so the fake must outlive the environment it returns.
  FeedImportPassEnvironment environment() {
    FeedImportPassEnvironment environment;
    environment.fetch = [this](const std::string& url, std::stop_token) {
      fetched.push_back(url);
      auto found = feeds.find(url);
      if (found == feeds.end()) throw std::runtime_error("URL 抓取失败：HTTP 503");
      return found->second;
    };
    environment.findArticle = [this](const std::string& key) -> std::optional<Article> {
      // Uses the key as it comes, while store() files articles under the normalized URL. A stored
      // article is found only if the pass normalizes in the same way.
      auto found = library.find(key);
      if (found == library.end()) return std::nullopt;
      return found->second;
    };
    environment.importUrl = [this](const std::string& url, NetworkReach reach, std::stop_token) {
      // Logged before the possible throw, so an entry whose import fails is still seen as offered.
      offered.push_back({url, reach});
      // Links that end in /a fail to import; the pass must carry on with the next entry.
      if (url.ends_with("/a")) throw std::runtime_error("重复");
    };
    return environment;
  }

  void store(const std::string& url, ImportQualityStatus quality) {
    Article article;
    article.sourceUrl = url;
    article.qualityStatus = quality;
    library[normalizeImportUrlForDedup(url)] = article;
  }
};

TEST(FeedImportPass, OffersEveryWebEntryOfEveryEnabledFeed) {
  RssConfig config;
  config.enabled = true;
  // One feed for each case: a failed download, a readable feed, a web page in place of a feed, a
  // feed switched off and one with a file address.
  config.feeds = {{"https://down.example/feed", "down", true},
                  {"https://feed.example/rss", "ok", true},
                  {"https://page.example/", "page", true},
                  {"https://off.example/rss", "off", false},
                  {"file:///etc/feed.xml", "local", true}};
  FakeEnvironment fake;
  fake.feeds["https://feed.example/rss"] =
      rss({"https://feed.example/a", "file:///home/u/.ssh/id_rsa", "https://feed.example/b"});
  fake.feeds["https://page.example/"] = "<!doctype html><html><body>home</body></html>";
  // The feeds the pass could not read are reported, with what went wrong.
  std::vector<std::string> failed;
  FeedImportPassEnvironment environment = fake.environment();
  environment.feedFailed = [&](const RssConfig::FeedEntry& feed, std::exception_ptr error) {
    std::string why = "no feed";
    try {
      // The pointer is null when the download worked but the text was no feed, so the default
      // reason stays.
      if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
      why = e.what();
    }
    failed.push_back(feed.title + ": " + why);
  };
  const FeedImportPassResult result = runFeedImportPass(config, environment);
  // Counts /a although its import threw; the file link between the two web links is not counted.
  EXPECT_EQ(result.offered, 2);
  EXPECT_EQ(result.left, 0);
  // The disabled feed and the file address are not fetched at all, and neither shows up among the
  // failures below.
  EXPECT_EQ(fake.fetched, (std::vector<std::string>{"https://down.example/feed", "https://feed.example/rss",
                                                    "https://page.example/"}));
  EXPECT_EQ(fake.offered, (std::vector<Offered>{{"https://feed.example/a", NetworkReach::internetOnly},
                                                {"https://feed.example/b", NetworkReach::internetOnly}}));
  EXPECT_EQ(failed, (std::vector<std::string>{"down: URL 抓取失败：HTTP 503", "page: no feed"}));

  // The switch for the whole config outranks the feeds, which are still enabled one by one.
  config.enabled = false;
  EXPECT_EQ(runFeedImportPass(config, fake.environment()).offered, 0);
}

// A feed from the internet cannot make the app fetch from this machine or its network, in any
// spelling. A feed the user keeps there (a self-hosted feed service) may, but only for entries on
// its own host and port: what else it links to is judged as any internet page's links are.
TEST(FeedImportPass, EntriesOnThisMachineComeOnlyFromTheFeedsOwnHostThere) {
  const std::vector<std::string> local = {
      "http://127.0.0.1:8080/a1", "http://localhost/a2", "http://[::1]/a3", "http://2130706433/a4",
      "http://169.254.169.254/latest/meta-data/", "http://0x7f.1/a5", "http://router/a6", "http://nas.local/a7",
      "http://10.0.0.8/a8", "http://100.64.1.1/a9"};
  std::vector<std::string> links = local;
  links.push_back("https://news.example.com/b");
  RssConfig config;
  config.enabled = true;
  config.feeds = {{"https://news.example.com/rss", "internet", true}, {"http://127.0.0.1:1200/rss", "mine", true}};
  FakeEnvironment fake;
  fake.feeds["https://news.example.com/rss"] = rss(links);
  fake.feeds["http://127.0.0.1:1200/rss"] =
      rss({"http://127.0.0.1:1200/weibo/1", "http://127.0.0.1:18081/secret", "http://localhost:18081/secret",
           "http://LOCALHOST:1200/x", "http://169.254.169.254/latest/meta-data/", "https://weibo.example/2"});
  runFeedImportPass(config, fake.environment());
  // The wider reach belongs to the entry, not the feed: the local feed's link to weibo.example is
  // offered as internetOnly.
  EXPECT_EQ(fake.offered, (std::vector<Offered>{{"https://news.example.com/b", NetworkReach::internetOnly},
                                                {"http://127.0.0.1:1200/weibo/1", NetworkReach::localNetwork},
                                                {"https://weibo.example/2", NetworkReach::internetOnly}}));
}

// A feed of a great many entries: one pass takes the newest up to its limit, the feeds taking
// turns, and says how many it left; what the library holds in good condition is not offered.
TEST(FeedImportPass, APassTakesTheNewestEntriesUpToItsLimitAndCountsTheRest) {
  RssConfig config;
  config.enabled = true;
  config.feeds = {{"https://big.example/rss", "big", true}, {"https://small.example/rss", "small", true}};
  FakeEnvironment fake;
  fake.feeds["https://big.example/rss"] = datedRss("https://big.example/p", 2000);
  fake.feeds["https://small.example/rss"] = rss({"https://small.example/1", "https://small.example/2",
                                                 "https://small.example/kept", "https://small.example/poor"});
  fake.store("https://small.example/kept", ImportQualityStatus::ok);
  // An article that needs review does not count as held in good condition, so this entry is
  // offered again.
  fake.store("https://small.example/poor", ImportQualityStatus::needsReview);
  fake.store("https://big.example/p1999", ImportQualityStatus::ok);

  const FeedImportPassResult result = runFeedImportPass(config, fake.environment());
  ASSERT_EQ(result.offered, kFeedPassEntryLimit);
  // The big feed has 2000 - 1 entries to offer and the small one 4 - 1, each having one article
  // stored as ok; whatever exceeds the limit is left.
  EXPECT_EQ(result.left, 1999 + 3 - kFeedPassEntryLimit);
  // The feeds alternate, the big one starting at p1998 because p1999 is stored. The small feed
  // keeps its listed order, without kept, and is used up after three turns.
  std::vector<std::string> expected = {"https://big.example/p1998", "https://small.example/1",
                                       "https://big.example/p1997", "https://small.example/2",
                                       "https://big.example/p1996", "https://small.example/poor"};
  // From here the big feed fills the remaining places alone, newest first. The loop follows the
  // limit constant, so the expectation holds if that value is changed, as long as it stays between
  // 6 and the number of entries on offer.
  for (int i = 1995; static_cast<int>(expected.size()) < kFeedPassEntryLimit; --i) {
    expected.push_back("https://big.example/p" + std::to_string(i));
  }
  std::vector<std::string> offered;
  for (const Offered& entry : fake.offered) offered.push_back(entry.url);
  EXPECT_EQ(offered, expected);
}

}  // namespace
}  // namespace ls

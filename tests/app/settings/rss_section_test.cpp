// The feed section: what every change stores, adding with the title fetch, removing, and the
// interval grid.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "app/settings/rss_section.h"
#include "tests/app/settings/settings_test_support.h"

namespace ls {
namespace {

using settings_test::SettingsFixture;
using settings_test::waitFor;

const char* kFeed = R"(<?xml version="1.0"?><rss version="2.0"><channel><title>频道</title>
<item><title>第一篇</title><link>https://example.com/1</link></item>
<item><title>第二篇</title><link>https://example.com/2</link></item></channel></rss>)";

class RssSectionTest : public ::testing::Test {
 protected:
  RssSection::Dependencies deps() {
    RssSection::Dependencies d;
    d.settings = f.settings;
    d.rescheduleAutoImport = [this] { ++reschedules; };
    d.fetch = [this](const std::string& url) -> std::string {
      fetched.push_back(url);
      if (url.find("broken") != std::string::npos) throw std::runtime_error("URL 抓取失败：HTTP 404");
      return kFeed;
    };
    return d;
  }
  RssConfig stored() const { return RssConfig::load(*f.settings); }

  SettingsFixture f;
  int reschedules = 0;
  std::vector<std::string> fetched;
};

TEST_F(RssSectionTest, AddingStoresTheTrimmedAddressThenTheFirstEntrysTitle) {
  RssSection section(deps());
  section.load();
  section.setEnabled(true);
  QSignalSpy fetchedTitle(&section, &RssSection::titleFetchFinished);
  section.setAddUrl(QStringLiteral("  https://example.com/feed.xml\n"));
  EXPECT_TRUE(section.canAdd());
  section.addFeed();
  EXPECT_TRUE(section.addUrl().isEmpty());
  ASSERT_EQ(stored().feeds.size(), 1u);
  EXPECT_EQ(stored().feeds[0], (RssConfig::FeedEntry{"https://example.com/feed.xml", "https://example.com/feed.xml", true}));
  ASSERT_TRUE(waitFor(fetchedTitle));
  EXPECT_EQ(stored().feeds[0].title, "第一篇");
  EXPECT_EQ(section.feedCountText(), "已订阅 1 个源");
  EXPECT_EQ(reschedules, 3);  // the switch, the add, the title
}

TEST_F(RssSectionTest, AListedAddressIsIgnoredEvenWhenItsEntryIsOff) {
  RssConfig config;
  config.feeds = {{"https://a.example/rss", "旧", false}};
  RssConfig::save(*f.settings, config);
  RssSection section(deps());
  section.load();
  EXPECT_TRUE(section.feeds().isEmpty());
  EXPECT_TRUE(section.feedCountText().isEmpty());
  section.setAddUrl(QStringLiteral("https://a.example/rss"));
  section.addFeed();
  EXPECT_EQ(section.addUrl(), "https://a.example/rss");
  EXPECT_EQ(stored().feeds, config.feeds);
  EXPECT_TRUE(fetched.empty());
  // A blank field adds nothing.
  section.setAddUrl(QStringLiteral(" \t"));
  EXPECT_FALSE(section.canAdd());
  section.addFeed();
  EXPECT_EQ(stored().feeds.size(), 1u);
}

TEST_F(RssSectionTest, AFailedFetchKeepsTheAddressAndAnEmptyTitleShowsUnnamed) {
  RssConfig config;
  config.feeds = {{"https://untitled.example/rss", "", true}};
  RssConfig::save(*f.settings, config);
  RssSection section(deps());
  section.load();
  QSignalSpy fetchedTitle(&section, &RssSection::titleFetchFinished);
  section.setAddUrl(QStringLiteral("https://broken.example/rss"));
  section.addFeed();
  ASSERT_TRUE(waitFor(fetchedTitle));
  EXPECT_EQ(stored().feeds[1].title, "https://broken.example/rss");
  EXPECT_EQ(section.feeds()[0].toMap()["title"].toString(), "未命名");
  // Removing it and adding it again fetches again.
  section.removeFeed(QStringLiteral("https://broken.example/rss"));
  section.setAddUrl(QStringLiteral("https://broken.example/rss"));
  section.addFeed();
  ASSERT_TRUE(waitFor(fetchedTitle, 2));
  EXPECT_EQ(fetched.size(), 2u);
}

TEST_F(RssSectionTest, ATitleArrivingAfterTheFeedWasRemovedIsDropped) {
  RssSection section(deps());
  QSignalSpy fetchedTitle(&section, &RssSection::titleFetchFinished);
  section.setAddUrl(QStringLiteral("https://example.com/feed.xml"));
  section.addFeed();
  section.removeFeed(QStringLiteral("https://example.com/feed.xml"));
  ASSERT_TRUE(waitFor(fetchedTitle));
  EXPECT_TRUE(stored().feeds.empty());
}

TEST_F(RssSectionTest, TheIntervalStaysOnTheQuarterHourGridAndOffEntriesAreWrittenBack) {
  RssConfig config;
  config.feeds = {{"https://off.example/rss", "关", false}};
  RssConfig::save(*f.settings, config);
  RssSection section(deps());
  section.load();
  EXPECT_EQ(section.autoImportInterval(), 60);
  section.setAutoImportInterval(5);
  EXPECT_EQ(section.autoImportInterval(), 15);
  section.setAutoImportInterval(1000);
  EXPECT_EQ(section.autoImportInterval(), 360);
  section.setAutoImportInterval(50);
  EXPECT_EQ(section.autoImportInterval(), 45);
  EXPECT_EQ(stored().autoImportIntervalMinutes, 45);
  EXPECT_EQ(stored().feeds, config.feeds);
}

TEST(RssFeedTitleTest, TheTitleIsTheFirstEntrysOrTheAddress) {
  EXPECT_EQ(RssSection::titleFromFeed(kFeed, "u"), "第一篇");
  EXPECT_EQ(RssSection::titleFromFeed("<html>no feed</html>", "u"), "u");
  EXPECT_EQ(RssSection::titleFromFeed("<rss><channel><title>t</title></channel></rss>", "u"), "u");
}

}  // namespace
}  // namespace ls

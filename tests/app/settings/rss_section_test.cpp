// The feed section: what every change stores, adding with the check of the address, removing,
// and the interval grid.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "app/settings/rss_section.h"
#include "core/records/radov_iruzi.h"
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
      if (url.find("broken") != std::string::npos) throw RadovIruzi::badRequest("URL 抓取失败：HTTP 404");
      if (url.find("page") != std::string::npos) return "<!doctype html><html><body><p>home</p></body></html>";
      if (url.find("plain") != std::string::npos) return "<feed><entry><title>e</title></entry></feed>";
      return kFeed;
    };
    return d;
  }
  RssConfig stored() const { return RssConfig::load(*f.settings); }

  SettingsFixture f;
  int reschedules = 0;
  std::vector<std::string> fetched;
};

TEST_F(RssSectionTest, AFeedIsCheckedThenListedUnderItsOwnTitle) {
  RssSection section(deps());
  section.load();
  section.setEnabled(true);
  QSignalSpy checked(&section, &RssSection::addChecked);
  section.setAddUrl(QStringLiteral("  https://example.com/feed.xml\n"));
  EXPECT_TRUE(section.canAdd());
  section.addFeed();
  EXPECT_TRUE(section.checking());
  EXPECT_FALSE(section.canAdd());
  EXPECT_EQ(section.addMessage(), "正在检查订阅源…");
  EXPECT_TRUE(stored().feeds.empty());  // nothing is listed before it is known to be a feed
  ASSERT_TRUE(waitFor(checked));
  EXPECT_EQ(fetched, std::vector<std::string>{"https://example.com/feed.xml"});
  ASSERT_EQ(stored().feeds.size(), 1u);
  EXPECT_EQ(stored().feeds[0], (RssConfig::FeedEntry{"https://example.com/feed.xml", "频道", true}));
  EXPECT_TRUE(section.addUrl().isEmpty());
  EXPECT_FALSE(section.addRefused());
  EXPECT_EQ(section.addMessage(), "已添加「频道」。");
  EXPECT_EQ(section.feedCountText(), "已订阅 1 个源");
  EXPECT_EQ(reschedules, 2);  // the switch, the add
}

// What is no feed is not listed, and the section says why in words; the field keeps the text so
// that it can be corrected.
TEST_F(RssSectionTest, WhatIsNoFeedIsRefusedWithItsReason) {
  RssConfig config;
  config.feeds = {{"https://a.example/rss", "旧", false}};
  RssConfig::save(*f.settings, config);
  RssSection section(deps());
  section.load();
  EXPECT_TRUE(section.feeds().isEmpty());
  QSignalSpy checked(&section, &RssSection::addChecked);
  const struct {
    const char* address;
    bool fetches;
    const char* says;
  } cases[] = {
      {"https://a.example/rss", false, "这个订阅源已经在列表里了。"},  // listed, even while off
      {"example.com/feed", false, "请填写以 http:// 或 https:// 开头的订阅源地址。"},
      {"file:///etc/passwd", false, "请填写以 http:// 或 https:// 开头的订阅源地址。"},
      {"https://broken.example/rss", true, "没有添加：无法获取这个地址（URL 抓取失败：HTTP 404）。"},
      {"https://page.example/", true, "没有添加：这个地址打开的是网页或其他内容，不是 RSS/Atom 订阅源。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const auto before = fetched.size();
    section.setAddUrl(QString::fromUtf8(c.address));
    section.addFeed();
    if (c.fetches) {
      ASSERT_TRUE(waitFor(checked, static_cast<int>(checked.size()) + 1));
    }
    EXPECT_EQ(fetched.size(), before + (c.fetches ? 1 : 0));
    EXPECT_TRUE(section.addMessage().startsWith(QString::fromUtf8(c.says))) << section.addMessage().toStdString();
    EXPECT_TRUE(section.addRefused());
    EXPECT_EQ(section.addUrl(), QString::fromUtf8(c.address));
    EXPECT_EQ(stored().feeds, config.feeds);
  }
  // A blank field adds nothing.
  section.setAddUrl(QStringLiteral(" \t"));
  EXPECT_FALSE(section.canAdd());
  section.addFeed();
  EXPECT_EQ(stored().feeds.size(), 1u);
}

TEST_F(RssSectionTest, AFeedWithoutATitleIsListedUnderItsAddressAndAnEmptyStoredTitleShowsUnnamed) {
  RssConfig config;
  config.feeds = {{"https://untitled.example/rss", "", true}};
  RssConfig::save(*f.settings, config);
  RssSection section(deps());
  section.load();
  EXPECT_EQ(section.feeds()[0].toMap()["title"].toString(), "未命名");
  QSignalSpy checked(&section, &RssSection::addChecked);
  section.setAddUrl(QStringLiteral("https://plain.example/atom"));
  section.addFeed();
  ASSERT_TRUE(waitFor(checked));
  ASSERT_EQ(stored().feeds.size(), 2u);
  EXPECT_EQ(stored().feeds[1].title, "https://plain.example/atom");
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

// A store that refuses (a full disk): nothing looks saved that would be gone at the next start.
// The section shows what is stored and says why; the address stays in the field for another try.
TEST_F(RssSectionTest, AChangeTheStoreRefusesIsUndoneOnScreenAndSaidSo) {
  RssConfig config;
  config.enabled = true;
  RssConfig::save(*f.settings, config);
  RssSection section(deps());
  section.load();
  f.refuseSettingsWrites();
  QSignalSpy checked(&section, &RssSection::addChecked);
  section.setAddUrl(QStringLiteral("https://example.com/feed.xml"));
  section.addFeed();
  ASSERT_TRUE(waitFor(checked));
  EXPECT_TRUE(section.feeds().isEmpty());
  EXPECT_TRUE(section.feedCountText().isEmpty());
  EXPECT_EQ(section.addMessage(), "没有添加：数据库读写失败。");
  EXPECT_TRUE(section.addRefused());
  EXPECT_FALSE(section.checking());
  EXPECT_EQ(section.addUrl(), "https://example.com/feed.xml");

  section.setAutoImportEnabled(true);
  EXPECT_FALSE(section.autoImportEnabled());
  section.setAutoImportInterval(90);
  EXPECT_EQ(section.autoImportInterval(), 60);
  section.setEnabled(false);
  EXPECT_TRUE(section.enabled());
  EXPECT_EQ(section.addMessage(), "没有保存：数据库读写失败。");
  EXPECT_EQ(stored(), config);
  EXPECT_EQ(reschedules, 0);

  f.allowSettingsWrites();
  section.setAutoImportEnabled(true);
  EXPECT_TRUE(stored().autoImportEnabled);
  EXPECT_TRUE(section.addMessage().isEmpty());
  EXPECT_FALSE(section.addRefused());
}

TEST(RssFeedTitleTest, TheTitleIsTheFeedsOwnOrTheAddress) {
  EXPECT_EQ(RssSection::titleFromFeed(kFeed, "u"), "频道");
  EXPECT_EQ(RssSection::titleFromFeed("<html>no feed</html>", "u"), "u");
  EXPECT_EQ(RssSection::titleFromFeed("<rss><channel><item><title>t</title></item></channel></rss>", "u"), "u");
}

}  // namespace
}  // namespace ls

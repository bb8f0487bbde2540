/*
 * Tests the RSS configuration from its JSON text up to the settings store. Parsing yields either a
 * complete config or nothing, and loading turns nothing into the defaults. Saving writes the
 * encoded text under one key and first sets aside any stored text it cannot read. The storage
 * tests use an in-memory database, so they leave no file behind.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/settings_store.h"
#include "import/settings/rss_config.h"

namespace ls {
namespace {

using Feed = RssConfig::FeedEntry;

// What absent keys, null values and a failed load come back to: both flags off, an interval of 60
// and no feeds.
const RssConfig kDefault{false, false, 60, {}};

TEST(RssConfig, JsonFormWithDefaultsForAbsentKeys) {
  // The extra key must be ignored, since the configs expected from this text have no place for it.
  const std::string feeds = R"([{"url":"https://a.example/feed","title":"甲","enabled":true,"extra":1}])";
  struct Case {
    std::string name;
    // An empty config below means the text is refused as a whole; no partial result is kept, even
    // when the feeds beside a bad interval are valid.
    std::string json;
    std::optional<RssConfig> config;
  };
  // At the top level null counts as absent, but a feed must have a real title. An interval of 30.0
  // is accepted because it is whole, while 1.5 is refused. 18446744073709551615 is 2^64 - 1, too
  // large for a signed 64-bit number. A key in the wrong case is just an unknown key.
  const std::vector<Case> cases = {
      {"empty object", "{}", kDefault},
      {"nulls", R"({"enabled":null,"autoImportEnabled":null,"autoImportIntervalMinutes":null,"feeds":null})", kDefault},
      {"only feeds", R"({"feeds":)" + feeds + "}", RssConfig{false, false, 60, {Feed{"https://a.example/feed", "甲", true}}}},
      {"everything",
       R"({"enabled":true,"autoImportEnabled":true,"autoImportIntervalMinutes":15,"feeds":[],"other":"x"})",
       RssConfig{true, true, 15, {}}},
      {"whole number written with a fraction", R"({"autoImportIntervalMinutes":30.0})", RssConfig{false, false, 30, {}}},
      {"interval as a string", R"({"autoImportIntervalMinutes":"60","feeds":)" + feeds + "}", std::nullopt},
      {"interval with a fraction", R"({"autoImportIntervalMinutes":1.5})", std::nullopt},
      {"interval past 64 bits", R"({"autoImportIntervalMinutes":18446744073709551615})", std::nullopt},
      {"flag as a number", R"({"enabled":1})", std::nullopt},
      {"feed without title", R"({"feeds":[{"url":"u","enabled":true}]})", std::nullopt},
      {"feed with a null title", R"({"feeds":[{"url":"u","title":null,"enabled":true}]})", std::nullopt},
      {"feeds not a list", R"({"feeds":{}})", std::nullopt},
      {"feed not an object", R"({"feeds":["u"]})", std::nullopt},
      {"keys are case-sensitive", R"({"Enabled":true})", kDefault},
      {"not an object", "[]", std::nullopt},
      {"not JSON", "{", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RssConfig::fromJson(c.json), c.config);
  }
}

// The keys are written in alphabetical order, and false flags and an empty feed list are included,
// so the exact text can be compared. The quoted title makes the round trip depend on escaping.
TEST(RssConfig, EncodingWritesEveryKeyAndReadsBackEqual) {
  const RssConfig config{true, false, 45, {Feed{"https://a.example/rss", "A \"quoted\" 名", true}, Feed{"u2", "", false}}};
  EXPECT_EQ(RssConfig::fromJson(config.toJson()), config);
  EXPECT_EQ(kDefault.toJson(), R"({"autoImportEnabled":false,"autoImportIntervalMinutes":60,"enabled":false,"feeds":[]})");
}

TEST(RssConfig, EnabledFeedsInStoredOrder) {
  const RssConfig config{true, true, 60, {Feed{"1", "a", true}, Feed{"2", "b", false}, Feed{"3", "c", true}}};
  EXPECT_EQ(config.enabledFeeds(), (std::vector<Feed>{Feed{"1", "a", true}, Feed{"3", "c", true}}));
  // A feed is identified by its address, so its id does not depend on its title or position.
  EXPECT_EQ(config.feeds[1].id(), "2");
}

// The database is declared first because the settings store is built on it and must be destroyed
// before it.
class RssConfigStorageTest : public ::testing::Test {
 protected:
  DezavIdazirod database = DezavIdazirod::inMemory();
  SettingsStore settings{database};
};

TEST_F(RssConfigStorageTest, StoredUnderItsKeyAndReadBack) {
  EXPECT_EQ(RssConfig::load(settings), kDefault);
  const RssConfig config{true, true, 90, {Feed{"https://a.example/feed", "甲", true}}};
  EXPECT_TRUE(RssConfig::save(settings, config));
  EXPECT_EQ(RssConfig::load(settings), config);
  EXPECT_EQ(settings.get("rss_config"), config.toJson());

  // One feed without a title makes the stored text unreadable, so the load falls back to the
  // defaults.
  settings.set("rss_config", R"({"feeds":[{"url":"u","enabled":true}]})");
  EXPECT_EQ(RssConfig::load(settings), kDefault);
}

// Saving would otherwise destroy feeds that a person could still recover from the damaged text.
// The copy holds the old text exactly, under a second key, and the new config loads normally.
TEST_F(RssConfigStorageTest, AnUnreadableStoredConfigIsKeptAsideBeforeASaveReplacesIt) {
  const std::string damaged = R"({"feeds":[{"url":"https://kept.example/feed","title":"留着"}]})";
  settings.set("rss_config", damaged);
  EXPECT_TRUE(RssConfig::save(settings, RssConfig{true, false, 60, {}}));
  EXPECT_EQ(settings.get("rss_config.unreadable"), damaged);
  EXPECT_EQ(RssConfig::load(settings), (RssConfig{true, false, 60, {}}));

  // A readable config being replaced leaves the kept copy alone.
  EXPECT_TRUE(RssConfig::save(settings, kDefault));
  EXPECT_EQ(settings.get("rss_config.unreadable"), damaged);
}

TEST_F(RssConfigStorageTest, AFailingDatabaseReadsAsDefaultAndReportsAFailedSave) {
  // Dropping the table makes the reads and writes that follow fail in the database itself.
  database.dbWriter()->writeWithoutTransaction([](Connection& connection) { connection.execute("DROP TABLE settings"); });
  EXPECT_EQ(RssConfig::load(settings), kDefault);
  // The failure comes back as false, so a caller has to check the result to learn that nothing was
  // stored.
  EXPECT_FALSE(RssConfig::save(settings, RssConfig{true, true, 60, {}}));
}

}  // namespace
}  // namespace ls

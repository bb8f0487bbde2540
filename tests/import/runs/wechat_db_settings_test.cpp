/*
 * Exercises the stored WeChat database settings against a real temporary SQLite file, then the
 * steps built on them: refresh results turned into source failures, the gates before candidates
 * are made, and the tagging of a stored article. Settings travel through SettingsStore as text and
 * come back as a config. The candidate gates use no database, only a lookup callback that counts
 * its calls. Tagging takes an article id and a marker path and rewrites the row when the path
 * carries the marker.
 */
#include <gtest/gtest.h>

#include "core/db/database_writer.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/settings_store.h"
#include "import/runs/wechat_db_settings.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

// Three states of one store are read in turn: nothing saved, unparsable text, and a saved config.
// The saved groups include a name containing a colon and a group that is switched off, so the
// round trip has to preserve both.
TEST(WeChatDbSettings, StoredSettingsReadBackOrFallBackToTheDefaults) {
  test::TempDir dir;
  DezavIdazirod database((dir / "larkspan.sqlite").string(), ImportedHtmlStartupResanitization::skip);
  SettingsStore settings(database);
  EXPECT_EQ(loadWeChatDbConfig(settings), WeChatDbConfig{});

  settings.set("wechat_db_config", "{not json");
  const auto fallback = loadWeChatDbConfig(settings);
  EXPECT_FALSE(fallback.enabled);
  EXPECT_EQ(fallback.autoImportIntervalMinutes, 30);

  WeChatDbConfig config;
  config.enabled = true;
  config.decryptedDbRoot = "/data/wechat";
  config.groups = {{"123@chatroom", "读书会:2024", true}, {"456@chatroom", "闲聊", false}};
  config.autoImportEnabled = true;
  config.autoImportIntervalMinutes = 45;
  saveWeChatDbConfig(settings, config);
  EXPECT_EQ(loadWeChatDbConfig(settings), config);
  // The schedule takes its interval from the config, 45 here instead of the fallback 30, and runs
  // automatically with both enabled and autoImportEnabled set.
  EXPECT_EQ(autoImportSettings(config).intervalMinutes, 45);
  EXPECT_TRUE(autoImportSettings(config).runsAutomatically());
}

// An absent result and a success both yield no failure. Result::failed(2), Result::failed(-9) and
// a failed launch share one diagnostic code, so the number does not affect it; a timeout has its
// own.
TEST(WeChatDbSettings, RefreshResultsBecomeSourceFailures) {
  using Result = WeChatDecryptedDbRefreshResult;
  EXPECT_FALSE(weChatDbRefreshSourceFailure(std::nullopt));
  EXPECT_FALSE(weChatDbRefreshSourceFailure(Result::succeeded()));
  EXPECT_EQ(weChatDbRefreshSourceFailure(Result::failed(2))->diagnosticCode, "wechat_decrypted_db_refresh_failed");
  EXPECT_EQ(weChatDbRefreshSourceFailure(Result::failed(-9))->diagnosticCode, "wechat_decrypted_db_refresh_failed");
  EXPECT_EQ(weChatDbRefreshSourceFailure(Result::launchFailed())->diagnosticCode, "wechat_decrypted_db_refresh_failed");
  EXPECT_EQ(weChatDbRefreshSourceFailure(Result::timedOut())->diagnosticCode, "wechat_decrypted_db_refresh_timeout");
}

TEST(WeChatDbSettings, NoCandidatesWithoutFounderFeaturesGroupsOrARoot) {
  WeChatDbConfig config;
  config.enabled = true;
  config.groups = {{"123@chatroom", "群", true}};
  int asked = 0;
  // Counting the calls separates a refusal made before the lookup from one caused by a lookup that
  // found no root, since both return an empty list.
  const auto noRoot = [&asked]() -> std::optional<std::string> {
    ++asked;
    return std::nullopt;
  };
  const Timestamp now = timestampFromSeconds(1'735'776'000);
  EXPECT_TRUE(makeWeChatDecryptedDbCandidates(false, config, noRoot, now).empty());
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(makeWeChatDecryptedDbCandidates(true, config, noRoot, now).empty());
  EXPECT_EQ(asked, 1);
  config.groups[0].enabled = false;
  EXPECT_TRUE(makeWeChatDecryptedDbCandidates(true, config, noRoot, now).empty());
  EXPECT_EQ(asked, 1);  // all groups off: the database is not even looked for
}

TEST(WeChatDbSettings, DatabaseCandidatesTagTheirArticlesWithGroupAndDay) {
  test::TempDir dir;
  DezavIdazirod database((dir / "larkspan.sqlite").string(), ImportedHtmlStartupResanitization::skip);
  ArticleStore articles(database);
  // The row id is read inside the same write as the insert, on the same connection, because SQLite
  // keeps the last inserted id per connection.
  const auto id = database.dbWriter()->write([](Connection& db) {
    db.execute(
        "INSERT INTO articles (title, kind, source_url, tags, topic, created_at, updated_at) VALUES ('a', 'text', "
        "'https://mp.weixin.qq.com/s?__biz=M&mid=1&idx=1&sn=a', '[\"旧\"]', '旧主题', '2024-01-01T00:00:00Z', "
        "'2024-01-01T00:00:00Z')");
    return db.lastInsertedRowID();
  });
  // A path without the marker prefix leaves the row as it was, so the old topic is still there for
  // the next call to clear.
  applyWeChatDbSourceTagsIfNeeded(articles, id, "/cache/f_000001");
  EXPECT_EQ(articles.get(id)->topic, "旧主题");
  applyWeChatDbSourceTagsIfNeeded(articles, id, "wechat-db:读书会:2024:2025-01-02");
  const auto tagged = articles.get(id);
  // The marker's tags replace the old tag instead of joining it, and the topic is emptied with
  // them.
  EXPECT_EQ(tagged->tags, (std::vector<std::string>{"微信群:读书会:2024", "2025-01-02"}));
  EXPECT_EQ(tagged->topic, "");
  applyWeChatDbSourceTagsIfNeeded(articles, 9999, "wechat-db:群:2025-01-02");  // a missing article: nothing thrown
}

}  // namespace
}  // namespace ls

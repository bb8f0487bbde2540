// The WeChat group section: the contact search over a small decrypted copy, the whitelist, what
// is stored, the refresh script the app may run and the folder check.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <fstream>
#include <map>

#include "app/settings/wechat_group_section.h"
#include "core/db/connection.h"
#include "import/runs/wechat_db_settings.h"
#include "tests/app/settings/settings_test_support.h"

namespace ls {
namespace {

using settings_test::SettingsFixture;
using settings_test::waitFor;

constexpr double kNow = 1'700'000'000;
constexpr double kDay = 86400;

// A contact database with the given (username, nick name, remark, in room, deleted, notify) rows.
struct ContactRow {
  std::string username;
  std::string nick;
  std::string remark;
  int inRoom = 1;
  int deleted = 0;
  int notify = 0;
};

void writeContacts(const std::filesystem::path& root, const std::vector<ContactRow>& rows) {
  std::filesystem::create_directories(root / "contact");
  Connection db((root / "contact" / "contact.db").string());
  db.execute(
      "CREATE TABLE contact (username TEXT, nick_name TEXT, remark TEXT, is_in_chat_room INTEGER, delete_flag "
      "INTEGER, chat_room_notify INTEGER)");
  for (const auto& row : rows)
    db.execute("INSERT INTO contact VALUES (?, ?, ?, ?, ?, ?)",
               {row.username, row.nick, row.remark, row.inRoom, row.deleted, row.notify});
}

WeChatChatroomSearch::LastMessageLookup daysAgo(std::map<std::string, double> days) {
  return [days](const std::string& username) -> std::optional<Timestamp> {
    auto found = days.find(username);
    if (found == days.end()) return std::nullopt;
    return timestampFromSeconds(kNow - found->second * kDay);
  };
}

TEST(WeChatChatroomSearchTest, FindsActiveGroupChatsByNameOrRemarkMostRecentFirst) {
  test::TempDir dir;
  writeContacts(dir.path(), {
                                {"a@chatroom", "读书会", "", 1, 0, 0},
                                {"b@chatroom", " 读书小组 ", "", 1, 0, 1},
                                {"c@chatroom", "同事", "读书", 1, 0, 0},
                                {"d@chatroom", "读书旧群", "", 1, 0, 0},   // 31 days: too old
                                {"e@chatroom", "读书退群", "", 0, 0, 0},   // left the room
                                {"f@chatroom", "读书删除", "", 1, 1, 0},   // deleted
                                {"wxid_person", "读书人", "", 1, 0, 0},    // not a group
                                {"g@chatroom", "读书无消息", "", 1, 0, 0},  // no known message
                            });
  const auto results = WeChatChatroomSearch::search(
      dir.path(), "读书", daysAgo({{"a@chatroom", 3.5}, {"b@chatroom", 0.2}, {"c@chatroom", 30.9}, {"d@chatroom", 31}}),
      timestampFromSeconds(kNow));
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0], (WeChatGroupSearchResult{{"b@chatroom", "读书小组", false}, 0}));
  EXPECT_EQ(results[1], (WeChatGroupSearchResult{{"a@chatroom", "读书会", false}, 3}));
  EXPECT_EQ(results[2], (WeChatGroupSearchResult{{"c@chatroom", "同事", false}, 30}));
  EXPECT_EQ(WeChatChatroomSearch::activityLabel(0), "今天活跃");
  EXPECT_EQ(WeChatChatroomSearch::activityLabel(30), "30 天前");
}

TEST(WeChatChatroomSearchTest, KeywordWildcardsMatchAndMissingDatabasesFindNothing) {
  test::TempDir dir;
  writeContacts(dir.path(), {{"a@chatroom", "AI_新闻", ""}, {"b@chatroom", "AIX新闻", ""}});
  const auto lookup = daysAgo({{"a@chatroom", 1}, {"b@chatroom", 2}});
  const Timestamp now = timestampFromSeconds(kNow);
  EXPECT_EQ(WeChatChatroomSearch::search(dir.path(), "ai_", lookup, now).size(), 2u);  // "_" is a wildcard
  EXPECT_EQ(WeChatChatroomSearch::search(dir.path(), "%", lookup, now).size(), 2u);
  EXPECT_TRUE(WeChatChatroomSearch::search(dir.path() / "missing", "AI", lookup, now).empty());
  EXPECT_TRUE(WeChatChatroomSearch::search({}, "AI", lookup, now).empty());
  // A file that is no database, and a database without the table.
  std::filesystem::create_directories(dir / "broken" / "contact");
  std::ofstream(dir / "broken" / "contact" / "contact.db") << "not sqlite";
  EXPECT_TRUE(WeChatChatroomSearch::search(dir / "broken", "AI", lookup, now).empty());
}

TEST(WeChatChatroomSearchTest, ReadsAtMostThirtyRows) {
  test::TempDir dir;
  std::vector<ContactRow> rows;
  std::map<std::string, double> days;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "g" + std::to_string(100 + i) + "@chatroom";
    rows.push_back({name, "群" + std::to_string(100 + i), ""});
    days[name] = i % 10;
  }
  writeContacts(dir.path(), rows);
  EXPECT_EQ(WeChatChatroomSearch::search(dir.path(), "群", daysAgo(days), timestampFromSeconds(kNow)).size(), 30u);
}

class WeChatGroupSectionTest : public ::testing::Test {
 protected:
  WeChatGroupSection::Dependencies deps(bool founder = true) {
    WeChatGroupSection::Dependencies d;
    d.settings = f.settings;
    d.founderFeaturesEnabled = founder;
    d.rescheduleAutoImport = [this] { ++reschedules; };
    d.autodetectRoot = [this]() -> std::optional<std::filesystem::path> { return autodetected; };
    d.autodetectRefreshScript = [this]() -> std::optional<std::filesystem::path> { return proposedScript; };
    d.lastMessageTime = [](const std::filesystem::path&, const std::string&) -> std::optional<Timestamp> {
      return timestampFromSeconds(kNow - 2 * kDay);
    };
    d.imageCacheInfo = [] { return ArticleImageCache::CacheInfo{3, 1'500'000, true, "dev"}; };
    d.now = [] { return timestampFromSeconds(kNow); };
    d.chooseFolder = [this](const QString&) { return pickedFolder; };
    d.chooseFile = [this](const QString&) { return pickedFile; };
    return d;
  }
  WeChatDbConfig stored() const { return loadWeChatDbConfig(*f.settings); }

  SettingsFixture f;
  int reschedules = 0;
  std::optional<std::filesystem::path> autodetected;
  std::optional<std::filesystem::path> proposedScript;
  std::optional<QString> pickedFolder;
  std::optional<QString> pickedFile;
};

TEST_F(WeChatGroupSectionTest, WithoutFounderFeaturesTheLoadLeavesTheInitialValues) {
  WeChatDbConfig config;
  config.enabled = true;
  config.decryptedDbRoot = "/srv/copy";
  saveWeChatDbConfig(*f.settings, config);
  WeChatGroupSection section(deps(false));
  section.load();
  EXPECT_FALSE(section.enabled());
  EXPECT_TRUE(section.root().isEmpty());
  EXPECT_EQ(section.autoImportInterval(), 30);
}

TEST_F(WeChatGroupSectionTest, AnAutodetectedCopyIsShownButStoredOnlyByTheNextSave) {
  autodetected = f.db.dir / "wechat-decrypted";
  WeChatGroupSection section(deps());
  section.load();
  EXPECT_EQ(section.root().toStdString(), autodetected->string());
  EXPECT_FALSE(f.stored("wechat_db_config"));
  section.setEnabled(true);
  EXPECT_EQ(stored().decryptedDbRoot, autodetected->string());
  EXPECT_EQ(reschedules, 1);
}

TEST_F(WeChatGroupSectionTest, AddingReenablesInPlaceAndRemovingKeepsTheEntry) {
  WeChatDbConfig config;
  config.groups = {{"a@chatroom", "甲", false}, {"b@chatroom", "乙", true}};
  saveWeChatDbConfig(*f.settings, config);
  WeChatGroupSection section(deps());
  section.load();
  EXPECT_EQ(section.selectedCountText(), "已选 1 个群");

  section.addGroup("a@chatroom", "新名字");
  section.addGroup("c@chatroom", "丙");
  EXPECT_EQ(stored().groups, (std::vector<WeChatDbConfig::GroupEntry>{
                                 {"a@chatroom", "甲", true}, {"b@chatroom", "乙", true}, {"c@chatroom", "丙", true}}));
  section.removeGroup("b@chatroom");
  section.removeGroup("nobody@chatroom");
  EXPECT_EQ(stored().groups[1], (WeChatDbConfig::GroupEntry{"b@chatroom", "乙", false}));
  EXPECT_EQ(section.selectedCountText(), "已选 2 个群");
  EXPECT_EQ(section.groups().size(), 2);
  EXPECT_EQ(reschedules, 4);
}

// A store that refuses (a full disk): the section shows what is stored, not what would be gone at
// the next start, and says why until a save goes through.
TEST_F(WeChatGroupSectionTest, AChangeTheStoreRefusesIsUndoneOnScreenAndSaidSo) {
  autodetected = f.db.dir / "wechat-decrypted";
  WeChatGroupSection section(deps());
  section.load();
  f.refuseSettingsWrites();
  section.addGroup("a@chatroom", "甲");
  section.setEnabled(true);
  EXPECT_TRUE(section.groups().isEmpty());
  EXPECT_FALSE(section.enabled());
  EXPECT_EQ(section.root().toStdString(), autodetected->string());  // still shown, not stored
  EXPECT_EQ(section.problem(), "没有保存：数据库读写失败。");
  EXPECT_FALSE(f.stored("wechat_db_config"));
  EXPECT_EQ(reschedules, 0);

  f.allowSettingsWrites();
  section.setEnabled(true);
  EXPECT_TRUE(stored().enabled);
  EXPECT_TRUE(section.problem().isEmpty());
}

TEST_F(WeChatGroupSectionTest, SearchShowsResultsMarksAddedGroupsAndSaysWhenNothingMatched) {
  const auto root = f.db.dir / "copy";
  writeContacts(root, {{"a@chatroom", "读书会", ""}, {"b@chatroom", "读书二群", ""}});
  WeChatGroupSection section(deps());
  section.setRoot(QString::fromStdString(root.string()));
  section.addGroup("b@chatroom", "读书二群");

  QSignalSpy finished(&section, &WeChatGroupSection::searchFinished);
  section.setSearchText(QStringLiteral("  读书 "));
  EXPECT_EQ(section.scanState(), "scanning");
  ASSERT_TRUE(waitFor(finished));
  EXPECT_EQ(section.scanState(), "idle");
  ASSERT_EQ(section.results().size(), 2);
  // Equally active groups keep the query's name order.
  const auto added = section.results()[0].toMap();
  EXPECT_EQ(added["username"].toString(), "b@chatroom");
  EXPECT_EQ(added["activity"].toString(), "2 天前");
  EXPECT_TRUE(added["added"].toBool());
  EXPECT_FALSE(section.results()[1].toMap()["added"].toBool());

  section.setSearchText(QStringLiteral("没有"));
  ASSERT_TRUE(waitFor(finished, 2));
  EXPECT_EQ(section.scanState(), "failed");
  EXPECT_EQ(section.scanMessage(), "未找到匹配「没有」的群");
  // Clearing the field empties the results but keeps the message until the next search.
  section.setSearchText(QStringLiteral("  "));
  EXPECT_TRUE(section.results().isEmpty());
  EXPECT_EQ(section.scanState(), "failed");
}

TEST_F(WeChatGroupSectionTest, AReplacedSearchIsDropped) {
  const auto root = f.db.dir / "copy";
  writeContacts(root, {{"a@chatroom", "读书会", ""}});
  WeChatGroupSection section(deps());
  section.setRoot(QString::fromStdString(root.string()));
  QSignalSpy finished(&section, &WeChatGroupSection::searchFinished);
  section.setSearchText(QStringLiteral("读书"));
  section.setSearchText(QStringLiteral("没有"));
  ASSERT_TRUE(waitFor(finished));
  QCoreApplication::processEvents();
  EXPECT_EQ(finished.count(), 1);
  EXPECT_EQ(section.scanState(), "failed");
  EXPECT_TRUE(section.results().isEmpty());
}

TEST_F(WeChatGroupSectionTest, TheRefreshScriptRunsOnlyFromAConfirmedFullPath) {
  const auto script = f.db.dir / "refresh_db.py";
  std::ofstream(script) << "print('ok')\n";
  proposedScript = script;
  WeChatGroupSection section(deps());
  section.load();
  EXPECT_EQ(section.proposedRefreshScriptPath().toStdString(), script.string());
  EXPECT_TRUE(stored().confirmedRefreshScriptPath.empty());

  section.confirmRefreshScript(QStringLiteral("relative/refresh_db.py"));
  section.confirmRefreshScript(QString::fromStdString((f.db.dir / "missing.py").string()));
  section.confirmRefreshScript(QString::fromStdString(f.db.dir.path().string()));
  EXPECT_TRUE(stored().confirmedRefreshScriptPath.empty());
  EXPECT_FALSE(section.problem().isEmpty());

  section.confirmRefreshScript(QString::fromStdString(script.string()));
  EXPECT_EQ(stored().confirmedRefreshScriptPath, script.string());
  EXPECT_TRUE(section.problem().isEmpty());
  section.forgetRefreshScript();
  EXPECT_TRUE(stored().confirmedRefreshScriptPath.empty());
}

TEST_F(WeChatGroupSectionTest, AChosenFolderIsStoredOnlyWhenItExists) {
  WeChatGroupSection section(deps());
  pickedFolder = QString::fromStdString((f.db.dir / "nowhere").string());
  section.chooseRoot();
  EXPECT_FALSE(f.stored("wechat_db_config"));
  EXPECT_TRUE(section.problem().startsWith("目录不存在："));

  std::filesystem::create_directories(f.db.dir / "copy" / "message");
  pickedFolder = QString::fromStdString((f.db.dir / "copy").string());
  section.chooseRoot();
  EXPECT_EQ(stored().decryptedDbRoot, (f.db.dir / "copy").string());
  EXPECT_FALSE(section.lastRefreshText().isEmpty());
  pickedFolder.reset();
  section.chooseRoot();  // cancelled
  EXPECT_EQ(stored().decryptedDbRoot, (f.db.dir / "copy").string());
}

TEST_F(WeChatGroupSectionTest, IntervalsStayOnTheFiveMinuteGridAndTheImageCacheLineFollows) {
  WeChatGroupSection section(deps());
  section.setAutoImportInterval(2);
  EXPECT_EQ(section.autoImportInterval(), 5);
  section.setAutoImportInterval(500);
  EXPECT_EQ(section.autoImportInterval(), 240);
  EXPECT_EQ(WeChatGroupSection::imageCacheLine({3, 1'500'000, true, "dev"}), "dev：目录已创建，3 张图片，1.5 MB");
  EXPECT_EQ(WeChatGroupSection::imageCacheLine({0, 0, false, "beta"}), "beta：目录未创建，0 张图片，0 字节");
}

}  // namespace
}  // namespace ls

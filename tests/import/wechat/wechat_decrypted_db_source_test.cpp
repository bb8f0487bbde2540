/*
 * Checks how shared articles are read from a decrypted message copy, from single helpers up to
 * whole queries. The first tests cover digests, table names, decompression and message parsing on
 * plain strings. The fixture then writes small SQLite files through MessageFile, one row for each
 * rule, and the source and the activity index are run over that folder. Times are counted back
 * from the fixed kNow, so age limits give the same answer on any day.
 */
#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/db/connection.h"
#include "import/wechat/wechat_decrypted_db_source.h"
#include "import/wechat/wechat_message_content.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace ls {
namespace {

namespace fsys = std::filesystem;

const Timestamp kNow = timestampFromSeconds(1'750'000'000);

std::string readFixture(const std::string& name) { return test::fileBytes(test::fixturesDir() / "wechat" / name); }

// ZSTD_compressBound gives the largest size the output can need; the second resize cuts the buffer
// to the bytes really written.
std::string zstdFrame(const std::string& text) {
  std::string out(ZSTD_compressBound(text.size()), '\0');
  out.resize(ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3));
  return out;
}

// The values go into the XML as they are, so a caller escapes them first, as article() does with
// &amp;.
std::string appmsg(const std::string& url, const std::string& title = "标题") {
  return "<msg><appmsg appid=\"\"><title>" + title + "</title><url>" + url + "</url></appmsg></msg>";
}

std::string article(const std::string& mid, const std::string& sn = "s") {
  return "https://mp.weixin.qq.com/s?__biz=MzA&amp;mid=" + mid + "&amp;idx=1&amp;sn=" + sn;
}

// The link that article() gives for the same arguments, once its XML escapes are undone; the two
// must be changed together.
std::string decoded(const std::string& mid, const std::string& sn = "s") {
  return "https://mp.weixin.qq.com/s?__biz=MzA&mid=" + mid + "&idx=1&sn=" + sn;
}

// A message database as the decrypted copy holds it.
class MessageFile {
 public:
  explicit MessageFile(const fsys::path& path) : connection_(path.string()) {
    connection_.execute("CREATE TABLE Name2Id (user_name TEXT)");
  }
  // No id is given, so SQLite numbers the rows from 1, and the first sender added is the one that
  // real_sender_id 1 refers to.
  void sender(const std::string& name) { connection_.execute("INSERT INTO Name2Id (user_name) VALUES (?)", {name}); }
  // create_time, message_content and source have no declared type, so SQLite keeps integers,
  // reals, text and blobs as they were bound. The table name is joined into the SQL because an
  // identifier cannot be a bound parameter.
  void table(const std::string& group) {
    connection_.execute("CREATE TABLE \"" + WeChatDecryptedDbSource::messageTable(group) +
                        "\" (local_id INTEGER PRIMARY KEY, local_type INTEGER, create_time, real_sender_id INTEGER,"
                        " message_content, source)");
  }
  // The group's table must exist already. local_id is left out, so SQLite assigns it.
  void message(const std::string& group, std::int64_t type, DatabaseValue time, std::int64_t sender,
               DatabaseValue content, DatabaseValue source = nullptr) {
    connection_.execute("INSERT INTO \"" + WeChatDecryptedDbSource::messageTable(group) +
                            "\" (local_type, create_time, real_sender_id, message_content, source) VALUES (?,?,?,?,?)",
                        {type, time, sender, content, source});
  }

 private:
  Connection connection_;
};

// Cut to whole seconds: 5.5 hours are 19,800 seconds, which gives 1,749,980,200.
std::int64_t hoursAgo(double hours) { return static_cast<std::int64_t>(secondsSince1970(kNow) - hours * 3600); }

TEST(WeChatMessageContent, DigestsAndTableNames) {
  EXPECT_EQ(MD5Digest::of("").hexString(), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(MD5Digest::of("abc").hexString(), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(MD5Digest::of("message digest").hexString(), "f96b697d7cb7938d525a2f31aaf161d0");
  // The name is Msg_ followed by the lowercase MD5 of the group's user name, here the digest of
  // "abc" checked above.
  EXPECT_EQ(WeChatDecryptedDbSource::messageTable("abc"), "Msg_900150983cd24fb0d6963f7d28e17f72");
  EXPECT_TRUE(wechat_message::isMessageTableName("Msg_900150983cd24fb0d6963f7d28e17f72"));
  // Uppercase digits, another character in place of the underscore, SQL text and a bare prefix are
  // all refused. In a LIKE pattern an underscore matches any character, so such a pattern alone
  // would let the second name through.
  for (const char* name : {"Msg_900150983CD24FB0D6963F7D28E17F72", "MsgX900150983cd24fb0d6963f7d28e17f72",
                           "Msg_1\"; DROP TABLE x; --aaaaaaaaaaaaaaaaa", "Msg_"})
    EXPECT_FALSE(wechat_message::isMessageTableName(name)) << name;
}

TEST(WeChatMessageContent, ZstdAndText) {
  const auto fixture = ZstdDecompressor::decompressToString(readFixture("appmsg_with_sender_prefix.zst"));
  ASSERT_TRUE(fixture.has_value());
  EXPECT_TRUE(fixture->starts_with("wxid_inner:\n<msg>"));

  // The magic number stays intact, so the damaged frame must give nullopt and not fall back to
  // being read as text.
  std::string corrupted = zstdFrame(std::string(500, 'x') + "tail");
  corrupted[4] = static_cast<char>(corrupted[4] | 0x08);  // a reserved bit of the frame header
  EXPECT_EQ(ZstdDecompressor::decompressToString(corrupted), std::nullopt);
  // The text is 1000 bytes long and the limit 999, so it is refused and not cut short.
  EXPECT_EQ(ZstdDecompressor::decompressToString(zstdFrame(std::string(1000, 'a')), 999), std::nullopt);
  // Frames that follow one another are all read and their texts joined.
  EXPECT_EQ(ZstdDecompressor::decompressToString(zstdFrame("one") + zstdFrame("two")), "onetwo");
  // Three bytes are too short for the magic number: read as UTF-8, which they are not.
  EXPECT_EQ(ZstdDecompressor::decompressToString("\x28\xB5\x2F"), std::nullopt);
  // Without the magic number the bytes pass through as text, provided they are valid UTF-8.
  EXPECT_EQ(ZstdDecompressor::decompressToString("plain 文本"), "plain 文本");
  EXPECT_EQ(ZstdDecompressor::decompressToString("\xFF\xFE"), std::nullopt);

  EXPECT_EQ(wechat_message::stripSenderPrefixFromData("wxid_a:\nbody"), "body");
  // A prefix of 90 characters is too long to be a sender, so the text stays whole.
  EXPECT_EQ(wechat_message::stripSenderPrefixFromData(std::string(90, 'a') + ":\nbody"), std::string(90, 'a') + ":\nbody");
  EXPECT_EQ(wechat_message::stripSenderPrefixFromText("张三:\n正文"), "正文");

  // The title is unescaped twice: &amp;lt; becomes &lt; and then <. The link needs one pass, from
  // &amp; to &.
  const auto message = wechat_message::parseAppmsg(appmsg(article("1"), "A &amp;lt;B&amp;gt; &quot;C&quot;"));
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->url, decoded("1"));
  EXPECT_EQ(message->title, "A <B> \"C\"");
  EXPECT_EQ(wechat_message::parseAppmsg("<url>https://example.org/s</url>"), std::nullopt);
  // A missing title leaves the title empty and still gives a message.
  EXPECT_EQ(wechat_message::parseAppmsg("<url>" + article("1") + "</url>")->title, "");

  // The key joins __biz, mid and idx and leaves out sn, so links that differ in sn count as one
  // article. A link without those parameters is its own key.
  EXPECT_EQ(WeChatDecryptedDbSource::articleDedupKey(decoded("7", "x")), "MzA|7|1");
  EXPECT_EQ(WeChatDecryptedDbSource::articleDedupKey("https://mp.weixin.qq.com/s/abc"), "https://mp.weixin.qq.com/s/abc");
}

class WeChatDecryptedDbTest : public testing::Test {
 protected:
  void SetUp() override {
    fsys::create_directories(root_ / "message");
    {
      MessageFile first(root_ / "message" / "message_0.db");
    first.sender("wxid_a");
    first.table("g1@chatroom");
    first.message("g1@chatroom", 49, hoursAgo(1), 1, "wxid_a:\n" + appmsg(article("1")));
    // Sender 9 has no row in Name2Id, so the article's sender is empty, although the compressed
    // text begins with a sender prefix.
    first.message("g1@chatroom", 49, hoursAgo(2), 9, Blob{readFixture("appmsg_with_sender_prefix.zst")});
    // Here the prefix stands outside the frame and has to come off before the magic number can be
    // seen.
    first.message("g1@chatroom", 49, hoursAgo(3), 1, Blob{"wxid_a:\n" + zstdFrame(appmsg(article("3")))});
    // The time is a real number and the content is NULL, so the message has to be found in the
    // source column.
    first.message("g1@chatroom", 49, static_cast<double>(hoursAgo(4)), 1, nullptr, Blob{appmsg(article("4"))});
    // The type is 49 + 7 * 65536 = 458801; the low 16 bits still say 49, so the row counts.
    first.message("g1@chatroom", 49 | (7 << 16), hoursAgo(5), 1, appmsg(article("5")));
    first.message("g1@chatroom", 49, hoursAgo(5.5), 1, appmsg("https://example.org/s?x=1"));
    // A valid link in a message of type 1, which must not count.
    first.message("g1@chatroom", 1, hoursAgo(6), 1, appmsg(article("6")));
    // The same article as the first row with another sn, so the later share is kept and this one
    // dropped.
    first.message("g1@chatroom", 49, hoursAgo(7), 1, appmsg(article("1", "older")));
    // Older than the 24 hours asked for below.
    first.message("g1@chatroom", 49, hoursAgo(30), 1, appmsg(article("8")));

    }
    {
    // The block ends before the file is copied below, so its connection is gone by then.
    MessageFile second(root_ / "message" / "message_1.db");
    second.table("g1@chatroom");
    second.table("g2@chatroom");
    // A table without rows: the group exists but has no last message time.
    second.table("quiet@chatroom");
    second.message("g2@chatroom", 49, hoursAgo(0.5), 1, appmsg(article("1")));
    second.message("g2@chatroom", 49, hoursAgo(8), 1, appmsg(article("9")));
    // Not an article, yet it is the group's newest message and sets its last message time.
    second.message("g1@chatroom", 49, hoursAgo(0.25), 1, "no app message");
    }

    // Not message files, or not databases.
    std::ofstream(root_ / "message" / "message_2.db") << "not a database";
    // Both copies hold valid rows, so it is their names alone, a capital M and a -wal ending, that
    // keep them from being opened.
    fsys::copy_file(root_ / "message" / "message_1.db", root_ / "message" / "Message_3.db");
    fsys::copy_file(root_ / "message" / "message_1.db", root_ / "message" / "message_4.db-wal");
  }

  test::TempDir dir_;
  // Built from dir_, which therefore has to be declared first.
  fsys::path root_ = dir_ / "copy";
};

TEST_F(WeChatDecryptedDbTest, RecentArticlesOfTheWhitelistedGroups) {
  WeChatDecryptedDbSource source(root_, {{"g1@chatroom", "读书群"}, {"g2@chatroom", "二群"}}, 24);
  std::vector<fsys::path> opened;
  source.onDatabaseOpen = [&](const fsys::path& file) { opened.push_back(file.filename()); };
  const auto articles = source.recentArticles(kNow);

  std::vector<std::string> urls;
  for (const auto& found : articles) urls.push_back(found.url);
  // Article 1 comes from the first group, although the second shared it later, so recency does not
  // decide between groups. The fixture's link has mid 5 as well but another __biz, so it does not
  // clash with article 5.
  EXPECT_EQ(urls, (std::vector<std::string>{decoded("1"), "https://mp.weixin.qq.com/s?__biz=MzZ&mid=5&idx=1&sn=zz",
                                            decoded("3"), decoded("4"), decoded("5"), decoded("9")}));
  ASSERT_EQ(articles.size(), 6u);
  EXPECT_EQ(articles[0].senderWxid, "wxid_a");
  EXPECT_EQ(articles[0].groupLabel, "读书群");
  EXPECT_EQ(articles[0].sharedAt, timestampFromSeconds(static_cast<double>(hoursAgo(1))));
  EXPECT_EQ(articles[1].senderWxid, "");
  EXPECT_EQ(articles[1].title, "压缩的标题 <一>");
  EXPECT_EQ(articles[5].groupUsername, "g2@chatroom");
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(opened.begin(), opened.end());
  // message_2.db is no database: it is still opened, and its failure does not lose the articles of
  // the others.
  EXPECT_EQ(opened, (std::vector<fsys::path>{"message_0.db", "message_1.db", "message_2.db"}));

  // A negative time window, an empty group list and a missing or empty root all give an empty
  // list, not an error.
  WeChatDecryptedDbSource none(root_, {{"g1@chatroom", "读书群"}}, -3);
  EXPECT_TRUE(none.recentArticles(kNow).empty());
  EXPECT_TRUE(WeChatDecryptedDbSource(root_, {}, 24).recentArticles(kNow).empty());
  EXPECT_TRUE(WeChatDecryptedDbSource(dir_ / "elsewhere", {{"g1@chatroom", "x"}}, 24).recentArticles(kNow).empty());
  EXPECT_TRUE(WeChatDecryptedDbSource("", {{"g1@chatroom", "x"}}, 24).recentArticles(kNow).empty());
}

TEST_F(WeChatDecryptedDbTest, LastMessageTimesAndTheIndex) {
  // The group has a table in two files, and the newest time over both wins: 0.25 hours, against 1
  // hour in message_0.db.
  EXPECT_EQ(WeChatDecryptedDbSource::lastMessageTime(root_, "g1@chatroom"),
            timestampFromSeconds(static_cast<double>(hoursAgo(0.25))));
  EXPECT_EQ(WeChatDecryptedDbSource::lastMessageTime(root_, "quiet@chatroom"), std::nullopt);
  EXPECT_EQ(WeChatDecryptedDbSource::lastMessageTime(dir_ / "elsewhere", "g1@chatroom"), std::nullopt);

  WeChatGroupActivityIndex index;
  // A missing folder leaves the index not ready, and the same object can be built again.
  index.build(dir_ / "elsewhere");
  EXPECT_FALSE(index.isReady());
  index.build(root_);
  EXPECT_TRUE(index.isReady());
  EXPECT_EQ(index.lastMessageTime("g1@chatroom"), WeChatDecryptedDbSource::lastMessageTime(root_, "g1@chatroom"));
  EXPECT_EQ(index.lastMessageTime("g2@chatroom"), timestampFromSeconds(static_cast<double>(hoursAgo(0.5))));
  EXPECT_EQ(index.lastMessageTime("quiet@chatroom"), std::nullopt);
  EXPECT_TRUE(index.isActive("g2@chatroom", kNow, 1));
  EXPECT_FALSE(index.isActive("quiet@chatroom", kNow, 1));

  // The limit is in days and includes its edge: exactly 24 hours still counts as active for 1, one
  // second more does not.
  const Timestamp dayAgo = kNow - std::chrono::hours(24);
  EXPECT_TRUE(WeChatDecryptedDbSource::isGroupActive(dayAgo, kNow, 1));
  EXPECT_FALSE(WeChatDecryptedDbSource::isGroupActive(dayAgo - std::chrono::seconds(1), kNow, 1));
  EXPECT_FALSE(WeChatDecryptedDbSource::isGroupActive(std::nullopt, kNow, 1));
}

TEST(WeChatDecryptedDbArticleTest, SourceMarker) {
  WeChatDecryptedDbArticle shared;
  shared.groupLabel = "群:一";
  // 17:30 UTC is 01:30 the next morning in Shanghai, so the marker carries the local date, 1
  // March. The colon in the label is kept as it is, so the marker cannot be taken apart by simply
  // splitting at colons.
  shared.sharedAt = *parseTimestamp("2025-02-28T17:30:00Z");
  EXPECT_EQ(shared.sourceFilePathMarker("Asia/Shanghai"), "wechat-db:群:一:2025-03-01");
}

}  // namespace
}  // namespace ls

/*
 * Finds article links in a set of SQLite message files and works out when a chat was last active.
 * For links, each file is opened once, each whitelisted group's table is queried, and each row's
 * content is unpacked, parsed and filtered before duplicates are dropped across groups. For
 * activity, the largest create_time of a table is taken over the files, either on request for one
 * chat or for all tables in an index that readers query under a lock. Table names are derived from
 * user names and pass one check before they enter SQL. A file, table or row that fails is skipped
 * and the rest go on.
 */
#include "import/wechat/wechat_decrypted_db_source.h"

#include <exception>
#include <set>

#include "core/db/connection.h"
#include "core/db/row.h"
#include "core/text/text.h"
#include "core/time/calendar.h"
#include "core/wechat/wechat_file_manager.h"
#include "import/wechat/wechat_message_content.h"

namespace ls {
namespace {

constexpr std::string_view kTableExists = "SELECT name FROM sqlite_master WHERE type='table' AND name=?";
// A message's real_sender_id is the rowid in this table of the same database file.
constexpr std::string_view kSenderName = "SELECT user_name FROM Name2Id WHERE rowid=?";
// "_" is a wildcard of LIKE: escaped, so that only names starting "Msg_" are listed.
constexpr std::string_view kMessageTables =
    "SELECT name FROM sqlite_master WHERE type='table' AND name LIKE 'Msg\\_%' ESCAPE '\\'";

// A table name that came from a foreign database, checked and quoted before it enters SQL.
std::optional<std::string> quotedMessageTable(std::string_view name) {
  // SQLite cannot bind a table name as a parameter, so the name has to be part of the SQL text,
  // and only names of the expected form get there.
  if (!wechat_message::isMessageTableName(name)) return std::nullopt;
  return "\"" + std::string(name) + "\"";
}

// Null tells the caller to go on with the next file.
std::unique_ptr<Connection> openReadOnly(const std::filesystem::path& file) {
  try {
    return std::make_unique<Connection>(file.string(), OpenMode::ReadOnly);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// A failed query counts as a missing table.
bool hasTable(Connection& connection, const std::string& table) {
  try {
    return connection.fetchOne(kTableExists, {table}).has_value();
  } catch (const std::exception&) {
    return false;
  }
}

// SQLite types each value, not the column, so a time may be stored either way. Null, text and
// blobs give nothing.
std::optional<double> realOrInteger(const DatabaseValue& value) {
  if (const double* real = value.real()) return *real;
  if (const std::int64_t* integer = value.integer()) return static_cast<double>(*integer);
  return std::nullopt;
}

// MAX over an empty table still returns one row, holding NULL, which realOrInteger turns into
// nothing.
std::optional<double> maxCreateTime(Connection& connection, const std::string& quotedTable) {
  try {
    const auto row = connection.fetchOne("SELECT MAX(create_time) AS t FROM " + quotedTable);
    if (!row) return std::nullopt;
    return realOrInteger(row->value("t"));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The source column is used only when message_content is neither blob nor text, as with NULL;
// empty content still counts as found.
std::optional<std::string> contentBytes(const Row& row) {
  for (const char* column : {"message_content", "source"}) {
    const DatabaseValue& value = row.value(column);
    if (const Blob* blob = value.blob()) return blob->bytes;
    if (const std::string* text = value.text()) return *text;
  }
  return std::nullopt;
}

// The rows are fetched in full before any is parsed, so a failing query gives no articles from
// this table, while a bad row costs only itself.
std::vector<WeChatDecryptedDbArticle> extractArticles(Connection& connection, const std::string& table,
                                                      const WeChatDecryptedDbSource::GroupEntry& group, double since) {
  const auto quoted = quotedMessageTable(table);
  if (!quoted || !hasTable(connection, table)) return {};
  std::vector<Row> rows;
  try {
    // Only the low 16 bits of local_type are compared: 21474836529 is 0x500000031, and masked it
    // is 0x31, which is 49. Time is compared in seconds since 1970, with the bound itself
    // included.
    rows = connection.fetchAll("SELECT create_time, real_sender_id, message_content, source\nFROM " + *quoted +
                                   "\nWHERE (local_type & 0xFFFF)=49 AND create_time >= ?\nORDER BY create_time DESC",
                               {since});
  } catch (const std::exception&) {
    return {};
  }

  // Sender ids are rowids of one file's Name2Id, so this cache must not be shared between
  // databases.
  std::map<std::int64_t, std::string> senders;
  std::vector<WeChatDecryptedDbArticle> articles;
  for (const Row& row : rows) {
    const double time = realOrInteger(row.value("create_time")).value_or(0);
    const std::int64_t* senderValue = row.value("real_sender_id").integer();
    const std::int64_t senderId = senderValue ? *senderValue : 0;
    const auto bytes = contentBytes(row);
    if (!bytes) continue;
    // The prefix is removed here so that a compressed frame starts at the first byte, and again
    // below because the unpacked text may carry one of its own.
    const std::string_view message = wechat_message::stripSenderPrefixFromData(*bytes);
    // decompressToString takes bytes that are no frame as UTF-8 text, the fallback of its own.
    auto text = ZstdDecompressor::decompressToString(message);
    if (!text && text::isValidUtf8(message)) text = std::string(message);
    if (!text) continue;
    const auto appMessage = wechat_message::parseAppmsg(wechat_message::stripSenderPrefixFromText(*text));
    // parseAppmsg tests the url before its entities are decoded; this tests the decoded form that
    // will be returned.
    if (!appMessage || !wechat_message::containsArticleHostPath(appMessage->url)) continue;

    auto sender = senders.find(senderId);
    if (sender == senders.end()) {
      std::string name;
      try {
        if (auto found = connection.fetchOne(kSenderName, {senderId})) {
          if (const std::string* text = found->value("user_name").text()) name = *text;
        }
      } catch (const std::exception&) {
      }
      // An unknown sender or a failed lookup is cached as an empty name, so it is not queried
      // again for each of that sender's messages.
      sender = senders.emplace(senderId, std::move(name)).first;
    }
    articles.push_back(WeChatDecryptedDbArticle{appMessage->url, appMessage->title, group.username, group.label,
                                                timestampFromSeconds(time), sender->second});
  }
  return articles;
}

}  // namespace

std::string WeChatDecryptedDbArticle::sourceFilePathMarker(std::string_view zoneId) const {
  return "wechat-db:" + groupLabel + ":" + calendar::dayKey(sharedAt, zoneId);
}

WeChatDecryptedDbSource::WeChatDecryptedDbSource(std::filesystem::path dbRoot, std::vector<GroupEntry> groupWhitelist,
                                                 std::int64_t hours)
    : dbRoot_(std::move(dbRoot)), groupWhitelist_(std::move(groupWhitelist)), hours_(hours < 0 ? 0 : hours) {}

std::optional<std::vector<std::filesystem::path>> WeChatDecryptedDbSource::messageFiles(
    const std::filesystem::path& dbRoot) {
  const auto& files = WeChatFileManager::standard();
  const auto folder = dbRoot / "message";
  try {
    // A missing folder gives nothing, whereas a folder without matching files gives an empty list.
    // build() keeps its index in the first case and replaces it with an empty one in the second.
    if (!files.fileExists(folder)) return std::nullopt;
    std::vector<std::filesystem::path> found;
    for (const std::string& name : files.contentsOfDirectory(folder)) {
      const std::filesystem::path path = folder / name;
      // "message_0.db" passes; "message_0.db-wal" does not, as its extension is ".db-wal".
      if (name.starts_with("message_") && path.extension() == ".db") found.push_back(path);
    }
    return found;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<WeChatDecryptedDbArticle> WeChatDecryptedDbSource::recentArticles(Timestamp now) const {
  if (dbRoot_.empty() || groupWhitelist_.empty()) return {};
  // A window of 24 hours goes back 86400 seconds. The product is taken in double, where a huge
  // hour count cannot overflow an integer.
  const double since = secondsSince1970(now) - static_cast<double>(hours_) * 3600;
  const auto files = messageFiles(dbRoot_);
  if (!files) return {};

  // One list per group keeps the whitelist order in the result although the files form the outer
  // loop, which spares reopening each file for every group.
  std::vector<std::vector<WeChatDecryptedDbArticle>> perGroup(groupWhitelist_.size());
  for (const auto& file : *files) {
    // Called even when the open then fails. The function must not be empty, since calling an empty
    // std::function throws.
    onDatabaseOpen(file);
    const auto connection = openReadOnly(file);
    if (!connection) continue;
    try {
      connection->execute("PRAGMA journal_mode = DELETE");
    } catch (const std::exception&) {
      // Read-only: the copy's own journal mode stays.
    }
    for (std::size_t index = 0; index < groupWhitelist_.size(); ++index) {
      const auto& group = groupWhitelist_[index];
      auto articles = extractArticles(*connection, messageTable(group.username), group, since);
      perGroup[index].insert(perGroup[index].end(), std::make_move_iterator(articles.begin()),
                             std::make_move_iterator(articles.end()));
    }
  }

  // Shared by all groups: an article posted in two of them is kept for the one that comes first in
  // the whitelist.
  std::set<std::string> seen;
  std::vector<WeChatDecryptedDbArticle> result;
  for (auto& articles : perGroup)
    for (auto& article : articles)
      if (seen.insert(articleDedupKey(article.url)).second) result.push_back(std::move(article));
  return result;
}

std::optional<Timestamp> WeChatDecryptedDbSource::lastMessageTime(const std::filesystem::path& dbRoot,
                                                                  const std::string& groupUsername) {
  if (dbRoot.empty()) return std::nullopt;
  const auto files = messageFiles(dbRoot);
  if (!files) return std::nullopt;
  const std::string table = messageTable(groupUsername);
  // messageTable yields "Msg_" and 32 lower-case hex digits, which passes the check, so the value
  // is used below without another test.
  const auto quoted = quotedMessageTable(table);
  // A chat's messages may be spread over several files, so the largest time wins. Zero stands for
  // none found, and times of zero or less are ignored.
  double best = 0;
  for (const auto& file : *files) {
    const auto connection = openReadOnly(file);
    if (!connection || !hasTable(*connection, table)) continue;
    if (auto time = maxCreateTime(*connection, *quoted); time && *time > best) best = *time;
  }
  if (best > 0) return timestampFromSeconds(best);
  return std::nullopt;
}

bool WeChatDecryptedDbSource::isGroupActive(std::optional<Timestamp> lastMessage, Timestamp now, int withinDays) {
  if (!lastMessage) return false;
  // The limit is inclusive: with 7 days, a message exactly 604800 seconds old is still active. A
  // message dated after now gives a negative age and is active too.
  return secondsSince1970(now) - secondsSince1970(*lastMessage) <= static_cast<double>(withinDays) * 86400;
}

std::string WeChatDecryptedDbSource::messageTable(const std::string& username) {
  return wechat_message::messageTable(username);
}

std::string WeChatDecryptedDbSource::articleDedupKey(const std::string& url) {
  return wechat_message::articleDedupKey(url);
}

void WeChatGroupActivityIndex::build(const std::filesystem::path& dbRoot) {
  if (dbRoot.empty()) return;
  const auto files = WeChatDecryptedDbSource::messageFiles(dbRoot);
  if (!files) return;
  // Filled without the lock, so readers keep using the old index during the slow file work.
  std::map<std::string, double> times;
  for (const auto& file : *files) {
    const auto connection = openReadOnly(file);
    if (!connection) continue;
    std::vector<Row> tables;
    try {
      tables = connection->fetchAll(kMessageTables);
    } catch (const std::exception&) {
      continue;
    }
    for (const Row& row : tables) {
      const std::string* name = row.value(0).text();
      if (!name) continue;
      // LIKE ignores ASCII case and accepts any ending, so names such as "MSG_1" are listed and
      // dropped here.
      const auto quoted = quotedMessageTable(*name);
      if (!quoted) continue;
      const auto time = maxCreateTime(*connection, *quoted);
      if (!time) continue;
      const auto recorded = times.find(*name);
      // With 100 in one file and 250 in another, 250 is kept whichever is read first. A first time
      // must be above zero to be recorded.
      if ((recorded == times.end() && *time > 0) || (recorded != times.end() && *time > recorded->second))
        times[*name] = *time;
    }
  }
  // Both fields change under one lock, so a reader that sees isReady_ set also finds the finished
  // map.
  std::lock_guard guard(lock_);
  tableToTimestamp_ = std::move(times);
  isReady_ = true;
}

// Nothing is returned both for an unknown chat and before the first build; isReady() tells these
// apart.
std::optional<Timestamp> WeChatGroupActivityIndex::lastMessageTime(const std::string& groupUsername) const {
  const std::string table = WeChatDecryptedDbSource::messageTable(groupUsername);
  std::lock_guard guard(lock_);
  const auto found = tableToTimestamp_.find(table);
  if (found == tableToTimestamp_.end()) return std::nullopt;
  return timestampFromSeconds(found->second);
}

bool WeChatGroupActivityIndex::isActive(const std::string& groupUsername, Timestamp now, int withinDays) const {
  // lastMessageTime takes lock_, which is not recursive, so this method must not hold it.
  return WeChatDecryptedDbSource::isGroupActive(lastMessageTime(groupUsername), now, withinDays);
}

bool WeChatGroupActivityIndex::isReady() const {
  std::lock_guard guard(lock_);
  return isReady_;
}

}  // namespace ls

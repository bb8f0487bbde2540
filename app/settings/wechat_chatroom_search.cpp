/*
 * Finds WeChat group chats by keyword in the contact database under dbRoot and keeps those with
 * recent messages. Rows from the query are filtered by name and by the caller's last-message
 * lookup, then sorted with the most recently active first. A missing file or a database error
 * yields an empty list.
 */
#include "app/settings/wechat_chatroom_search.h"

#include <algorithm>
#include <exception>

#include "core/db/connection.h"
#include "core/text/text.h"

namespace ls::WeChatChatroomSearch {

namespace {

// An absent column or a value that is not text reads as empty, which the caller then filters out.
std::string textOrEmpty(const Row& row, std::string_view column) {
  if (!row.hasColumn(column)) return {};
  const std::string* text = row.value(column).text();
  return text ? *text : std::string();
}

}  // namespace

std::vector<WeChatGroupSearchResult> search(const std::filesystem::path& dbRoot, std::string_view keyword,
                                            const LastMessageLookup& lastMessageTime, Timestamp now) {
  if (dbRoot.empty()) return {};
  const std::filesystem::path file = dbRoot / "contact" / "contact.db";
  std::error_code error;
  // The error_code overload reports a file system failure as false instead of throwing.
  if (!std::filesystem::is_regular_file(file, error)) return {};
  std::vector<Row> rows;
  try {
    Connection connection(file.string(), OpenMode::ReadOnly);
    const std::string pattern = "%" + std::string(keyword) + "%";
    rows = connection.fetchAll(query, {DatabaseValue(pattern), DatabaseValue(pattern)});
  } catch (const std::exception&) {
    return {};
  }
  std::vector<WeChatGroupSearchResult> results;
  for (const Row& row : rows) {
    const std::string username = textOrEmpty(row, "username");
    const std::string label = text::trimWhitespace(textOrEmpty(row, "nick_name"));
    // Done before the lookup, so it runs only for named group chats.
    if (username.find("@chatroom") == std::string::npos || label.empty()) continue;
    const std::optional<Timestamp> last = lastMessageTime ? lastMessageTime(username) : std::nullopt;
    // A group with no known last message is dropped; without a lookup function the result is
    // empty.
    if (!last) continue;
    const double seconds = secondsSince1970(now) - secondsSince1970(*last);
    // Whole 24-hour periods, not calendar days: 90000 seconds gives 1, and 80000 gives 0. A
    // message time later than `now` also gives 0.
    const auto daysAgo = std::max<std::int64_t>(0, static_cast<std::int64_t>(seconds / 86400));
    if (daysAgo > maxDaysAgo) continue;
    results.push_back({{username, label, false}, daysAgo});
  }
  // Stable, so groups with equal days keep the query's order.
  std::stable_sort(results.begin(), results.end(), [](const auto& a, const auto& b) {
    if (!a.daysAgo || !b.daysAgo) return a.daysAgo.has_value() && !b.daysAgo.has_value();
    return *a.daysAgo < *b.daysAgo;
  });
  return results;
}

std::string activityLabel(std::int64_t daysAgo) {
  if (daysAgo == 0) return "今天活跃";
  return std::to_string(daysAgo) + " 天前";
}

}  // namespace ls::WeChatChatroomSearch

#pragma once

// The group search of the WeChat settings: group chats of the decrypted copy's contact database
// whose name or remark holds the keyword, active within the last 30 days, most recently active
// first. Blocking file and database work: run it off the interface thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/time/timestamp.h"
#include "import/wechat/wechat_db_config.h"

namespace ls {

struct WeChatGroupSearchResult {
  WeChatDbConfig::GroupEntry entry;  // enabled is always false here
  std::optional<std::int64_t> daysAgo;

  const std::string& id() const { return entry.username; }
  friend bool operator==(const WeChatGroupSearchResult&, const WeChatGroupSearchResult&) = default;
};

namespace WeChatChatroomSearch {

// The keyword goes in as the two bound arguments "%keyword%", so "%" and "_" in it are wildcards.
inline constexpr std::string_view query =
    "SELECT username, nick_name FROM contact\n"
    "WHERE username LIKE '%@chatroom'\n"
    "  AND is_in_chat_room = 1\n"
    "  AND delete_flag = 0\n"
    "  AND nick_name IS NOT NULL AND nick_name != ''\n"
    "  AND (nick_name LIKE ? OR remark LIKE ?)\n"
    "ORDER BY chat_room_notify DESC, nick_name\n"
    "LIMIT 30";
inline constexpr std::int64_t maxDaysAgo = 30;
inline constexpr std::size_t shownResults = 20;

using LastMessageLookup = std::function<std::optional<Timestamp>(const std::string& username)>;

// "<root>/contact/contact.db", opened read-only. A missing root, database or failing query gives
// nothing. Rows without a chat-room name, a known last message or one within 30 days are dropped.
// The clock running behind a message counts as today.
std::vector<WeChatGroupSearchResult> search(const std::filesystem::path& dbRoot, std::string_view keyword,
                                            const LastMessageLookup& lastMessageTime, Timestamp now);

// "今天活跃" for 0 days, else "<n> 天前".
std::string activityLabel(std::int64_t daysAgo);

}  // namespace WeChatChatroomSearch
}  // namespace ls

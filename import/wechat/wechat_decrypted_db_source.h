#pragma once

// The article links shared in whitelisted WeChat groups, read from the decrypted copy of the
// client's message databases that Nessamo keeps ("<root>/message/message_*.db"), and an index of
// each chat's last message time. The copy is opened read-only and never written. Every read is
// blocking file and database work: call it from a worker thread, never the interface thread.
// Nothing here reports an error: whatever cannot be read is passed over.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/time/timestamp.h"

namespace ls {

struct WeChatDecryptedDbArticle {
  std::string url;
  std::string title;
  std::string groupUsername;
  std::string groupLabel;
  Timestamp sharedAt{};
  std::string senderWxid;

  // "wechat-db:" + label + ":" + the local date of sharedAt ("yyyy-MM-dd"); an empty zone id is
  // the process's time zone.
  std::string sourceFilePathMarker(std::string_view zoneId = {}) const;

  friend bool operator==(const WeChatDecryptedDbArticle&, const WeChatDecryptedDbArticle&) = default;
};

class WeChatDecryptedDbSource {
 public:
  struct GroupEntry {
    std::string username;
    std::string label;
    friend bool operator==(const GroupEntry&, const GroupEntry&) = default;
  };

  // A negative window is 0 hours.
  WeChatDecryptedDbSource(std::filesystem::path dbRoot, std::vector<GroupEntry> groupWhitelist, std::int64_t hours);

  const std::filesystem::path& dbRoot() const { return dbRoot_; }
  const std::vector<GroupEntry>& groupWhitelist() const { return groupWhitelist_; }
  std::int64_t hours() const { return hours_; }
  // Called with each message file just before it is opened.
  std::function<void(const std::filesystem::path&)> onDatabaseOpen = [](const std::filesystem::path&) {};

  // Article links shared from `now` minus the window on: by group in whitelist order, then by
  // file, newest first within a file; each article once (articleDedupKey).
  std::vector<WeChatDecryptedDbArticle> recentArticles(Timestamp now) const;

  static std::optional<Timestamp> lastMessageTime(const std::filesystem::path& dbRoot,
                                                  const std::string& groupUsername);
  static bool isGroupActive(std::optional<Timestamp> lastMessage, Timestamp now, int withinDays);
  static std::string messageTable(const std::string& username);
  static std::string articleDedupKey(const std::string& url);

  // The "message_*.db" entries of the root's "message" folder in the order the file system
  // lists them; nothing when the folder is missing or unreadable.
  static std::optional<std::vector<std::filesystem::path>> messageFiles(const std::filesystem::path& dbRoot);

 private:
  std::filesystem::path dbRoot_;
  std::vector<GroupEntry> groupWhitelist_;
  std::int64_t hours_;
};

class WeChatGroupActivityIndex {
 public:
  WeChatGroupActivityIndex() = default;

  // Reads the latest message time of every message table of every file, then replaces the
  // whole index at once. Leaves everything as it was when there is no message folder.
  void build(const std::filesystem::path& dbRoot);
  std::optional<Timestamp> lastMessageTime(const std::string& groupUsername) const;
  bool isActive(const std::string& groupUsername, Timestamp now, int withinDays) const;
  bool isReady() const;

 private:
  mutable std::mutex lock_;
  std::map<std::string, double> tableToTimestamp_;
  bool isReady_ = false;
};

}  // namespace ls

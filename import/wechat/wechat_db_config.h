#pragma once

// The user's settings for importing articles shared in chosen WeChat groups from the decrypted
// copy of the client's message databases that a separate tool (Nessamo) keeps, stored as compact
// JSON under the settings key "wechat_db_config", and the two autodetectors that propose where
// that copy and the tool's refresh script live.
//
// The refresh script is a program on the user's disk that the app would run: an autodetected
// path is only a proposal. The script runs only from the path the user confirmed in the settings
// ("confirmedRefreshScriptPath"), which refreshScriptToRun() checks.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ls {

class WeChatFileManager;

struct WeChatDbConfig {
  static constexpr std::string_view settingsKey = "wechat_db_config";
  static constexpr std::int64_t defaultAutoImportIntervalMinutes = 30;

  struct GroupEntry {
    std::string username;
    std::string label;
    bool enabled = false;

    const std::string& id() const { return username; }
    friend bool operator==(const GroupEntry&, const GroupEntry&) = default;
  };

  bool enabled = false;
  std::string decryptedDbRoot;  // empty: not set, autodetect
  std::vector<GroupEntry> groups;
  bool autoImportEnabled = false;
  std::int64_t autoImportIntervalMinutes = defaultAutoImportIntervalMinutes;
  // The refresh script the user chose to let the app run; empty: none.
  std::string confirmedRefreshScriptPath;

  friend bool operator==(const WeChatDbConfig&, const WeChatDbConfig&) = default;

  // (username, label) of the enabled groups, in order.
  std::vector<std::pair<std::string, std::string>> enabledGroups() const;

  // Compact JSON, keys in the order enabled, decryptedDbRoot, groups, autoImportEnabled,
  // autoImportIntervalMinutes, confirmedRefreshScriptPath.
  std::string toJson() const;
  // The stored value; nothing when it cannot be read (not JSON, a wrong type, a group missing a
  // key). Missing or null keys take their defaults; unknown keys are ignored.
  static std::optional<WeChatDbConfig> fromJson(std::string_view json);
  // fromJson, or the defaults when the value is absent or unreadable.
  static WeChatDbConfig fromStoredValue(const std::optional<std::string>& stored);

  // The confirmed script when it is an absolute path to a regular file; nothing otherwise.
  std::optional<std::filesystem::path> refreshScriptToRun(const WeChatFileManager& fileManager) const;

  // Nessamo's folders under the home folder, in the order they are searched: "Projects/nessamo",
  // ".nessamo", then "nessamo" in the user's data folder ($XDG_DATA_HOME, default
  // ~/.local/share).
  static std::vector<std::filesystem::path> nessamoFolders(const std::filesystem::path& home,
                                                           const std::filesystem::path& dataHome);
  // "wechat-decrypted" in the home folder, then "decrypted_db" in each Nessamo folder: the first
  // that holds an entry named "message".
  static std::optional<std::filesystem::path> autodetectDecryptedDbRoot(const std::filesystem::path& home,
                                                                        const std::filesystem::path& dataHome,
                                                                        const WeChatFileManager& fileManager);
  // The first "refresh_db.py" in the Nessamo folders.
  static std::optional<std::filesystem::path> autodetectNessamoRefreshScript(const std::filesystem::path& home,
                                                                             const std::filesystem::path& dataHome,
                                                                             const WeChatFileManager& fileManager);
  // The same from $HOME and $XDG_DATA_HOME on the real file system.
  static std::optional<std::filesystem::path> autodetectDecryptedDbRoot();
  static std::optional<std::filesystem::path> autodetectNessamoRefreshScript();
};

}  // namespace ls

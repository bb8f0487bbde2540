/*
 * Turns the settings for WeChat group imports into JSON and back, and looks for the decrypted
 * databases and the refresh script on disk. Reading is strict: the small readers throw on a wrong
 * type, fromJson() turns that into no value at all, and fromStoredValue() turns no value into the
 * defaults. The autodetectors build an ordered list of folders and share one search that returns
 * the first match. Their finds are only returned, not put into a config, and refreshScriptToRun()
 * looks at the confirmed path alone.
 */
#include "import/wechat/wechat_db_config.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "core/fs/files.h"
#include "core/wechat/wechat_file_manager.h"

namespace ls {
namespace {

using Ordered = nlohmann::ordered_json;

// Thrown by the readers below to give up the whole value from any depth. It does not derive from
// std::exception, so the readers must be called inside the try block of fromJson(), which catches
// it by name.
struct Unreadable {};

// Treats a null like a missing key, which is how both come to take the default. The pointer leads
// into `object` and is valid only as long as that lives unchanged.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

bool readBool(const nlohmann::json& object, const char* key, bool fallback) {
  const auto* value = member(object, key);
  if (!value) return fallback;
  // A wrong type is not replaced by the fallback: "enabled": 1 makes the whole value unreadable,
  // while a missing "enabled" reads as the fallback.
  if (!value->is_boolean()) throw Unreadable{};
  return value->get<bool>();
}

std::string readString(const nlohmann::json& object, const char* key, std::string fallback) {
  const auto* value = member(object, key);
  if (!value) return fallback;
  if (!value->is_string()) throw Unreadable{};
  return value->get<std::string>();
}

std::string requiredString(const nlohmann::json& object, const char* key) {
  const auto* value = member(object, key);
  // Without a fallback, a missing key and a null are refused just like a wrong type.
  if (!value || !value->is_string()) throw Unreadable{};
  return value->get<std::string>();
}

// The order of `folders` is the priority. `returnEntry` chooses between the path of the entry
// itself and the folder that holds it.
std::optional<std::filesystem::path> firstHolding(const std::vector<std::filesystem::path>& folders,
                                                  std::string_view entry, bool returnEntry,
                                                  const WeChatFileManager& fileManager) {
  for (const auto& folder : folders) {
    const auto candidate = folder / entry;
    try {
      if (fileManager.fileExists(candidate)) return returnEntry ? candidate : folder;
    } catch (const std::exception&) {
      // An unreadable place is just not the one.
    }
  }
  return std::nullopt;
}

// An unset and an empty HOME both give an empty path. Callers must check for it, because joining
// folder names to it would search below the working directory.
std::filesystem::path homeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::filesystem::path(home) : std::filesystem::path();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> WeChatDbConfig::enabledGroups() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& group : groups)
    if (group.enabled) out.emplace_back(group.username, group.label);
  return out;
}

std::string WeChatDbConfig::toJson() const {
  // The ordered type keeps the keys as they are inserted; the plain json type would sort them by
  // name.
  Ordered object = Ordered::object();
  object["enabled"] = enabled;
  object["decryptedDbRoot"] = decryptedDbRoot;
  Ordered list = Ordered::array();
  for (const auto& group : groups) {
    Ordered entry = Ordered::object();
    entry["username"] = group.username;
    entry["label"] = group.label;
    entry["enabled"] = group.enabled;
    list.push_back(std::move(entry));
  }
  object["groups"] = std::move(list);
  object["autoImportEnabled"] = autoImportEnabled;
  object["autoImportIntervalMinutes"] = autoImportIntervalMinutes;
  object["confirmedRefreshScriptPath"] = confirmedRefreshScriptPath;
  // Invalid UTF-8 in a label or path is written as the replacement character, where the default
  // handler would throw.
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<WeChatDbConfig> WeChatDbConfig::fromJson(std::string_view json) {
  const auto parsed = nlohmann::json::parse(json, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  try {
    WeChatDbConfig config;
    config.enabled = readBool(parsed, "enabled", false);
    config.decryptedDbRoot = readString(parsed, "decryptedDbRoot", "");
    if (const auto* groups = member(parsed, "groups")) {
      if (!groups->is_array()) throw Unreadable{};
      for (const auto& group : *groups) {
        if (!group.is_object()) throw Unreadable{};
        // Inside a group this flag has no default, unlike the flags at the top level: a group
        // without it makes the whole value unreadable.
        const auto* groupEnabled = member(group, "enabled");
        if (!groupEnabled || !groupEnabled->is_boolean()) throw Unreadable{};
        config.groups.push_back(
            GroupEntry{requiredString(group, "username"), requiredString(group, "label"), groupEnabled->get<bool>()});
      }
    }
    config.autoImportEnabled = readBool(parsed, "autoImportEnabled", false);
    if (const auto* minutes = member(parsed, "autoImportIntervalMinutes")) {
      // Only JSON integers pass: 30 is read, while 30.0 and "30" make the value unreadable.
      if (!minutes->is_number_integer()) throw Unreadable{};
      config.autoImportIntervalMinutes = minutes->get<std::int64_t>();
    }
    config.confirmedRefreshScriptPath = readString(parsed, "confirmedRefreshScriptPath", "");
    return config;
  } catch (const Unreadable&) {
    return std::nullopt;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

WeChatDbConfig WeChatDbConfig::fromStoredValue(const std::optional<std::string>& stored) {
  if (!stored) return {};
  // An unreadable value gives the same result as none: importing is off, there are no groups, and
  // no script is confirmed.
  return fromJson(*stored).value_or(WeChatDbConfig{});
}

std::optional<std::filesystem::path> WeChatDbConfig::refreshScriptToRun(const WeChatFileManager& fileManager) const {
  if (confirmedRefreshScriptPath.empty()) return std::nullopt;
  const std::filesystem::path path(confirmedRefreshScriptPath);
  // A relative path would point to different files depending on the working directory, so it
  // counts as no script.
  if (!path.is_absolute()) return std::nullopt;
  try {
    // Existing is not enough, as a folder exists too. An error during the check is taken as no
    // script.
    if (!fileManager.fileExists(path) || !fileManager.isRegularFile(path)) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return path;
}

std::vector<std::filesystem::path> WeChatDbConfig::nessamoFolders(const std::filesystem::path& home,
                                                                  const std::filesystem::path& dataHome) {
  return {home / "Projects" / "nessamo", home / ".nessamo", dataHome / "nessamo"};
}

std::optional<std::filesystem::path> WeChatDbConfig::autodetectDecryptedDbRoot(const std::filesystem::path& home,
                                                                               const std::filesystem::path& dataHome,
                                                                               const WeChatFileManager& fileManager) {
  std::vector<std::filesystem::path> roots{home / "wechat-decrypted"};
  for (const auto& folder : nessamoFolders(home, dataHome)) roots.push_back(folder / "decrypted_db");
  // Returns the root, not the "message" entry in it: if only ~/.nessamo/decrypted_db/message
  // exists, the result is ~/.nessamo/decrypted_db.
  return firstHolding(roots, "message", false, fileManager);
}

std::optional<std::filesystem::path> WeChatDbConfig::autodetectNessamoRefreshScript(
    const std::filesystem::path& home, const std::filesystem::path& dataHome, const WeChatFileManager& fileManager) {
  // Here the path of the script itself is returned, not its folder.
  return firstHolding(nessamoFolders(home, dataHome), "refresh_db.py", true, fileManager);
}

std::optional<std::filesystem::path> WeChatDbConfig::autodetectDecryptedDbRoot() {
  const auto home = homeFolder();
  if (home.empty()) return std::nullopt;
  // The data folder falls back to the usual place below home when fs::dataHome() gives none.
  return autodetectDecryptedDbRoot(home, fs::dataHome().value_or(home / ".local/share"), WeChatFileManager::standard());
}

std::optional<std::filesystem::path> WeChatDbConfig::autodetectNessamoRefreshScript() {
  const auto home = homeFolder();
  if (home.empty()) return std::nullopt;
  return autodetectNessamoRefreshScript(home, fs::dataHome().value_or(home / ".local/share"),
                                        WeChatFileManager::standard());
}

}  // namespace ls

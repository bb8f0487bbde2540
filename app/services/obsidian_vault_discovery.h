#pragma once

// The vault folders of Obsidian's own list that exist on this machine, so that the user can pick
// an export folder instead of typing one. Reads nothing but the list it is given (and, in the
// default form, whether each folder exists); writes nothing.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace ls {

struct ObsidianVaultDiscoveryResult {
  enum class Kind { none, single, multiple };
  Kind kind = Kind::none;
  // One folder for single, two or more (sorted) for multiple, none for none.
  std::vector<std::string> folders;

  static ObsidianVaultDiscoveryResult none() { return {}; }
  static ObsidianVaultDiscoveryResult single(std::string folder) { return {Kind::single, {std::move(folder)}}; }
  static ObsidianVaultDiscoveryResult multiple(std::vector<std::string> folders) {
    return {Kind::multiple, std::move(folders)};
  }
  friend bool operator==(const ObsidianVaultDiscoveryResult&, const ObsidianVaultDiscoveryResult&) = default;
};

struct ObsidianVaultDiscovery {
  using DirectoryProbe = std::function<bool(const std::string& path)>;

  // From the parsed list (an object whose "vaults" object maps identifiers to records with a
  // "path" string): each path trimmed, "~" expanded, made absolute-clean (no ".", "..", or
  // trailing separator), kept when the probe finds a folder there, without duplicates, sorted by
  // code point. Anything unreadable counts as absent; never fails.
  static ObsidianVaultDiscoveryResult discover(const nlohmann::json& registry, const DirectoryProbe& directoryExists);
  // The same with the file system as the probe.
  static ObsidianVaultDiscoveryResult discover(const nlohmann::json& registry);

  // Where Obsidian keeps its list on Linux: $XDG_CONFIG_HOME/obsidian/obsidian.json (default
  // ~/.config), then the Flatpak's ~/.var/app/md.obsidian.Obsidian/config/obsidian/obsidian.json.
  static std::vector<std::filesystem::path> registryFiles();
  // The vaults of the first of those lists that can be read and parsed as a JSON object; none
  // when there is no such list.
  static ObsidianVaultDiscoveryResult discoverInstalled();
};

}  // namespace ls

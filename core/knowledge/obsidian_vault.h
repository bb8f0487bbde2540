#pragma once

// Where the vault is: the export folder the user chose, else an Obsidian vault that exists on
// this machine, else a folder of the app's own; and which topic folders it holds.
//
// Obsidian keeps its list of vaults in obsidian.json under its configuration folder
// ($XDG_CONFIG_HOME/obsidian, and ~/.var/app/md.obsidian.Obsidian/config/obsidian for the Flatpak).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ls {

class SettingsStore;

struct ObsidianVault {
  // The settings-table key of the chosen export folder.
  static constexpr std::string_view exportDirSettingKey = "obsidianExportDir";

  // Where the default is looked for; each absent place is skipped.
  struct DefaultLocations {
    // Obsidian's vault lists, in the order they are read.
    std::vector<std::filesystem::path> vaultListFiles;
    // The channel's Application Support folder; "exports/obsidian" below it is the fallback.
    std::optional<std::filesystem::path> applicationSupportDirectory;
    // This user's Obsidian configuration and the channel's folder.
    static DefaultLocations current();
  };

  // The setting when it holds an absolute path (read afresh each call; a failed read, a blank or
  // a relative value count as no setting), else resolveDefaultExportDir(). Never fails.
  static std::string resolveExportRoot(const SettingsStore* settings);
  static std::string resolveExportRoot(const SettingsStore* settings, const DefaultLocations& locations);

  // The first vault of Obsidian's lists that exists as a folder (the open one of a list first,
  // then the most recently used), else <Application Support>/exports/obsidian, created when
  // missing (a failure to create it is ignored); the empty text when this user has no folder the
  // app may keep files in. Never fails.
  static std::string resolveDefaultExportDir();
  static std::string resolveDefaultExportDir(const DefaultLocations& locations);

  // The vault folders named in one obsidian.json text, in the order above; nothing readable gives
  // an empty list.
  static std::vector<std::filesystem::path> vaultsInList(std::string_view obsidianJson);

  // The names of the folder's non-hidden sub-folders (a link to a folder counts), sorted by code
  // point; empty when the path is no folder or cannot be listed.
  static std::vector<std::string> listTopicSubdirectories(const std::filesystem::path& path);
};

}  // namespace ls

/*
 * Settles on one export folder by working down a chain: the saved setting, the vaults named in
 * Obsidian's own lists, then a folder below the app's storage. The overloads without locations
 * fill in DefaultLocations::current() and hand over, so the real work sits in those that take the
 * locations. Reading the lists is split in two: vaultsInList parses and ranks the entries without
 * touching the disk, and resolveDefaultExportDir takes the first one that is a folder. Failures on
 * the way are swallowed and move the search to the next step. Nothing is cached between calls.
 */
#include "core/knowledge/obsidian_vault.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <system_error>

#include "core/channel/distribution_channel.h"
#include "core/fs/files.h"
#include "core/json/json.h"
#include "core/storage/settings_store.h"
#include "core/text/text.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;

// The error_code overload turns a missing or unreadable path into false instead of an exception.
// It follows links, so a link to a folder passes.
bool isFolder(const stdfs::path& path) {
  std::error_code error;
  return stdfs::is_directory(path, error);
}

}  // namespace

ObsidianVault::DefaultLocations ObsidianVault::DefaultLocations::current() {
  DefaultLocations locations;
  // The order of the pushes is the order of preference: a vault found through the first list hides
  // those of the second, even an open one.
  if (std::optional<stdfs::path> config = fs::configHome())
    locations.vaultListFiles.push_back(*config / "obsidian" / "obsidian.json");
  if (const char* home = std::getenv("HOME"); home && *home)
    locations.vaultListFiles.push_back(stdfs::path(home) / ".var/app/md.obsidian.Obsidian/config/obsidian/obsidian.json");
  try {
    // When this throws, the directory stays unset and resolveDefaultExportDir takes the private
    // temporary directory instead.
    locations.applicationSupportDirectory = DistributionChannel::current().applicationSupportDirectory();
  } catch (const std::exception&) {
  }
  return locations;
}

std::string ObsidianVault::resolveExportRoot(const SettingsStore* settings) {
  return resolveExportRoot(settings, DefaultLocations::current());
}

std::string ObsidianVault::resolveExportRoot(const SettingsStore* settings, const DefaultLocations& locations) {
  if (settings != nullptr) {
    std::optional<std::string> value;
    try {
      value = settings->get(std::string(exportDirSettingKey));
    } catch (const std::exception&) {
    }
    // A relative folder would land wherever the process happens to run.
    if (value && !text::isBlank(*value) && stdfs::path(*value).is_absolute()) return *value;
  }
  return resolveDefaultExportDir(locations);
}

std::string ObsidianVault::resolveDefaultExportDir() { return resolveDefaultExportDir(DefaultLocations::current()); }

std::string ObsidianVault::resolveDefaultExportDir(const DefaultLocations& locations) {
  for (const stdfs::path& listFile : locations.vaultListFiles) {
    std::optional<std::string> json;
    try {
      json = fs::readFile(listFile);
    } catch (const std::exception&) {
    }
    if (!json) continue;
    // The list may name vaults that were moved or deleted since, so the ranking alone does not
    // decide: the best ranked one that is a folder now wins.
    for (const stdfs::path& vault : vaultsInList(*json))
      if (isFolder(vault)) return vault.string();
  }
  stdfs::path base;
  try {
    base = locations.applicationSupportDirectory ? *locations.applicationSupportDirectory
                                                 : fs::privateTemporaryDirectory();
  } catch (const std::exception&) {
    return {};  // no folder of our own at all: the exporters refuse the empty root
  }
  stdfs::path folder = base / "exports" / "obsidian";
  try {
    // The path is returned even when this fails, so a caller cannot take a non-empty answer as
    // proof that the folder exists.
    fs::createDirectories(folder);
  } catch (const std::exception&) {
  }
  return folder.string();
}

std::vector<stdfs::path> ObsidianVault::vaultsInList(std::string_view obsidianJson) {
  struct Candidate {
    stdfs::path path;
    bool open = false;
    double usedAt = 0;
  };
  std::vector<Candidate> candidates;
  std::optional<Json> root = parseJson(obsidianJson);
  if (!root || !root->is_object()) return {};
  auto vaults = root->find("vaults");
  if (vaults == root->end() || !vaults->is_object()) return {};
  for (const auto& [id, vault] : vaults->items()) {
    // One malformed entry is passed over without losing the others.
    if (!vault.is_object()) continue;
    auto path = vault.find("path");
    if (path == vault.end() || !path->is_string()) continue;
    stdfs::path folder(path->get<std::string>());
    if (!folder.is_absolute()) continue;
    // An entry without a usable "open" or "ts" keeps false and 0, so it ranks behind entries that
    // have them.
    Candidate candidate{folder};
    if (auto open = vault.find("open"); open != vault.end() && open->is_boolean()) candidate.open = open->get<bool>();
    if (auto ts = vault.find("ts"); ts != vault.end() && ts->is_number()) candidate.usedAt = ts->get<double>();
    candidates.push_back(std::move(candidate));
  }
  // Open beats recent: an open vault with ts 5 comes before a closed one with ts 9, and a closed
  // one without ts comes last. The stable sort leaves equal entries in the order the JSON object
  // gave them.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.open != b.open) return a.open;
    return a.usedAt > b.usedAt;
  });
  std::vector<stdfs::path> out;
  for (Candidate& candidate : candidates) out.push_back(std::move(candidate.path));
  return out;
}

std::vector<std::string> ObsidianVault::listTopicSubdirectories(const stdfs::path& path) {
  std::vector<std::string> names;
  if (!isFolder(path)) return names;
  std::error_code error;
  stdfs::directory_iterator entries(path, error);
  if (error) return names;
  // Stepping with increment(error) keeps a failure in the error code, where ++ would throw.
  for (auto it = stdfs::begin(entries); it != stdfs::end(entries); it.increment(error)) {
    if (error) return {};
    std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    if (isFolder(it->path())) names.push_back(std::move(name));
  }
  // A failed step can also end the loop, so the error is checked once more here. A listing that
  // breaks off gives no names rather than a part of them.
  if (error) return {};
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace ls

/*
 * Turns Obsidian's vault list into folders a user can choose from. discoverInstalled() takes the
 * first registry file that parses to a JSON object and hands it to discover(), which puts each
 * record's path through trimming, tilde expansion and clean-up, asks the probe, drops repeats and
 * sorts. The number of folders left decides between none, single and multiple. A record that fails
 * a step is skipped, so one bad entry does not hide the rest.
 */
#include "app/services/obsidian_vault_discovery.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/fs/files.h"
#include "core/knowledge/obsidian_vault.h"
#include "core/text/text.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;

// Gives nothing only when the path needs a home folder and HOME is unset or empty. With HOME as
// /home/u, "~/notes" becomes "/home/u/notes" and "~" alone "/home/u".
std::optional<std::string> expandTilde(const std::string& path) {
  if (path.empty() || path.front() != '~') return path;
  if (path.size() > 1 && path[1] != '/') return path;  // "~name" is a folder called that
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  return std::string(home) + path.substr(1);
}

// The absolute folder without "." or ".." segments or a trailing separator; nothing for a
// relative path, whose meaning would depend on the folder the app happens to run in.
std::optional<std::string> standardized(const std::string& path) {
  stdfs::path candidate(path);
  if (!candidate.is_absolute()) return std::nullopt;
  // Purely textual, so symbolic links are not resolved: "/a/./b/../c/" becomes "/a/c/", and the
  // loop then takes off the last slash but leaves a bare "/" alone.
  std::string out = candidate.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// Serves the sort comparison only: text that ICU cannot normalise is compared as it stands, and
// the folders handed back keep their own bytes.
std::string nfc(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return text;
  icu::UnicodeString normalized = normalizer->normalize(icu::UnicodeString::fromUTF8(text), status);
  if (U_FAILURE(status)) return text;
  std::string out;
  normalized.toUTF8String(out);
  return out;
}

bool isDirectory(const std::string& path) {
  // With the error_code form, a path that cannot be examined counts as no folder instead of
  // throwing.
  std::error_code error;
  return stdfs::is_directory(stdfs::path(path), error);
}

}  // namespace

ObsidianVaultDiscoveryResult ObsidianVaultDiscovery::discover(const nlohmann::json& registry,
                                                              const DirectoryProbe& directoryExists) {
  if (!registry.is_object()) return ObsidianVaultDiscoveryResult::none();
  const auto vaults = registry.find("vaults");
  if (vaults == registry.end() || !vaults->is_object() || vaults->empty()) return ObsidianVaultDiscoveryResult::none();
  std::vector<std::string> folders;
  std::set<std::string> taken;
  for (const nlohmann::json& record : *vaults) {
    if (!record.is_object()) continue;
    const auto path = record.find("path");
    if (path == record.end() || !path->is_string()) continue;
    const std::string trimmed = text::trimWhitespace(path->get_ref<const std::string&>());
    if (trimmed.empty()) continue;
    const std::optional<std::string> expanded = expandTilde(trimmed);
    if (!expanded) continue;
    const std::optional<std::string> folder = standardized(*expanded);
    if (!folder || !directoryExists(*folder)) continue;
    // Repeats are judged after the clean-up, so "/v" and "/v/" count once.
    if (taken.insert(*folder).second) folders.push_back(*folder);
  }
  if (folders.empty()) return ObsidianVaultDiscoveryResult::none();
  // UTF-8 byte order is code point order.
  std::stable_sort(folders.begin(), folders.end(),
                   [](const std::string& a, const std::string& b) { return nfc(a) < nfc(b); });
  if (folders.size() == 1) return ObsidianVaultDiscoveryResult::single(folders.front());
  return ObsidianVaultDiscoveryResult::multiple(std::move(folders));
}

ObsidianVaultDiscoveryResult ObsidianVaultDiscovery::discover(const nlohmann::json& registry) {
  return discover(registry, isDirectory);
}

std::vector<stdfs::path> ObsidianVaultDiscovery::registryFiles() {
  return ObsidianVault::DefaultLocations::current().vaultListFiles;
}

ObsidianVaultDiscoveryResult ObsidianVaultDiscovery::discoverInstalled() {
  for (const stdfs::path& file : registryFiles()) {
    std::optional<std::string> bytes;
    try {
      bytes = fs::readFile(file);
    } catch (const std::exception&) {
    }
    if (!bytes) continue;
    nlohmann::json registry = nlohmann::json::parse(*bytes, nullptr, false);
    if (registry.is_discarded() || !registry.is_object()) continue;
    // The first list that parses to an object ends the search, even when it yields no vault.
    return discover(registry);
  }
  return ObsidianVaultDiscoveryResult::none();
}

}  // namespace ls

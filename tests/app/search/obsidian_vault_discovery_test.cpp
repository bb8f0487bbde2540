// Obsidian's vault list turned into the folders that exist, with a probe instead of the disk,
// and the Linux places the list is read from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "app/services/obsidian_vault_discovery.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

using Result = ObsidianVaultDiscoveryResult;
using nlohmann::json;

// The probe answers only for the exact strings in the set, so a path counts as a folder only when
// it is asked for in the spelling the test listed.
Result discover(const json& registry, std::set<std::string> folders) {
  return ObsidianVaultDiscovery::discover(registry, [folders](const std::string& path) { return folders.count(path) > 0; });
}

// Keys the records id0, id1 and so on, giving the object of records that discovery expects under
// "vaults".
json vaults(std::vector<json> records) {
  json object = json::object();
  for (std::size_t i = 0; i < records.size(); ++i) object["id" + std::to_string(i)] = records[i];
  return json{{"vaults", object}};
}

TEST(ObsidianVaultDiscoveryTest, UnreadableListsGiveNone) {
  // The list is wrong in a different way each time: no "vaults" key, an array, a string, an empty
  // object, and a document that is no object at all. The probe accepts "/v", so reading the array
  // or the string leniently would find a vault and fail the test.
  for (const json& registry : {json::object(), json{{"vaults", json::array({json{{"path", "/v"}}})}},
                               json{{"vaults", "/v"}}, json{{"vaults", json::object()}}, json("text")})
    EXPECT_EQ(discover(registry, {"/v"}), Result::none()) << registry.dump();
}

TEST(ObsidianVaultDiscoveryTest, OnlyRecordsWithUsableFoldersCount) {
  // The first three paths are absent, not text, or blank, and the last record is no object.
  // "/file" and "/missing" are well formed and are turned down by the probe, which knows only
  // "/vault".
  const json registry = vaults({json{{"open", true}}, json{{"path", 42}}, json{{"path", "   "}}, json{{"path", "/file"}},
                                json{{"path", "/missing"}}, json{{"path", "/vault"}}, json("not a record")});
  EXPECT_EQ(discover(registry, {"/vault"}), Result::single("/vault"));
}

TEST(ObsidianVaultDiscoveryTest, OneFolderWrittenThreeWaysIsOne) {
  const char* home = std::getenv("HOME");
  // The expected folder is built from HOME, and a std::string must not be made from a null
  // pointer, so the test stops here without it.
  ASSERT_TRUE(home && *home);
  const std::string folder = std::string(home) + "/Notes";
  // A tilde, outer spaces with a trailing slash, "/." and "/sub/.." all name one folder, so the
  // answer must be a single vault in its plain spelling, not several.
  const json registry = vaults({json{{"path", "~/Notes"}}, json{{"path", " " + folder + "/ "}},
                                json{{"path", folder + "/."}}, json{{"path", folder + "/sub/.."}}});
  EXPECT_EQ(discover(registry, {folder}), Result::single(folder));
}

TEST(ObsidianVaultDiscoveryTest, DistinctFoldersSortedByCodePoint) {
  // Upper case sorts before lower case and the Chinese name comes last. The probe accepts
  // "relative/vault" too, so its absence from the result comes from its being relative, not from
  // its being missing.
  const json registry = vaults({json{{"path", "/v/a"}}, json{{"path", "/v/B"}}, json{{"path", "/v/A"}},
                                json{{"path", "/v/笔记"}}, json{{"path", "relative/vault"}}});
  EXPECT_EQ(discover(registry, {"/v/a", "/v/B", "/v/A", "/v/笔记", "relative/vault"}),
            Result::multiple({"/v/A", "/v/B", "/v/a", "/v/笔记"}));
}

TEST(ObsidianVaultDiscoveryTest, ReadsTheListFromTheConfigFolderWithTheFileSystem) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "config/obsidian");
  std::filesystem::create_directories(dir / "My Vault");
  std::ofstream(dir / "file.md") << "x";
  // The stream is a temporary that closes at the end of this statement, so the whole list is on
  // disk before it is read. Record b points at a plain file, which must not count as a vault.
  std::ofstream(dir / "config/obsidian/obsidian.json")
      << json{{"vaults", {{"a", {{"path", (dir / "My Vault").string()}}}, {"b", {{"path", (dir / "file.md").string()}}}}}}
             .dump();
  const char* before = std::getenv("XDG_CONFIG_HOME");
  // The value is copied because setenv may invalidate the pointer getenv returned; afterwards the
  // pointer serves only to tell set from unset.
  const std::string saved = before ? before : "";
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  const auto files = ObsidianVaultDiscovery::registryFiles();
  const Result found = ObsidianVaultDiscovery::discoverInstalled();
  // The variable is put back before the first assertion, so a failing one cannot leave later tests
  // with the temporary config folder.
  if (before) setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(files.front(), dir / "config/obsidian/obsidian.json");
  EXPECT_NE(files.back().string().find(".var/app/md.obsidian.Obsidian/config/obsidian/obsidian.json"), std::string::npos);
  EXPECT_EQ(found, Result::single((dir / "My Vault").string()));
}

}  // namespace
}  // namespace ls

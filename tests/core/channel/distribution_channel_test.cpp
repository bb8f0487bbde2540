/*
 * Checks how a distribution channel is chosen and which names and folders follow from it. The
 * channel is read from raw text, from a property-list dictionary, or from the Info.plist of the
 * bundle around a helper executable, and in the cases here an unusable list gives dev. The folder
 * tests point environment variables at a temporary directory and compare the resulting paths,
 * including the fallback when no data folder can be made. Bundles are built on disk by small
 * helpers, so the lookup runs against real files and links.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/channel/distribution_channel.h"
#include "core/fs/files.h"
#include "tests/core/channel/scoped_environment.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;

TEST(DistributionChannel, NamesIdentifiersAndFoldersPerChannel) {
  struct Row {
    DistributionChannel channel;
    const char* raw;
    const char* bundleIdentifier;
    const char* displayName;
    const char* folder;
  };
  // The rows must stand in the order of allCases(), because the loop pairs the two by index.
  const std::vector<Row> rows = {
      {DistributionChannel::dev, "dev", "com.orvesk.larkspan", "栖铃 开发版", "Larkspan"},
      {DistributionChannel::beta, "beta", "com.orvesk.larkspan.beta", "栖铃 测试版", "Larkspan Beta"},
      {DistributionChannel::release, "release", "com.orvesk.tindrel", "栖铃", "Tindrel"},
  };
  // An assertion that ends the test, since the loop below indexes allCases() up to the number of
  // rows.
  ASSERT_EQ(DistributionChannel::allCases().size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.raw);
    EXPECT_EQ(DistributionChannel(DistributionChannel::allCases()[i]), row.channel);
    EXPECT_EQ(row.channel.rawValue(), row.raw);
    EXPECT_EQ(DistributionChannel::fromRaw(row.raw), row.channel);
    EXPECT_EQ(row.channel.bundleIdentifier(), row.bundleIdentifier);
    EXPECT_EQ(row.channel.displayName(), row.displayName);
    EXPECT_EQ(row.channel.applicationSupportDirectoryName(), row.folder);
    // The bundle name and install path are the same for each channel; what keeps their data apart
    // is the folder name and the identifier.
    EXPECT_EQ(row.channel.appBundleName(), "Tindrel");
    EXPECT_EQ(row.channel.installPath(), "/Applications/Tindrel.app");
    EXPECT_EQ(row.channel.applicationSupportDirectory("/base"), stdfs::path("/base") / row.folder);
    EXPECT_EQ(row.channel.cachesDirectory("/base"), stdfs::path("/base") / row.folder);
  }
  // Raw names match exactly: another letter case or a trailing space is enough to be refused.
  for (const char* other : {"Release", "RELEASE", "", "prod", "dev "}) EXPECT_FALSE(DistributionChannel::fromRaw(other)) << other;
}

TEST(DistributionChannel, InfoDictionaryGivesDevUnlessItNamesAChannel) {
  auto with = [](PlistValue value) { return PlistDictionary{{"TindrelChannel", std::move(value)}}; };
  struct Case {
    const char* name;
    std::optional<PlistDictionary> dictionary;
    DistributionChannel expected;
  };
  const std::vector<Case> cases = {
      {"no dictionary", std::nullopt, DistributionChannel::dev},
      {"no key", PlistDictionary{{"CFBundleName", PlistValue{std::string("x")}}}, DistributionChannel::dev},
      {"beta", with(PlistValue{std::string("beta")}), DistributionChannel::beta},
      {"release", with(PlistValue{std::string("release")}), DistributionChannel::release},
      {"other letter case", with(PlistValue{std::string("Release")}), DistributionChannel::dev},
      {"empty text", with(PlistValue{std::string()}), DistributionChannel::dev},
      {"a number", with(PlistValue{std::int64_t{1}}), DistributionChannel::dev},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A null pointer stands for having no dictionary; otherwise the pointer refers into the case
    // itself, which outlives the call.
    EXPECT_EQ(DistributionChannel::fromInfoDictionary(c.dictionary ? &*c.dictionary : nullptr), c.expected);
  }
}

// A bundle-shaped folder with a helper executable and the given Info.plist bytes (none when empty).
stdfs::path makeBundle(const stdfs::path& bundle, const std::string& infoPlist) {
  stdfs::create_directories(bundle / "Contents" / "Helpers");
  stdfs::path helper = bundle / "Contents" / "Helpers" / "LarkspanChromeBridgeHost";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before anything reads it.
  std::ofstream(helper) << "#!/bin/sh\n";
  if (!infoPlist.empty()) std::ofstream(bundle / "Contents" / "Info.plist") << infoPlist;
  return helper;
}

// Another key with its own string comes first, so a reader that took the first string instead of
// looking up the key would get "x". The channel is inserted without XML escaping.
std::string infoPlistNaming(const std::string& channel) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleName</key>"
         "<string>x</string><key>TindrelChannel</key><string>" + channel + "</string></dict></plist>\n";
}

TEST(DistributionChannel, BundledHelperReadsTheInfoPlistOfItsOwnBundle) {
  test::TempDir dir;
  struct Case {
    const char* name;
    std::string infoPlist;
    DistributionChannel expected;
  };
  // Several of the unusable lists contain the word release on purpose: finding the text somewhere
  // in the file is not enough, it has to be the value of the key in a top-level dictionary.
  const std::vector<Case> cases = {
      {"release", infoPlistNaming("release"), DistributionChannel::release},
      {"beta", infoPlistNaming("beta"), DistributionChannel::beta},
      {"missing file", "", DistributionChannel::dev},
      {"not a property list", "TindrelChannel=release", DistributionChannel::dev},
      {"binary property list", "bplist00 TindrelChannel release", DistributionChannel::dev},
      {"top level not a dictionary", "<plist><array><string>release</string></array></plist>", DistributionChannel::dev},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name becomes the bundle's folder name, so the cases share one temporary directory
    // without overwriting each other.
    stdfs::path helper = makeBundle(dir / (std::string(c.name) + ".app"), c.infoPlist);
    EXPECT_EQ(DistributionChannel::forBundledHelper(helper), c.expected);
  }
}

TEST(DistributionChannel, ASymbolicLinkToTheHelperReadsTheBundleThatHoldsIt) {
  test::TempDir dir;
  stdfs::path installed = makeBundle(dir / "Installed.app", infoPlistNaming("release"));
  // The link sits in a bundle-shaped folder of its own, whose list must not count.
  stdfs::path decoy = makeBundle(dir / "Decoy.app", infoPlistNaming("beta"));
  // The decoy's own helper has to go first, because a link cannot be created over an existing
  // file.
  stdfs::remove(decoy);
  stdfs::create_symlink(installed, decoy);
  // Taking the bundle from the link's own path would give beta; release shows that the link was
  // followed first.
  EXPECT_EQ(DistributionChannel::forBundledHelper(decoy), DistributionChannel::release);
}

TEST(DistributionChannel, TheBuiltBundleCarriesTheConfiguredChannel) {
  auto helper = test::bundleContentsDir() / "Helpers" / "LarkspanChromeBridgeHost";
  // The expected name is a macro set outside this code, so the test compares the bundle with
  // whatever channel the build was given.
  EXPECT_EQ(DistributionChannel::forBundledHelper(helper).rawValue(), LS_EXPECTED_CHANNEL);
  // A test binary is not in a bundle.
  EXPECT_EQ(DistributionChannel::current(), DistributionChannel::dev);
}

TEST(DistributionChannel, FoldersLieUnderTheUsersDataAndCacheFolders) {
  test::TempDir dir;
  test::ScopedEnvironment environment;
  // Neither folder exists yet, which lets the checks at the end tell what the calls themselves
  // created.
  environment.set("XDG_DATA_HOME", (dir / "share").string());
  environment.set("XDG_CACHE_HOME", (dir / "cache").string());

  DistributionChannel release = DistributionChannel::release;
  EXPECT_EQ(release.applicationSupportDirectory(), dir / "share" / "Tindrel");
  EXPECT_EQ(release.dataDirectory(), dir / "share" / "Tindrel" / "data");
  EXPECT_EQ(release.chromeBridgeSocketURL(), dir / "share" / "Tindrel" / "chrome-bridge-v1.sock");
  EXPECT_EQ(release.chromeExtensionDirectory(), dir / "share" / "Tindrel" / "ChromeExtension");
  EXPECT_EQ(DistributionChannel(DistributionChannel::beta).cachesDirectory(), dir / "cache" / "Larkspan Beta");

  // The user's folders are made when missing; the channel's own folder is left to its users.
  struct stat info {};
  ASSERT_EQ(::stat((dir / "share").c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: full access for the owner, none
  // for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(stdfs::is_directory(dir / "cache"));
  EXPECT_FALSE(stdfs::exists(dir / "share" / "Tindrel"));
}

TEST(DistributionChannel, AnUnusableDataFolderFallsBackToThePrivateTemporaryFolder) {
  test::TempDir dir;
  // A regular file stands where a parent folder would be needed, so creating "below" under it
  // fails whatever rights the test runs with.
  std::ofstream(dir / "file") << "x";
  test::ScopedEnvironment environment;
  environment.set("XDG_DATA_HOME", (dir / "file" / "below").string());
  EXPECT_EQ(DistributionChannel(DistributionChannel::dev).applicationSupportDirectory(),
            ls::fs::privateTemporaryDirectory() / "Larkspan");
  // With both variables unset there is neither a configured data folder nor a home folder to
  // derive one from, which is a second way into the same fallback.
  environment.set("XDG_DATA_HOME", std::nullopt);
  environment.set("HOME", std::nullopt);
  EXPECT_EQ(DistributionChannel(DistributionChannel::beta).dataDirectory(),
            ls::fs::privateTemporaryDirectory() / "Larkspan Beta" / "data");
}

}  // namespace
}  // namespace ls

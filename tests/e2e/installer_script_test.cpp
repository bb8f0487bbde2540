// The bridge installer script of this build's bundle, run in a private home: what it writes, that
// running it again changes nothing, what uninstall leaves, and where it refuses to write.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/fs/files.h"
#include "core/json/json.h"
#include "tests/e2e/bridge_environment.h"
#include "tests/support/test_paths.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;
using test::BridgeEnvironment;

// The id the browser derives from the public key in the extension's manifest.
constexpr const char* kExtensionOrigin = "chrome-extension://bpfogidhbfbpdclcldfdpehibgpapiba/";
// The folder names given to manifestIn, one for each browser the installer registers the host
// with.
const std::vector<std::string> kBrowserFolders = {"google-chrome", "chromium"};

// A file that cannot be read gives a text that is not a JSON object, so the checks on a parsed
// manifest fail instead of the test stopping on an exception.
std::string contentsOf(const stdfs::path& file) { return fs::readFile(file).value_or("<missing>"); }

// Makes the parent folders and replaces what the file held. The stream is a temporary, closed at
// the end of its statement, so the text is written out before an installer run that follows.
void writeText(const stdfs::path& file, const std::string& text) {
  stdfs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Names are relative to the folder, such as "injected-scripts/renderedContent.raw.js", so copies
// in different places can be compared. Folders themselves are not counted, and a folder that does
// not exist makes the iterator throw.
std::set<std::string> filesBelow(const stdfs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : stdfs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) names.insert(stdfs::relative(entry.path(), folder).string());
  return names;
}

stdfs::path bundledHost() { return test::bundleContentsDir() / "Helpers" / "LarkspanChromeBridgeHost"; }

// GoogleTest builds a new fixture for each test, so each one starts with its own temporary folder
// and sees nothing an earlier install wrote.
class InstallerScriptTest : public ::testing::Test {
 protected:
  BridgeEnvironment environment;
};

TEST_F(InstallerScriptTest, RegistersTheBundledHostWithBothBrowsersAndCopiesTheExtension) {
  test::FinishedProcess run = environment.runInstaller("install");
  ASSERT_EQ(run.exitStatus, 0) << run.output << run.errors;

  for (const auto& browser : kBrowserFolders) {
    SCOPED_TRACE(browser);
    std::optional<Json> manifest = parseJson(contentsOf(environment.manifestIn(browser)));
    ASSERT_TRUE(manifest && manifest->is_object());
    EXPECT_EQ((*manifest)["name"], "com.larkspan.chrome_bridge");
    EXPECT_EQ((*manifest)["type"], "stdio");
    // The manifest has to hold the host's path with links resolved, so the expected path is made
    // canonical before the two are compared as text.
    EXPECT_EQ((*manifest)["path"], stdfs::canonical(bundledHost()).string());
    // Exactly one origin is expected for this build's bundle. NamesTheHostOfTheBundleItLiesIn
    // expects a second, from the store item id in its Info.plist.
    EXPECT_EQ((*manifest)["allowed_origins"], Json::array({kExtensionOrigin}));
  }

  // The developer-mode copy: the extension's files and the in-tab script, not the installer.
  std::set<std::string> expected = {"manifest.json", "background.js", "bridge.js",
                                    "injected-scripts/renderedContent.raw.js"};
  // Whole sets are compared, so an extra file in the copy fails the test as a missing one does.
  EXPECT_EQ(filesBelow(environment.extensionCopy()), expected);
  EXPECT_EQ(contentsOf(environment.extensionCopy() / "manifest.json"),
            contentsOf(BridgeEnvironment::bundledExtension() / "manifest.json"));
  // The channel's folder is where the host keeps its socket: private.
  struct stat info {};
  ASSERT_EQ(::stat(environment.extensionCopy().parent_path().c_str(), &info), 0);
  // The mask drops the file-type bits of st_mode; what remains must give the owner full access and
  // group and others none.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(InstallerScriptTest, InstallingAgainGivesTheSameFiles) {
  ASSERT_EQ(environment.runInstaller("install").exitStatus, 0);
  std::string firstManifest = contentsOf(environment.manifestIn("chromium"));
  std::set<std::string> firstCopy = filesBelow(environment.extensionCopy());
  // No install writes this file, so the copy equals firstCopy again only if the second install
  // clears out what was there instead of just writing over it.
  writeText(environment.extensionCopy() / "left-over.js", "stale");

  test::FinishedProcess again = environment.runInstaller("install");
  ASSERT_EQ(again.exitStatus, 0) << again.output << again.errors;
  EXPECT_EQ(contentsOf(environment.manifestIn("chromium")), firstManifest);
  EXPECT_EQ(filesBelow(environment.extensionCopy()), firstCopy);
  // No temporary files stay beside the manifests.
  for (const auto& browser : kBrowserFolders)
    EXPECT_EQ(filesBelow(environment.manifestIn(browser).parent_path()).size(), 1u) << browser;
}

TEST_F(InstallerScriptTest, UninstallRemovesOnlyWhatNamesThisBundle) {
  ASSERT_EQ(environment.runInstaller("install").exitStatus, 0);
  // Another copy of the app registered itself with Chrome since.
  std::string other = R"({"name": "com.larkspan.chrome_bridge", "path": "/opt/other/LarkspanChromeBridgeHost", "type": "stdio"})";
  // Replaces the Chrome manifest of the install above with one whose path lies outside this
  // bundle; the chromium manifest still names this bundle's host.
  writeText(environment.manifestIn("google-chrome"), other);

  test::FinishedProcess run = environment.runInstaller("uninstall");
  ASSERT_EQ(run.exitStatus, 0) << run.output << run.errors;
  // The foreign manifest must stay byte for byte, while the chromium one and the extension copy
  // go. Uninstall therefore has to look at what a manifest says, not just at where it lies.
  EXPECT_EQ(contentsOf(environment.manifestIn("google-chrome")), other);
  EXPECT_FALSE(stdfs::exists(environment.manifestIn("chromium")));
  EXPECT_FALSE(stdfs::exists(environment.extensionCopy()));

  // Nothing of this bundle is left to remove by now, and that must still count as success.
  test::FinishedProcess again = environment.runInstaller("uninstall");
  EXPECT_EQ(again.exitStatus, 0) << again.output << again.errors;
}

TEST_F(InstallerScriptTest, NeverWritesThroughALink) {
  stdfs::path outside = environment.root() / "outside";
  stdfs::create_directories(outside);
  writeText(outside / "precious.txt", "keep");

  // A manifest name that is a link is replaced by the manifest; what it pointed to stays as it was.
  stdfs::create_directories(environment.manifestIn("chromium").parent_path());
  // Writing by opening the existing name would follow the link and overwrite precious.txt, so the
  // test looks at both ends: the name must no longer be a link and the target must keep its text.
  stdfs::create_symlink(outside / "precious.txt", environment.manifestIn("chromium"));
  ASSERT_EQ(environment.runInstaller("install").exitStatus, 0);
  EXPECT_FALSE(stdfs::is_symlink(environment.manifestIn("chromium")));
  EXPECT_EQ(contentsOf(outside / "precious.txt"), "keep");

  // A NativeMessagingHosts folder that is a link is refused before anything is written.
  ASSERT_EQ(environment.runInstaller("uninstall").exitStatus, 0);
  // Clears what the first install left for Chrome, since the link can only be made where no
  // NativeMessagingHosts folder stands.
  stdfs::remove_all(environment.configHome() / "google-chrome");
  stdfs::create_directories(environment.configHome() / "google-chrome");
  stdfs::create_directory_symlink(outside, environment.manifestIn("google-chrome").parent_path());
  test::FinishedProcess refused = environment.runInstaller("install");
  EXPECT_EQ(refused.exitStatus, 1);
  // The searched text means "symbolic link", so the run must have failed because of the link and
  // not for some other reason.
  EXPECT_NE(refused.errors.find("符号链接"), std::string::npos) << refused.errors;
  EXPECT_EQ(filesBelow(outside), std::set<std::string>{"precious.txt"});
  // The uninstall above had to succeed first, so files found here would come from the refused run.
  // One bad browser folder must keep the installer from registering with the other browser or
  // copying the extension.
  EXPECT_FALSE(stdfs::exists(environment.manifestIn("chromium")));
  EXPECT_FALSE(stdfs::exists(environment.extensionCopy()));
}

TEST_F(InstallerScriptTest, RefusesBadInvocations) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
  };
  // Wrong usage ends with 2 and a request for help with 0. All four must show the usage line, and
  // the two streams are joined because it may come on either.
  for (const auto& row : std::vector<Case>{
           {"no command", {}, 2},
           {"unknown command", {"repair"}, 2},
           {"a second argument", {"install", "/tmp/elsewhere"}, 2},
           {"help", {"--help"}, 0},
       }) {
    SCOPED_TRACE(row.name);
    test::FinishedProcess run = environment.runInstaller(row.arguments);
    EXPECT_EQ(run.exitStatus, row.status) << run.output << run.errors;
    EXPECT_NE((run.output + run.errors).find("install | uninstall"), std::string::npos);
  }
  // One of the rows begins with a valid "install", so this also shows that a surplus argument is
  // refused before anything is registered.
  EXPECT_FALSE(stdfs::exists(environment.configHome() / "chromium"));

  // Without a home there is no folder it may write in.
  test::FinishedProcess homeless = test::runToEnd({"/bin/bash", BridgeEnvironment::installer().string(), "install"},
                                                  test::environmentWith({{"HOME", ""},
                                                                         {"XDG_CONFIG_HOME", environment.configHome().string()},
                                                                         {"XDG_DATA_HOME", environment.dataHome().string()}}));
  // The empty value takes HOME out of the environment, while both XDG folders are given as
  // absolute paths. Even with usable targets the script must refuse, and its message must name
  // HOME.
  EXPECT_EQ(homeless.exitStatus, 1);
  EXPECT_NE(homeless.errors.find("HOME"), std::string::npos) << homeless.errors;
  EXPECT_FALSE(stdfs::exists(environment.configHome() / "chromium"));
}

// "config" and "data" would depend on the folder the script is started in. The files are expected
// at the defaults below HOME instead: .config for the manifest and .local/share for the extension
// copy.
TEST_F(InstallerScriptTest, RelativeXdgFoldersAreIgnoredAsTheBrowsersDo) {
  test::FinishedProcess run = test::runToEnd(
      {"/bin/bash", BridgeEnvironment::installer().string(), "install"},
      test::environmentWith({{"HOME", environment.home().string()}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"}}));
  ASSERT_EQ(run.exitStatus, 0) << run.output << run.errors;
  EXPECT_TRUE(stdfs::is_regular_file(environment.home() / ".config/chromium/NativeMessagingHosts/com.larkspan.chrome_bridge.json"));
  // The channel's folder name is taken from extensionCopy(), so the check does not tie itself to
  // the channel of this build.
  EXPECT_TRUE(stdfs::is_directory(environment.home() / ".local/share" /
                                  environment.extensionCopy().parent_path().filename() / "ChromeExtension"));
}

// A bundle of another channel, with a store listing, at a path that JSON has to escape.
TEST_F(InstallerScriptTest, NamesTheHostOfTheBundleItLiesIn) {
  // The quote and the backslash need escaping in JSON, and the spaces and Chinese letters need
  // careful quoting in the shell. The parsed manifest must give back exactly this path.
  stdfs::path contents = environment.root() / "apps" / "quote\" and back\\slash" / "栖铃 测试版.app" / "Contents";
  stdfs::path extension = contents / "Resources" / "ChromeExtension";
  stdfs::create_directories(contents / "Helpers");
  stdfs::create_directories(contents / "Resources");
  // The bundled folder holds the installer script too, so the copy brings it into the new bundle,
  // where it is run below.
  stdfs::copy(BridgeEnvironment::bundledExtension(), extension, stdfs::copy_options::recursive);
  stdfs::copy_file(bundledHost(), contents / "Helpers" / "LarkspanChromeBridgeHost");
  // The channel "beta" leads to the data folder "Larkspan Beta", and the store item id becomes the
  // second allowed origin; both are checked at the end.
  writeText(contents / "Info.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>TindrelChannel</key>
	<string>beta</string>
	<key>TindrelChromeWebStoreItemID</key>
	<string>abcdefghijklmnopabcdefghijklmnop</string>
</dict>
</plist>
)");

  // Run from its copy, the script has to find host and Info.plist from its own place. Had it used
  // this build's bundle, path, origins and folder name would all differ.
  test::FinishedProcess run =
      test::runToEnd({"/bin/bash", (extension / "Chrome 桥接安装.command").string(), "install"}, environment.environment());
  ASSERT_EQ(run.exitStatus, 0) << run.output << run.errors;
  std::optional<Json> manifest = parseJson(contentsOf(environment.manifestIn("google-chrome")));
  ASSERT_TRUE(manifest && manifest->is_object());
  EXPECT_EQ((*manifest)["path"], (contents / "Helpers" / "LarkspanChromeBridgeHost").string());
  EXPECT_EQ((*manifest)["allowed_origins"],
            Json::array({kExtensionOrigin, "chrome-extension://abcdefghijklmnopabcdefghijklmnop/"}));
  EXPECT_TRUE(stdfs::is_regular_file(environment.dataHome() / "Larkspan Beta" / "ChromeExtension" / "manifest.json"));
}

}  // namespace
}  // namespace ls

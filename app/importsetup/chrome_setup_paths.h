#pragma once

// Where the browser bridge lives on this machine and whether it is registered: the host and
// installer script of the bundle the app runs from (main_bundle_info.h), the native-messaging
// manifests of Google Chrome and Chromium, the developer-mode extension folder, and the store
// listing of the extension. Everything is recomputed on each call; nothing here keeps state.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/channel/property_list.h"
#include "core/net/url.h"

namespace ls {

namespace ChromeWebStoreConfiguration {

inline constexpr std::string_view itemIdInfoKey = "TindrelChromeWebStoreItemID";
inline constexpr std::string_view urlInfoKey = "TindrelChromeWebStoreURL";
inline constexpr std::string_view storeHost = "chromewebstore.google.com";

// The listing named by the running bundle's Info.plist, read anew on each call.
std::optional<Url> currentURL();
// The same from a given dictionary (values that are not texts count as absent).
std::optional<Url> listingURL(const PlistDictionary* info);
// A configured store address, kept only when it is the https listing of exactly that item id.
std::optional<Url> listingURL(const std::optional<std::string>& itemID, const std::optional<std::string>& urlString);

}  // namespace ChromeWebStoreConfiguration

namespace ChromeSetupPaths {

inline constexpr std::string_view hostName = "com.larkspan.chrome_bridge";
inline constexpr std::string_view installerFileName = "Chrome 桥接安装.command";
inline constexpr std::string_view extensionsPageAddress = "chrome://extensions/";

// "<config home>/<browser>/NativeMessagingHosts/com.larkspan.chrome_bridge.json" for Google
// Chrome and then Chromium, the two browsers the installer registers with.
std::vector<std::filesystem::path> bridgeManifestURLs();
// Google Chrome's manifest (the first of the above).
std::filesystem::path bridgeManifestURL();
std::filesystem::path extensionDirectoryURL();
std::filesystem::path extensionManifestURL();
std::filesystem::path bundledBridgeInstallerURL();
// The running bundle's host, the one its installer registers.
std::string canonicalBridgeHostPath();
// bash "<installer>" install, the path quoted for pasting into a terminal.
std::string repairInstallCommand();

// The manifest is a JSON object whose "path" is exactly the expected host, and that host is an
// executable file. Reads the file system only; any failure is false.
bool isBridgeInstalled(const std::filesystem::path& manifestURL, std::string_view expectedHostPath);
// Registered with any of the browsers, against the running bundle's host.
bool isBridgeInstalledForAnyBrowser();

}  // namespace ChromeSetupPaths

}  // namespace ls

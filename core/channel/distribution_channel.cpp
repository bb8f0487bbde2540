/*
 * Finds which of three channels a bundle belongs to and derives its names and folders from that.
 * current() passes the running executable's path to forBundledHelper(), which reads the bundle's
 * property list and hands the dictionary to fromInfoDictionary(); a failed lookup ends in dev. The
 * path methods without an argument locate the user's folder, then append the channel's directory
 * name.
 */
#include "core/channel/distribution_channel.h"


#include <string>
#include <system_error>

#include "core/fs/files.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;

// The user's folder, created when missing; else the private temporary folder.
stdfs::path userFolder(const std::optional<stdfs::path>& located) {
  // A folder that is not located and one that cannot be created both end at the fallback below;
  // the empty catch is what lets the second case reach it.
  if (located) {
    try {
      fs::createDirectories(*located, stdfs::perms::owner_all);
      return *located;
    } catch (const stdfs::filesystem_error&) {
    }
  }
  return fs::privateTemporaryDirectory();
}

}  // namespace

// Compares against rawValue() for each case, so the spellings are kept in one place.
std::optional<DistributionChannel> DistributionChannel::fromRaw(std::string_view raw) {
  for (Case value : allCases())
    if (DistributionChannel(value).rawValue() == raw) return DistributionChannel(value);
  return std::nullopt;
}

DistributionChannel DistributionChannel::fromInfoDictionary(const PlistDictionary* infoDictionary) {
  if (!infoDictionary) return dev;
  auto entry = infoDictionary->find(std::string(infoPlistKey));
  if (entry == infoDictionary->end()) return dev;
  const std::string* text = entry->second.string();
  if (!text) return dev;
  return fromRaw(*text).value_or(dev);
}

DistributionChannel DistributionChannel::current() {
  std::error_code error;
  // On Linux this link names the executable of the running process.
  stdfs::path executable = stdfs::read_symlink("/proc/self/exe", error);
  if (error) return dev;
  return forBundledHelper(executable);
}

DistributionChannel DistributionChannel::forBundledHelper(const stdfs::path& executableURL) {
  std::error_code error;
  stdfs::path resolved = stdfs::canonical(executableURL, error);
  // If the path cannot be resolved, it is used as given, with links unresolved.
  if (error) resolved = executableURL;
  // Going up twice drops the file name and its folder: Contents/MacOS/tool leads to
  // Contents/Info.plist.
  stdfs::path infoPlist = resolved.parent_path().parent_path() / "Info.plist";
  std::optional<std::string> bytes;
  try {
    bytes = fs::readFile(infoPlist);
  } catch (const stdfs::filesystem_error&) {
    return dev;
  }
  if (!bytes) return dev;
  auto list = PropertyList::parse(*bytes);
  if (!list) return dev;
  // The dictionary is read while list, which was parsed from the file, is still in scope.
  return fromInfoDictionary(list->dictionary());
}

std::string_view DistributionChannel::rawValue() const {
  switch (value_) {
    case dev: return "dev";
    case beta: return "beta";
    case release: return "release";
  }
  // Reached only for a value outside the three enumerators; the switches below end in their dev
  // answer in the same way.
  return "dev";
}

std::string_view DistributionChannel::bundleIdentifier() const {
  switch (value_) {
    case dev: return "com.orvesk.larkspan";
    case beta: return "com.orvesk.larkspan.beta";
    case release: return "com.orvesk.tindrel";
  }
  return "com.orvesk.larkspan";
}

std::string_view DistributionChannel::displayName() const {
  switch (value_) {
    case dev: return "栖铃 开发版";
    case beta: return "栖铃 测试版";
    case release: return "栖铃";
  }
  return "栖铃 开发版";
}

// This name is part of every stored path, so changing one makes that channel look in a different
// folder and leaves its earlier data behind.
std::string_view DistributionChannel::applicationSupportDirectoryName() const {
  switch (value_) {
    case dev: return "Larkspan";
    case beta: return "Larkspan Beta";
    case release: return "Tindrel";
  }
  return "Larkspan";
}

// Calling this can create the user's data folder, and so can the data, socket and extension paths
// below, which are built on it.
stdfs::path DistributionChannel::applicationSupportDirectory() const {
  return applicationSupportDirectory(userFolder(fs::dataHome()));
}

stdfs::path DistributionChannel::cachesDirectory() const { return cachesDirectory(userFolder(fs::cacheHome())); }

stdfs::path DistributionChannel::applicationSupportDirectory(const stdfs::path& base) const {
  return base / std::string(applicationSupportDirectoryName());
}

// Uses the same folder name as the data, so the two stay apart only when their bases differ.
stdfs::path DistributionChannel::cachesDirectory(const stdfs::path& base) const {
  return applicationSupportDirectory(base);
}

stdfs::path DistributionChannel::dataDirectory() const { return applicationSupportDirectory() / "data"; }

// The channel folder is not created here, so it has to exist before a socket can be bound at this
// path.
stdfs::path DistributionChannel::chromeBridgeSocketURL() const {
  return applicationSupportDirectory() / "chrome-bridge-v1.sock";
}

stdfs::path DistributionChannel::chromeExtensionDirectory() const {
  return applicationSupportDirectory() / "ChromeExtension";
}

}  // namespace ls

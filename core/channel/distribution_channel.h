#pragma once

// The build flavour of the installed app (development, beta or release), read from the bundle's
// Info.plist, and what follows from it: identifiers, names and the folders that keep each
// channel's data apart.

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/channel/property_list.h"

namespace ls {

class DistributionChannel {
 public:
  enum Case { dev, beta, release };

  constexpr DistributionChannel(Case value) : value_(value) {}

  static constexpr std::string_view infoPlistKey = "TindrelChannel";

  // Exact raw values only ("dev", "beta", "release"); nothing for any other text.
  static std::optional<DistributionChannel> fromRaw(std::string_view raw);
  static constexpr std::array<Case, 3> allCases() { return {dev, beta, release}; }
  // dev unless the dictionary holds one of the exact raw values as text under infoPlistKey.
  static DistributionChannel fromInfoDictionary(const PlistDictionary* infoDictionary);
  // The channel of the bundle that holds the running executable.
  static DistributionChannel current();
  // The channel of the bundle that holds a helper executable at Contents/<folder>/<name>: symbolic
  // links resolved, then Contents/Info.plist read; dev when it cannot be read or parsed.
  static DistributionChannel forBundledHelper(const std::filesystem::path& executableURL);

  Case value() const { return value_; }
  std::string_view rawValue() const;
  std::string_view bundleIdentifier() const;
  std::string_view displayName() const;
  // The folder name under the user's data and cache folders.
  std::string_view applicationSupportDirectoryName() const;
  std::string_view appBundleName() const { return "Tindrel"; }
  std::string_view installPath() const { return "/Applications/Tindrel.app"; }

  // The channel's folder under $XDG_DATA_HOME (or $XDG_CACHE_HOME), which is created when missing;
  // the channel's folder itself is not. When the user's folder cannot be had, a private per-user
  // temporary folder stands in; when neither can, this throws std::filesystem::filesystem_error
  // rather than hand out a folder that other users could reach.
  std::filesystem::path applicationSupportDirectory() const;
  std::filesystem::path cachesDirectory() const;
  std::filesystem::path applicationSupportDirectory(const std::filesystem::path& base) const;
  std::filesystem::path cachesDirectory(const std::filesystem::path& base) const;
  std::filesystem::path dataDirectory() const;
  std::filesystem::path chromeBridgeSocketURL() const;
  std::filesystem::path chromeExtensionDirectory() const;

  friend bool operator==(DistributionChannel, DistributionChannel) = default;

 private:
  Case value_;
};

}  // namespace ls

#pragma once

// A Chromium-family browser that the multi-source capture may read.

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ls {

struct ChromiumBrowserSource {
  // The application name scripts address, "Google Chrome".
  std::string appName;
  // The application's bundle identifier, "com.google.Chrome".
  std::string bundleId;

  static const ChromiumBrowserSource& chrome();
  // The sources offered to the batch import.
  static const std::vector<ChromiumBrowserSource>& defaultSources();

  bool operator==(const ChromiumBrowserSource&) const = default;
  auto operator<=>(const ChromiumBrowserSource&) const = default;
};

}  // namespace ls

template <>
struct std::hash<ls::ChromiumBrowserSource> {
  std::size_t operator()(const ls::ChromiumBrowserSource& source) const noexcept {
    const std::size_t a = std::hash<std::string>{}(source.appName);
    const std::size_t b = std::hash<std::string>{}(source.bundleId);
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};

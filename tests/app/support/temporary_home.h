#pragma once

// The user's folders (home, data, configuration, cache) in a fresh temporary folder for one test
// and put back afterwards, so that the application's own construction finds an empty profile.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace ls::test {

class TemporaryHome {
 public:
  TemporaryHome() {
    const std::pair<const char*, std::filesystem::path> folders[] = {{"HOME", home_.path()},
                                                                     {"XDG_DATA_HOME", home_ / ".local/share"},
                                                                     {"XDG_CONFIG_HOME", home_ / ".config"},
                                                                     {"XDG_CACHE_HOME", home_ / ".cache"}};
    for (const auto& [name, folder] : folders) {
      const char* before = std::getenv(name);
      saved_.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
      ::setenv(name, folder.c_str(), 1);
    }
  }
  ~TemporaryHome() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

  const std::filesystem::path& path() const { return home_.path(); }

 private:
  TempDir home_;
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace ls::test

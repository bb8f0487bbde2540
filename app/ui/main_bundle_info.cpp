#include "app/ui/main_bundle_info.h"

#include "core/fs/files.h"

namespace ls {

std::optional<PlistDictionary> readInfoDictionary(const std::filesystem::path& infoPlist) {
  std::optional<std::string> bytes;
  try {
    bytes = fs::readFile(infoPlist);
  } catch (const std::filesystem::filesystem_error&) {
    return std::nullopt;
  }
  if (!bytes) return std::nullopt;
  auto list = PropertyList::parse(*bytes);
  if (!list || !list->dictionary()) return std::nullopt;
  return *list->dictionary();
}

std::optional<PlistDictionary> mainBundleInfoDictionary() {
  std::error_code error;
  auto executable = std::filesystem::canonical("/proc/self/exe", error);
  if (error) return std::nullopt;
  return readInfoDictionary(executable.parent_path().parent_path() / "Info.plist");
}

}  // namespace ls

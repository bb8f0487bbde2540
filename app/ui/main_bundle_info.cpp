/*
 * Finds the bundle directory, keeps it in a variable guarded by a mutex, and reads the Info.plist
 * inside it. Failures along the way come back as no dictionary.
 */
#include "app/ui/main_bundle_info.h"

#include <mutex>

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
  // A plist whose root is an array or string also counts as none.
  if (!list || !list->dictionary()) return std::nullopt;
  return *list->dictionary();
}

namespace {

std::mutex bundleMutex;
std::optional<std::filesystem::path> chosenBundle;

std::filesystem::path executableBundle() {
  std::error_code error;
  auto executable = std::filesystem::canonical("/proc/self/exe", error);
  if (error) return {};
  // Three steps up: /x/A.app/Contents/MacOS/a gives /x/A.app.
  return executable.parent_path().parent_path().parent_path();
}

}  // namespace

std::filesystem::path mainBundleDirectory() {
  std::lock_guard lock(bundleMutex);
  // Looked up on first use; an empty result is stored too.
  if (!chosenBundle) chosenBundle = executableBundle();
  return *chosenBundle;
}

void useMainBundle(std::filesystem::path bundle) {
  std::lock_guard lock(bundleMutex);
  chosenBundle = std::move(bundle);
}

std::optional<PlistDictionary> mainBundleInfoDictionary() {
  const auto bundle = mainBundleDirectory();
  // An empty path would otherwise make a relative "Contents/Info.plist".
  if (bundle.empty()) return std::nullopt;
  return readInfoDictionary(bundle / "Contents" / "Info.plist");
}

}  // namespace ls

/*
 * Supplies repeatable times and identifiers, and reads files and folders as plain strings that a
 * test can compare directly.
 */
#include "sanctuary_test_support.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/fs/files.h"

namespace ls::test {

Timestamp at(const std::string& iso) {
  auto time = parseTimestamp(iso);
  if (!time) throw std::invalid_argument("not a stored time: " + iso);
  return *time;
}

FocusUuid uuidNumber(std::uint64_t n) {
  FocusUuid id;
  // Stores n big-endian in the last eight bytes: 258 gives bytes[14] = 1 and bytes[15] = 2.
  for (int i = 0; i < 8; ++i) id.bytes[15 - i] = static_cast<std::uint8_t>(n >> (8 * i));
  return id;
}

FocusUuidSource countingUuids() {
  // The counter is shared, so copies of the returned function continue one sequence.
  auto next = std::make_shared<std::uint64_t>(0);
  return [next] { return uuidNumber(++*next); };
}

std::string fileText(const std::filesystem::path& path) {
  auto bytes = fs::readFile(path);
  return bytes ? *bytes : "<missing>";
}

std::string folderListing(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  // With the error code, a missing folder lists as empty instead of throwing.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : " ") + name;
  return out;
}

}  // namespace ls::test

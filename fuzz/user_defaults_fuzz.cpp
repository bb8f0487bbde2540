// Any bytes as the user-defaults file: opening never throws, every typed read of every key answers,
// a file that is a JSON object gives exactly its values, and after a change a fresh store on the
// same file reads back what the first one holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "core/defaults/user_defaults.h"
#include "core/json/json.h"
#include "core/log/log.h"

namespace {

namespace stdfs = std::filesystem;

// A private folder for the run, removed when the run ends.
struct Folder {
  stdfs::path path;
  Folder() {
    std::string pattern = (stdfs::temp_directory_path() / "ls-fuzz-defaults-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    stdfs::remove_all(path, ignored);
  }
};

const stdfs::path& folder() {
  static const Folder instance;
  return instance.path;
}

void readEveryWay(const ls::UserDefaults& defaults) {
  const ls::Json snapshot = defaults.snapshot();
  if (!snapshot.is_object()) std::abort();
  for (const auto& [key, value] : snapshot.items()) {
    if (!defaults.contains(key) || defaults.value(key) != value) std::abort();
    (void)defaults.boolValue(key);
    (void)defaults.integer(key);
    (void)defaults.doubleValue(key);
    (void)defaults.string(key);
    (void)defaults.stringList(key);
    (void)defaults.timestamp(key);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ls::setLogSink([](const ls::LogRecord&) {});  // a damaged file is logged on every run
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  stdfs::remove_all(folder());
  stdfs::create_directories(folder());
  const stdfs::path file = folder() / "defaults.json";
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

  ls::UserDefaults defaults(file);
  readEveryWay(defaults);
  const auto expected = ls::parseJson(bytes);
  if (expected && expected->is_object() && defaults.snapshot() != *expected) std::abort();

  defaults.set("fuzz.changed", ls::Json(static_cast<std::int64_t>(size)));
  defaults.flush();
  const ls::UserDefaults reopened(file);
  if (reopened.snapshot() != defaults.snapshot()) std::abort();
  return 0;
}

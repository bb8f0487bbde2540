#include "core/sanctuary/sanctuary_state_file.h"

#include <exception>
#include <system_error>

#include "core/fs/files.h"
#include "core/json/json.h"
#include "core/log/log.h"

namespace ls {

namespace stdfs = std::filesystem;

SanctuaryStateFile::SanctuaryStateFile(std::optional<stdfs::path> location, AppLocalDataWriteBarrier& writeBarrier)
    : location_(std::move(location)), writeBarrier_(&writeBarrier) {}

bool SanctuaryStateFile::load(const std::function<void(const Json&)>& decode) {
  if (!location_) return false;
  try {
    std::optional<std::string> bytes = fs::readFile(*location_);
    // A missing or empty file holds nothing that could be lost.
    if (!bytes || bytes->empty()) {
      unusableFile_ = false;
      return false;
    }
    std::optional<Json> json = parseJson(*bytes);
    if (!json) throw JsonError("not JSON");
    decode(*json);
    // The file reads now (repaired since an earlier load failed): it is the state, not a copy to keep.
    unusableFile_ = false;
    return true;
  } catch (const std::exception&) {
    unusableFile_ = true;
    return false;
  }
}

void SanctuaryStateFile::persist(const Json& state) {
  if (!location_) return;
  std::string bytes = dumpPretty(state) + "\n";
  writeBarrier_->withWritePermit([&] {
    if (unusableFile_) moveUnusableFileAside();
    if (location_->has_parent_path()) fs::createDirectories(location_->parent_path());
    fs::writeFileAtomically(*location_, bytes);
  });
}

void SanctuaryStateFile::moveUnusableFileAside() {
  std::error_code ec;
  if (!stdfs::exists(stdfs::symlink_status(*location_, ec))) {
    unusableFile_ = false;
    return;
  }
  for (int n = 1; n <= 10000; ++n) {
    stdfs::path aside = *location_;
    aside += ".unreadable-" + std::to_string(n);
    if (stdfs::exists(stdfs::symlink_status(aside, ec))) continue;
    // Throws when it cannot be moved, so that the write never replaces it.
    stdfs::rename(*location_, aside);
    unusableFile_ = false;
    logger("focus-sanctuary").notice("unreadable state file kept as " + aside.filename().string());
    return;
  }
  throw stdfs::filesystem_error("too many unreadable copies kept", *location_,
                                std::make_error_code(std::errc::file_exists));
}

}  // namespace ls

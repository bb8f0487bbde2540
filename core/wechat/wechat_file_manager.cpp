#include "core/wechat/wechat_file_manager.h"

#include <fstream>
#include <system_error>

namespace ls {
namespace {

namespace fsys = std::filesystem;

class StandardWeChatFileManager final : public WeChatFileManager {
 public:
  bool fileExists(const fsys::path& path) const override {
    std::error_code error;
    return fsys::exists(path, error);
  }

  bool isDirectory(const fsys::path& path) const override {
    std::error_code error;
    return fsys::is_directory(path, error);
  }

  std::vector<std::string> contentsOfDirectory(const fsys::path& path) const override {
    std::vector<std::string> names;
    for (const fsys::directory_entry& entry : fsys::directory_iterator(path)) {
      std::string name = entry.path().filename().string();
      if (!name.empty() && name.front() != '.') names.push_back(std::move(name));
    }
    return names;
  }

  bool isRegularFile(const fsys::path& path) const override { return fsys::is_regular_file(path); }

  std::optional<Timestamp> modificationDate(const fsys::path& path) const override {
    std::error_code error;
    const fsys::file_time_type time = fsys::last_write_time(path, error);
    if (error) return std::nullopt;
    return std::chrono::time_point_cast<Timestamp::duration>(std::chrono::file_clock::to_sys(time));
  }

  std::string contents(const fsys::path& path, std::size_t maxBytes) const override {
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
      throw fsys::filesystem_error("cannot open file", path, std::make_error_code(std::errc::io_error));
    std::string bytes;
    char buffer[65536];
    while (stream) {
      stream.read(buffer, sizeof buffer);
      const auto got = static_cast<std::size_t>(stream.gcount());
      if (bytes.size() + got > maxBytes) throw WeChatFileTooLargeError("file larger than " + std::to_string(maxBytes) + " bytes");
      bytes.append(buffer, got);
    }
    if (stream.bad())
      throw fsys::filesystem_error("cannot read file", path, std::make_error_code(std::errc::io_error));
    return bytes;
  }
};

}  // namespace

const WeChatFileManager& WeChatFileManager::standard() {
  static const StandardWeChatFileManager manager;
  return manager;
}

}  // namespace ls

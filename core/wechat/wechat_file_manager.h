#pragma once

// The file-system access the WeChat sources go through (the client's cache folders, cached pages,
// the decrypted message copy), behind an interface so that tests can run the scanner on any tree
// and make single steps fail.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/time/timestamp.h"

namespace ls {

// A file larger than the reader's cap; it is left unread.
class WeChatFileTooLargeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class WeChatFileManager {
 public:
  virtual ~WeChatFileManager() = default;

  // Anything exists at the path (a dangling link counts as nothing).
  virtual bool fileExists(const std::filesystem::path& path) const = 0;
  // A folder (or a link to one) exists at the path.
  virtual bool isDirectory(const std::filesystem::path& path) const = 0;
  // The names of the folder's direct entries, hidden ones (a leading ".") left out, in the
  // order the file system gives them. Throws std::filesystem::filesystem_error.
  virtual std::vector<std::string> contentsOfDirectory(const std::filesystem::path& path) const = 0;
  // Whether the entry is a regular file (following links). Throws
  // std::filesystem::filesystem_error when its type cannot be read.
  virtual bool isRegularFile(const std::filesystem::path& path) const = 0;
  // The content modification time; nothing when it cannot be read.
  virtual std::optional<Timestamp> modificationDate(const std::filesystem::path& path) const = 0;
  // The whole file. Throws WeChatFileTooLargeError when it holds more than maxBytes (nothing is
  // read then) and std::filesystem::filesystem_error when it cannot be read.
  virtual std::string contents(const std::filesystem::path& path, std::size_t maxBytes) const = 0;

  // The real file system.
  static const WeChatFileManager& standard();
};

}  // namespace ls

/*
 * Keeps downloaded images as files in one folder and decides which may be reused, replaced or
 * deleted. A caller turns an image URL into a name with cacheName, asks reuse whether that file is
 * already usable, and otherwise hands the bytes to store. The clean-up lists the names that
 * collectReferencedArticleImageNames finds in HTML and compares them with the directory entries as
 * exact strings. One mutex covers reuse, the clean-up and the size report, but not store. An empty
 * directory path means there is no cache: reuse, the clean-up and the report then find nothing,
 * and store throws.
 */
#include "import/images/article_image_cache.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "core/channel/distribution_channel.h"
#include "core/cleaning/article_image_address.h"
#include "core/fs/files.h"
#include "core/log/log.h"
#include "import/images/article_image_format.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;

const Logger& log() {
  static const Logger instance = logger("article-image-cache");
  return instance;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "<name>.tmp-…", what an atomic write leaves behind when the process dies before its rename.
bool isLeftoverTemporary(std::string_view fileName) {
  // The length is tested first because substr(64, 5) needs at least 64 characters to start from.
  // Name and ".tmp-" take 69, so a match must have at least one character after them.
  return fileName.size() > 69 && isArticleImageCacheName(fileName.substr(0, 64)) &&
         fileName.substr(64, 5) == ".tmp-";
}

// Reads no more than the first 4096 bytes, which is also as far as the SVG test looks. A shorter
// file ends the read early, but gcount still tells how many bytes arrived; a file that cannot be
// opened gives an empty head and so false.
bool startsWithImageSignature(const stdfs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string head(4096, '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(file.gcount()));
  return sniffArticleImageFormat(head).has_value();
}

std::string formatNumber(double value, int decimals) {
  std::array<char, 64> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
  std::string text(buffer.data());
  // Zeros are dropped only behind a decimal point: "1.50" becomes "1.5" and "2.00" becomes "2",
  // while "100" keeps its zeros.
  if (text.find('.') != std::string::npos) {
    while (text.ends_with('0')) text.pop_back();
    if (text.ends_with('.')) text.pop_back();
  }
  return text;
}

}  // namespace

std::string ArticleImageCache::CacheInfo::formattedSize() const {
  if (totalBytes < 1000) return std::to_string(std::max<std::int64_t>(totalBytes, 0)) + " 字节";
  struct Unit {
    const char* name;
    int decimals;
  };
  static constexpr Unit kUnits[] = {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}};
  double value = static_cast<double>(totalBytes);
  for (std::size_t i = 0; i < std::size(kUnits); ++i) {
    value /= 1000;
    const double scale = std::pow(10.0, kUnits[i].decimals);
    // Only the copy is rounded; value keeps the full quotient for the next unit. 1,234,567,890
    // bytes give 1234568 KB, then 1234.6 MB, both too large, and then 1.23 GB.
    const double rounded = std::round(value * scale) / scale;
    // 999,999 bytes round to 1000 KB, which the formatter writes as the next unit.
    if (rounded < 1000 || i + 1 == std::size(kUnits))
      return formatNumber(rounded, kUnits[i].decimals) + " " + kUnits[i].name;
  }
  return {};
}

ArticleImageCache& ArticleImageCache::shared() {
  // A function-local static is initialised once even when several threads make the first call
  // together, so they all get the same cache and the same mutex.
  static ArticleImageCache* const cache = [] {
    const DistributionChannel channel = DistributionChannel::current();
    stdfs::path directory;
    try {
      directory = channel.cachesDirectory() / std::string(kArticleImageCacheFolderName);
    } catch (const std::exception& error) {
      // Without a private folder nothing is stored: every store fails and the HTML keeps its
      // remote images.
      log().error(std::string("no cache folder: ") + error.what());
    }
    return new ArticleImageCache(std::move(directory), std::string(channel.rawValue()));
  }();
  return *cache;
}

ArticleImageCache::ArticleImageCache(stdfs::path directory, std::string channel)
    : directory_(std::move(directory)), channel_(std::move(channel)) {}

std::string ArticleImageCache::cacheName(std::string_view imageUrl) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(imageUrl.data(), imageUrl.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != 32)
    throw std::runtime_error("SHA-256 unavailable");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name;
  name.reserve(64);
  for (unsigned int i = 0; i < length; ++i) {
    // The high half goes first, so the byte 0x0A becomes "0a", and the 32 bytes checked above give
    // exactly 64 characters.
    name.push_back(kHex[digest[i] >> 4]);
    name.push_back(kHex[digest[i] & 0x0F]);
  }
  return name;
}

stdfs::path ArticleImageCache::filePath(std::string_view name) const { return directory_ / std::string(name); }

bool ArticleImageCache::reuse(std::string_view name) {
  if (directory_.empty() || !isArticleImageCacheName(name)) return false;
  const stdfs::path path = filePath(name);
  // Held from the check to the new timestamp, so the clean-up cannot delete the file in between:
  // it has either removed it already, and reuse returns false, or it runs afterwards and sees the
  // new time.
  std::lock_guard lock(mutex_);
  struct stat info {};
  // lstat does not follow a symbolic link, so a link under a valid name is refused even when it
  // points to an image.
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) return false;
  if (!startsWithImageSignature(path)) return false;
  std::error_code ignored;
  stdfs::last_write_time(path, stdfs::file_time_type::clock::now(), ignored);
  return true;
}

void ArticleImageCache::store(std::string_view name, std::string_view bytes) {
  // Checked before the disk is touched, because filePath appends the name to the folder as it
  // stands.
  if (!isArticleImageCacheName(name)) throw std::invalid_argument("not an article image cache name");
  if (directory_.empty())
    throw stdfs::filesystem_error("no article image cache folder", std::make_error_code(std::errc::no_such_file_or_directory));
  fs::createDirectories(directory_);
  // No flush per image: a cache file can be fetched again, and reuse() refuses a file that a
  // power loss left empty or without an image's signature.
  fs::writeFileAtomicallyUnsynced(filePath(name), bytes);
}

std::int64_t ArticleImageCache::garbageCollect(const std::vector<std::string>& retainedHtmls) {
  // One set for all texts: an image shared by several articles is kept as long as one of them
  // still names it.
  std::set<std::string, std::less<>> names;
  for (const std::string& html : retainedHtmls) collectReferencedArticleImageNames(html, names);
  return garbageCollect(names);
}

std::int64_t ArticleImageCache::garbageCollect(const std::set<std::string, std::less<>>& retainedNames) {
  if (directory_.empty()) return 0;
  std::lock_guard lock(mutex_);
  // With the ten-minute grace, a clean-up at 12:00 spares what was modified after 11:50, even when
  // no article refers to it yet.
  const auto keepAfter = stdfs::file_time_type::clock::now() - kRecentFileGrace;
  std::int64_t removed = 0;
  std::error_code error;
  stdfs::directory_iterator entries(directory_, error);
  if (error) return 0;
  for (const stdfs::directory_entry& entry : entries) {
    const std::string fileName = entry.path().filename().string();
    const bool image = isArticleImageCacheName(fileName);
    // Files that are neither cached images nor leftovers of a write stay untouched.
    if (!image && !isLeftoverTemporary(fileName)) continue;
    if (image && retainedNames.contains(fileName)) continue;
    // Each entry has its own error code: one whose type or time cannot be read is kept, and the
    // scan goes on with the next.
    std::error_code ec;
    if (!entry.is_regular_file(ec) || ec) continue;
    const auto modified = entry.last_write_time(ec);
    // The age test matters for temporaries too. store takes no lock, so a young one may belong to
    // a write that is still under way.
    if (ec || modified > keepAfter) continue;
    // remove returns false when the file is already gone, so only real deletions count. Leftover
    // temporaries are deleted without being counted.
    if (stdfs::remove(entry.path(), ec) && image) ++removed;
  }
  if (removed > 0) log().info("garbage collected " + std::to_string(removed) + " images");
  return removed;
}

ArticleImageCache::CacheInfo ArticleImageCache::cacheInfo() const {
  CacheInfo info;
  info.channel = channel_;
  if (directory_.empty()) return info;
  std::lock_guard lock(mutex_);
  std::error_code error;
  info.directoryExists = stdfs::is_directory(directory_, error) && !error;
  if (!info.directoryExists) return info;
  stdfs::directory_iterator entries(directory_, error);
  if (error) return info;
  for (const stdfs::directory_entry& entry : entries) {
    // Counted before the type is known, so a subfolder raises the count but adds no bytes.
    ++info.fileCount;
    std::error_code ec;
    if (!entry.is_regular_file(ec) || ec) continue;
    const auto size = entry.file_size(ec);
    if (!ec) info.totalBytes += static_cast<std::int64_t>(size);
  }
  return info;
}

void collectReferencedArticleImageNames(std::string_view html, std::set<std::string, std::less<>>& names) {
  static constexpr std::string_view kMarker = "article-images/";
  for (std::size_t at = html.find(kMarker); at != std::string_view::npos; at = html.find(kMarker, at + 1)) {
    const std::size_t start = at + kMarker.size();
    // When fewer than 64 characters follow this marker, even fewer follow a later one, so the scan
    // can stop instead of moving on.
    if (html.size() - start < 64) break;
    const std::string_view candidate = html.substr(start, 64);
    bool hex = true;
    for (char c : candidate) hex = hex && isHexDigit(c);
    if (!hex) continue;
    // A 65th hex digit means a longer run of digits, whose first 64 are not a name.
    if (start + 64 < html.size() && isHexDigit(html[start + 64])) continue;
    std::string name(candidate);
    // cacheName writes lower case and the clean-up compares exactly, so without this a reference
    // in upper case would not protect its file.
    for (char& c : name)
      if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    names.insert(std::move(name));
  }
}

}  // namespace ls

#pragma once

// The local article image cache: one folder, "article-images" in the channel's cache folder,
// holding each downloaded image in a file named by the SHA-256 of its source URL (64 lower-case
// hex digits; see core/cleaning/article_image_address.h for the address HTML carries). Names
// are never taken from a server, so nothing is written outside the folder.
//
// One cache object may be used from any thread. Clean-up and the size report take the cache's
// lock; a file is stored by an atomic rename and needs no lock, and the clean-up spares every
// file stored or reused within kRecentFileGrace, so an image stored for an article that is
// still being imported is never collected before the article itself is saved.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ls {

class ArticleImageCache {
 public:
  struct CacheInfo {
    std::int64_t fileCount = 0;
    std::int64_t totalBytes = 0;
    bool directoryExists = false;
    std::string channel;  // "dev", "beta" or "release"

    // totalBytes in the file byte-count style, in the interface's language: "0 字节",
    // "532 字节", "2 KB", "1.5 MB", "1.23 GB" (1000-based units; bytes and KB whole, MB one
    // decimal, GB and above two; trailing zeros dropped).
    std::string formattedSize() const;

    friend bool operator==(const CacheInfo&, const CacheInfo&) = default;
  };

  static constexpr std::chrono::minutes kRecentFileGrace{10};

  // The process-wide cache of the running bundle's channel, created on first use and never
  // destroyed (background jobs may still use it while the process exits).
  static ArticleImageCache& shared();

  // A cache over `directory` (created with mode 0700 when the first file is stored).
  ArticleImageCache(std::filesystem::path directory, std::string channel);
  ArticleImageCache(const ArticleImageCache&) = delete;
  ArticleImageCache& operator=(const ArticleImageCache&) = delete;

  const std::filesystem::path& directory() const { return directory_; }
  const std::string& channel() const { return channel_; }

  // The file name of an image URL: SHA-256 of the text's bytes, lower-case hex.
  static std::string cacheName(std::string_view imageUrl);
  // Where the named file lives; `name` must be a cache name (isArticleImageCacheName).
  std::filesystem::path filePath(std::string_view name) const;

  // Whether a regular file of that name is stored that still begins like an image; when it is,
  // its modification time becomes now, so that the clean-up's grace period covers its new use.
  // Never throws.
  bool reuse(std::string_view name);
  // Stores the bytes under the name, replacing any file of that name atomically (not flushed to
  // disk: the cache can be filled again). Throws
  // std::invalid_argument for a name that is not a cache name, std::filesystem::filesystem_error
  // when the folder or file cannot be written.
  void store(std::string_view name, std::string_view bytes);

  // Deletes every cached image that none of the HTML texts refers to (in either local address
  // form), except files stored within the grace period; the number of images deleted. Callers
  // must pass the HTML of every stored article: an empty list deletes everything old enough, so
  // a failed read must never stand in for it (see garbageCollectUnreferencedArticleImages).
  // Never throws: a file that cannot be deleted is kept.
  std::int64_t garbageCollect(const std::vector<std::string>& retainedHtmls);
  std::int64_t garbageCollect(const std::set<std::string, std::less<>>& retainedNames);

  // Entries directly in the folder and their sizes; zeros when the folder is missing or cannot
  // be listed. Never throws.
  CacheInfo cacheInfo() const;

 private:
  std::filesystem::path directory_;
  std::string channel_;
  mutable std::mutex mutex_;
};

// The cache file names that local image addresses in the HTML refer to (either form), added to
// `names`. A plain text scan: a reference anywhere in the text keeps its file.
void collectReferencedArticleImageNames(std::string_view html, std::set<std::string, std::less<>>& names);

}  // namespace ls

#pragma once

// Site icons by host: the icons shipped with the app, a 7-day disk cache of earlier downloads, and
// one download at a time per host of "https://<host>/favicon.ico". Calls block (run them on a
// worker thread) and never throw; every failure ends without bytes.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/time/clock.h"

namespace ls {

class AppLocalDataWriteBarrier;
class FaviconDiagnostics;
class HttpClient;

namespace BundledFavicons {
// Host (lower case, without "www.") to the asset name of an icon shipped as "<asset>.png".
const std::map<std::string, std::string, std::less<>>& hostToAsset();
// The lower-cased host without a leading "www.".
std::string bundleKey(std::string_view host);
}  // namespace BundledFavicons

// Icons larger than this are not an icon: they are neither cached nor decoded.
inline constexpr std::size_t kFaviconMaxBytes = 256 * 1024;

class FaviconDiskCache {
 public:
  FaviconDiskCache(std::filesystem::path cacheDirectory, std::shared_ptr<const Clock> clock,
                   AppLocalDataWriteBarrier& writeBarrier);
  // The channel's cache folder's "favicons" folder, the system clock and the shared barrier.
  static FaviconDiskCache live();

  // The host's file: "/" becomes "_", then ".icon". Nothing for a host that cannot name a file of
  // this folder (empty, ".", "..", or holding a NUL or a backslash).
  std::optional<std::filesystem::path> fileFor(std::string_view host) const;
  // The file's bytes while younger than 7 days and neither empty nor over the size cap.
  std::optional<std::string> cachedData(std::string_view host) const;
  // Writes the file (creating the folder); throws the file system's error. Callers hold a permit.
  void store(std::string_view bytes, std::string_view host) const;

  const std::filesystem::path& cacheDirectory() const { return directory_; }
  AppLocalDataWriteBarrier& writeBarrier() const { return barrier_; }

 private:
  std::filesystem::path directory_;
  std::shared_ptr<const Clock> clock_;
  AppLocalDataWriteBarrier& barrier_;
};

class FaviconFetching {
 public:
  virtual ~FaviconFetching() = default;
  // A stop request ends the download early, with nothing.
  virtual std::optional<std::string> fetchFaviconData(std::string_view host, std::stop_token stop = {}) = 0;
};

// Over HTTPS only, a 6-second limit and the size cap, never from a host or an address on this
// machine or its local network (on any hop); failures go to the diagnostics.
class HttpFaviconFetcher final : public FaviconFetching {
 public:
  HttpFaviconFetcher(std::shared_ptr<HttpClient> client, FaviconDiagnostics& diagnostics);
  std::optional<std::string> fetchFaviconData(std::string_view host, std::stop_token stop = {}) override;

 private:
  std::shared_ptr<HttpClient> client_;
  FaviconDiagnostics& diagnostics_;
};

class FaviconLoader {
 public:
  // `bundledIconDirectory` holds the shipped "<asset>.png" files; empty for none.
  FaviconLoader(FaviconDiskCache cache, std::shared_ptr<FaviconFetching> fetcher,
                std::filesystem::path bundledIconDirectory = {});
  // With the live cache, a curl fetcher and the shared diagnostics; icons from the bundle's
  // "Resources/Favicons" folder when it is found.
  static FaviconLoader& shared();

  // A stop request ends the caller's wait (for its own download or another caller's), with nothing.
  std::optional<std::string> loadIcon(std::string_view host, std::stop_token stop = {});

 private:
  struct Flight {
    bool done = false;
    std::optional<std::string> bytes;
  };

  std::optional<std::string> bundledIcon(std::string_view host) const;
  std::optional<std::string> download(const std::string& host, std::stop_token stop);

  FaviconDiskCache cache_;
  std::shared_ptr<FaviconFetching> fetcher_;
  std::filesystem::path bundledIconDirectory_;
  std::mutex mutex_;
  std::condition_variable_any landed_;
  std::map<std::string, std::shared_ptr<Flight>, std::less<>> inflight_;
};

}  // namespace ls

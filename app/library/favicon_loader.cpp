/*
 * Finds a site's icon by trying the shipped files, then the disk cache, then the network. Callers
 * that ask for the same host during a download share one in-flight record: the first caller
 * fetches and stores the bytes, the others wait on a condition variable for its result. The
 * in-flight map and its records are guarded by the loader's mutex, which is released while the
 * download runs. Fetch failures are recorded in the diagnostics and reach the caller as a missing
 * value.
 */
#include "app/library/favicon_loader.h"

#include <system_error>

#include "app/library/favicon_diagnostics.h"
#include "app/ui/bundle_resources.h"
#include "core/channel/distribution_channel.h"
#include "core/fs/files.h"
#include "core/net/curl_http_client.h"
#include "core/net/http_client.h"
#include "core/net/network_reach.h"
#include "core/net/url.h"
#include "core/records/app_local_data_write_barrier.h"
#include "core/text/text.h"

namespace ls {

namespace {

// 7 days of 86,400 seconds. An age of exactly this much already counts as expired.
constexpr auto kMaxAge = std::chrono::seconds(604800);

std::optional<std::string> readCapped(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  // The size is checked before reading, so that an oversized file is not loaded into memory.
  if (error || size == 0 || size > kFaviconMaxBytes) return std::nullopt;
  try {
    auto bytes = fs::readFile(path);
    // Checked again on the bytes themselves, because the file can be replaced or grow between the
    // size query and the read.
    if (!bytes || bytes->empty() || bytes->size() > kFaviconMaxBytes) return std::nullopt;
    return bytes;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

const std::map<std::string, std::string, std::less<>>& BundledFavicons::hostToAsset() {
  // Keys must be in the form bundleKey() produces, or the lookup misses them. Several hosts may
  // share an asset, as "x.com" and "twitter.com" do.
  static const std::map<std::string, std::string, std::less<>> table = {
      {"mp.weixin.qq.com", "weixin"}, {"x.com", "x"},           {"twitter.com", "x"},
      {"github.com", "github"},       {"substack.com", "substack"}, {"feishu.cn", "feishu"},
      {"larksuite.com", "feishu"},    {"medium.com", "medium"},   {"reddit.com", "reddit"},
      {"chatgpt.com", "chatgpt"},     {"openai.com", "openai"},   {"notion.so", "notion"},
      {"zhihu.com", "zhihu"},         {"juejin.cn", "juejin"},    {"xueqiu.com", "xueqiu"},
  };
  return table;
}

std::string BundledFavicons::bundleKey(std::string_view host) {
  std::string key = text::asciiLower(host);
  if (text::startsWith(key, "www.")) key.erase(0, 4);
  return key;
}

FaviconDiskCache::FaviconDiskCache(std::filesystem::path cacheDirectory, std::shared_ptr<const Clock> clock,
                                   AppLocalDataWriteBarrier& writeBarrier)
    : directory_(std::move(cacheDirectory)), clock_(std::move(clock)), barrier_(writeBarrier) {}

FaviconDiskCache FaviconDiskCache::live() {
  return FaviconDiskCache(DistributionChannel::current().cachesDirectory() / "favicons", SystemClock::shared(),
                          AppLocalDataWriteBarrier::shared());
}

std::optional<std::filesystem::path> FaviconDiskCache::fileFor(std::string_view host) const {
  // The host comes from stored article addresses: it must name one file inside the folder.
  if (host.empty() || host == "." || host == ".." || host.find('\0') != std::string_view::npos ||
      host.find('\\') != std::string_view::npos)
    return std::nullopt;
  // Replacing the separators keeps the result a single path component: "a/b" becomes "a_b.icon"
  // directly inside the folder.
  std::string name(host);
  for (char& c : name)
    if (c == '/') c = '_';
  return directory_ / (name + ".icon");
}

std::optional<std::string> FaviconDiskCache::cachedData(std::string_view host) const {
  auto file = fileFor(host);
  if (!file) return std::nullopt;
  std::error_code error;
  const auto modified = std::filesystem::last_write_time(*file, error);
  if (error) return std::nullopt;
  const auto modifiedAt = std::chrono::file_clock::to_sys(modified);
  // The file's modification time serves as the download time, so no separate record is kept. An
  // expired file stays on disk until a later store() for the host replaces it.
  if (clock_->now() - modifiedAt >= kMaxAge) return std::nullopt;
  return readCapped(*file);
}

void FaviconDiskCache::store(std::string_view bytes, std::string_view host) const {
  auto file = fileFor(host);
  // Reading treats such a host as a miss, but a write reports it as an error; download() catches
  // it and still returns the icon.
  if (!file) throw std::filesystem::filesystem_error("favicon host names no file", std::make_error_code(std::errc::invalid_argument));
  fs::createDirectories(directory_);
  fs::writeFileAtomicallyUnsynced(*file, bytes);
}

HttpFaviconFetcher::HttpFaviconFetcher(std::shared_ptr<HttpClient> client, FaviconDiagnostics& diagnostics)
    : client_(std::move(client)), diagnostics_(diagnostics) {}

std::optional<std::string> HttpFaviconFetcher::fetchFaviconData(std::string_view host, std::stop_token stop) {
  const std::string address = "https://" + std::string(host) + "/favicon.ico";
  // Parsing the assembled address and comparing its parts shows whether the host text changed its
  // structure. For "a/b" the parsed host is "a" and the path "/b/favicon.ico", so the request is
  // not sent.
  auto url = Url::parse(address);
  // The host must be the whole authority: "a@b" or "a/b" would send the request elsewhere.
  if (host.empty() || !url || !url->host() || *url->host() != host || url->path() != "/favicon.ico" ||
      url->port() || url->query()) {
    diagnostics_.record(std::string(host), FaviconDiagnostics::FailureReason::invalidURL,
                        "could not construct URL from host");
    return std::nullopt;
  }
  HttpRequest request;
  request.url = url->string();
  request.timeout = std::chrono::seconds(6);
  request.connectTimeout = std::chrono::seconds(6);
  request.maxResponseBytes = kFaviconMaxBytes;
  HttpResponse response;
  try {
    // An article's host is outside input: its icon never comes from this machine or its network.
    response = sendWithinReach(*client_, std::move(request), NetworkReach::internetOnly, std::move(stop));
  } catch (const std::exception& error) {
    diagnostics_.record(std::string(host), FaviconDiagnostics::FailureReason::transportError, error.what());
    return std::nullopt;
  }
  // Only 200 is accepted; another status, even a different success code, is recorded and gives
  // nothing.
  if (response.statusCode != 200) {
    diagnostics_.record(std::string(host), FaviconDiagnostics::FailureReason::httpStatus,
                        "HTTP " + std::to_string(response.statusCode));
    return std::nullopt;
  }
  if (response.body.empty()) {
    diagnostics_.record(std::string(host), FaviconDiagnostics::FailureReason::emptyBody, "0 bytes");
    return std::nullopt;
  }
  // The explicit move is needed because a member of a local object is not moved automatically on
  // return.
  return std::move(response.body);
}

FaviconLoader::FaviconLoader(FaviconDiskCache cache, std::shared_ptr<FaviconFetching> fetcher,
                             std::filesystem::path bundledIconDirectory)
    : cache_(std::move(cache)), fetcher_(std::move(fetcher)), bundledIconDirectory_(std::move(bundledIconDirectory)) {}

std::optional<std::string> FaviconLoader::bundledIcon(std::string_view host) const {
  if (bundledIconDirectory_.empty()) return std::nullopt;
  const auto& table = BundledFavicons::hostToAsset();
  auto it = table.find(BundledFavicons::bundleKey(host));
  if (it == table.end()) return std::nullopt;
  return readCapped(bundledIconDirectory_ / (it->second + ".png"));
}

std::optional<std::string> FaviconLoader::download(const std::string& host, std::stop_token stop) {
  auto bytes = fetcher_->fetchFaviconData(host, std::move(stop));
  // Repeats the cap because the fetcher is an interface, and an implementation other than the HTTP
  // one may not enforce it.
  if (bytes && bytes->size() > kFaviconMaxBytes) bytes.reset();
  if (bytes) {
    try {
      // store() expects its caller to hold a write permit, so it runs inside the barrier's
      // callback.
      cache_.writeBarrier().withWritePermit([&] { cache_.store(*bytes, host); });
    } catch (const std::exception&) {
      // A refused or failed cache write still hands out the icon.
    }
  }
  return bytes;
}

std::optional<std::string> FaviconLoader::loadIcon(std::string_view host, std::stop_token stop) {
  // These two looks happen before locking, so a shipped or cached icon is returned without waiting
  // for the mutex.
  if (auto bundled = bundledIcon(host)) return bundled;
  if (auto cached = cache_.cachedData(host)) return cached;

  std::unique_lock lock(mutex_);
  if (auto it = inflight_.find(host); it != inflight_.end()) {
    // The copied pointer keeps the record alive after the downloading caller erases it from the
    // map.
    std::shared_ptr<Flight> flight = it->second;
    // The wait gives false only when a stop was requested and the download is still not done; if
    // it has landed, its bytes are returned despite the stop.
    if (!landed_.wait(lock, stop, [&] { return flight->done; })) return std::nullopt;
    return flight->bytes;
  }
  // A download of this host may have landed since the first look; it wrote the cache before it
  // left the in-flight map, so this look cannot miss it.
  if (auto cached = cache_.cachedData(host)) return cached;
  auto flight = std::make_shared<Flight>();
  const std::string key(host);
  inflight_.emplace(key, flight);
  // Downloading without the lock lets other hosts proceed and lets callers for this host find the
  // record and wait on it.
  lock.unlock();

  std::optional<std::string> bytes;
  // An exception must not skip the steps below: the record would stay in the map unfinished, and
  // later callers for this host would wait until stopped.
  try {
    bytes = download(key, stop);
  } catch (const std::exception&) {
    bytes.reset();
  }

  lock.lock();
  flight->bytes = bytes;
  flight->done = true;
  inflight_.erase(key);
  lock.unlock();
  // Wakes every waiter because one condition variable serves all hosts; each checks its own record
  // and goes back to sleep if that is not done.
  landed_.notify_all();
  return bytes;
}

FaviconLoader& FaviconLoader::shared() {
  static FaviconLoader loader(FaviconDiskCache::live(),
                              std::make_shared<HttpFaviconFetcher>(std::make_shared<CurlHttpClient>(),
                                                                   FaviconDiagnostics::shared()),
                              bundleResourcesDirectory() / "Favicons");
  return loader;
}

}  // namespace ls

#pragma once

// What the image tests share: small image bodies, a scripted HTTP client that counts what runs at
// once, and a cache in a private folder.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/net/http_client.h"
#include "import/images/article_image_cache.h"
#include "tests/support/temp_dir.h"

namespace ls::image_test {

inline std::string pngBytes(std::string_view tail = "pixels") {
  return std::string("\x89PNG\r\n\x1A\n", 8) + std::string(tail);
}
inline std::string jpegBytes(std::string_view tail = "pixels") { return std::string("\xFF\xD8\xFF\xE0", 4) + std::string(tail); }

// Answers each URL as scripted: a response, or an HttpError. Unscripted URLs answer 404.
class ScriptedHttpClient final : public HttpClient {
 public:
  void respond(const std::string& url, std::string body, int status = 200) {
    std::lock_guard lock(mutex_);
    HttpResponse response;
    response.statusCode = status;
    response.body = std::move(body);
    response.url = url;
    responses_[url] = std::move(response);
  }
  void redirect(const std::string& url, const std::string& location, int status = 302) {
    std::lock_guard lock(mutex_);
    HttpResponse response;
    response.statusCode = status;
    response.headers.add("Location", location);
    response.url = url;
    responses_[url] = std::move(response);
  }
  void fail(const std::string& url, HttpErrorKind kind) {
    std::lock_guard lock(mutex_);
    errors_[url] = kind;
  }
  // Each request waits until this many requests are running at once (or the wait gives up), so
  // that a test can see whether downloads overlap.
  void holdUntilConcurrent(int count) { holdUntil_ = count; }

  HttpResponse send(const HttpRequest& request, std::stop_token stop = {}) override {
    const std::string host = hostOf(request.url);
    {
      std::unique_lock lock(mutex_);
      requests_.push_back(request);
      ++running_;
      ++runningPerHost_[host];
      maxRunning_ = std::max(maxRunning_, running_);
      maxRunningPerHost_[host] = std::max(maxRunningPerHost_[host], runningPerHost_[host]);
      changed_.notify_all();
      if (holdUntil_ > 0) changed_.wait_for(lock, std::chrono::seconds(5), [&] { return maxRunning_ >= holdUntil_; });
    }
    std::optional<HttpResponse> response;
    std::optional<HttpErrorKind> error;
    {
      std::lock_guard lock(mutex_);
      --running_;
      --runningPerHost_[host];
      if (auto it = errors_.find(request.url); it != errors_.end()) error = it->second;
      if (auto it = responses_.find(request.url); it != responses_.end()) response = it->second;
    }
    if (stop.stop_requested()) throw HttpError(HttpErrorKind::Cancelled, "cancelled");
    if (error) throw HttpError(*error, "scripted failure");
    if (response) return *response;
    HttpResponse missing;
    missing.statusCode = 404;
    missing.url = request.url;
    return missing;
  }
  HttpResponse stream(const HttpRequest& request, const HttpStreamHandler&, std::stop_token stop = {}) override {
    return send(request, stop);
  }

  std::vector<HttpRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  int maxRunning() const {
    std::lock_guard lock(mutex_);
    return maxRunning_;
  }
  int maxRunningFor(const std::string& host) const {
    std::lock_guard lock(mutex_);
    auto it = maxRunningPerHost_.find(host);
    return it == maxRunningPerHost_.end() ? 0 : it->second;
  }

 private:
  static std::string hostOf(const std::string& url) {
    const auto start = url.find("://");
    if (start == std::string::npos) return {};
    const auto end = url.find('/', start + 3);
    return url.substr(start + 3, end == std::string::npos ? std::string::npos : end - start - 3);
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, HttpResponse> responses_;
  std::map<std::string, HttpErrorKind> errors_;
  std::vector<HttpRequest> requests_;
  int holdUntil_ = 0;
  int running_ = 0;
  int maxRunning_ = 0;
  std::map<std::string, int> runningPerHost_;
  std::map<std::string, int> maxRunningPerHost_;
};

// A cache over "article-images" in a private folder (not created until the first store).
struct CacheFolder {
  test::TempDir dir;
  ArticleImageCache cache{dir / "article-images", "dev"};
};

}  // namespace ls::image_test

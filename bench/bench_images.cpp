// Localising the images of one article (40 images from a loopback server: download, signature
// check, atomic file write, HTML rewrite) against fetching the same 40 URLs with bare libcurl in
// parallel, allowed the same connections per host. Target: within 1.3x.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/net/curl_http_client.h"
#include "core/records/app_local_data_write_barrier.h"
#include "import/images/article_image_cache.h"
#include "import/images/article_image_localizer.h"

namespace {

// Compares the localiser with plain libcurl on equal terms: one loopback server, shared through
// server(), feeds both benchmarks, and the constants here set the image count and connection
// limits for both. Each iteration prepares fresh addresses while the clock is paused, then
// downloads all images over newly opened connections. Both check their result afterwards and
// report images as items, so their rates can be set side by side.
constexpr int kImages = 40;
// The whole body length, signature included: 8 signature bytes and 49,144 filler bytes make
// 49,152.
constexpr std::size_t kImageBytes = 48 * 1024;
// The two limits are long because curl_multi_setopt is variadic and reads these options as long;
// an int would be passed with the wrong type.
constexpr long kPerHost = 6;
constexpr long kTotal = 8;

// A keep-alive HTTP/1.1 server on 127.0.0.1 that answers every GET with the same PNG body.
class LoopbackImageServer {
 public:
  // Only the first 8 bytes are PNG, the rest is the letter p. That is enough for a signature
  // check, but the body can't be decoded as a picture.
  LoopbackImageServer() : body_(std::string("\x89PNG\r\n\x1A\n", 8) + std::string(kImageBytes - 8, 'p')) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at zero, so bind picks a free one and getsockname reads it back for url().
    // The steps depend on each other, and the first failure stops the chain.
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_, 128) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("loopback server failed");
    port_ = ntohs(address.sin_port);
    // Started last, when the socket listens and all members are constructed, since the thread uses
    // them at once.
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~LoopbackImageServer() {
    // The flag goes up before the socket is shut down: accept4 then fails, and acceptLoop must
    // find the flag set to return instead of trying again.
    stopping_ = true;
    ::shutdown(listen_, SHUT_RDWR);
    // Once the acceptor has ended, no worker can be added, which is why workers_ can be walked
    // below without the lock.
    acceptor_.join();
    {
      std::lock_guard lock(mutex_);
      // Wakes workers blocked in read, which then returns 0 and lets serve finish; without it the
      // joins would wait for as long as clients keep their connections open.
      for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& thread : workers_) thread.join();
    ::close(listen_);
  }

  std::string url(int i, int round) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/img/" + std::to_string(round) + "/" + std::to_string(i) +
           ".png";
  }

 private:
  void acceptLoop() {
    while (!stopping_) {
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (stopping_) return;
        continue;
      }
      std::lock_guard lock(mutex_);
      connections_.push_back(fd);
      workers_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    // One write per answer: a head and body sent apart meet Nagle and delayed ACKs.
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                               std::to_string(body_.size()) + "\r\n\r\n" + body_;
    // Keeps bytes between reads, as a request head may arrive in pieces or several in one read.
    // Each blank line counts as the end of one request, so this works only for requests without a
    // body, such as GET.
    std::string pending;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(n));
      std::size_t end;
      while ((end = pending.find("\r\n\r\n")) != std::string::npos) {
        pending.erase(0, end + 4);
        if (!writeAll(fd, answer)) return;
      }
    }
  }

  static bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      // send may accept only part of the answer, so the loop goes on with the rest. MSG_NOSIGNAL
      // turns a connection closed by the client into an error return instead of a SIGPIPE that
      // would end the process.
      const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  std::string body_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  // Guards connections_ and workers_, which the acceptor thread fills and the destructor reads.
  std::mutex mutex_;
  std::vector<int> connections_;
  std::vector<std::thread> workers_;
};

class BenchFolder {
 public:
  BenchFolder() {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string, and the
    // final name is read from that same string.
    std::string pattern = (std::filesystem::temp_directory_path() / "ls-bench-images-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~BenchFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

LoopbackImageServer& server() {
  static LoopbackImageServer instance;
  return instance;
}

std::string articleHtml(int round) {
  std::string html = "<h1>标题</h1>";
  for (int i = 0; i < kImages; ++i)
    html += "<p>第" + std::to_string(i) + "段文字，配有一张图片。</p><img src=\"" + server().url(i, round) + "\" alt=\"图\">";
  return html;
}

void BM_LocalizeArticleImages(benchmark::State& state) {
  // Declared first so that it is destroyed last, after the cache and client that are used with it.
  BenchFolder folder;
  ls::ArticleImageCache cache(folder.path() / "article-images", "dev");
  ls::AppLocalDataWriteBarrier barrier;
  ls::ArticleImageDownloadLimits limits;
  limits.maxConcurrentDownloads = kTotal;
  limits.maxConcurrentDownloadsPerHost = kPerHost;
  const ls::SharedArticleImageLocalizer localizer(barrier, cache, limits);
  // Lives outside the loop so that replacing it, and so destroying the previous client, falls in
  // the paused part.
  std::unique_ptr<ls::CurlHttpClient> client;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // New addresses each round, so that every image is downloaded and stored again, and a new
    // client (configured as the shared one), so that connections are opened again as the bare
    // fetch opens them.
    const std::string html = articleHtml(++round);
    client = std::make_unique<ls::CurlHttpClient>("", true);
    state.ResumeTiming();
    // The images are served on this machine, so the article counts as coming from it too.
    const auto report = localizer.localizeImages(html, "http://127.0.0.1/article", *client);
    // Marks the run as failed, so a round with missing images can't pass for a fast one.
    if (report.localizedCount != kImages) state.SkipWithError("not every image was stored");
    benchmark::DoNotOptimize(report);
  }
  state.SetItemsProcessed(state.iterations() * kImages);
}
BENCHMARK(BM_LocalizeArticleImages)->UseRealTime()->Unit(benchmark::kMillisecond);

// Returning fewer bytes than were offered would make libcurl abort the transfer, so the full
// amount is appended and reported.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

void BM_BareCurlParallelFetch(benchmark::State& state) {
  // Starts far above the rounds of the other benchmark and rises with every image: the first
  // iteration asks for /img/1000001/0.png up to /img/1000040/39.png.
  int round = 1'000'000;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> urls;
    for (int i = 0; i < kImages; ++i) urls.push_back(server().url(i, ++round));
    // Sized up front, because each transfer keeps a pointer to its own string and the vector must
    // not reallocate.
    std::vector<std::string> bodies(kImages);
    state.ResumeTiming();
    // Created inside the timed part, so that opening connections counts here as it does for the
    // new client above.
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, kPerHost);
    curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, kTotal);
    std::vector<CURL*> handles;
    for (int i = 0; i < kImages; ++i) {
      CURL* easy = curl_easy_init();
      curl_easy_setopt(easy, CURLOPT_URL, urls[i].c_str());
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendBody);
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bodies[i]);
      // Ignores any proxy set in the environment, so that requests go straight to the loopback
      // server.
      curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
      curl_multi_add_handle(multi, easy);
      handles.push_back(easy);
    }
    int running = 0;
    do {
      curl_multi_perform(multi, &running);
      // Sleeps until a socket is ready, for at most a second, instead of spinning on perform.
      if (running > 0) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    } while (running > 0);
    for (CURL* easy : handles) {
      // libcurl wants each easy handle taken out of the multi handle before it is cleaned up, and
      // the multi handle cleaned up last.
      curl_multi_remove_handle(multi, easy);
      curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(multi);
    for (const std::string& body : bodies)
      if (body.size() != kImageBytes) state.SkipWithError("incomplete body");
  }
  state.SetItemsProcessed(state.iterations() * kImages);
}
BENCHMARK(BM_BareCurlParallelFetch)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

#pragma once

// A loopback HTTP server for the AI clients' tests: each test installs the handlers it needs,
// streams answers piece by piece, and can hold a response until the test releases it.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ls::test {

class LoopbackAiServer {
 public:
  LoopbackAiServer() {
    server_.set_keep_alive_timeout(1);
  }
  ~LoopbackAiServer() { stop(); }

  httplib::Server& server() { return server_; }

  void start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() before the accept loop runs would be lost, and stop() would wait forever.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  void stop() {
    release();
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

  // Lets every held response go on.
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    released_cv_.notify_all();
  }
  // Blocks a handler until release() (at most 30 s, a safety net).
  void waitForRelease() {
    std::unique_lock lock(mutex_);
    released_cv_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
  }

  // Answers with the pieces, each written and flushed on its own, then ends the body.
  static void streamPieces(httplib::Response& res, std::vector<std::string> pieces,
                           std::function<void()> afterPieces = {}) {
    res.set_chunked_content_provider(
        "text/event-stream", [pieces = std::move(pieces), afterPieces](std::size_t, httplib::DataSink& sink) {
          for (const auto& piece : pieces) {
            if (!sink.write(piece.data(), piece.size())) return false;
          }
          if (afterPieces) afterPieces();
          sink.done();
          return true;
        });
  }

  // What the last request carried.
  struct Seen {
    std::string path;
    std::string body;
    httplib::Headers headers;
  };
  void record(const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    seen_.push_back({req.path, req.body, req.headers});
  }
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable released_cv_;
  bool released_ = false;
  std::vector<Seen> seen_;
};

}  // namespace ls::test

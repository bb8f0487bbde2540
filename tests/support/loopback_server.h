#pragma once

// An HTTP server on 127.0.0.1, on a thread of its own, for the tests that talk to a real server:
// the test installs its handlers on server() and starts it; a handler can hold its response until
// the test releases it (or the server goes). Targets that include this use ls_use_httplib.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace ls::test {

class LoopbackServer {
 public:
  LoopbackServer() { server_.set_keep_alive_timeout(1); }
  ~LoopbackServer() { stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& server() { return server_; }

  // Returns once the server accepts connections.
  void start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("no loopback port for the test server");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() before the accept loop runs would be lost, and stop() would wait forever.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // Lets held responses go first, so that the server's threads can end.
  void stop() {
    release();
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }

  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return base() + path; }

  // Lets every held response go on.
  void release() {
    {
      std::lock_guard lock(releaseMutex_);
      released_ = true;
    }
    releasedChanged_.notify_all();
  }
  // Blocks a handler until release() (at most 30 s, a safety net).
  void waitForRelease() {
    std::unique_lock lock(releaseMutex_);
    releasedChanged_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex releaseMutex_;
  std::condition_variable releasedChanged_;
  bool released_ = false;
};

}  // namespace ls::test

#pragma once

// An AI provider on loopback that holds every request 10 s (less only when it stops), then refuses
// it: the quitting benchmarks' slow provider.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace ls::bench {

class SlowProvider {
 public:
  static constexpr auto kHold = std::chrono::seconds(10);

  SlowProvider() {
    server_.Post("/v1/messages", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex_);
      ++received_;
      changed_.notify_all();
      changed_.wait_for(lock, kHold, [this] { return stopping_; });
      res.status = 503;
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~SlowProvider() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    server_.stop();
    thread_.join();
  }
  SlowProvider(const SlowProvider&) = delete;
  SlowProvider& operator=(const SlowProvider&) = delete;

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Until `count` requests in all have come in.
  void waitForRequests(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return received_ >= count; });
  }
  int received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  int received_ = 0;
  bool stopping_ = false;
};

}  // namespace ls::bench

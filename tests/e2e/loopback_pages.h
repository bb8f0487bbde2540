#pragma once

// The pages the browser opens in the end-to-end tests, served on 127.0.0.1.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace ls::test {

// The text that only a page whose script has run holds: the served HTML spells it out in pieces.
inline constexpr const char* kRenderedMarker = "由脚本写出的正文 rendered-42";
inline constexpr const char* kRenderedTitle = "脚本写的标题";

class LoopbackPages {
 public:
  LoopbackPages();
  ~LoopbackPages();
  LoopbackPages(const LoopbackPages&) = delete;
  LoopbackPages& operator=(const LoopbackPages&) = delete;

  // "/rendered": its article and title are written by its own script.
  // "/never": starts its body and never finishes it while the server runs.
  std::string url(const std::string& path) const;

 private:
  bool waitUntilReleased();

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable releasedChanged_;
  bool released_ = false;
};

}  // namespace ls::test

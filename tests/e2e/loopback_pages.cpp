#include "tests/e2e/loopback_pages.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

namespace ls::test {
namespace {

// The article and title exist only once the script has put the pieces together.
const char* const kRenderedPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>加载中</title></head>
<body><main id="app"></main>
<script>
  var parts = ["由脚本", "写出的正文 ", "rendered-", String(6 * 7)];
  var article = document.createElement("article");
  var paragraph = document.createElement("p");
  paragraph.textContent = parts.join("");
  article.appendChild(paragraph);
  document.getElementById("app").appendChild(article);
  document.title = ["脚本", "写的标题"].join("");
</script>
</body></html>)";

}  // namespace

LoopbackPages::LoopbackPages() : server_(std::make_unique<httplib::Server>()) {
  server_->Get("/rendered", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(kRenderedPage, "text/html; charset=utf-8");
  });
  server_->Get("/never", [this](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("text/html; charset=utf-8", [this](std::size_t offset, httplib::DataSink& sink) {
      if (offset == 0) {
        static const std::string start = "<!doctype html><html><head><title>永远在加载</title></head><body><p>";
        sink.write(start.data(), start.size());
        return true;
      }
      // Held open until the test ends: the browser never sees the page finish.
      waitUntilReleased();
      sink.done();
      return true;
    });
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("no loopback port for the test pages");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop() before the accept loop runs would be lost, and the destructor would wait forever.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackPages::~LoopbackPages() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  releasedChanged_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string LoopbackPages::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

bool LoopbackPages::waitUntilReleased() {
  std::unique_lock lock(mutex_);
  releasedChanged_.wait(lock, [this] { return released_; });
  return true;
}

}  // namespace ls::test

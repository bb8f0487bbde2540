#pragma once

// The loopback server of the AI clients' tests, which also streams answers piece by piece and
// records what each request carried.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/loopback_server.h"

namespace ls::test {

class LoopbackAiServer : public LoopbackServer {
 public:
  // Stopped here, before the record its handlers write goes.
  ~LoopbackAiServer() { stop(); }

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
    std::lock_guard lock(seenMutex_);
    seen_.push_back({req.path, req.body, req.headers});
  }
  std::vector<Seen> seen() {
    std::lock_guard lock(seenMutex_);
    return seen_;
  }

 private:
  std::mutex seenMutex_;
  std::vector<Seen> seen_;
};

}  // namespace ls::test

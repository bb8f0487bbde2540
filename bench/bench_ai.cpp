// The AI answer streams on loopback: how long a delta takes from the server's write to the
// caller's callback (target: median under 2 ms), what a 1 MB streamed answer costs against
// reading the same bytes raw through the same HTTP client (target: at most 1.5 times), with its
// parsing alone beside it, and how soon a stop request ends a stalled stream (target: within
// 100 ms).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/ai/ai_proxy_client.h"
#include "core/ai/claude_client.h"
#include "core/net/curl_http_client.h"

namespace {

using Clock = std::chrono::steady_clock;

// send may take only part of the bytes, so the loop drops what went out and tries the rest.
// MSG_NOSIGNAL makes a peer that has already closed show up as a false return instead of a SIGPIPE
// that would end the process.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads one request's head and body (Content-Length) and drops them.
void readRequest(int fd) {
  // The body has to be drained as well as the head: closing a socket with unread input can reset
  // the connection and lose the answer still on its way.
  std::string data;
  char buffer[16384];
  std::size_t bodyEnd = std::string::npos;
  while (bodyEnd == std::string::npos || data.size() < bodyEnd) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    data.append(buffer, static_cast<std::size_t>(n));
    const std::size_t head = data.find("\r\n\r\n");
    // Runs once, when the blank line first shows up. With the head ending at offset 100 and a
    // Content-Length of 20, bodyEnd is 100 + 4 + 20 = 124, and reading goes on until 124 bytes are
    // in. With no such header the request ends at the blank line.
    if (head != std::string::npos && bodyEnd == std::string::npos) {
      std::size_t length = 0;
      std::string lower = data.substr(0, head);
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      if (const std::size_t at = lower.find("content-length:"); at != std::string::npos) {
        length = std::stoul(lower.substr(at + 15));
      }
      bodyEnd = head + 4 + length;
    }
  }
}

// A server on 127.0.0.1 that answers each connection with `serve(fd)` after reading the request;
// the answer's body runs until the connection closes.
class RawServer {
 public:
  // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname then reads
  // back. One thread accepts and serves, so a second connection waits until serve_ has returned
  // for the first.
  explicit RawServer(std::function<void(int)> serve) : serve_(std::move(serve)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      while (true) {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0 || stopping_) {
          if (fd >= 0) ::close(fd);
          return;
        }
        // Without TCP_NODELAY a small delta could be held back until the one before it is
        // acknowledged, and that wait would be counted as latency.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        readRequest(fd);
        writeAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
        serve_(fd);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
      }
    });
  }
  // The flag is set before the shutdown that wakes accept, so the loop sees it and leaves. The
  // join also waits for a running serve_, so a callback that blocks must be released before the
  // server is destroyed.
  ~RawServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  std::function<void(int)> serve_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

std::string sse(const std::string& event, const std::string& data) {
  return "event: " + event + "\ndata: " + data + "\n\n";
}

// The text goes into the JSON as it stands, so it must hold no quotes, backslashes or control
// characters.
std::string messagesDelta(const std::string& text) {
  return sse("content_block_delta",
             R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")" + text + "\"}}");
}

const std::string kStart = sse("message_start", R"({"type":"message_start","message":{"usage":{"input_tokens":10}}})");
const std::string kStop = sse("message_stop", R"({"type":"message_stop"})");

ls::ClaudeConfig configFor(const std::string& base) {
  ls::ClaudeConfig config;
  config.apiKey = "bench";
  config.baseUrl = base;
  return config;
}

// One delta at a time: the server writes it when asked and the caller's callback reports it.
void BM_AiDeltaLatency(benchmark::State& state) {
  const bool relay = state.range(0) == 1;
  std::mutex mutex;
  std::condition_variable changed;
  // requested and received are running totals, so a request made before the client has connected
  // isn't lost: the server finds requested > sent once it gets to the wait. The mutex guards both
  // totals, finished and the two time points.
  int requested = 0;
  int received = 0;
  bool finished = false;
  Clock::time_point written;
  Clock::time_point arrived;

  // Declared after the mutex, the condition and the counters that its callback uses, so it is
  // destroyed, and its thread joined, before them.
  RawServer server([&](int fd) {
    writeAll(fd, relay ? std::string() : kStart);
    int sent = 0;
    while (true) {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return requested > sent || finished; });
      if (finished) break;
      ++sent;
      // Stamped after the wait and before the send: waking this thread and connecting stay out of
      // the figure, while the send, the transfer, the parsing and the callback are in it.
      written = Clock::now();
      lock.unlock();
      writeAll(fd, relay ? sse("delta", R"({"text":"字字字字字字字字"})") : messagesDelta("字字字字字字字字"));
    }
    writeAll(fd, relay ? sse("done", "{}") : kStop);
  });

  const auto onEvent = [&](const ls::AskStreamEvent& event) {
    // Start and stop events must not be counted, because the benchmark loop waits for received to
    // equal requested exactly.
    if (event.kind != ls::AskStreamEvent::Kind::delta) return;
    // Read before taking the mutex, so waiting for the lock doesn't add to the latency.
    const auto now = Clock::now();
    std::lock_guard lock(mutex);
    arrived = now;
    ++received;
    changed.notify_all();
  };
  auto session = std::make_shared<ls::CurlHttpClient>();
  std::thread client([&] {
    if (relay) {
      ls::ClientUpgradeGate gate;
      ls::AiProxyClient(ls::AiProxyConfig{server.base()}, session, "bench", std::string("1"), gate)
          .ask(ls::AskRequest{}, onEvent);
    } else {
      ls::ClaudeClient(configFor(server.base()), session).askStream(ls::ArticleAskContext{}, "q", onEvent);
    }
  });

  std::vector<double> latencies;
  for (auto _ : state) {
    std::unique_lock lock(mutex);
    ++requested;
    changed.notify_all();
    changed.wait(lock, [&] { return received == requested; });
    const double seconds = std::chrono::duration<double>(arrived - written).count();
    state.SetIterationTime(seconds);
    latencies.push_back(seconds);
  }
  {
    std::lock_guard lock(mutex);
    // Lets the server write its closing event and close the connection, which ends the client's
    // call so that the join can return.
    finished = true;
  }
  changed.notify_all();
  client.join();
  std::sort(latencies.begin(), latencies.end());
  if (!latencies.empty()) {
    // With 2000 sorted samples the median is the one at index 1000 and the 99th percentile the one
    // at index 1980.
    state.counters["median_ms"] = latencies[latencies.size() / 2] * 1000;
    state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100] * 1000;
  }
  state.SetLabel(relay ? "relay" : "messages");
}
BENCHMARK(BM_AiDeltaLatency)->Arg(0)->Arg(1)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

// About 1 MB of answer in deltas of 16 characters (Chinese and ASCII), as the messages API
// streams it.
const std::string& megabyteStream() {
  // Built on the first call. Both the server's thread and the benchmark's ask for it, and the
  // initialization of a local static is thread-safe. Each delta takes 151 bytes, 36 of them text,
  // so about 6,900 deltas make up the body.
  static const std::string body = [] {
    std::string out = kStart;
    while (out.size() < (1u << 20)) out += messagesDelta("分析：市场的 rate 与风险 ok");
    return out + kStop;
  }();
  return body;
}

// Both rows fetch the same body, and the server closes after each answer, so each iteration pays
// for a new connection in either row. Only the parsed row adds the event handling.
void BM_AiMegabyteAnswer(benchmark::State& state) {
  const bool parsed = state.range(0) == 1;
  RawServer server([](int fd) { writeAll(fd, megabyteStream()); });
  auto session = std::make_shared<ls::CurlHttpClient>();
  std::size_t answer = 0;
  for (auto _ : state) {
    answer = 0;
    if (parsed) {
      ls::ClaudeClient(configFor(server.base()), session)
          .askStream(ls::ArticleAskContext{}, "q", [&](const ls::AskStreamEvent& event) { answer += event.text.size(); });
    } else {
      ls::HttpRequest request;
      request.method = "POST";
      request.url = server.base() + "/v1/messages";
      request.body = "{}";
      ls::HttpStreamHandler handler;
      handler.onChunk = [&](std::string_view chunk) { answer += chunk.size(); };
      session->stream(request, handler);
    }
    benchmark::DoNotOptimize(answer);
  }
  // Counts the bytes on the wire in both rows, not the shorter text in answer, so that their rates
  // can be compared.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * megabyteStream().size()));
  state.SetLabel(parsed ? "streamed answer" : "raw bytes");
}
BENCHMARK(BM_AiMegabyteAnswer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Hands the megabyte answer over in 16 KiB chunks, as curl does, without a socket.
class ChunkedAnswerClient : public ls::HttpClient {
 public:
  ls::HttpResponse send(const ls::HttpRequest&, std::stop_token) override { return {}; }
  ls::HttpResponse stream(const ls::HttpRequest&, const ls::HttpStreamHandler& handler, std::stop_token) override {
    ls::HttpResponse response;
    response.statusCode = 200;
    if (handler.onResponse) handler.onResponse(response);
    const std::string& body = megabyteStream();
    // Chunks are cut without regard to content, so an event or a three-byte character may be split
    // between two of them and the receiver has to join the pieces. The body is slightly over 1
    // MiB, which gives 64 full chunks and a short last one.
    for (std::size_t i = 0; i < body.size(); i += 16384) handler.onChunk(std::string_view(body).substr(i, 16384));
    return response;
  }
};

// The same answer's parsing, checking and delivery alone: the share of the streamed row above
// that is not the transfer.
void BM_AiMegabyteAnswerParsing(benchmark::State& state) {
  auto session = std::make_shared<ChunkedAnswerClient>();
  // Nothing connects to this address, as ChunkedAnswerClient ignores the request.
  const ls::ClaudeClient client(configFor("http://127.0.0.1:1"), session);
  std::size_t answer = 0;
  for (auto _ : state) {
    answer = 0;
    client.askStream(ls::ArticleAskContext{}, "q", [&](const ls::AskStreamEvent& event) { answer += event.text.size(); });
    benchmark::DoNotOptimize(answer);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * megabyteStream().size()));
}
BENCHMARK(BM_AiMegabyteAnswerParsing)->Unit(benchmark::kMicrosecond);

// A stalled answer, stopped: the time from the stop request to the call's end.
void BM_AiCancelStalledStream(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  RawServer server([&](int fd) {
    writeAll(fd, kStart + messagesDelta("a"));
    std::unique_lock lock(mutex);
    // Holding the callback here keeps the connection open and silent. Returning would close it and
    // end the stream without any stop request.
    released.wait(lock, [&] { return release; });
    // Reset for the next iteration, whose connection is accepted only after this callback returns.
    release = false;
  });
  auto session = std::make_shared<ls::CurlHttpClient>();
  for (auto _ : state) {
    std::stop_source source;
    std::atomic<bool> streaming{false};
    Clock::time_point stopped;
    Clock::time_point ended;
    std::thread client([&] {
      // An exception that left the thread's function would terminate the process, and a stopped
      // call may end with one.
      try {
        ls::ClaudeClient(configFor(server.base()), session)
            .askStream(ls::ArticleAskContext{}, "q", [&](const ls::AskStreamEvent&) { streaming = true; },
                       source.get_token());
      } catch (const std::exception&) {
      }
      // Taken on the client's own thread, so the time the join needs to wake up isn't counted. The
      // join also makes it safe to read ended without a lock.
      ended = Clock::now();
    });
    while (!streaming) std::this_thread::sleep_for(std::chrono::microseconds(200));
    // Gives the client time to leave the callback and go back to waiting for data, so that the
    // stop meets a stalled read.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stopped = Clock::now();
    source.request_stop();
    client.join();
    state.SetIterationTime(std::chrono::duration<double>(ended - stopped).count());
    {
      // Released only after the client has ended, so it's the stop request and not the server's
      // close that the time measures.
      std::lock_guard lock(mutex);
      release = true;
    }
    released.notify_all();
  }
}
BENCHMARK(BM_AiCancelStalledStream)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

// The host's relay of a captured page, extension to app, against copying the same bytes through
// the same pipe and socket pair without decoding them. The relay decodes the extension's frame
// into a message and encodes it again; the target is at most twice the plain copy.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "bench/corpus.h"
#include "bridge-host/relay.h"
#include "bridge-protocol/bridge_json.h"
#include "bridge-protocol/chrome_bridge_protocol.h"
#include "bridge-protocol/chrome_bridge_protocol_error.h"
#include "bridge-protocol/chrome_bridge_request.h"
#include "bridge-protocol/chrome_bridge_response.h"
#include "bridge-protocol/length_prefixed_json.h"

namespace {

namespace lpj = ls::LengthPrefixedJSON;
constexpr std::size_t kPageBytes = 10 * 1024 * 1024;
constexpr std::int64_t kLimit = ls::ChromeBridgeProtocol::localSocketMaximumBytes;

// Cut on a character boundary at about kPageBytes.
std::string cutToSize(std::string html) {
  std::size_t end = kPageBytes;
  while (end > 0 && (static_cast<unsigned char>(html[end]) & 0xC0) == 0x80) --end;
  html.resize(end);
  return html;
}

// 10 MB of real pages from the corpus, one after another (a made-up page when there is none).
const std::string& corpusPage() {
  static const std::string page = [] {
    std::string html;
    for (const auto& file : ls::bench::corpusFiles("web-pages", ".html"))
      if (ls::bridge_json::isValidUtf8(file.bytes)) html += file.bytes;
    if (html.empty()) html = "<p class=\"body\">A page \"quoted\" here,\tline\nafter line.</p>\n";
    std::string page;
    while (page.size() <= kPageBytes) page += html;
    return cutToSize(std::move(page));
  }();
  return page;
}

// 10 MB of an article in Chinese, as the app mostly reads: three bytes a character.
const std::string& chinesePage() {
  static const std::string page = [] {
    const std::string paragraph =
        "<p class=\"rich_media_p\" style=\"margin: 0 8px;\">栖铃把每一篇文章都留在本地，读完之后再慢慢整理。"
        "他说：“好的文章值得读两遍。”这一段文字里有引号、标点和数字 2024，也有换行。</p>\n";
    std::string html;
    while (html.size() <= kPageBytes) html += paragraph;
    return cutToSize(std::move(html));
  }();
  return page;
}

const std::string& capturedPage(std::int64_t kind) { return kind == 0 ? corpusPage() : chinesePage(); }

const ls::ChromeBridgeRequest& captureRequest() {
  static const ls::ChromeBridgeRequest request{1, ls::BridgeUuid::random(), ls::ChromeBridgeRequest::Command::captureTab, 42};
  return request;
}

// Reads one whole frame into `buffer`, reusing its memory.
void readFrameInto(int fd, std::string& buffer) {
  std::uint32_t length = 0;
  std::string head = lpj::readExactly(4, fd);
  std::memcpy(&length, head.data(), 4);
  buffer.resize(4 + length);
  std::memcpy(buffer.data(), head.data(), 4);
  std::size_t filled = 4;
  while (filled < buffer.size()) {
    ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
    if (n <= 0) throw ls::ChromeBridgeProtocolError::endOfStream();
    filled += static_cast<std::size_t>(n);
  }
}

// The app on one end of a socket pair, the extension on two pipes, and a relay between them.
class Rig {
 public:
  Rig(const std::string& page, const std::function<void(int client, ls::ExtensionStreams)>& relay) {
    ::signal(SIGPIPE, SIG_IGN);
    ls::keepFrameMemoryBetweenFrames();  // as the host runs
    int sockets[2], toExtension[2], fromExtension[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0 || ::pipe(toExtension) != 0 || ::pipe(fromExtension) != 0)
      throw std::runtime_error("cannot make descriptors");
    app_ = sockets[0];
    hostEnd_ = sockets[1];
    extensionIn_ = toExtension[0];
    hostOut_ = toExtension[1];
    hostIn_ = fromExtension[0];
    extensionOut_ = fromExtension[1];
    response_ = lpj::encode(ls::ChromeBridgeResponse{1, captureRequest().requestId, std::nullopt, page,
                                                     std::nullopt, std::nullopt, std::nullopt},
                            kLimit);
    request_ = lpj::encode(captureRequest(), kLimit);
    relay_ = std::thread([this, relay] {
      try {
        relay(hostEnd_, {hostIn_, hostOut_});
      } catch (const std::exception&) {
      }
    });
    extension_ = std::thread([this] {
      try {
        std::string request;
        for (;;) {
          readFrameInto(extensionIn_, request);
          lpj::writeAll(response_, extensionOut_);
        }
      } catch (const ls::ChromeBridgeProtocolError&) {
      }
    });
  }

  ~Rig() {
    ::close(app_);  // the relay sees the app go and stops
    relay_.join();
    ::close(hostEnd_);
    ::close(hostOut_);  // the extension sees its input end
    extension_.join();
    for (int fd : {extensionIn_, hostIn_, extensionOut_}) ::close(fd);
  }

  std::size_t responseBytes() const { return response_.size(); }

  // One capture as the app sees it: the request out, the whole answer in.
  void capture() {
    lpj::writeAll(request_, app_);
    readFrameInto(app_, received_);
    benchmark::DoNotOptimize(received_.data());
  }

 private:
  int app_, hostEnd_, extensionIn_, hostOut_, hostIn_, extensionOut_;
  std::string request_, response_, received_;
  std::thread relay_, extension_;
};

void runCaptures(benchmark::State& state, Rig& rig) {
  rig.capture();  // warm: buffers of this size have been allocated once
  for (auto _ : state) rig.capture();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rig.responseBytes()));
}

// The host's relay loop itself.
void BM_BridgeRelayCapturedPage(benchmark::State& state) {
  Rig rig(capturedPage(state.range(0)), [](int client, ls::ExtensionStreams streams) { ls::handleClient(client, streams); });
  runCaptures(state, rig);
}

// The same bytes copied frame by frame along the same road, never decoded.
void BM_BridgeCopyCapturedPage(benchmark::State& state) {
  Rig rig(capturedPage(state.range(0)), [](int client, ls::ExtensionStreams streams) {
    std::string request, response;
    for (;;) {
      readFrameInto(client, request);
      lpj::writeAll(request, streams.output);
      readFrameInto(streams.input, response);
      lpj::writeAll(response, client);
    }
  });
  runCaptures(state, rig);
}

}  // namespace

// Argument 0: pages of the corpus; 1: an article in Chinese.
BENCHMARK(BM_BridgeCopyCapturedPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BridgeRelayCapturedPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The conversation view while a provider streams an answer that never ends, paced so that it
// reaches the app's bound after 12 s (a long answer as a provider writes it, where loopback at full
// speed was over in 25 ms and a few frames): the real controller, view model and QML view in an offscreen window drawn by the
// software renderer, the answer arriving from a messages endpoint on loopback until the app cuts
// it at its bound. Timed on the interface thread: the longest gap between two ticks of a 5 ms
// timer from the question until the answer is stored (target: under 100 ms, the window answers
// throughout), the same counted in the interface thread's own processor time (what its work took,
// whatever else the machine runs), the frames drawn meanwhile, and the time the whole answer took.
// Each includes the stored answer taking the streaming text's place. One endless paragraph, and
// paragraphs of 300 characters.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/ai/ask_ai_view_model.h"
#include "app/shell/qml_engine_confinement.h"
#include "app/shell/shell_qml_module.h"
#include "app/ui/design_tokens.h"
#include "bench/app/bench_application.h"
#include "core/net/curl_http_client.h"
#include "tests/app/ai/ask_ai_test_support.h"
#include "tests/core/ai/claude_sse.h"

namespace ls {
namespace {

using bench::application;

// The processor time this thread has used.
double threadMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// How long the endless answer takes to reach the app's bound.
constexpr auto kStreamingTime = std::chrono::seconds(12);

// The messages endpoint, answering every question with the piece over and over, evenly over
// kStreamingTime up to the app's bound, until the app hangs up (or far past any bound, so that a
// run without one still ends).
class EndlessProvider {
 public:
  explicit EndlessProvider(const std::string& piece) : piece_(test::claude_sse::delta(piece)), text_(piece.size()) {
    server_.Post("/v1/messages", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/event-stream", [this](std::size_t, httplib::DataSink& sink) {
        if (!sink.write(test::claude_sse::kStart.data(), test::claude_sse::kStart.size())) return false;
        const auto started = std::chrono::steady_clock::now();
        const auto perPiece = std::chrono::microseconds(kStreamingTime) * text_ / AiStreamingController::answerByteLimit;
        std::size_t pieces = 0;
        for (std::size_t sent = 0; sent < 64 * AiStreamingController::answerByteLimit && !stopping_; sent += piece_.size()) {
          std::this_thread::sleep_until(started + perPiece * pieces++);
          if (!sink.write(piece_.data(), piece_.size())) return false;
        }
        sink.write(test::claude_sse::kStop.data(), test::claude_sse::kStop.size());
        sink.done();
        return true;
      });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~EndlessProvider() {
    stopping_ = true;
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  std::string piece_;
  std::size_t text_;  // the piece's own text, without its event's framing
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
};

// The drawer's services, the controller on the real clocks, asking the provider with own keys.
void useProvider(test::FakeAskAiPanelServices& services, const std::string& provider) {
  services.askAiServices.articles[1] = Article{.id = 1, .title = "潮汐", .content = "潮水一天涨两次。"};
  auto& s = services.askAiServices.snapshot;
  s.claudeConfig.apiKey = "k";
  s.claudeConfig.baseUrl = provider;
  s.claudeSession = std::make_shared<CurlHttpClient>();
  s.decision = {AskAiRequestRoute::byok, AskAiAvailability::ready(), "127.0.0.1"};
}

void endlessAnswer(benchmark::State& state, const std::string& piece) {
  application();
  static const bool styled = [] {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    return true;
  }();
  (void)styled;
  DesignTokens tokens{nullptr};
  tokens.setReduceMotion(true);
  DesignTokens::setShared(&tokens);
  {
    QQmlEngine engine;
    confineQmlEngine(engine);
    registerShellQmlModule(engine);
    EndlessProvider provider(piece);
    test::FakeAskAiPanelServices services(true);
    useProvider(services, provider.base());
    AskAiViewModel view(services);
    view.setArticleId(1);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tindrel/AI/AskAiView.qml")));
    std::unique_ptr<QObject> made(
        component.createWithInitialProperties({{QStringLiteral("view"), QVariant::fromValue<QObject*>(&view)}}));
    auto* item = qobject_cast<QQuickItem*>(made.get());
    if (!item) {
      state.SkipWithError(component.errorString().toStdString().c_str());
      DesignTokens::setShared(nullptr);
      return;
    }
    QQuickWindow window;
    window.resize(540, 760);
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(540, 760));
    window.show();
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });

    double longestGap = 0;
    double longestWhileStreaming = 0;
    double longestBusy = 0;
    double longestBusyWhileStreaming = 0;
    double total = 0;
    std::size_t answered = 0;
    // One answer before the timed ones: the fonts, the view's components and the caches of a
    // window that has been on screen for a while.
    const auto answerOnce = [&] {
      services.askAiServices.conversations.clear();
      QElapsedTimer clock;
      clock.start();
      qint64 lastTick = 0;
      double lastBusy = threadMilliseconds();
      QTimer heartbeat;
      heartbeat.setTimerType(Qt::PreciseTimer);
      heartbeat.setInterval(5);
      QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double gap = double(now - lastTick) / 1e6;
        longestGap = std::max(longestGap, gap);
        if (services.controller().isStreaming()) longestWhileStreaming = std::max(longestWhileStreaming, gap);
        lastTick = now;
        const double busy = threadMilliseconds();
        longestBusy = std::max(longestBusy, busy - lastBusy);
        if (services.controller().isStreaming())
          longestBusyWhileStreaming = std::max(longestBusyWhileStreaming, busy - lastBusy);
        lastBusy = busy;
      });
      heartbeat.start();
      frames = 0;
      view.ask(QStringLiteral("潮水会停吗？"));
      while (services.controller().loading() || services.controller().isStreaming())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      // The stored answer takes the streaming text's place and is drawn.
      const qint64 stored = clock.nsecsElapsed();
      while (clock.nsecsElapsed() - stored < 300'000'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      total += double(stored) / 1e6;
      const auto& messages = services.askAiServices.conversations[1].messages;
      answered = messages.empty() ? 0 : messages.back().content.size();
    };
    answerOnce();
    longestGap = longestWhileStreaming = longestBusy = longestBusyWhileStreaming = total = 0;
    for (auto _ : state) answerOnce();
    state.counters["longest_gap_ms"] = longestGap;
    state.counters["streaming_gap_ms"] = longestWhileStreaming;
    state.counters["longest_busy_ms"] = longestBusy;
    state.counters["streaming_busy_ms"] = longestBusyWhileStreaming;
    state.counters["answer_kb"] = double(answered) / 1024;
    state.counters["frames"] = frames;
    state.counters["answer_ms"] = total / double(state.iterations());
    made.reset();
  }
  DesignTokens::setShared(nullptr);
}

void BM_AskAiDrawerEndlessParagraph(benchmark::State& state) { endlessAnswer(state, "潮水涨了又落，落了又涨，"); }
void BM_AskAiDrawerEndlessParagraphs(benchmark::State& state) {
  std::string paragraph;
  while (paragraph.size() < 900) paragraph += "潮水涨了又落，落了又涨，";
  endlessAnswer(state, paragraph + "\\n\\n");
}

BENCHMARK(BM_AskAiDrawerEndlessParagraph)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AskAiDrawerEndlessParagraphs)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace ls

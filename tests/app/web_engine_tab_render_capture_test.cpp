// The rendered-tab capture on hidden WebEngine pages, against pages served on loopback.

#include <stdexcept>
#include <string>
#include <vector>

#include <QTcpServer>
#include <QtConcurrent/QtConcurrent>
#include <gtest/gtest.h>

#include "app/capture/web_engine_tab_render_capture.h"
#include "import/capture/chrome_capture_error.h"
#include "import/capture/rendered_content_script.h"
#include "tests/app/support/loopback_http_server.h"
#include "tests/app/support/run_task.h"
#include "tests/support/test_paths.h"

namespace ls {
namespace {

// Records every wait of the capture and cuts it short, still letting the page's events run.
struct RecordingSleep {
  // The lengths asked for, in the order of the calls, not the time actually spent.
  std::vector<double> waits;

  // The function returned keeps a pointer to this object, so the recorder must outlive the capture
  // it is given to; the tests declare it first.
  EventLoopSleep sleep() {
    return [this](double seconds, std::stop_token stop) { return wait(this, seconds, std::move(stop)); };
  }
  // A static function and not a coroutine lambda: a coroutine copies its parameters into its
  // frame, but a lambda's captures stay in the lambda, which may be gone when the wait resumes.
  // The lambda in sleep() therefore only passes its values on.
  static QCoro::Task<void> wait(RecordingSleep* self, double seconds, std::stop_token stop) {
    self->waits.push_back(seconds);
    // Five milliseconds on the event loop whatever was asked for. A wait that returned at once
    // would leave the page no chance to load, and the stop token is handed on so that a cancelled
    // capture still ends.
    auto pause = sleepOnEventLoop(0.005, std::move(stop));
    co_await pause;
  }
};

// Runs a task that is expected to fail and gives the message of its ChromeCaptureError, checking
// the kind on the way. Any other exception comes back as a text that matches no expected message,
// so the comparison in the test fails and shows what was thrown.
std::string failureMessage(QCoro::Task<std::string> task) {
  try {
    std::rethrow_exception(test::failureOf(std::move(task)));
  } catch (const ChromeCaptureError& error) {
    EXPECT_EQ(error.kind(), ChromeCaptureError::Kind::automationFailed);
    return error.message();
  } catch (const std::exception& error) {
    return std::string("unexpected: ") + error.what();
  } catch (...) {
    return "no failure";
  }
}

// The markup holds the sentence only as a string inside the script. Finding it within a paragraph
// element therefore proves that the script had run when the page was read.
const char* const renderedPage = R"(<!DOCTYPE html><html><head><title>Rendered</title></head><body>
<main id="app"></main>
<script>
  var paragraph = document.createElement("p");
  paragraph.textContent = "written by the page's script";
  document.getElementById("app").appendChild(paragraph);
</script>
</body></html>)";

// Answers an unstable ChatGPT capture until the given read, counted in the tab.
std::string unstableUntil(int stableRead) {
  // The counter sits on the page's window object, so it lasts from one read to the next within a
  // load. With 2, the first read has 1 < 2 and carries the unstable markers, and the second has 2
  // < 2, which is false, and carries none. The result is encoded because the capture decodes what
  // a script returns.
  return R"((function () {
  window.reads = (window.reads || 0) + 1;
  var unstable = window.reads < )" +
         std::to_string(stableRead) + R"(;
  var markers = unstable ? ' data-ls-capture-completeness="incomplete" data-ls-capture-reason="unstable"' +
      ' data-ls-capture-stability="unstable"' : "";
  return encodeURIComponent('<article data-larkspan-source="chatgpt"' + markers + '>read ' + window.reads +
      '</article>');
})())";
}

TEST(WebEngineTabRenderCapture, ReadsThePageAfterItsScriptsRanWithTheBundledScript) {
  test::LoopbackHttpServer server;
  server.route("/article", {200, renderedPage, {}, false});
  WebEngineTabRenderCapture capture;
  const std::string script = loadRenderedContentScript(test::bundleContentsDir() / "Resources", {});

  // The address has spaces before it and a line break after it, as a pasted one may; the capture
  // trims both.
  const std::string html = test::runTask(capture.captureRenderedContentAsync("  " + server.url("/article") + "\n", script));
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(html.find("<p>written by the page's script</p>"), std::string::npos);
  EXPECT_NE(html.find("<title>Rendered</title>"), std::string::npos);
  // The page's script is dropped from the result although what it wrote is kept, and an ordinary
  // page gets no source marker.
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("data-larkspan-source"), std::string::npos);

  // A page answered with an error status is still read, as a browser tab shows it.
  server.route("/gone", {404, "<p>gone for good</p>", {}, false});
  EXPECT_NE(test::runTask(capture.captureRenderedContentAsync(server.url("/gone"), script)).find("gone for good"),
            std::string::npos);
}

TEST(WebEngineTabRenderCapture, RereadsAnUnstableCaptureAtMostThreeTimes) {
  test::LoopbackHttpServer server;
  server.route("/chat", {200, "<p>chat</p>", {}, false});
  // Stable at read 1: no wait. Stable at read 2: one wait of 0.3. Stable only at read 9: the
  // capture stops after three reads and two waits and returns the third result with its markers
  // still on it, which is not treated as a failure.
  const struct {
    int stableRead;
    std::string content;
    std::vector<double> retryWaits;
  } cases[] = {
      {1, R"(<article data-larkspan-source="chatgpt">read 1</article>)", {}},
      {2, R"(<article data-larkspan-source="chatgpt">read 2</article>)", {0.3}},
      {9,
       R"(<article data-larkspan-source="chatgpt" data-ls-capture-completeness="incomplete" )"
       R"(data-ls-capture-reason="unstable" data-ls-capture-stability="unstable">read 3</article>)",
       {0.3, 0.3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stableRead);
    RecordingSleep sleep;
    // Five seconds to load, with a poll every 0.05. The interval must differ from the 0.3 of the
    // re-reads, or the two could not be told apart below.
    WebEngineTabRenderCapture capture(5, 0.05, sleep.sleep());
    EXPECT_EQ(test::runTask(capture.captureRenderedContentAsync(server.url("/chat"), unstableUntil(c.stableRead))),
              c.content);
    // Polls wait the poll interval; re-reads wait the fixed 0.3 seconds.
    std::vector<double> retries;
    // Comparing doubles exactly works here because the interval is passed through unchanged, never
    // calculated.
    for (double wait : sleep.waits)
      if (wait != 0.05) retries.push_back(wait);
    EXPECT_EQ(retries, c.retryWaits);
  }
}

TEST(WebEngineTabRenderCapture, OpensOnlyWebAddresses) {
  WebEngineTabRenderCapture capture;
  // Blank text counts as empty once trimmed and has its own message. The last address has an
  // accepted scheme but no host, so the scheme alone is not enough.
  const struct {
    std::string url;
    std::string message;
  } cases[] = {
      {" \n\t", "chrome_tab_render_empty_url"},
      {"file:///etc/passwd", "chrome_tab_render_unsupported_url"},
      {"javascript:alert(1)", "chrome_tab_render_unsupported_url"},
      {"data:text/html,<p>x</p>", "chrome_tab_render_unsupported_url"},
      {"chrome://settings", "chrome_tab_render_unsupported_url"},
      {"http://", "chrome_tab_render_unsupported_url"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(failureMessage(capture.captureRenderedContentAsync(c.url, "document.title")), c.message);
  }
}

TEST(WebEngineTabRenderCapture, LoadFailuresTimeoutsAndScriptErrors) {
  test::LoopbackHttpServer server;
  server.route("/slow", {200, "", {}, true});
  server.route("/page", {200, "<p>page</p>", {}, false});
  server.route("/to-file", {302, "", "Location: file:///etc/passwd\r\n", false});
  // A port that was free a moment ago refuses the connection.
  QTcpServer closed;
  // Listening without a port number lets the system pick a free one, which is read before the
  // socket is closed again.
  closed.listen(QHostAddress::LocalHost);
  const std::string refused = "http://127.0.0.1:" + std::to_string(closed.serverPort()) + "/";
  closed.close();

  WebEngineTabRenderCapture capture;
  EXPECT_EQ(failureMessage(capture.captureRenderedContentAsync(refused, "document.title")),
            "chrome_tab_render_load_failed: connection_102");
  // A redirect to a local file is refused (by the engine itself, before the page's policy).
  const std::string redirected = failureMessage(capture.captureRenderedContentAsync(server.url("/to-file"), "1"));
  // Only the prefix is compared, since the engine decides at which stage it refuses and so which
  // message results.
  EXPECT_EQ(redirected.rfind("chrome_tab_render_", 0), 0u) << redirected;
  // An exception in the script reaches the caller as the error's own text, name included, after
  // the fixed code.
  EXPECT_EQ(failureMessage(capture.captureRenderedContentAsync(server.url("/page"), "(function () { throw new Error('no'); })()")),
            "chrome_tab_render_script_failed: Error: no");

  // No time to load: the first check already fails, naming the state it saw.
  WebEngineTabRenderCapture impatient(0, 0.3, sleepOnEventLoop);
  EXPECT_EQ(failureMessage(impatient.captureRenderedContentAsync(server.url("/slow"), "document.title")),
            "chrome_tab_render_timeout: readyState=loading");
}

TEST(WebEngineTabRenderCapture, BlockingCallsComeFromWorkerThreadsOnly) {
  test::LoopbackHttpServer server;
  server.route("/page", {200, "<title>Blocking</title>", {}, false});
  WebEngineTabRenderCapture capture;
  const std::string url = server.url("/page");
  // The blocking call waits on a worker while this thread goes on running events. The page needs
  // those events to load, so waiting for the future here without running them would never end.
  QFuture<std::string> future =
      QtConcurrent::run([&] { return capture.captureRenderedContent(url, "encodeURIComponent(document.title)"); });
  test::processEventsUntil([&] { return future.isFinished(); });
  EXPECT_EQ(future.result(), "Blocking");
  // The same call from the thread that runs the events throws at once, as it would otherwise block
  // the very loop it waits for.
  EXPECT_THROW(capture.captureRenderedContent(url, "document.title"), std::logic_error);
}

}  // namespace
}  // namespace ls

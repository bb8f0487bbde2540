// Workers reach the web engine's parts through hand-offs to the application's thread. Once the
// application quits, that thread serves none of them (it waits for the workers at exit): a worker
// waiting for one gives up, whatever its own stop, instead of holding the exit for ever.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>

#include "app/services/lazy_article_extractor.h"
#include "app/services/lazy_tab_render_capture.h"
#include "import/watchdog/cancellation_error.h"

namespace ls {
namespace {

struct HandOff {
  const char* name;
  // Calls the part from a worker, with no stop of the worker's own.
  std::function<void(std::stop_token quitting)> call;
  friend void PrintTo(const HandOff& row, std::ostream* out) { *out << row.name; }
};

class WebEngineHandOff : public ::testing::TestWithParam<HandOff> {};

// This thread, the application's, does not turn its event loop: as after quitting.
TEST_P(WebEngineHandOff, AWorkerWaitingForTheApplicationsThreadGivesUpWhenTheAppQuits) {
  std::stop_source quitting;
  auto worker = std::async(std::launch::async, [&] { GetParam().call(quitting.get_token()); });
  quitting.request_stop();
  ASSERT_EQ(worker.wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "the worker still waits for the application's thread";
  EXPECT_THROW(worker.get(), CancellationError);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, WebEngineHandOff,
    ::testing::Values(HandOff{"ArticleExtractor",
                              [](std::stop_token quitting) {
                                LazyArticleExtractor extractor(quitting);
                                (void)extractor.extract("<p>正文</p>", std::nullopt);
                              }},
                      HandOff{"RenderedTabCapture",
                              [](std::stop_token quitting) {
                                LazyTabRenderCapture capture(quitting);
                                (void)capture.captureRenderedContent("https://example.com/a", "");
                              }}),
    [](const ::testing::TestParamInfo<HandOff>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ls

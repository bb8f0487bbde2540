// Workers reach the web engine's parts through hand-offs to the application's thread. Once the
// application quits, that thread serves none of them (it waits for the workers at exit): a worker
// waiting for one gives up, whatever its own stop, instead of holding the exit for ever. What the
// application's thread throws reaches the worker, and a worker that asks while another's hand-off
// waits is held by no lock: its own stop ends its wait.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>

#include <QCoreApplication>

#include <atomic>
#include <stdexcept>

#include "app/services/application_thread_hand_off.h"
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

// Turns this thread's event loop, as the application's thread does, until the worker is done.
template <class T>
T served(std::future<T>& worker) {
  while (worker.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return worker.get();
}

TEST(ApplicationThreadHandOff, AFailureOnTheApplicationsThreadReachesTheWaitingWorker) {
  auto worker = std::async(std::launch::async, [] {
    return callOnApplicationThread<int>(
        *QCoreApplication::instance(), []() -> int { throw std::runtime_error("no web engine"); }, {});
  });
  try {
    served(worker);
    FAIL() << "the worker got no failure";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "no web engine");
  }
}

TEST(ApplicationThreadHandOff, APartIsMadeOnceAndNoWorkerWaitsOnAnothersHandOff) {
  MadeOnApplicationThread<int> part;
  std::atomic<int> made{0};
  const auto make = [&made] { return 40 + ++made; };
  // The first worker's hand-off waits: this thread serves nothing yet.
  auto first = std::async(std::launch::async, [&] { return part.get(*QCoreApplication::instance(), make, {}); });
  std::stop_source stopped;
  auto second = std::async(std::launch::async, [&] {
    return part.get(*QCoreApplication::instance(), make, stopped.get_token());
  });
  stopped.request_stop();
  ASSERT_EQ(second.wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "the second worker waits for the first one's hand-off";
  EXPECT_THROW(second.get(), CancellationError);
  EXPECT_EQ(served(first), 41);
  EXPECT_EQ(part.get(*QCoreApplication::instance(), make, {}), 41);
  EXPECT_EQ(made, 1);
}

TEST(ApplicationThreadHandOff, AMakingThatFailedIsTriedAgainByTheNextWorker) {
  MadeOnApplicationThread<int> part;
  std::atomic<int> attempts{0};
  const auto make = [&attempts]() -> int {
    if (++attempts == 1) throw std::runtime_error("not yet");
    return 7;
  };
  auto failing = std::async(std::launch::async, [&] { return part.get(*QCoreApplication::instance(), make, {}); });
  EXPECT_THROW(served(failing), std::runtime_error);
  auto next = std::async(std::launch::async, [&] { return part.get(*QCoreApplication::instance(), make, {}); });
  EXPECT_EQ(served(next), 7);
  EXPECT_EQ(attempts, 2);
}

}  // namespace
}  // namespace ls

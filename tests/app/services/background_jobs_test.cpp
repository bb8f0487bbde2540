// The long background work of the service object: on threads of its own below the interface's
// priority, and stopped at quit and before complete data removal without waiting for the AI
// provider's answer.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include <QCoreApplication>
#include <QMetaObject>

#include "app/services/ai_settings.h"
#include "app/services/app_services.h"
#include "app/services/background_jobs.h"
#include "core/net/curl_http_client.h"
#include "core/storage/article_store.h"
#include "tests/app/services/service_test_support.h"
#include "tests/app/support/run_task.h"
#include "tests/core/ai/loopback_ai_server.h"

namespace ls {
namespace {

int niceness() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }

TEST(BackgroundJobsTest, JobsRunBelowTheCallersPriorityAndNoneStartsOnceStopped) {
  BackgroundJobs jobs;
  int jobNiceness = niceness();
  std::stop_token seen;
  jobs.start([&](std::stop_token stop) {
    jobNiceness = niceness();
    seen = stop;
  });
  jobs.stop();
  EXPECT_GT(jobNiceness, niceness());
  EXPECT_TRUE(seen.stop_requested());
  bool ranLate = false;
  jobs.start([&](std::stop_token) { ranLate = true; });
  jobs.stop();
  EXPECT_FALSE(ranLate);
}

// An AI provider that takes every scoring request and answers none until released.
class HeldProvider : public test::LoopbackAiServer {
 public:
  HeldProvider() {
    server().Post("/v1/messages", [this](const httplib::Request&, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        ++received_;
      }
      changed_.notify_all();
      waitForRelease();
      std::lock_guard lock(mutex_);
      ++answered_;
      res.status = 503;
    });
    start();
  }
  // False when they did not come within the safety limit.
  bool waitForRequests(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return received_ >= count; });
  }
  int answered() {
    std::lock_guard lock(mutex_);
    return answered_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int received_ = 0;
  int answered_ = 0;
};

struct StopCase {
  const char* name;
  // Stops the automatic work of the services in the way under test.
  std::function<void(std::unique_ptr<AppServices>&)> stop;
  friend void PrintTo(const StopCase& row, std::ostream* out) { *out << row.name; }
};

class StartUpJobsStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(StartUpJobsStop, WithoutWaitingForTheProvidersAnswer) {
  HeldProvider provider;
  test::TempDir folder;
  auto dependencies = test::hermeticDependencies(folder);
  auto session = std::make_shared<CurlHttpClient>();
  dependencies.claudeSession = session;
  const std::weak_ptr<HttpClient> held = session;
  session.reset();
  auto services = std::make_unique<AppServices>(std::move(dependencies));
  ClaudeConfig config;
  config.apiKey = "sk-test";
  config.baseUrl = provider.base();
  saveClaudeConfig(services->graph(), config);
  for (int i = 0; i < 6; ++i) {
    ArticleStore::CreateInput input;
    input.title = "文章 " + std::to_string(i);
    input.sourceUrl = "https://news.example/" + std::to_string(i);
    input.content = "利率与债券";
    services->graph().articles->create(input);
  }
  // The graph's own holds of the session; every running call holds one more.
  const long graphHolds = held.use_count();

  services->scheduleMaintenanceJobs();
  ASSERT_TRUE(provider.waitForRequests(4));
  GetParam().stop(services);

  EXPECT_EQ(provider.answered(), 0);
  if (services) {
    EXPECT_EQ(held.use_count(), graphHolds);
  } else {
    EXPECT_TRUE(held.expired());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, StartUpJobsStop,
    ::testing::Values(StopCase{"ServiceObjectDestroyed", [](std::unique_ptr<AppServices>& services) { services.reset(); }},
                      StopCase{"ApplicationQuits",
                               [](std::unique_ptr<AppServices>&) {
                                 QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit",
                                                           Qt::DirectConnection);
                               }},
                      StopCase{"CompleteDataRemovalPrepared",
                               [](std::unique_ptr<AppServices>& services) {
                                 test::runTask(services->prepareForCompleteDataRemoval());
                               }}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ls

// Ask AI in the application as the program builds it, over a keyring whose answers wait until
// the test lets them through: the interface thread never asks the keyring, the keys are
// read once for the run, and a saved key is the one the next question sends.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "app/ai/ai_floating_panel_model.h"
#include "app/services/askai/ai_streaming_controller.h"
#include "app/ai/ask_ai_view_model.h"
#include "app/services/app_services.h"
#include "app/services/service_graph_builder.h"
#include "app/services/service_locations.h"
#include "app/shell/app_services_shell.h"
#include "core/channel/distribution_channel.h"
#include "core/ai/claude_config.h"
#include "core/ai/secret_store.h"
#include "core/defaults/user_defaults.h"
#include "core/storage/article_store.h"
#include "core/storage/settings_store.h"
#include "tests/app/support/run_task.h"
#include "tests/app/support/temporary_home.h"
#include "tests/core/ai/claude_sse.h"
#include "tests/core/ai/loopback_ai_server.h"

namespace ls {
namespace {

using namespace test::claude_sse;

// A keyring that answers only once the test opens it. A read on the interface thread is counted
// and answered at once, so that the fault fails the test instead of hanging it.
class GatedKeyring final : public SecretStore {
 public:
  std::optional<std::string> read(const std::string& key) override {
    std::unique_lock lock(mutex_);
    ++reads_;
    if (std::this_thread::get_id() == interfaceThread_) {
      ++interfaceThreadReads_;
    } else {
      opened_.wait(lock, [this] { return open_; });
    }
    const auto found = values_.find(key);
    return found == values_.end() ? std::nullopt : std::optional(found->second);
  }
  void write(const std::string& key, const std::string& value) override {
    std::lock_guard lock(mutex_);
    values_[key] = value;
  }
  void remove(const std::string& key) override {
    std::lock_guard lock(mutex_);
    values_.erase(key);
  }

  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  int reads() {
    std::lock_guard lock(mutex_);
    return reads_;
  }
  int interfaceThreadReads() {
    std::lock_guard lock(mutex_);
    return interfaceThreadReads_;
  }

 private:
  const std::thread::id interfaceThread_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
  std::map<std::string, std::string> values_;
  int reads_ = 0;
  int interfaceThreadReads_ = 0;
};

TEST(AskAiKeyringReadsTest, TheInterfaceThreadNeverWaitsOnTheKeyringAndTheKeysAreReadOncePerRun) {
  test::TemporaryHome home;
  test::LoopbackAiServer server;
  server.server().Post("/p/v1/messages", [&server](const httplib::Request& req, httplib::Response& res) {
    server.record(req);
    test::LoopbackAiServer::streamPieces(res, {kStart, delta("答。"), kStop});
  });
  server.start();

  auto keyring = std::make_shared<GatedKeyring>();
  keyring->write("claude_api_key", "sk-first");
  // Whatever happens below, no worker stays waiting on the keyring after the test.
  const std::shared_ptr<void> openAtEnd(nullptr, [keyring](void*) { keyring->open(); });

  // The application's wiring in a home of the test's own; only the keyring is the test's.
  ApplicationGraphOptions options;
  options.dataDirectory = ServiceLocations::dataDirectory();
  options.chromeBridgeSocketPath = home.path() / "chrome-bridge.sock";
  options.secrets = keyring;
  AppServicesShell shell(std::make_unique<AppServices>(buildApplicationServiceGraph(std::move(options))),
                         UserDefaults::shared(DistributionChannel::current().bundleIdentifier()));
  AppServices& services = shell.services();
  services.graph().settings->set("claude_base_url", server.base() + "/p");
  ArticleStore::CreateInput input;
  input.title = "标题";
  input.content = "正文。";
  const Article article = services.graph().articles->create(input);

  AiFloatingPanelModel& panel = *shell.aiPanel();
  panel.setArticleId(article.id);
  AskAiViewModel& view = *panel.view();
  view.appeared();
  // The keys are still being read: nothing is offered yet, and the window goes on.
  EXPECT_FALSE(view.cachedAvailability().has_value());
  EXPECT_FALSE(view.canSend());

  keyring->open();
  ASSERT_TRUE(test::waitUntil([&] { return view.cachedAvailability() && view.cachedAvailability()->isReady; }));
  const int readsOfTheRun = keyring->reads();

  const auto askAndWait = [&](const char* question, int messages) {
    view.ask(QString::fromUtf8(question));
    return test::waitUntil(
        [&] { return view.messages()->count() == messages && !services.aiStreaming().loading(); });
  };
  ASSERT_TRUE(askAndWait("讲了什么？", 2));
  ASSERT_TRUE(askAndWait("还有呢？", 4));
  EXPECT_EQ(keyring->reads(), readsOfTheRun);

  // A save reaches the keyring and the next question, without another read.
  ClaudeConfig config = test::runTask(services.claudeConfig());
  config.apiKey = "sk-second";
  test::runTask(services.saveClaudeConfig(config));
  ASSERT_TRUE(askAndWait("再问一次", 6));
  EXPECT_EQ(keyring->reads(), readsOfTheRun);

  const auto seen = server.seen();
  ASSERT_EQ(seen.size(), 3u);
  const auto key = [](const test::LoopbackAiServer::Seen& request) {
    const auto found = request.headers.find("x-api-key");
    return found == request.headers.end() ? std::string() : found->second;
  };
  EXPECT_EQ(key(seen[0]), "sk-first");
  EXPECT_EQ(key(seen[1]), "sk-first");
  EXPECT_EQ(key(seen[2]), "sk-second");
  EXPECT_EQ(keyring->interfaceThreadReads(), 0);
}

}  // namespace
}  // namespace ls

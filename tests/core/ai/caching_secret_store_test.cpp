#include "core/ai/caching_secret_store.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

namespace ls {
namespace {

// The keyring: secrets in memory, its reads counted, and an answer that may be held back until
// released.
class CountingKeyring final : public SecretStore {
 public:
  std::optional<std::string> read(const std::string& key) override {
    {
      std::lock_guard lock(mutex_);
      ++reads;
    }
    auto answer = memory.read(key);
    std::unique_lock lock(mutex_);
    if (holdReads) {
      held = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !holdReads; });
    }
    return answer;
  }
  void write(const std::string& key, const std::string& value) override { memory.write(key, value); }
  void remove(const std::string& key) override { memory.remove(key); }

  void waitUntilHeld() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return held; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    holdReads = false;
    changed_.notify_all();
  }

  InMemorySecretStore memory;
  int reads = 0;
  bool holdReads = false;
  bool held = false;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

TEST(CachingSecretStoreTest, AsksTheKeyringOncePerKeyAndKeepsWhatIsWrittenThroughIt) {
  auto keyring = std::make_shared<CountingKeyring>();
  keyring->memory.write("claude_api_key", "sk-1");
  CachingSecretStore store(keyring);

  EXPECT_EQ(store.read("claude_api_key"), "sk-1");
  EXPECT_EQ(store.read("claude_api_key"), "sk-1");
  EXPECT_EQ(store.read("ai_proxy_bearer_token"), std::nullopt);
  EXPECT_EQ(store.read("ai_proxy_bearer_token"), std::nullopt);
  EXPECT_EQ(keyring->reads, 2);

  store.write("claude_api_key", "sk-2");
  store.write("claude_auth_token", "token");
  store.remove("ai_proxy_bearer_token");
  EXPECT_EQ(store.read("claude_api_key"), "sk-2");
  EXPECT_EQ(store.read("claude_auth_token"), "token");
  EXPECT_EQ(store.read("ai_proxy_bearer_token"), std::nullopt);
  EXPECT_EQ(keyring->reads, 2);
  EXPECT_EQ(keyring->memory.read("claude_api_key"), "sk-2");
}

TEST(CachingSecretStoreTest, AFailureIsNotKeptAndTheNextReadAsksAgain) {
  auto keyring = std::make_shared<CountingKeyring>();
  keyring->memory.write("claude_api_key", "sk-1");
  CachingSecretStore store(keyring);

  keyring->memory.setUnavailable(true);
  EXPECT_THROW(store.read("claude_api_key"), SecretStoreError);
  keyring->memory.setUnavailable(false);
  EXPECT_EQ(store.read("claude_api_key"), "sk-1");
  EXPECT_EQ(keyring->reads, 2);

  // What a failed write left in the keyring is asked again.
  keyring->memory.setUnavailable(true);
  EXPECT_THROW(store.write("claude_api_key", "sk-2"), SecretStoreError);
  keyring->memory.setUnavailable(false);
  EXPECT_EQ(store.read("claude_api_key"), "sk-1");
  EXPECT_EQ(keyring->reads, 3);
}

TEST(CachingSecretStoreTest, AnAnswerOvertakenByAWriteIsNotKept) {
  auto keyring = std::make_shared<CountingKeyring>();
  keyring->memory.write("claude_api_key", "sk-old");
  keyring->holdReads = true;
  CachingSecretStore store(keyring);

  std::optional<std::string> answered;
  std::thread reader([&] { answered = store.read("claude_api_key"); });
  keyring->waitUntilHeld();
  store.write("claude_api_key", "sk-new");
  keyring->release();
  reader.join();

  // The read in flight answers what the keyring held when asked; the write wins afterwards.
  EXPECT_EQ(answered, "sk-old");
  EXPECT_EQ(store.read("claude_api_key"), "sk-new");
}

}  // namespace
}  // namespace ls

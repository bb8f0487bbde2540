/*
 * Runs CachingSecretStore over a fake keyring that counts its calls, fails on demand and can hold
 * a read open. Most expectations turn on the keyring's read count, which shows whether an answer
 * came from the cache or from the keyring. The cases follow a cached value or absence, an ordinary
 * failure, a missing keyring, and a write that lands while a read is still in flight.
 */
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
      // Counted before failIfAsked(), so a read that throws still adds to the total the tests
      // compare.
      std::lock_guard lock(mutex_);
      ++reads;
    }
    failIfAsked();
    // Taken before the hold below, so a write made while the read is held cannot change what this
    // read returns.
    auto answer = memory.read(key);
    std::unique_lock lock(mutex_);
    if (holdReads) {
      held = true;
      changed_.notify_all();
      // The wait gives up mutex_, which lets release() take it and clear holdReads.
      changed_.wait(lock, [this] { return !holdReads; });
    }
    return answer;
  }
  void write(const std::string& key, const std::string& value) override {
    ++writes;
    // Throws before memory changes: a failed write counts as an attempt but leaves the old value
    // in place.
    failIfAsked();
    memory.write(key, value);
  }
  void remove(const std::string& key) override {
    failIfAsked();
    memory.remove(key);
  }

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
  std::optional<SecretStoreError::Kind> failing;
  int reads = 0;
  int writes = 0;
  bool holdReads = false;
  bool held = false;

 private:
  void failIfAsked() const {
    if (failing) throw SecretStoreError(*failing, "the keyring failed");
  }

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
  // Four reads over two keys cost two keyring reads, so an absent secret is remembered just like a
  // present one.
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

  keyring->failing = SecretStoreError::Kind::failed;
  EXPECT_THROW(store.read("claude_api_key"), SecretStoreError);
  keyring->failing.reset();
  EXPECT_EQ(store.read("claude_api_key"), "sk-1");
  // The failed read is the first and the retry the second; a cached failure would have left the
  // count at 1.
  EXPECT_EQ(keyring->reads, 2);

  // What a failed write left in the keyring is asked again.
  keyring->failing = SecretStoreError::Kind::failed;
  EXPECT_THROW(store.write("claude_api_key", "sk-2"), SecretStoreError);
  keyring->failing.reset();
  EXPECT_EQ(store.read("claude_api_key"), "sk-1");
  EXPECT_EQ(keyring->reads, 3);
  // Kind::failed concerns one call; only Kind::unavailable makes the store treat the keyring as
  // gone.
  EXPECT_FALSE(store.knownUnavailable());
}

// A missing keyring is asked once: every later read and removal fails at once, so that callers
// fall back to the environment and the credentials file without waiting for it again; a save asks
// again, and one that goes through brings the keyring back.
TEST(CachingSecretStoreTest, AMissingKeyringIsAskedOnceUntilAWriteFindsItAgain) {
  auto keyring = std::make_shared<CountingKeyring>();
  CachingSecretStore store(keyring);
  keyring->failing = SecretStoreError::Kind::unavailable;
  EXPECT_THROW(store.read("claude_api_key"), SecretStoreError);
  EXPECT_TRUE(store.knownUnavailable());
  // One unavailable answer covers keys that were never asked for, not just the one that met it.
  for (const char* key : {"claude_api_key", "claude_auth_token", "claude_secondary_api_key", "ai_proxy_bearer_token"}) {
    try {
      store.read(key);
      ADD_FAILURE() << key << " read without a keyring";
    } catch (const SecretStoreError& error) {
      EXPECT_EQ(error.kind(), SecretStoreError::Kind::unavailable);
      // The fake throws a different text, so this message shows that the error came from the
      // store.
      EXPECT_EQ(std::string(error.what()), keyringUnavailableMessage());
    }
  }
  EXPECT_THROW(store.remove("claude_api_key"), SecretStoreError);
  EXPECT_EQ(keyring->reads, 1);

  EXPECT_THROW(store.write("claude_api_key", "sk-1"), SecretStoreError);
  EXPECT_EQ(keyring->writes, 1);
  keyring->failing.reset();
  store.write("claude_api_key", "sk-1");
  EXPECT_FALSE(store.knownUnavailable());
  EXPECT_EQ(store.read("claude_auth_token"), std::nullopt);
  // One read before the keyring came back and one after it.
  EXPECT_EQ(keyring->reads, 2);
}

TEST(CachingSecretStoreTest, AnAnswerOvertakenByAWriteIsNotKept) {
  auto keyring = std::make_shared<CountingKeyring>();
  keyring->memory.write("claude_api_key", "sk-old");
  keyring->holdReads = true;
  CachingSecretStore store(keyring);

  std::optional<std::string> answered;
  std::thread reader([&] { answered = store.read("claude_api_key"); });
  // Without this wait the write could come first, and the read would then pick up the new value.
  keyring->waitUntilHeld();
  store.write("claude_api_key", "sk-new");
  keyring->release();
  // Joining first makes it sound to look at answered, which the reader thread writes without a
  // lock.
  reader.join();

  // The read in flight answers what the keyring held when asked; the write wins afterwards.
  EXPECT_EQ(answered, "sk-old");
  EXPECT_EQ(store.read("claude_api_key"), "sk-new");
}

}  // namespace
}  // namespace ls

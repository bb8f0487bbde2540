#pragma once

// Where AI keys and tokens are kept: the system keyring in the app (app/secrets), never the
// settings table, a log or a screen. Calls block (the keyring is another process); make them from
// a worker thread.

#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ls {

class SecretStoreError : public std::runtime_error {
 public:
  enum class Kind {
    unavailable,  // no keyring is reachable (none installed, no session bus, locked and refused)
    failed,       // the keyring answered with an error
  };
  SecretStoreError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const noexcept { return kind_; }

 private:
  Kind kind_;
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The secret stored under the key; nothing when there is none. Throws SecretStoreError.
  virtual std::optional<std::string> read(const std::string& key) = 0;
  // Throws SecretStoreError; the earlier secret then stays.
  virtual void write(const std::string& key, const std::string& value) = 0;
  // Removing a key that holds nothing succeeds. Throws SecretStoreError.
  virtual void remove(const std::string& key) = 0;
  // Whether the store has found that no keyring is there, so that reads fail at once.
  virtual bool knownUnavailable() const { return false; }
};

// Secrets in memory, for tests and for a run without a keyring. Thread-safe.
class InMemorySecretStore final : public SecretStore {
 public:
  std::optional<std::string> read(const std::string& key) override;
  void write(const std::string& key, const std::string& value) override;
  void remove(const std::string& key) override;
  bool knownUnavailable() const override;

  // Every call throws SecretStoreError unavailable while set (a test's missing keyring).
  void setUnavailable(bool unavailable);

 private:
  void checkLocked() const;

  mutable std::mutex mutex_;
  std::map<std::string, std::string> values_;
  bool unavailable_ = false;
};

// The texts shown when the keyring keeps no key: none is reachable (or it stays locked); one is,
// but it has no collection that lasts to store into; it answered the action ("保存", "读取",
// "删除") with an error. Each names the other ways the app reads a key: the environment
// variables and the local credentials file.
std::string keyringUnavailableMessage();
std::string keyringWithoutCollectionMessage();
std::string keyringFailedMessage(std::string_view action);
// Said once the keyring has been found missing: keys are read from the other sources for the run.
std::string keyringMissingNotice();

}  // namespace ls

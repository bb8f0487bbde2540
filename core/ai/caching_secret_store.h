#pragma once

// A secret store that asks the one it wraps (the keyring) at most once per key for the run: an
// answer, "nothing stored" included, is kept, and every write or removal through it keeps the
// new value. A failed read is not kept, so the next read asks again; but once the keyring is
// found missing (a call failed as unavailable), reads and removals fail at once for the rest of
// the run, so that each caller falls back to the other sources without waiting for a keyring
// that is not there, and that is logged once. A write still asks: the user may have started the
// keyring meanwhile, and a write that succeeds makes it count as there again. Thread-safe; reads
// of different callers of one key wait for one answer.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/ai/secret_store.h"

namespace ls {

class CachingSecretStore final : public SecretStore {
 public:
  explicit CachingSecretStore(std::shared_ptr<SecretStore> keyring);

  std::optional<std::string> read(const std::string& key) override;
  void write(const std::string& key, const std::string& value) override;
  void remove(const std::string& key) override;
  bool knownUnavailable() const override;

 private:
  void noteUnavailable(const SecretStoreError& error);
  void throwIfKnownUnavailable() const;
  void keep(const std::string& key, std::optional<std::string> value);
  void forget(const std::string& key);

  std::shared_ptr<SecretStore> keyring_;
  // Held while the keyring is asked, so that callers after the first find its answer.
  std::mutex readMutex_;
  mutable std::mutex mutex_;
  std::map<std::string, std::optional<std::string>> kept_;
  // Counts the writes and removals: an answer read before one of them is not kept.
  std::uint64_t changes_ = 0;
  bool unavailable_ = false;  // under mutex_
};

}  // namespace ls

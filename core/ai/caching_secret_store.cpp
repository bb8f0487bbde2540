/*
 * Keeps secret values in memory in front of a slower store and remembers when that store cannot be
 * reached. A read looks in the map, then takes the read lock, looks again and only then asks the
 * wrapped store. Writes and removals go to the wrapped store first and update the map afterwards.
 * mutex_ guards the map, the change counter and the flag, and is not held during a call to the
 * wrapped store.
 */
#include "core/ai/caching_secret_store.h"

#include <utility>

#include "core/log/log.h"

namespace ls {

CachingSecretStore::CachingSecretStore(std::shared_ptr<SecretStore> keyring) : keyring_(std::move(keyring)) {}

std::optional<std::string> CachingSecretStore::read(const std::string& key) {
  // The outer optional says whether an answer is kept, the inner one is that answer. After a
  // removal the outer one is set and the inner one empty, so read() returns nothing without asking
  // again.
  const auto keptValue = [&]() -> std::optional<std::optional<std::string>> {
    std::lock_guard lock(mutex_);
    const auto found = kept_.find(key);
    if (found == kept_.end()) return std::nullopt;
    return found->second;
  };
  if (auto kept = keptValue()) return std::move(*kept);
  throwIfKnownUnavailable();
  // One lock serves all keys. Whoever waited here may find that the previous holder stored the
  // value or found the keyring missing, hence the two repeated checks.
  std::lock_guard reading(readMutex_);
  if (auto kept = keptValue()) return std::move(*kept);
  throwIfKnownUnavailable();
  // If the counter was 4 here and a write made it 5 meanwhile, the value read is still returned
  // but not kept.
  std::uint64_t changesBefore = 0;
  {
    std::lock_guard lock(mutex_);
    changesBefore = changes_;
  }
  std::optional<std::string> value;
  try {
    value = keyring_->read(key);
  } catch (const SecretStoreError& error) {
    noteUnavailable(error);
    throw;
  }
  std::lock_guard lock(mutex_);
  // A write while the keyring answered may have been stored after the answer was made.
  if (changes_ == changesBefore) kept_[key] = value;
  return value;
}

void CachingSecretStore::write(const std::string& key, const std::string& value) {
  try {
    keyring_->write(key, value);
  } catch (const SecretStoreError& error) {
    noteUnavailable(error);
    forget(key);
    throw;
  } catch (...) {
    forget(key);
    throw;
  }
  {
    std::lock_guard lock(mutex_);
    unavailable_ = false;
  }
  keep(key, value);
}

void CachingSecretStore::remove(const std::string& key) {
  throwIfKnownUnavailable();
  try {
    keyring_->remove(key);
  } catch (const SecretStoreError& error) {
    noteUnavailable(error);
    forget(key);
    throw;
  } catch (...) {
    forget(key);
    throw;
  }
  // Keeping an empty value, rather than erasing the entry, lets the next read answer "nothing
  // stored" from memory.
  keep(key, std::nullopt);
}

bool CachingSecretStore::knownUnavailable() const {
  std::lock_guard lock(mutex_);
  return unavailable_;
}

// Other kinds of failure leave the flag alone. Testing and setting it under one lock lets a single
// thread log the change, and the logging happens after the lock is released.
void CachingSecretStore::noteUnavailable(const SecretStoreError& error) {
  if (error.kind() != SecretStoreError::Kind::unavailable) return;
  {
    std::lock_guard lock(mutex_);
    if (unavailable_) return;
    unavailable_ = true;
  }
  logger("keyring").notice("the keyring is not available; for the rest of the run keys and tokens come from the "
                           "environment and the credentials file only");
}

void CachingSecretStore::throwIfKnownUnavailable() const {
  if (knownUnavailable()) throw SecretStoreError(SecretStoreError::Kind::unavailable, keyringUnavailableMessage());
}

void CachingSecretStore::keep(const std::string& key, std::optional<std::string> value) {
  std::lock_guard lock(mutex_);
  ++changes_;
  kept_[key] = std::move(value);
}

void CachingSecretStore::forget(const std::string& key) {
  // What a failed change left in the keyring is not known: the next read asks it.
  std::lock_guard lock(mutex_);
  ++changes_;
  kept_.erase(key);
}

}  // namespace ls

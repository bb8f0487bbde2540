#pragma once

// The secret store over the system keyring: the freedesktop Secret Service (GNOME Keyring,
// KeePassXC, …) spoken to directly where one is on the session bus (secret_service_client.h),
// else QtKeychain's other back ends (KDE's wallet), in the items QtKeychain writes either way.
// Every keyring call of the process runs on one thread with its own event loop, since QtKeychain's
// job queue is not meant to be driven from several threads; a caller on any other thread blocks
// until the keyring answers or the wait runs out (no nested event loop). Never falls back to
// storing a secret in clear text.

#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/ai/secret_store.h"

namespace ls {

class QtKeychainSecretStore final : public SecretStore {
 public:
  // Items are filed under the service name (the bundle identifier). A keyring that has not
  // answered within `answerTimeout` counts as unavailable.
  explicit QtKeychainSecretStore(QString service,
                                 std::chrono::milliseconds answerTimeout = std::chrono::seconds(20));
  ~QtKeychainSecretStore() override;
  QtKeychainSecretStore(const QtKeychainSecretStore&) = delete;
  QtKeychainSecretStore& operator=(const QtKeychainSecretStore&) = delete;

  std::optional<std::string> read(const std::string& key) override;
  void write(const std::string& key, const std::string& value) override;
  void remove(const std::string& key) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ls

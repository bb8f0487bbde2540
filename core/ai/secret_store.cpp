#include "core/ai/secret_store.h"

namespace ls {

std::string keyringUnavailableMessage() {
  return "系统密钥环不可用，API Key 和 Token 没有保存。请确认桌面的密钥环服务（如 GNOME Keyring 或 KWallet）"
         "已运行并解锁；也可以改用环境变量，或本地凭据文件 ~/.config/larkspan/ai-credentials.json。";
}

void InMemorySecretStore::checkLocked() const {
  if (unavailable_) throw SecretStoreError(SecretStoreError::Kind::unavailable, keyringUnavailableMessage());
}

std::optional<std::string> InMemorySecretStore::read(const std::string& key) {
  std::lock_guard lock(mutex_);
  checkLocked();
  const auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

void InMemorySecretStore::write(const std::string& key, const std::string& value) {
  std::lock_guard lock(mutex_);
  checkLocked();
  values_[key] = value;
}

void InMemorySecretStore::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  checkLocked();
  values_.erase(key);
}

void InMemorySecretStore::setUnavailable(bool unavailable) {
  std::lock_guard lock(mutex_);
  unavailable_ = unavailable;
}

}  // namespace ls

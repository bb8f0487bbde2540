/*
 * Builds the Chinese notices about keyring trouble and implements the in-memory secret store.
 * read(), write() and remove() follow one order: take the mutex, let checkLocked() throw if the
 * store is set unavailable, and only then touch the map.
 */
#include "core/ai/secret_store.h"

namespace ls {

namespace {

// Shared ending of three of the messages. It is converted to std::string where it is appended, as
// + does not join a string and a string_view.
constexpr std::string_view kOtherKeySources =
    "也可以不经密钥环提供：环境变量 ANTHROPIC_API_KEY 或 ANTHROPIC_AUTH_TOKEN（备援用 GLM_API_KEY），"
    "或本地凭据文件 ~/.config/larkspan/ai-credentials.json。";

}  // namespace

std::string keyringUnavailableMessage() {
  return "系统密钥环不可用，API Key 和 Token 没有保存。请确认桌面的密钥环服务（如 GNOME Keyring 或 KWallet）"
         "已运行并解锁；" + std::string(kOtherKeySources);
}

std::string keyringWithoutCollectionMessage() {
  return "系统密钥环里没有能长期保存密钥的钥匙串，API Key 和 Token 没有保存。可以在密钥环管理工具（如“密码和密钥”）"
         "中新建一个钥匙串并设为默认；" + std::string(kOtherKeySources);
}

std::string keyringFailedMessage(std::string_view action) {
  return "系统密钥环" + std::string(action) + "失败，密钥环服务报告了错误（详情见日志）。" + std::string(kOtherKeySources);
}

std::string keyringMissingNotice() {
  return "没有找到可用的系统密钥环，本次运行不再等待它：API Key 和 Token 改从环境变量 ANTHROPIC_API_KEY、"
         "ANTHROPIC_AUTH_TOKEN（备援用 GLM_API_KEY）和本地凭据文件 ~/.config/larkspan/ai-credentials.json 读取。"
         "启动密钥环服务后重新保存即可再存入密钥环。";
}

// The caller must already hold mutex_; locking it again here would deadlock, since std::mutex is
// not recursive.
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

bool InMemorySecretStore::knownUnavailable() const {
  std::lock_guard lock(mutex_);
  return unavailable_;
}

// The stored values stay in the map, so they can be read again once the flag is cleared.
void InMemorySecretStore::setUnavailable(bool unavailable) {
  std::lock_guard lock(mutex_);
  unavailable_ = unavailable;
}

}  // namespace ls

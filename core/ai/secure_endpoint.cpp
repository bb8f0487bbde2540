/*
 * Parses an address and judges it by scheme and host, returning nothing when it is acceptable and
 * otherwise a message that ends with the address.
 */
#include "core/ai/secure_endpoint.h"

#include "core/net/local_hosts.h"
#include "core/net/url.h"

namespace ls {

std::optional<std::string> secretEndpointProblem(std::string_view url) {
  const auto parsed = Url::parseEncodingInvalidCharacters(url);
  if (!parsed || !parsed->hasNonEmptyHost()) return "地址无效：" + std::string(url);
  const std::string scheme = parsed->lowercasedScheme().value_or("");
  if (scheme == "https") return std::nullopt;
  if (scheme == "http") {
    // Dereferencing host() relies on the non-empty host check above.
    if (isLoopbackHost(*parsed->host())) return std::nullopt;
    return "地址使用明文 http，密钥只会发往 https 地址或本机地址，请改用 https：" + std::string(url);
  }
  return "地址必须以 https:// 开头：" + std::string(url);
}

}  // namespace ls

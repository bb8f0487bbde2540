#include "core/ai/secure_endpoint.h"

#include "core/net/url.h"
#include "core/text/text.h"

namespace ls {

bool isLoopbackHost(std::string_view host) {
  std::string lower = text::asciiLower(host);
  if (lower.size() >= 2 && lower.front() == '[' && lower.back() == ']') lower = lower.substr(1, lower.size() - 2);
  if (lower == "localhost" || lower == "::1" || lower == "0:0:0:0:0:0:0:1") return true;
  if (!lower.starts_with("127.")) return false;
  // Four decimal parts, each 0 to 255.
  int parts = 0;
  std::size_t start = 0;
  while (start <= lower.size()) {
    const std::size_t dot = lower.find('.', start);
    const std::string_view part =
        std::string_view(lower).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    const auto value = text::parseInt64(part);
    if (part.empty() || part.size() > 3 || !value || *value < 0 || *value > 255 || part.front() == '+' ||
        part.front() == '-') {
      return false;
    }
    ++parts;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

std::optional<std::string> secretEndpointProblem(std::string_view url) {
  const auto parsed = Url::parseEncodingInvalidCharacters(url);
  if (!parsed || !parsed->hasNonEmptyHost()) return "地址无效：" + std::string(url);
  const std::string scheme = parsed->lowercasedScheme().value_or("");
  if (scheme == "https") return std::nullopt;
  if (scheme == "http") {
    if (isLoopbackHost(*parsed->host())) return std::nullopt;
    return "地址使用明文 http，密钥只会发往 https 地址或本机地址，请改用 https：" + std::string(url);
  }
  return "地址必须以 https:// 开头：" + std::string(url);
}

}  // namespace ls

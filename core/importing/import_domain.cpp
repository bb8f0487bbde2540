#include "core/importing/import_domain.h"

#include "core/net/url.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls::ImportDomain {
namespace {

constexpr std::size_t kMaxHostNameLength = 253;

std::string hostCandidate(const std::string& trimmed) {
  // Non-ASCII or blank characters in the path must not turn "https://host/中文" into "https:".
  if (auto url = Url::parseEncodingInvalidCharacters(trimmed); url && url->host()) return *url->host();
  // "http://a.com:8o/" cannot be read; cutting at its first "/" would make "http:" its domain.
  if (namesSchemeAndAuthority(trimmed)) return {};
  std::string_view rest = trimmed;
  auto start = rest.find_first_not_of('/');
  if (start == std::string_view::npos) return {};
  rest.remove_prefix(start);
  return std::string(rest.substr(0, rest.find_first_of("/?#")));
}

}  // namespace

std::string normalize(std::string_view urlOrHost) {
  std::string candidate = text::toLower(hostCandidate(text::trimWhitespace(urlOrHost)));
  if (text::startsWith(candidate, "www.")) candidate.erase(0, 4);
  return candidate;
}

std::string sanitizeForDiagnostics(std::string_view domain) {
  static const Regex hostName("^[a-z0-9](?:[a-z0-9.-]*[a-z0-9])?$");
  std::string candidate = text::toLower(text::trimWhitespace(domain));
  // Bytes stand for characters here: only ASCII text can match the pattern.
  if (candidate.empty() || candidate.size() > kMaxHostNameLength || text::contains(candidate, "..")) return {};
  if (!hostName.matches(candidate)) return {};
  return candidate;
}

}  // namespace ls::ImportDomain

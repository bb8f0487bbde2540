/*
 * Reduces a URL to a short form for diagnostics: scheme, host, port and at most four redacted path
 * segments. The result is built up from chosen parts, so user information, query and fragment are
 * left out. Text that yields no host gives an empty string.
 */
#include "core/importing/diagnostic_url_redaction.h"

#include <optional>
#include <vector>

#include "core/net/url.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls {
namespace {

constexpr std::size_t kMaxPathSegments = 4;
constexpr std::size_t kMaxKeptSegmentLength = 24;

// Pasted links often carry blanks or non-ASCII path characters; reading them encoded keeps their
// origin in the record instead of losing the whole URL.
std::optional<UrlComponents> readUrl(std::string_view text) {
  auto url = Url::parseEncodingInvalidCharacters(text);
  if (!url) return std::nullopt;
  return url->components();
}

std::vector<std::string_view> nonEmptySegments(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    // Skips empty pieces, so "/a//b/" gives "a" and "b".
    if (end > start) segments.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return segments;
}

}  // namespace

std::string redactPathSegment(std::string_view segment) {
  static const Regex longHex("^[0-9a-f]{16,}$");
  static const Regex uuid("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
  // Decoding comes first so that "%40" is seen as "@" below; a segment that cannot be decoded is
  // examined as it stands.
  std::string decoded = percentDecode(segment).value_or(std::string(segment));
  std::string trimmed = text::trimWhitespace(decoded);
  if (trimmed.empty()) return {};
  std::string lowered = text::toLower(trimmed);
  if (text::contains(lowered, "@")) return "_redacted";
  if (longHex.matches(lowered) || uuid.matches(lowered)) return "_id";
  // Counted in graphemes of the decoded text: 24 are kept as they are, 25 become "_id".
  if (text::graphemeCount(trimmed) <= kMaxKeptSegmentLength) return trimmed;
  return "_id";
}

std::string redactedDiagnosticUrl(std::string_view url, bool originOnly) {
  const std::string trimmed = text::trimWhitespace(url);
  if (trimmed.empty()) return {};

  auto components = readUrl(trimmed);
  // Lets a bare "example.com/a" be read as https. Text that already names a scheme and authority
  // is not retried, since the prefix would turn it into a different URL.
  if ((!components || !components->host()) && !namesSchemeAndAuthority(trimmed)) {
    components = readUrl("https://" + trimmed);
  }
  if (!components || !components->host()) return {};

  std::string host = text::toLower(*components->host());
  if (text::startsWith(host, "www.")) host.erase(0, 4);
  std::string scheme = text::toLower(components->scheme().value_or("https"));

  std::string result = scheme + "://" + host;
  if (auto port = components->port()) result += ":" + std::to_string(*port);
  if (originOnly) return result;

  auto segments = nonEmptySegments(components->path());
  // Segments past the fourth are dropped without a trace in the result.
  if (segments.size() > kMaxPathSegments) segments.resize(kMaxPathSegments);
  for (std::string_view segment : segments) {
    // Each segment is encoded on its own so that a decoded "/" cannot add segments on a later read.
    result += "/" + percentEncode(redactPathSegment(segment), UrlCharacters::PathSegment);
  }
  return result;
}

}  // namespace ls

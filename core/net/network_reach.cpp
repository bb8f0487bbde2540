/*
 * Keeps a fetch inside the reach its origin allows, on the first request and on each redirect
 * after it. networkReachOf and linkedEntryReach work out the reach from the addresses involved,
 * mayReach applies it to one URL, and sendWithinReach calls mayReach before each send. Host names
 * are judged as written, while the addresses they resolve to are judged by a callback set on the
 * request. Text that does not parse gets the narrower reach.
 */
#include "core/net/network_reach.h"

#include <optional>
#include <string>

#include "core/net/local_hosts.h"
#include "core/net/url.h"
#include "core/text/text.h"

namespace ls {
namespace {

bool isRedirect(const HttpResponse& response) {
  const int status = response.statusCode;
  // A redirect status without a Location gives nowhere to go, so that response is returned to the
  // caller as the answer.
  return (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
         response.headers.contains("Location");
}

// Where a redirect leads: the Location resolved against the address that answered, when it is an
// http or https address with a host.
std::optional<Url> redirectTarget(const HttpResponse& response, const Url& from) {
  const std::string location = text::trimWhitespace(response.headers.value("Location").value_or(""));
  std::optional<Url> target = Url::parse(location, from);
  if (!target) target = Url::parseEncodingInvalidCharacters(location);
  const auto scheme = target ? target->lowercasedScheme() : std::nullopt;
  if (!target || !target->hasNonEmptyHost() || (scheme != "http" && scheme != "https")) return std::nullopt;
  return target;
}

std::optional<Url> parsedOrigin(std::string_view text) {
  auto url = Url::parseEncodingInvalidCharacters(text::trimWhitespace(text));
  if (!url || !url->hasNonEmptyHost()) return std::nullopt;
  return url;
}

// The port a connection to the address goes to: its own, else its scheme's.
std::optional<int> effectivePort(const Url& url) {
  if (const auto port = url.port()) return port;
  const auto scheme = url.lowercasedScheme();
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return std::nullopt;
}

[[noreturn]] void refuse(const Url& url) {
  throw HttpError(HttpErrorKind::RefusedAddress,
                  "The host " + url.host().value_or("") + " is on this machine or its local network");
}

}  // namespace

NetworkReach networkReachOf(std::string_view originUrl) {
  const auto url = Url::parseEncodingInvalidCharacters(text::trimWhitespace(originUrl));
  if (url && url->hasNonEmptyHost() && isLocalNetworkHost(*url->host())) return NetworkReach::localNetwork;
  return NetworkReach::internetOnly;
}

bool mayReach(NetworkReach reach, const Url& url) {
  return reach == NetworkReach::localNetwork || (url.hasNonEmptyHost() && !isLocalNetworkHost(*url.host()));
}

NetworkReach linkedEntryReach(std::string_view documentUrl, std::string_view entryUrl) {
  const auto document = parsedOrigin(documentUrl);
  const auto entry = parsedOrigin(entryUrl);
  if (!document || !entry || !isLocalNetworkHost(*document->host())) return NetworkReach::internetOnly;
  const bool sameHost = document->lowercasedHost() == entry->lowercasedHost() &&
                        effectivePort(*document) == effectivePort(*entry) && effectivePort(*document).has_value();
  return sameHost ? NetworkReach::localNetwork : NetworkReach::internetOnly;
}

HttpResponse sendWithinReach(HttpClient& client, HttpRequest request, NetworkReach reach, std::stop_token stop) {
  std::optional<Url> current = Url::parseEncodingInvalidCharacters(request.url);
  if (!current || !current->hasNonEmptyHost()) throw HttpError(HttpErrorKind::InvalidUrl, "Not a valid URL");
  if (!mayReach(reach, *current)) refuse(*current);
  const int maxRedirects = request.maxRedirects;
  // With no redirects left to it, the client hands them back to the loop below, where the next
  // host is judged before anything is sent to it.
  request.maxRedirects = 0;
  if (reach == NetworkReach::internetOnly) {
    // Set once, this stays on the request for the later hops. It catches a public-looking name
    // that resolves to a private address, which mayReach cannot see.
    request.acceptsAddress = [](const IpAddress& address) { return address.isGlobal(); };
  }
  for (int redirects = 0;; ++redirects) {
    HttpResponse response = client.send(request, stop);
    if (!isRedirect(response) || maxRedirects <= 0) return response;
    // With maxRedirects 2, the redirects met at counts 0 and 1 are followed and a third one
    // throws. A limit of zero has already returned the redirect itself.
    if (redirects >= maxRedirects) {
      throw HttpError(HttpErrorKind::TooManyRedirects,
                      "Too many redirects (more than " + std::to_string(maxRedirects) + ")");
    }
    // Replacing current makes the next relative Location resolve against this hop, not against the
    // first URL.
    current = redirectTarget(response, *current);
    if (!current) throw HttpError(HttpErrorKind::UnsupportedScheme, "A redirect to no http or https address");
    if (!mayReach(reach, *current)) refuse(*current);
    request.url = current->string();
  }
}

}  // namespace ls

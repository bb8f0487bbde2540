#pragma once

// How far a fetch made for an article may reach. Outside input (a feed, a page, a stored article)
// must not make the app reach into the user's own machine or network: a host there, by its name
// or its spelling (isLocalNetworkHost), or any address outside the global internet that a name
// resolves to, is reached only for an article that itself comes from such a host, a page the user
// reads from their own machine or network.

#include <stop_token>
#include <string_view>

#include "core/net/http_client.h"

namespace ls {

class Url;

enum class NetworkReach { internetOnly, localNetwork };

// localNetwork for an address whose host is on this machine or its local network; internetOnly
// for any other, and for text that is no URL with a host.
NetworkReach networkReachOf(std::string_view originUrl);

// Whether a fetch of that reach may go to the URL's host, as named.
bool mayReach(NetworkReach reach, const Url& url);

// The reach of a fetch made for an address that a document links to (a feed's entry): local only
// when the address is on the document's own host and port and that is local. A feed on this
// machine or its network is the user's own service, but what its entries link to is outside input
// like any page's: any other entry is judged as an internet address, whatever the feed's reach.
NetworkReach linkedEntryReach(std::string_view documentUrl, std::string_view entryUrl);

// Sends the request within the reach. Redirects (up to request.maxRedirects) are followed here, so
// that every hop's host is judged as the first one's; where the app connects itself rather than a
// proxy, every address connected to is judged too, after resolution and on every hop. Throws
// HttpError: RefusedAddress for a host or address out of reach, TooManyRedirects, UnsupportedScheme
// for a hop to no http or https address with a host, and whatever the client throws.
HttpResponse sendWithinReach(HttpClient& client, HttpRequest request, NetworkReach reach, std::stop_token stop = {});

}  // namespace ls

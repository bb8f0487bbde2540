// How far a fetch made for an article may reach: the host of every hop as named, and every
// address connected to once resolved.
#include "core/net/network_reach.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "core/net/curl_http_client.h"
#include "core/net/url.h"
#include "tests/support/loopback_server.h"
#include "tests/support/pinned_hosts.h"

namespace ls {
namespace {

// Answers from a table of addresses; records what was asked.
class TableClient final : public HttpClient {
 public:
  // Keyed by the exact URL text, so a redirect target must be resolved to the same spelling to
  // find its answer.
  std::map<std::string, HttpResponse> answers;
  // Kept in the order of sending; its size tells how many hops were really requested.
  std::vector<HttpRequest> asked;

  // An unlisted URL gets a 404 response instead of an exception, so a request that was let through
  // never looks like a refusal.
  HttpResponse send(const HttpRequest& request, std::stop_token) override {
    asked.push_back(request);
    auto found = answers.find(request.url);
    if (found == answers.end()) return HttpResponse{404, {}, "", request.url};
    return found->second;
  }
  // The handler is not called; the whole answer comes back as the return value.
  HttpResponse stream(const HttpRequest& request, const HttpStreamHandler&, std::stop_token stop) override {
    return send(request, stop);
  }
};

HttpResponse redirectTo(const std::string& location) { return HttpResponse{302, {{"Location", location}}, "", ""}; }

// An empty result means that sendWithinReach returned, whatever the HTTP status, since the
// response is dropped. Only HttpError is turned into a value; another exception would escape and
// fail the test.
std::optional<HttpErrorKind> failureOf(HttpClient& client, const std::string& url, NetworkReach reach, int redirects = 10) {
  HttpRequest request;
  request.url = url;
  request.maxRedirects = redirects;
  try {
    sendWithinReach(client, request, reach);
  } catch (const HttpError& error) {
    return error.kind();
  }
  return std::nullopt;
}

TEST(NetworkReach, TheOriginDecidesAndEveryHopsHostIsJudgedBeforeItIsAsked) {
  // Text that is no URL gets the narrower reach, so a missing or broken origin does not open the
  // local network.
  EXPECT_EQ(networkReachOf("http://127.0.0.1:8080/feed.xml"), NetworkReach::localNetwork);
  EXPECT_EQ(networkReachOf("http://nas.local/rss"), NetworkReach::localNetwork);
  EXPECT_EQ(networkReachOf("https://news.example.com/rss"), NetworkReach::internetOnly);
  EXPECT_EQ(networkReachOf("not a url"), NetworkReach::internetOnly);
  EXPECT_EQ(networkReachOf(""), NetworkReach::internetOnly);

  TableClient client;
  // The relative location has to be resolved against the URL that answered, leading to /b and from
  // there to a link-local address.
  client.answers["https://news.example.com/a"] = redirectTo("/b");
  client.answers["https://news.example.com/b"] = redirectTo("http://169.254.169.254/latest/meta-data/");
  client.answers["https://news.example.com/c"] = redirectTo("http://2130706433/");
  client.answers["https://news.example.com/d"] = redirectTo("file:///etc/passwd");
  client.answers["https://news.example.com/ok"] = HttpResponse{200, {}, "page", ""};
  struct Case {
    const char* url;
    NetworkReach reach;
    std::optional<HttpErrorKind> failure;
    std::size_t asked;
  };
  // The last column counts requests sent before the outcome. With internetOnly, /a and /b are
  // asked and the link-local hop is refused unsent, giving 2. With localNetwork that third hop is
  // sent too and ends in the table's 404, giving 3 and no failure.
  const Case cases[] = {
      {"http://127.0.0.1/", NetworkReach::internetOnly, HttpErrorKind::RefusedAddress, 0},
      {"http://[::ffff:7f00:1]/", NetworkReach::internetOnly, HttpErrorKind::RefusedAddress, 0},
      {"http://localhost./", NetworkReach::internetOnly, HttpErrorKind::RefusedAddress, 0},
      {"https://news.example.com/a", NetworkReach::internetOnly, HttpErrorKind::RefusedAddress, 2},
      {"https://news.example.com/c", NetworkReach::internetOnly, HttpErrorKind::RefusedAddress, 1},
      {"https://news.example.com/d", NetworkReach::internetOnly, HttpErrorKind::UnsupportedScheme, 1},
      {"https://news.example.com/ok", NetworkReach::internetOnly, std::nullopt, 1},
      // An article from the local network may reach it.
      {"https://news.example.com/a", NetworkReach::localNetwork, std::nullopt, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // The client is shared by all cases, so the record must be emptied for the count to belong to
    // one case.
    client.asked.clear();
    EXPECT_EQ(failureOf(client, c.url, c.reach), c.failure);
    EXPECT_EQ(client.asked.size(), c.asked);
    for (const HttpRequest& request : client.asked) {
      // Redirects are switched off in the client itself, so each one comes back to
      // sendWithinReach, which can judge the next host before asking it.
      EXPECT_EQ(request.maxRedirects, 0);
      // The address filter is set just for internetOnly; it is what catches a harmless-looking
      // name that resolves to a local address.
      EXPECT_EQ(static_cast<bool>(request.acceptsAddress), c.reach == NetworkReach::internetOnly);
    }
  }
  client.asked.clear();
  // The redirect to /b uses up the single one allowed, so the redirect that /b answers with
  // exceeds the limit.
  EXPECT_EQ(failureOf(client, "https://news.example.com/a", NetworkReach::localNetwork, 1),
            HttpErrorKind::TooManyRedirects);
}

// A name that resolves to this machine is refused at the connection, whatever the URL says, on
// the first hop and after a redirect alike; an article from this machine still reaches it.
// A document's link reaches a local address only on the document's own host and port, and only
// when that is local itself.
TEST(NetworkReach, ALinkedEntryIsLocalOnlyOnTheLocalDocumentsOwnHostAndPort) {
  struct Row {
    const char* document;
    const char* entry;
    NetworkReach reach;
  };
  // Hosts match without regard to case, and a default port equals the same port written out. Names
  // are compared as text, not resolved, so localhost does not match 127.0.0.1. Changing http to
  // https on nas.local moves the default port from 80 to 443, which breaks the match.
  const Row rows[] = {
      {"http://127.0.0.1:1200/rss", "http://127.0.0.1:1200/item/1", NetworkReach::localNetwork},
      {"http://nas.local/rss", "http://NAS.local:80/post", NetworkReach::localNetwork},
      {"https://192.168.1.5/feed", "https://192.168.1.5:443/a", NetworkReach::localNetwork},
      {"http://127.0.0.1:1200/rss", "http://127.0.0.1:18081/secret", NetworkReach::internetOnly},
      {"http://127.0.0.1:1200/rss", "http://localhost:1200/secret", NetworkReach::internetOnly},
      {"http://127.0.0.1:1200/rss", "http://169.254.169.254/latest/meta-data/", NetworkReach::internetOnly},
      {"http://nas.local/rss", "https://nas.local/post", NetworkReach::internetOnly},
      {"http://127.0.0.1:1200/rss", "https://weibo.example/2", NetworkReach::internetOnly},
      {"https://news.example.com/rss", "https://news.example.com/a", NetworkReach::internetOnly},
      {"https://news.example.com/rss", "http://127.0.0.1/a", NetworkReach::internetOnly},
      {"not a url", "http://127.0.0.1/a", NetworkReach::internetOnly},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(linkedEntryReach(row.document, row.entry), row.reach) << row.document << " -> " << row.entry;
  }
}

TEST(NetworkReach, NamesResolvingToThisMachineAreRefusedAtTheConnection) {
  test::LoopbackServer server;
  // Atomic because the handlers run on the server's threads while the test reads the count from
  // its own.
  std::atomic<int> hits = 0;
  server.server().Get("/page", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_content("page", "text/plain");
  });
  server.server().Get("/hop", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    // The port is read when a request arrives, by which time the server has been started.
    res.set_header("Location", "http://rebound.example.com:" + std::to_string(server.port()) + "/page");
  });
  server.start();
  test::PinnedHosts pinned({"rebound.example.com"}, server.port());
  CurlHttpClient client;
  const std::string named = "http://rebound.example.com:" + std::to_string(server.port()) + "/page";
  EXPECT_EQ(failureOf(client, named, NetworkReach::internetOnly), HttpErrorKind::RefusedAddress);
  // No hit shows that the refusal came before the request reached the server, not after its
  // answer.
  EXPECT_EQ(hits.load(), 0);

  EXPECT_EQ(failureOf(client, named, NetworkReach::localNetwork), std::nullopt);
  EXPECT_EQ(failureOf(client, server.url("/hop"), NetworkReach::localNetwork), std::nullopt);
  // One hit comes from the direct request and one through /hop, which does not count itself. The
  // refused attempt added none.
  EXPECT_EQ(hits.load(), 2);
}

}  // namespace
}  // namespace ls

/*
 * Drives the HTTP client over real sockets against a server on the loopback address, then checks
 * the header list and the header line reader by themselves. The fixture registers its routes,
 * starts the server and stops it after each test. A test builds a request with get(), changes the
 * one field it is about, and calls send() or stream(), or errorKindOf() when a failure is
 * expected. Handlers for /echo raise a shared counter, so a count of 0 shows that a refused
 * request never reached them. Stalling routes let timeouts and cancellation be tested without a
 * race against the end of the response.
 */
#include "core/net/curl_http_client.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/net/server_sent_event_parser.h"
#include "tests/support/loopback_server.h"

namespace ls {
namespace {

using namespace std::chrono_literals;

// The SSE body the streaming handler sends, cut at awkward places: inside a field name, between
// "\r" and "\n", inside a multi-byte character.
const std::vector<std::string> kSsePieces = {
    ": hello\r\n\r\nev", "ent: delta\r", "\ndata: {\"text\":\"\xE4\xB8", "\xAD\"}\r\n\r\n",
    "data: line one\ndata: line two\n", "\n", "event: done\ndata: {}\n\n",
};

class CurlHttpClientTest : public ::testing::Test {
 protected:
  // Routes are registered before the server starts, so no request can meet a half-filled table. A
  // handler that blocks or counts captures the fixture; the others need no state.
  void SetUp() override {
    // A server worker may wait this many seconds for another request on an idle connection, so a
    // short wait keeps shutdown from dragging.
    server_.set_keep_alive_timeout(1);
    server_.Get("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      ++hits_;
      std::string text = "method=" + req.method + " path=" + req.path;
      text += " x-test=" + req.get_header_value("X-Test");
      text += " ua=" + req.get_header_value("User-Agent");
      res.set_header("X-Reply", "yes");
      res.set_content(text, "text/plain");
    });
    server_.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      ++hits_;
      // The body goes back unchanged, so the content type the server saw has to travel in a header
      // of its own. "(none)" tells an absent field from an empty one.
      res.set_header("X-Content-Type", req.has_header("Content-Type") ? req.get_header_value("Content-Type")
                                                                      : "(none)");
      res.set_content(req.body, "application/octet-stream");
    });
    server_.Put("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("put:" + req.body, "text/plain");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not here", "text/plain");
    });
    server_.Get("/dir/relative", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      // The target has neither scheme nor leading slash, so it must be resolved against the
      // directory of the current address: /dir/relative leads to /dir/target.
      res.set_header("Location", "target?from=relative");
    });
    server_.Get("/dir/target", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("target " + req.get_param_value("from"), "text/plain");
    });
    server_.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/loop");
    });
    server_.Get("/to-ftp", [](const httplib::Request&, httplib::Response& res) {
      res.status = 301;
      res.set_header("Location", "ftp://127.0.0.1/file");
    });
    server_.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "file:///etc/passwd");
    });
    server_.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      // The handler blocks before it has set a response, so the client does not even get a status
      // line while it waits.
      waitForRelease();
      res.set_content("late", "text/plain");
    });
    server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(10000, 'x'), "text/plain");
    });
    server_.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
      // The size is not announced here, unlike in /big, so a client learns it only by counting.
      // The provider is called again and again with the bytes sent so far: twenty pieces of 500
      // make 10000, and the next call ends the body.
      res.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= 10000) {
          sink.done();
          return true;
        }
        const std::string piece(500, 'y');
        return sink.write(piece.data(), piece.size());
      });
    });
    server_.Get("/events", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/event-stream", [](std::size_t, httplib::DataSink& sink) {
        for (const auto& piece : kSsePieces) {
          if (!sink.write(piece.data(), piece.size())) return false;
          // The pause makes it likely that the pieces arrive as separate chunks, so that the
          // awkward cuts really reach the parser.
          std::this_thread::sleep_for(5ms);
        }
        sink.done();
        return true;
      });
    });
    // Sends one complete event and then goes silent with the connection open. Tests can thus act
    // in the middle of a stream, knowing that the body will not end by itself first.
    server_.Get("/events-then-stall", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/event-stream", [this](std::size_t, httplib::DataSink& sink) {
        const std::string first = "data: first\n\n";
        sink.write(first.data(), first.size());
        waitForRelease();
        sink.done();
        return true;
      });
    });
    loopback_.start();
  }

  void TearDown() override { loopback_.stop(); }

  void waitForRelease() { loopback_.waitForRelease(); }
  std::string url(const std::string& path) const { return loopback_.url(path); }

  HttpRequest get(const std::string& path) const {
    HttpRequest request;
    request.url = url(path);
    request.timeout = 20s;  // a safety net; no test here relies on it
    return request;
  }

  // Sends the request and returns the kind of the HttpError it raises, checking on the way that
  // the error has a message. Any other exception passes through. If nothing is thrown, the test is
  // already marked as failed, and Other is returned only because a value is needed.
  HttpErrorKind errorKindOf(const HttpRequest& request, std::stop_token stop = {}) {
    try {
      client_.send(request, stop);
    } catch (const HttpError& error) {
      EXPECT_FALSE(std::string(error.what()).empty());
      return error.kind();
    }
    ADD_FAILURE() << "no error for " << request.url;
    return HttpErrorKind::Other;
  }

  // Must be declared before server_, which is a reference into it and is bound while the members
  // are being initialised.
  test::LoopbackServer loopback_;
  httplib::Server& server_ = loopback_.server();
  // Atomic because handlers raise it on the server's threads while the test reads it on its own.
  std::atomic<int> hits_{0};
  CurlHttpClient client_{"Tindrel-Test/1"};
};

TEST_F(CurlHttpClientTest, GetSendsHeadersAndReadsTheResponse) {
  HttpRequest request = get("/echo");
  request.headers.add("X-Test", "42");
  const HttpResponse response = client_.send(request);
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_TRUE(response.isSuccess());
  EXPECT_EQ(response.body, "method=GET path=/echo x-test=42 ua=Tindrel-Test/1");
  EXPECT_EQ(response.headers.value("x-reply"), "yes");
  EXPECT_EQ(response.headers.value("CONTENT-TYPE"), "text/plain");
  EXPECT_EQ(response.url, url("/echo"));

  // A user agent on the request takes precedence over the one given to the client's constructor.
  request.userAgent = "Other/2";
  EXPECT_EQ(client_.send(request).body, "method=GET path=/echo x-test=42 ua=Other/2");
}

TEST_F(CurlHttpClientTest, PostAndPutCarryTheBodyAsIs) {
  HttpRequest request = get("/echo");
  request.method = "POST";
  // The explicit length carries the bytes past the zero byte; built from the literal alone, the
  // string would end after "bin". The \xFF byte is not valid UTF-8, so any conversion of the text
  // would show.
  request.body = std::string("bin\0ary \xFF body", 15);
  request.headers.set("Content-Type", "application/json");
  HttpResponse response = client_.send(request);
  EXPECT_EQ(response.body, request.body);
  EXPECT_EQ(response.headers.value("X-Content-Type"), "application/json");

  // No content type is invented for the caller.
  request.headers.remove("content-type");
  // An empty body is the telling case, since libcurl by itself labels a POST with a form content
  // type unless it is told not to.
  request.body = "";
  response = client_.send(request);
  EXPECT_EQ(response.body, "");
  EXPECT_EQ(response.headers.value("X-Content-Type"), "(none)");

  request.method = "PUT";
  request.body = "data";
  EXPECT_EQ(client_.send(request).body, "put:data");
}

TEST_F(CurlHttpClientTest, ErrorStatusIsAResponse) {
  const HttpResponse response = client_.send(get("/missing"));
  EXPECT_EQ(response.statusCode, 404);
  EXPECT_FALSE(response.isSuccess());
  EXPECT_EQ(response.body, "not here");
}

TEST_F(CurlHttpClientTest, UrlWithBlanksIsEncodedBeforeSending) {
  EXPECT_EQ(client_.send(get("/echo?x=a b")).statusCode, 200);
  // The 404 is the server's own answer for a path without a route, so this request arrived
  // well-formed too. A raw blank would have split the request line.
  EXPECT_EQ(client_.send(get("/e cho")).statusCode, 404);
}

TEST_F(CurlHttpClientTest, FollowsRelativeRedirects) {
  const HttpResponse response = client_.send(get("/dir/relative"));
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(response.body, "target relative");
  // The response carries the address that finally answered, and its headers are those of the last
  // hop alone, so the redirect's Location is gone.
  EXPECT_EQ(response.url, url("/dir/target?from=relative"));
  EXPECT_FALSE(response.headers.contains("Location"));

  HttpRequest notFollowed = get("/dir/relative");
  // Zero means that redirects are not followed, and the 302 comes back as an ordinary response. A
  // positive limit that is exceeded is an error instead, as the /loop case shows.
  notFollowed.maxRedirects = 0;
  const HttpResponse redirect = client_.send(notFollowed);
  EXPECT_EQ(redirect.statusCode, 302);
  EXPECT_EQ(redirect.headers.value("location"), "target?from=relative");
}

TEST_F(CurlHttpClientTest, RedirectFailures) {
  HttpRequest loop = get("/loop");
  loop.maxRedirects = 3;
  EXPECT_EQ(errorKindOf(loop), HttpErrorKind::TooManyRedirects);
  // The scheme is checked again on each hop: the first address is plain http and only the redirect
  // leads elsewhere.
  EXPECT_EQ(errorKindOf(get("/to-ftp")), HttpErrorKind::UnsupportedScheme);
  EXPECT_EQ(errorKindOf(get("/to-file")), HttpErrorKind::UnsupportedScheme);
}

TEST_F(CurlHttpClientTest, RefusesOtherSchemesBeforeAnyIo) {
  const std::string authority = "127.0.0.1:" + std::to_string(loopback_.port());
  // An address without a scheme, such as a bare host and port or a path, counts as an unsupported
  // scheme. An empty one, or an http address with no host, a blank in the host or a port above
  // 65535, counts as invalid.
  const std::vector<std::pair<std::string, HttpErrorKind>> cases = {
      {"ftp://" + authority + "/echo", HttpErrorKind::UnsupportedScheme},
      {"file:///etc/passwd", HttpErrorKind::UnsupportedScheme},
      {"javascript:alert(1)", HttpErrorKind::UnsupportedScheme},
      {"gopher://" + authority + "/echo", HttpErrorKind::UnsupportedScheme},
      {authority + "/echo", HttpErrorKind::UnsupportedScheme},
      {"/echo", HttpErrorKind::UnsupportedScheme},
      {"", HttpErrorKind::InvalidUrl},
      {"http://", HttpErrorKind::InvalidUrl},
      {"http:///echo", HttpErrorKind::InvalidUrl},
      {"http://exa mple.com/", HttpErrorKind::InvalidUrl},
      {"http://127.0.0.1:70000/", HttpErrorKind::InvalidUrl},
  };
  for (const auto& [address, kind] : cases) {
    SCOPED_TRACE(address);
    HttpRequest request;
    request.url = address;
    EXPECT_EQ(errorKindOf(request), kind);
  }
  EXPECT_EQ(hits_.load(), 0);
}

TEST_F(CurlHttpClientTest, RefusesHeadersAndMethodsThatCannotBeSent) {
  HttpRequest injected = get("/echo");
  // The line break would end this field and start a second one of the caller's choosing, so the
  // value is refused and not trimmed. The method below could smuggle in a request line of its own
  // in the same way.
  injected.headers.add("X-Test", "a\r\nX-Evil: 1");
  EXPECT_EQ(errorKindOf(injected), HttpErrorKind::InvalidRequest);
  HttpRequest badName = get("/echo");
  badName.headers.add("Bad Name", "x");
  EXPECT_EQ(errorKindOf(badName), HttpErrorKind::InvalidRequest);
  HttpRequest badMethod = get("/echo");
  badMethod.method = "GET /x HTTP/1.1\r\n";
  EXPECT_EQ(errorKindOf(badMethod), HttpErrorKind::InvalidRequest);
  EXPECT_EQ(hits_.load(), 0);
}

TEST_F(CurlHttpClientTest, TimeOuts) {
  HttpRequest total = get("/stall");
  // This limit covers the whole exchange, here one in which nothing arrives at all.
  total.timeout = 200ms;
  EXPECT_EQ(errorKindOf(total), HttpErrorKind::Timeout);

  HttpRequest idle = get("/events-then-stall");
  // This limit covers the silence between bytes. The total stays at 20 seconds, so only the pause
  // after the first event can end the stream this soon.
  idle.idleTimeout = 200ms;
  std::string received;
  try {
    client_.stream(idle, {.onResponse = {}, .onChunk = [&](std::string_view chunk) { received += chunk; }});
    ADD_FAILURE() << "the stalled stream ended";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.kind(), HttpErrorKind::Timeout);
  }
  // What was delivered before the timeout stays delivered; the error does not take chunks back.
  EXPECT_EQ(received, "data: first\n\n");
}

TEST_F(CurlHttpClientTest, ResponseSizeCap) {
  for (const char* path : {"/big", "/big-chunked"}) {
    SCOPED_TRACE(path);
    HttpRequest request = get(path);
    request.maxResponseBytes = 1000;
    EXPECT_EQ(errorKindOf(request), HttpErrorKind::TooLarge);
    // The cap is inclusive, so a body of exactly 10000 bytes passes, and 0 means no cap. Both
    // routes are tried because one announces its length and the other shows it only as the bytes
    // come in.
    request.maxResponseBytes = 10000;
    EXPECT_EQ(client_.send(request).body.size(), 10000u);
    request.maxResponseBytes = 0;
    EXPECT_EQ(client_.send(request).body.size(), 10000u);
  }
}

TEST_F(CurlHttpClientTest, StreamsServerSentEvents) {
  ServerSentEventParser parser;
  std::vector<ServerSentEvent> events;
  std::vector<std::string> order;
  HttpStreamHandler handler;
  handler.onResponse = [&](const HttpResponse& head) {
    order.push_back("response " + std::to_string(head.statusCode) + " " +
                    head.headers.value("content-type").value_or(""));
  };
  handler.onChunk = [&](std::string_view chunk) {
    // Only the first chunk after the response is noted; how many chunks the transfer makes is up
    // to the network and must not matter.
    if (order.size() == 1) order.push_back("chunk");
    for (auto& event : parser.feed(chunk)) events.push_back(std::move(event));
  };
  const HttpResponse response = client_.stream(get("/events"), handler);
  EXPECT_EQ(response.statusCode, 200);
  // The chunks went to the handler, so the returned response has status and headers but no body.
  EXPECT_TRUE(response.body.empty());
  EXPECT_EQ(order, (std::vector<std::string>{"response 200 text/event-stream", "chunk"}));
  // The opening comment line yields no event. The first event is put together from three pieces,
  // with its three-byte character whole again, and two data lines become one value joined by a
  // line feed.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].event, "delta");
  EXPECT_EQ(events[0].data, "{\"text\":\"\xE4\xB8\xAD\"}");
  EXPECT_EQ(events[1].event, "");
  EXPECT_EQ(events[1].data, "line one\nline two");
  EXPECT_EQ(events[2].event, "done");
  EXPECT_EQ(events[2].data, "{}");
}

TEST_F(CurlHttpClientTest, StreamReportsTheResponseOfAnEmptyBody) {
  int responses = 0;
  HttpRequest request = get("/echo");
  // A HEAD reply has headers and no body, so onResponse cannot wait for the first chunk; it still
  // has to be called exactly once.
  request.method = "HEAD";
  client_.stream(request, {.onResponse = [&](const HttpResponse& head) {
                             ++responses;
                             EXPECT_EQ(head.statusCode, 200);
                           },
                           .onChunk = [](std::string_view) { ADD_FAILURE() << "a body"; }});
  EXPECT_EQ(responses, 1);
}

TEST_F(CurlHttpClientTest, HandlerExceptionsAbortAndPassThrough) {
  struct Stop : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  HttpStreamHandler handler;
  // The exception starts inside a callback that libcurl, a C library, calls. It must not unwind
  // through that code, yet has to come out of stream() with its own type and not as an HttpError.
  handler.onChunk = [](std::string_view) { throw Stop("enough"); };
  EXPECT_THROW(client_.stream(get("/events-then-stall"), handler), Stop);
}

TEST_F(CurlHttpClientTest, CancellationMidStream) {
  std::stop_source source;
  // Shared between the canceller, which polls it, and the chunk handler, which sets it. Waiting
  // for the flag makes sure that the stop request arrives during the body and not before the
  // connection.
  std::atomic<bool> firstChunk = false;
  std::thread canceller([&] {
    while (!firstChunk) std::this_thread::sleep_for(1ms);
    source.request_stop();
  });
  HttpStreamHandler handler;
  handler.onChunk = [&](std::string_view) { firstChunk = true; };
  try {
    client_.stream(get("/events-then-stall"), handler, source.get_token());
    ADD_FAILURE() << "the stalled stream ended";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.kind(), HttpErrorKind::Cancelled);
  }
  canceller.join();
}

TEST_F(CurlHttpClientTest, CancellationBeforeStartDoesNoIo) {
  std::stop_source source;
  source.request_stop();
  EXPECT_EQ(errorKindOf(get("/echo"), source.get_token()), HttpErrorKind::Cancelled);
  // A token that is already stopped is looked at before any connection is made, so the server sees
  // nothing.
  EXPECT_EQ(hits_.load(), 0);
}

TEST_F(CurlHttpClientTest, ConnectionRefused) {
  // A port that was free a moment ago and has no listener now.
  int closedPort = 0;
  {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // The port stays 0, which lets the system pick a free one when the socket is bound;
    // getsockname then tells which. The socket never listens and is closed, so a connection to
    // that port is refused.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    closedPort = ntohs(address.sin_port);
    ::close(fd);
  }
  HttpRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(closedPort) + "/";
  EXPECT_EQ(errorKindOf(request), HttpErrorKind::Connection);
  // The user reads one sentence of the interface's language; curl's own words stay in the detail.
  try {
    client_.send(request);
  } catch (const HttpError& error) {
    EXPECT_STREQ(error.what(), "网络连接失败，无法连接到服务器。");
    // The detail names the port that was tried, which the sentence for the user leaves out.
    EXPECT_NE(error.detail().find(std::to_string(closedPort)), std::string::npos) << error.detail();
  }
}

// The journeys keep every name off the internet with a pin of "*", and their tests' own pins
// stand in front of it: a name's own pin wins, and taking it away leaves the one for every name.
TEST_F(CurlHttpClientTest, APinForEveryNameGivesWayToANamesOwn) {
  // Pins are kept by host and port, so each of them has to name the port the test server was
  // given.
  const int port = loopback_.port();
  const auto at = [&](const std::string& host) {
    HttpRequest request;
    request.url = "http://" + host + ":" + std::to_string(port) + "/echo";
    return request;
  };
  pinHostAddress("*", port, "127.0.0.1");
  EXPECT_EQ(client_.send(at("any.example.com")).statusCode, 200);
  // Nothing listens on this other loopback address.
  pinHostAddress("own.example.com", port, "127.0.0.2");
  // A refused connection proves that the name's own pin was used, since the pin for every name
  // leads to the running server.
  EXPECT_EQ(errorKindOf(at("own.example.com")), HttpErrorKind::Connection);
  EXPECT_EQ(client_.send(at("any.example.com")).statusCode, 200);
  unpinHostAddress("own.example.com", port);
  EXPECT_EQ(client_.send(at("own.example.com")).statusCode, 200);
  // Pins are set by free functions and not on client_, so this one is taken away before other
  // tests run.
  unpinHostAddress("*", port);
}

// The check sees the addresses themselves: a literal host's, a name's once resolved, and those of
// every redirect, before any connection is opened.
TEST_F(CurlHttpClientTest, AddressCheckIsAskedBeforeEachConnection) {
  std::mutex mutex;
  std::vector<IpAddress> asked;
  // Records every address it is asked about and accepts the first alone. The address is added
  // before the size is compared, so the first call sees 1 and returns true, and each later one
  // returns false.
  const auto onlyFirst = [&](const IpAddress& address) {
    std::lock_guard lock(mutex);
    asked.push_back(address);
    return asked.size() == 1;
  };
  // A loopback address is not global, so this check turns down the test server however it is
  // named.
  const auto refuseLocal = [](const IpAddress& address) { return address.isGlobal(); };

  HttpRequest literal = get("/echo");
  literal.acceptsAddress = refuseLocal;
  EXPECT_EQ(errorKindOf(literal), HttpErrorKind::RefusedAddress);

  HttpRequest name = get("/echo");
  // A name instead of a literal address: the check can be asked only after the name has been
  // resolved.
  name.url = "http://localhost:" + std::to_string(loopback_.port()) + "/echo";
  name.acceptsAddress = refuseLocal;
  EXPECT_EQ(errorKindOf(name), HttpErrorKind::RefusedAddress);
  EXPECT_EQ(hits_.load(), 0);

  // The first connection is let through, the redirect's new host is not.
  server_.Get("/to-name", [this](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "http://localhost:" + std::to_string(loopback_.port()) + "/echo");
  });
  HttpRequest redirected = get("/to-name");
  redirected.acceptsAddress = onlyFirst;
  EXPECT_EQ(errorKindOf(redirected), HttpErrorKind::RefusedAddress);
  EXPECT_EQ(hits_.load(), 0);
  std::lock_guard lock(mutex);
  // There may be more than two entries, because localhost can resolve to an IPv6 and an IPv4
  // address. For the same reason the second entry is compared by scope and not by value;
  // 0x7F000001 is 127.0.0.1.
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked[0], IpAddress::v4(0x7F000001));
  EXPECT_EQ(asked[1].scope(), IpAddressScope::loopback);
}

// A proxy in the environment opens the connections: its address (here on this machine, as local
// proxies are) is not the request's to judge.
TEST_F(CurlHttpClientTest, AddressCheckLeavesProxiedRequestsToTheProxy) {
  // A client that uses a proxy for plain http sends the full address in its request line, so the
  // route has to match the whole of it.
  server_.Get("http://proxied.example/page", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("through the proxy", "text/plain");
  });
  ASSERT_EQ(::setenv("http_proxy", loopback_.base().c_str(), 1), 0);
  HttpRequest request = get("/page");
  request.url = "http://proxied.example/page";
  // This check would refuse the proxy's loopback address, so the request succeeds only if it is
  // not asked about the proxy.
  request.acceptsAddress = [](const IpAddress& address) { return address.isGlobal(); };
  std::optional<HttpResponse> response;
  // The error is caught here so that the variable is removed on failure too; it belongs to the
  // process and would send later requests through the proxy.
  try {
    response = client_.send(request);
  } catch (const HttpError& error) {
    ADD_FAILURE() << error.what();
  }
  ::unsetenv("http_proxy");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->body, "through the proxy");
}

// A connection opened without a check never carries a request that has one.
TEST_F(CurlHttpClientTest, CheckedRequestsDoNotReuseUncheckedConnections) {
  CurlHttpClient reusing("", true);
  // Leaves behind a connection to the same host that was opened without a check and could serve
  // the next request.
  ASSERT_EQ(reusing.send(get("/echo")).statusCode, 200);
  std::atomic<int> asked = 0;
  HttpRequest checked = get("/echo");
  checked.acceptsAddress = [&](const IpAddress&) {
    ++asked;
    return true;
  };
  EXPECT_EQ(reusing.send(checked).statusCode, 200);
  // Reusing the earlier connection would leave the count at 0, as the check is asked when a
  // connection is opened.
  EXPECT_EQ(asked.load(), 1);
}

TEST_F(CurlHttpClientTest, ConcurrentRequestsFromSeveralThreads) {
  constexpr int kThreads = 8;
  constexpr int kRequests = 10;
  std::atomic<int> good = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, i] {
      for (int j = 0; j < kRequests; ++j) {
        HttpRequest request = get("/echo");
        request.method = "POST";
        // Each of the 80 bodies is different, so a response handed to the wrong thread is not
        // counted as good.
        request.body = "thread " + std::to_string(i) + " request " + std::to_string(j);
        if (client_.send(request).body == request.body) ++good;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(good.load(), kThreads * kRequests);
}

TEST(HttpHeadersTest, NamesCompareWithoutCase) {
  HttpHeaders headers{{"Set-Cookie", "a"}, {"set-cookie", "b"}, {"Content-Type", "text/html"}};
  EXPECT_EQ(headers.values("SET-COOKIE"), (std::vector<std::string>{"a", "b"}));
  headers.set("content-type", "text/plain");
  EXPECT_EQ(headers.value("Content-Type"), "text/plain");
  // set() replaced the one field of that name and did not add a fourth. remove() then drops both
  // cookies at once, which leaves 1.
  EXPECT_EQ(headers.size(), 3u);
  headers.remove("Set-cookie");
  EXPECT_EQ(headers.size(), 1u);
  EXPECT_FALSE(headers.contains("set-cookie"));
}

TEST(ResponseHeaderLinesTest, FieldsOfTheLastResponseWithFoldedLinesJoined) {
  using Fields = std::vector<HttpHeaders::Field>;
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    Fields expected;
  };
  // A status line starts the list afresh, so fields of an interim reply or a redirect do not
  // survive. A folded line is joined by a single blank, without one if the value was empty, and is
  // ignored if no field came before it. A value may contain colons: only the first one separates
  // it from the name.
  const std::vector<Case> cases = {
      {"interim response then final",
       {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "Content-Type:  text/html \r\n", "\r\n"},
       {{"Content-Type", "text/html"}}},
      {"redirect fields are dropped",
       {"HTTP/1.1 302 Found\r\n", "Location: /b\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "X-A: 1\n"},
       {{"X-A", "1"}}},
      {"folded line continues the value", {"X-A: one\r\n", " \t two \r\n"}, {{"X-A", "one two"}}},
      {"folded line onto an empty value", {"X-A:\r\n", "  two\r\n"}, {{"X-A", "two"}}},
      {"blank folded line adds nothing", {"X-A: one\r\n", " \t \r\n"}, {{"X-A", "one"}}},
      {"folded line with no field before it", {"  stray\r\n", "X-A: 1\r\n"}, {{"X-A", "1"}}},
      {"line without a colon", {"garbage\r\n", "X-A: a:b\r\n"}, {{"X-A", "a:b"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fields fields;
    // Lines are fed one at a time into the same list, since a folded line has to find the field it
    // continues.
    for (const auto& line : c.lines) takeResponseHeaderLine(fields, line);
    EXPECT_EQ(fields, c.expected);
  }
}

}  // namespace
}  // namespace ls

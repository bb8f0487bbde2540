/*
 * Runs HTTP requests on libcurl, one blocking call per request. send and stream both end in
 * perform, which checks the request, borrows or creates a multi handle, sets the options and
 * drives the transfer until it finishes, is cancelled or idles too long. While it runs, curl's
 * callbacks and perform share one Transfer; callbacks record there why they stopped, and perform
 * weighs those flags before translating curl's own result code. A multi handle returns to the pool
 * only after a successful transfer. The pinned host addresses are process-wide and guarded by one
 * mutex.
 */
#include "core/net/curl_http_client.h"

#include <curl/curl.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

#include "core/log/log.h"
#include "core/net/url.h"

namespace ls {
namespace {

using Clock = std::chrono::steady_clock;

// How long one wait for socket activity may last; cancellation wakes the wait at once, this
// only bounds how late an idle time-out is noticed.
constexpr int kPollMilliseconds = 50;

// The outcome is kept in a static, so after a failed start every later call throws the same error
// without trying again.
void initialiseCurlOnce() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (result != CURLE_OK) {
    throw HttpError(HttpErrorKind::Other,
                    std::string("The HTTP library could not start: ") + curl_easy_strerror(result));
  }
}

bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

std::string_view trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  const std::size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(start, end - start + 1);
}

// Loopback never goes through a proxy, whatever the environment names.
std::string noProxyList() {
  // CURLOPT_NOPROXY replaces curl's own reading of these variables, so their value has to be added
  // here. The lower-case name wins, and only the first one that is set and not empty is used.
  std::string list = "localhost,127.0.0.1,::1";
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
      list += ',';
      list += value;
      break;
    }
  }
  return list;
}

// Whether curl hands requests to a proxy the environment names (it reads "http_proxy" in lower
// case only). The proxy then opens the connections, so the addresses the app connects to are
// the proxy's.
bool environmentNamesProxy() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return true;
  }
  return false;
}

// Copies into properly typed structures instead of casting curl's buffer, so alignment does not
// matter. Any family other than IPv4 and IPv6 gives nothing, which onOpenSocket treats as a
// refusal.
std::optional<IpAddress> addressOf(const curl_sockaddr& address) {
  if (address.family == AF_INET && address.addrlen >= sizeof(sockaddr_in)) {
    sockaddr_in v4{};
    std::memcpy(&v4, &address.addr, sizeof v4);
    return IpAddress::v4(ntohl(v4.sin_addr.s_addr));
  }
  if (address.family == AF_INET6 && address.addrlen >= sizeof(sockaddr_in6)) {
    sockaddr_in6 v6{};
    std::memcpy(&v6, &address.addr, sizeof v6);
    std::array<std::uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), &v6.sin6_addr, bytes.size());
    return IpAddress::v6(bytes);
  }
  return std::nullopt;
}

std::mutex& pinsMutex() {
  static std::mutex mutex;
  return mutex;
}

// Entries in curl's host:port:address form; hold pinsMutex while using the reference.
std::vector<std::string>& pins() {
  static std::vector<std::string> entries;
  return entries;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// State of one request, reached by curl's callbacks through their user pointer. It must stay in
// place until the easy handle is done with it. Callbacks run on the thread that drives the
// transfer, so no field needs a lock.
struct Transfer {
  CURL* easy = nullptr;
  const HttpRequest* request = nullptr;
  const HttpStreamHandler* handler = nullptr;
  std::stop_token stop;
  HttpResponse response;
  std::vector<HttpHeaders::Field> fields;  // of the response being read
  // Body bytes accepted so far, counted also when a handler consumes them and the body is not
  // collected.
  std::size_t received = 0;
  bool headReported = false;
  bool tooLarge = false;
  bool refusedAddress = false;
  bool idleTimedOut = false;
  // An exception may not unwind through curl's C code, so it is parked here and rethrown by
  // perform.
  std::exception_ptr callbackError;
  Clock::time_point lastActivity = Clock::now();
  curl_off_t lastDownloaded = 0;
  curl_off_t lastUploaded = 0;

  void readHead() {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    response.statusCode = static_cast<int>(status);
    response.headers.clear();
    for (const auto& [name, value] : fields) response.headers.add(name, value);
    char* url = nullptr;
    // After redirects this is the address of the final response. The string belongs to the easy
    // handle.
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr) {
      response.url = url;
    }
  }

  // Returns false when the handler threw; the error is kept for the caller.
  bool reportHead() {
    if (headReported) return true;
    // Set before the handler runs, so onResponse is called at most once even if it throws.
    headReported = true;
    readHead();
    if (handler == nullptr || !handler->onResponse) return true;
    try {
      handler->onResponse(response);
      return true;
    } catch (...) {
      callbackError = std::current_exception();
      return false;
    }
  }
};

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t total = size * count;
  t.lastActivity = Clock::now();
  takeResponseHeaderLine(t.fields, std::string_view(data, total));
  return total;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t total = size * count;
  t.lastActivity = Clock::now();
  const std::size_t cap = t.request->maxResponseBytes;
  // Compares with the room left rather than adding, so the sum cannot overflow: with a cap of 1000
  // and 900 received, a block of 200 exceeds the remaining 100. A cap of 0 means no limit.
  if (cap > 0 && (t.received > cap || total > cap - t.received)) {
    t.tooLarge = true;
    t.response.body.clear();
    t.response.body.shrink_to_fit();
    // Fewer bytes than offered makes curl stop with a write error; tooLarge tells perform the real
    // reason.
    return 0;
  }
  t.received += total;
  if (t.handler == nullptr) {
    t.response.body.append(data, total);
    return total;
  }
  if (!t.reportHead()) return 0;
  if (t.handler->onChunk) {
    try {
      t.handler->onChunk(std::string_view(data, total));
    } catch (...) {
      t.callbackError = std::current_exception();
      return 0;
    }
  }
  return total;
}

// Opens a socket as curl would, once the request's acceptsAddress has let the address through.
curl_socket_t onOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
  auto& t = *static_cast<Transfer*>(user);
  bool accepted = false;
  // A check that throws counts as a refusal, since the exception must not reach curl.
  try {
    const auto ip = addressOf(*address);
    accepted = ip && t.request->acceptsAddress(*ip);
  } catch (...) {
    accepted = false;
  }
  if (!accepted) {
    t.refusedAddress = true;
    // curl may go on to another address of the host, so the flag alone does not mean that the
    // request failed.
    return CURL_SOCKET_BAD;
  }
  return socket(address->family, address->socktype, address->protocol);
}

bool idleTimeExpired(Transfer& t) {
  const auto idle = t.request->idleTimeout;
  // An idle limit of 0 turns the check off. Once expired, the flag stays set.
  if (idle > std::chrono::milliseconds::zero() && Clock::now() - t.lastActivity > idle) {
    t.idleTimedOut = true;
  }
  return t.idleTimedOut;
}

int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto& t = *static_cast<Transfer*>(user);
  if (t.stop.stop_requested()) return 1;
  // Only a changed counter is activity, so a long upload keeps the request alive while a silent
  // connection does not.
  if (downloaded != t.lastDownloaded || uploaded != t.lastUploaded) {
    t.lastDownloaded = downloaded;
    t.lastUploaded = uploaded;
    t.lastActivity = Clock::now();
  }
  return idleTimeExpired(t) ? 1 : 0;
}

std::string describe(const char* summary, CURLcode code, const char* detail) {
  std::string message = summary;
  message += ": ";
  // curl's error buffer is more specific than the generic text, but it may be empty.
  message += (detail != nullptr && *detail != '\0') ? detail : curl_easy_strerror(code);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message;
}

// Reached only after perform has ruled out cancellation, handler errors and the limits recorded in
// Transfer, so what is left is curl's own verdict.
[[noreturn]] void throwForCode(CURLcode code, const char* detail, const HttpRequest& request) {
  switch (code) {
    case CURLE_URL_MALFORMAT:
      throw HttpError(HttpErrorKind::InvalidUrl, describe("Not a valid URL", code, detail));
    case CURLE_UNSUPPORTED_PROTOCOL:
      throw HttpError(HttpErrorKind::UnsupportedScheme,
                      describe("Only http and https addresses can be fetched", code, detail));
    case CURLE_OPERATION_TIMEDOUT:
      throw HttpError(HttpErrorKind::Timeout, describe("The request timed out", code, detail));
    case CURLE_TOO_MANY_REDIRECTS:
      throw HttpError(HttpErrorKind::TooManyRedirects,
                      "Too many redirects (more than " + std::to_string(request.maxRedirects) + ")");
    case CURLE_FILESIZE_EXCEEDED:
      throw HttpError(HttpErrorKind::TooLarge, "The response is larger than the limit of " +
                                                   std::to_string(request.maxResponseBytes) + " bytes");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_QUIC_CONNECT_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
      throw HttpError(HttpErrorKind::Connection, describe("The connection failed", code, detail));
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
      throw HttpError(HttpErrorKind::Tls, describe("The secure connection failed", code, detail));
    default:
      throw HttpError(HttpErrorKind::Other, describe("The request failed", code, detail));
  }
}

// The address to hand to curl, after the checks that must come before any I/O.
std::string checkedUrl(const HttpRequest& request) {
  std::optional<Url> url = Url::parseEncodingInvalidCharacters(request.url);
  if (!url) throw HttpError(HttpErrorKind::InvalidUrl, "Not a valid URL");
  // Lower-casing lets an upper-case scheme through, and an absent one becomes an empty string that
  // gets its own message.
  const std::string scheme = url->lowercasedScheme().value_or("");
  if (scheme != "http" && scheme != "https") {
    throw HttpError(HttpErrorKind::UnsupportedScheme,
                    scheme.empty() ? std::string("Only http and https addresses can be fetched; this one has no scheme")
                                   : "Only http and https addresses can be fetched, not " + scheme);
  }
  if (!url->hasNonEmptyHost()) throw HttpError(HttpErrorKind::InvalidUrl, "The URL names no host");
  // curl gets the parsed and encoded form, the same one that was checked, not the caller's text.
  return url->string();
}

curl_slist* appendHeader(curl_slist* list, const std::string& line) {
  curl_slist* next = curl_slist_append(list, line.c_str());
  // On failure curl leaves the old list as it was, so it is freed here; after a throw the caller
  // must not touch its pointer.
  if (next == nullptr) {
    curl_slist_free_all(list);
    throw HttpError(HttpErrorKind::Other, "Out of memory while preparing the request headers");
  }
  return next;
}

std::unique_ptr<curl_slist, SlistDeleter> headerList(const HttpRequest& request, bool hasBody) {
  // A raw pointer until the end, so each throw in the loop frees the list first.
  curl_slist* list = nullptr;
  for (const auto& [name, value] : request.headers.fields()) {
    if (!isToken(name)) {
      curl_slist_free_all(list);
      throw HttpError(HttpErrorKind::InvalidRequest, "Not a valid header name: \"" + name + "\"");
    }
    // A line break would end the header early and start another. The explicit length of 3 keeps
    // the NUL in the search set, where a plain literal would stop at it.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      curl_slist_free_all(list);
      throw HttpError(HttpErrorKind::InvalidRequest,
                      "The value of header " + name + " holds a line break or a NUL");
    }
    // curl sends "Name;" as a header with an empty value; "Name:" would remove it.
    list = appendHeader(list, value.empty() ? name + ";" : name + ": " + value);
  }
  // Keep curl from adding headers the caller did not ask for.
  if (hasBody && !request.headers.contains("Content-Type")) list = appendHeader(list, "Content-Type:");
  // A name with a bare colon removes a header curl would add itself, here the Expect it may send
  // before larger bodies.
  if (!request.headers.contains("Expect")) list = appendHeader(list, "Expect:");
  return std::unique_ptr<curl_slist, SlistDeleter>(list);
}

void check(CURLcode code) {
  if (code != CURLE_OK) {
    throw HttpError(HttpErrorKind::Other,
                    std::string("The request could not be prepared: ") + curl_easy_strerror(code));
  }
}

// Builds a private copy under the lock, so later pin changes do not reach a request already
// prepared. With no pins the result is null.
std::unique_ptr<curl_slist, SlistDeleter> pinnedHosts() {
  std::lock_guard lock(pinsMutex());
  curl_slist* list = nullptr;
  for (const std::string& entry : pins()) list = appendHeader(list, entry);
  return std::unique_ptr<curl_slist, SlistDeleter>(list);
}

}  // namespace

void pinHostAddress(std::string host, int port, std::string address) {
  std::lock_guard lock(pinsMutex());
  pins().push_back(host + ":" + std::to_string(port) + ":" + address);
}

// Removes every entry for the pair. The closing colon in the prefix keeps port 80 from matching
// port 8080.
void unpinHostAddress(const std::string& host, int port) {
  std::lock_guard lock(pinsMutex());
  const std::string prefix = host + ":" + std::to_string(port) + ":";
  std::erase_if(pins(), [&](const std::string& entry) { return entry.starts_with(prefix); });
}

void takeResponseHeaderLine(std::vector<HttpHeaders::Field>& fields, std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new response begins (after a redirect or an interim 1xx): only the last one counts.
    fields.clear();
  } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
    // Obsolete line folding continues the previous field with one space, and the value stays
    // trimmed when either piece is empty.
    const std::string_view more = trimmed(line);
    if (!fields.empty() && !more.empty()) {
      std::string& value = fields.back().second;
      if (!value.empty()) value += ' ';
      value += more;
    }
  } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
    // Only the first colon separates, so a value such as "a:80" stays whole. Lines without a
    // colon, like the blank one that ends the head, are ignored.
    fields.emplace_back(std::string(trimmed(line.substr(0, colon))), std::string(trimmed(line.substr(colon + 1))));
  }
}

// Each multi handle keeps the connections of the transfers it ran; one that is idle here is used
// by one request at a time, so no connection is ever shared between two threads at once.
struct CurlHttpClient::ConnectionPool {
  static constexpr std::size_t kMaxIdle = 16;
  std::mutex mutex;
  // Engines whose connections were all opened under an address check, and the others.
  std::vector<std::unique_ptr<CURLM, MultiDeleter>> idleChecked;
  std::vector<std::unique_ptr<CURLM, MultiDeleter>> idleUnchecked;

  std::unique_ptr<CURLM, MultiDeleter> take(bool checked) {
    {
      std::lock_guard lock(mutex);
      // A reused connection does not pass onOpenSocket again, so a checked request may take only
      // from idleChecked. An unchecked request prefers its own list and may fall back to a checked
      // engine, which then returns as unchecked.
      auto& idle = checked || idleUnchecked.empty() ? idleChecked : idleUnchecked;
      if (!idle.empty()) {
        auto multi = std::move(idle.back());
        idle.pop_back();
        return multi;
      }
    }
    return std::unique_ptr<CURLM, MultiDeleter>(curl_multi_init());
  }
  void giveBack(std::unique_ptr<CURLM, MultiDeleter> multi, bool checked) {
    std::lock_guard lock(mutex);
    // When the pool is full the handle is destroyed instead, closing its connections.
    if (idleChecked.size() + idleUnchecked.size() >= kMaxIdle) return;
    (checked ? idleChecked : idleUnchecked).push_back(std::move(multi));
  }
};

// Without reuse the pool is null and each request gets a multi handle of its own.
CurlHttpClient::CurlHttpClient(std::string defaultUserAgent, bool reuseConnections)
    : defaultUserAgent_(std::move(defaultUserAgent)),
      pool_(reuseConnections ? std::make_shared<ConnectionPool>() : nullptr) {}

HttpResponse CurlHttpClient::send(const HttpRequest& request, std::stop_token stop) {
  return performLogged(request, nullptr, std::move(stop));
}

HttpResponse CurlHttpClient::stream(const HttpRequest& request, const HttpStreamHandler& handler,
                                    std::stop_token stop) {
  return performLogged(request, &handler, std::move(stop));
}

// The user reads the error's short sentence; what the transport said goes to the log.
HttpResponse CurlHttpClient::performLogged(const HttpRequest& request, const HttpStreamHandler* handler,
                                           std::stop_token stop) {
  try {
    return perform(request, handler, std::move(stop));
  } catch (const HttpError& error) {
    // A cancelled request is not logged. Exceptions of other types thrown by a handler pass by
    // unlogged too.
    if (error.kind() != HttpErrorKind::Cancelled) {
      static const Logger log = logger("http");
      log.info("request failed kind=" + std::string(toString(error.kind())) + " detail=" + error.detail());
    }
    throw;
  }
}

HttpResponse CurlHttpClient::perform(const HttpRequest& request, const HttpStreamHandler* handler,
                                     std::stop_token stop) {
  const std::string url = checkedUrl(request);
  if (!isToken(request.method)) {
    throw HttpError(HttpErrorKind::InvalidRequest, "Not a valid HTTP method: \"" + request.method + "\"");
  }
  if (stop.stop_requested()) throw HttpError(HttpErrorKind::Cancelled, "The request was cancelled");
  initialiseCurlOnce();

  const bool isHead = request.method == "HEAD";
  // A body goes out for anything but HEAD and a GET without one, so an empty POST still counts as
  // having a body.
  const bool sendsBody = !isHead && !(request.method == "GET" && request.body.empty());
  const auto headers = headerList(request, sendsBody);
  const auto pinned = pinnedHosts();
  const std::string noProxy = noProxyList();
  // Decides both which pool list may serve the request and whether onOpenSocket is installed; the
  // two must agree.
  const bool checksAddresses = request.acceptsAddress && !environmentNamesProxy();
  const std::string& userAgent = request.userAgent.empty() ? defaultUserAgent_ : request.userAgent;
  // What the handles point at is declared first, so it outlives them.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  Transfer t;
  t.request = &request;
  t.handler = handler;
  t.stop = stop;

  // Locals are destroyed in reverse: Detach takes the easy handle off the multi handle, then the
  // lease gives back or closes the multi handle, and only then is the easy handle cleaned up.
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  // Goes back to the pool (after the easy handle has left it) only when the transfer ended
  // cleanly; any other way out closes its connections with it.
  struct MultiLease {
    ConnectionPool* pool;
    bool checked;
    std::unique_ptr<CURLM, MultiDeleter> handle;
    bool reusable = false;
    CURLM* get() const { return handle.get(); }
    explicit operator bool() const { return static_cast<bool>(handle); }
    ~MultiLease() {
      if (pool != nullptr && reusable) pool->giveBack(std::move(handle), checked);
    }
  } multi{pool_.get(), checksAddresses,
          pool_ ? pool_->take(checksAddresses) : std::unique_ptr<CURLM, MultiDeleter>(curl_multi_init())};
  if (!easy || !multi) throw HttpError(HttpErrorKind::Other, "The HTTP library could not create a request");
  t.easy = easy.get();

  CURL* e = easy.get();
  check(curl_easy_setopt(e, CURLOPT_URL, url.c_str()));
#if LIBCURL_VERSION_NUM >= 0x075500
  // The string options exist from curl 7.85.0 (0x075500) on; older versions take bit masks. The
  // redirect limit is separate, so that a redirect cannot lead to another protocol either.
  check(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
  check(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
#else
  check(curl_easy_setopt(e, CURLOPT_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS));
  check(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
  // Keeps curl from using signals for time-outs, which would affect the whole multi-threaded
  // process.
  check(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
  check(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer));
  check(curl_easy_setopt(e, CURLOPT_NOPROXY, noProxy.c_str()));
  check(curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get()));
  if (pinned) check(curl_easy_setopt(e, CURLOPT_RESOLVE, pinned.get()));
  check(curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, ""));
  if (!userAgent.empty()) check(curl_easy_setopt(e, CURLOPT_USERAGENT, userAgent.c_str()));
  // curl takes 0 as its default limit for connecting, and as no limit for the whole request below.
  check(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count())));
  check(curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count())));
  if (request.maxRedirects > 0) {
    check(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L));
    check(curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(request.maxRedirects)));
  }
  if (request.maxResponseBytes > 0) {
    // Refuses at once a response whose declared length is already too long.
    check(curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxResponseBytes)));
  }
  if (isHead) {
    check(curl_easy_setopt(e, CURLOPT_NOBODY, 1L));
  } else if (sendsBody) {
    // The explicit size lets the body hold NUL bytes. curl does not copy the data, so request.body
    // must stay unchanged until the call returns.
    check(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size())));
    check(curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data()));
    // POSTFIELDS alone would send a POST; this swaps only the method name.
    if (request.method != "POST") check(curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str()));
  } else {
    check(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
  }
  check(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader));
  check(curl_easy_setopt(e, CURLOPT_HEADERDATA, &t));
  check(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody));
  check(curl_easy_setopt(e, CURLOPT_WRITEDATA, &t));
  // Progress calls are off by default, and onProgress would never run without this.
  check(curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L));
  check(curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress));
  check(curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t));
  if (checksAddresses) {
    check(curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, onOpenSocket));
    check(curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &t));
  }

  if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) {
    throw HttpError(HttpErrorKind::Other, "The HTTP library could not start the request");
  }
  struct Detach {
    CURLM* multi;
    CURL* easy;
    ~Detach() { curl_multi_remove_handle(multi, easy); }
  } detach{multi.get(), e};

  bool cancelled = false;
  CURLcode result = CURLE_OK;
  {
    // Declared after the handles, so it is gone before they are cleaned up.
    CURLM* m = multi.get();
    // curl_multi_wakeup may be called from the thread that requests the stop. Destroying the
    // callback waits for a call in progress on another thread, so m is not used after its cleanup.
    std::stop_callback wake(stop, [m] { curl_multi_wakeup(m); });
    int running = 1;
    while (true) {
      if (curl_multi_perform(m, &running) != CURLM_OK) {
        throw HttpError(HttpErrorKind::Other, "The HTTP library failed while running the request");
      }
      // Tested before the stop request, so a transfer that has just finished still counts.
      if (running == 0) break;
      if (stop.stop_requested()) {
        cancelled = true;
        break;
      }
      // Leaving here or on cancellation gives no completion message, so result stays CURLE_OK; the
      // checks after the loop must therefore look at the flags first.
      if (idleTimeExpired(t)) break;
      if (curl_multi_poll(m, nullptr, 0, kPollMilliseconds, nullptr) != CURLM_OK) {
        throw HttpError(HttpErrorKind::Other, "The HTTP library failed while waiting for the network");
      }
    }
    int pending = 0;
    while (CURLMsg* message = curl_multi_info_read(m, &pending)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == e) result = message->data.result;
    }
  }

  // A stop seen by onProgress surfaces as a curl error, hence the second condition. A stop that
  // comes after success does not discard the response.
  if (cancelled || (stop.stop_requested() && result != CURLE_OK)) {
    throw HttpError(HttpErrorKind::Cancelled, "The request was cancelled");
  }
  if (t.callbackError) std::rethrow_exception(t.callbackError);
  if (t.tooLarge) {
    throw HttpError(HttpErrorKind::TooLarge, "The response is larger than the limit of " +
                                                 std::to_string(request.maxResponseBytes) + " bytes");
  }
  // Another address may have been accepted after a refusal, so this error is raised only when no
  // connection came about.
  if (t.refusedAddress && result == CURLE_COULDNT_CONNECT) {
    throw HttpError(HttpErrorKind::RefusedAddress, "The request may not connect to the address of its host");
  }
  if (t.idleTimedOut) {
    throw HttpError(HttpErrorKind::Timeout,
                    "The request timed out: nothing was received for " +
                        std::to_string(request.idleTimeout.count()) + " ms");
  }
  if (result != CURLE_OK) throwForCode(result, errorBuffer, request);

  if (handler != nullptr) {
    // A response without a body never reached onBody, so its head is reported now; otherwise this
    // does nothing.
    if (!t.reportHead()) std::rethrow_exception(t.callbackError);
  } else {
    t.readHead();
  }
  // Reached only on success, and a status such as 404 is one; every throw above leaves the lease
  // to close the connections.
  multi.reusable = true;
  return std::move(t.response);
}

}  // namespace ls

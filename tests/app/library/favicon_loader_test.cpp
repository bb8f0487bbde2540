// Site icons: the shipped table, the 7-day disk cache, one download per host, the size cap, the
// diagnostics log and cache writes held off while local data is being removed.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "app/library/favicon_diagnostics.h"
#include "app/library/favicon_loader.h"
#include "core/fs/files.h"
#include "core/net/curl_http_client.h"
#include "core/net/http_client.h"
#include "core/records/app_local_data_write_barrier.h"
#include "tests/support/pinned_hosts.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

// One fixed instant feeds both the manual clocks and the file ages, so cache ages do not depend on
// when the tests run. The dereference relies on the literal being parseable.
const Timestamp kNow = *parseTimestamp("2026-03-10T12:00:00Z");

// Records each request, then replies with whatever `answer` returns or throws. A test must set
// `answer` before the first send, since calling an empty std::function throws.
class FakeHttpClient final : public HttpClient {
 public:
  std::function<HttpResponse(const HttpRequest&)> answer;
  std::vector<HttpRequest> requests;
  std::mutex mutex;

  HttpResponse send(const HttpRequest& request, std::stop_token) override {
    {
      // The lock covers only the recording; `answer` runs outside it, so a slow or throwing answer
      // does not hold up other senders.
      std::lock_guard lock(mutex);
      requests.push_back(request);
    }
    return answer(request);
  }
  // Never calls the stream handler: the whole response comes back at once, as from send().
  HttpResponse stream(const HttpRequest& request, const HttpStreamHandler&, std::stop_token stop) override {
    return send(request, stop);
  }
};

// Holds every fetch until the test opens the gate, counting the fetches.
class GatedFetcher final : public FaviconFetching {
 public:
  std::optional<std::string> fetchFaviconData(std::string_view, std::stop_token) override {
    // Counted before the wait, so a test can see that a fetch has begun while it is still held at
    // the gate. The stop token is ignored: without release() this call never returns.
    ++calls;
    std::unique_lock lock(mutex);
    // The predicate makes the order harmless: a fetch that starts after release() finds the gate
    // open and passes straight through, and the gate never closes again.
    opened.wait(lock, [&] { return open; });
    return bytes;
  }
  void release() {
    {
      // Set under the mutex, so the change cannot fall between a waiter's check of `open` and its
      // going to sleep, which would lose the wake-up.
      std::lock_guard lock(mutex);
      open = true;
    }
    opened.notify_all();
  }
  std::atomic<int> calls{0};
  std::optional<std::string> bytes = std::string("ICON");
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
};

// The order of the members matters: the cache is built from the directory, clock and barrier, so
// they must be declared before it, and they are then destroyed after it.
struct CacheFixture : ::testing::Test {
  test::TempDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kNow);
  AppLocalDataWriteBarrier barrier;
  FaviconDiskCache cache{dir / "favicons", clock, barrier};

  void writeAged(const std::string& host, std::string_view bytes, std::chrono::seconds age) {
    auto file = *cache.fileFor(host);
    fs::createDirectories(file.parent_path());
    fs::writeFileAtomically(file, bytes);
    // The age is the file's modification time, so it has to be set after the write, which would
    // stamp the file with the real time. The conversion is needed because file times use their own
    // clock.
    std::filesystem::last_write_time(file, std::chrono::file_clock::from_sys(kNow - age));
  }
};

// The age limit is exclusive: a file of 167 hours is served, one of exactly 168 hours is not.
// Empty files, files one byte over the cap and missing files all read as no icon.
TEST_F(CacheFixture, SevenDayAgeEmptyFilesAndFileNames) {
  using namespace std::chrono_literals;
  writeAged("fresh.example", "A", 7 * 24h - 1h);
  writeAged("stale.example", "B", 7 * 24h);
  writeAged("empty.example", "", 1h);
  writeAged("huge.example", std::string(kFaviconMaxBytes + 1, 'x'), 1h);
  EXPECT_EQ(cache.cachedData("fresh.example"), "A");
  EXPECT_EQ(cache.cachedData("stale.example"), std::nullopt);
  EXPECT_EQ(cache.cachedData("empty.example"), std::nullopt);
  EXPECT_EQ(cache.cachedData("huge.example"), std::nullopt);
  EXPECT_EQ(cache.cachedData("missing.example"), std::nullopt);

  // A slash becomes an underscore, so a host cannot name a subfolder of the cache.
  EXPECT_EQ(cache.fileFor("a/b")->filename(), "a_b.icon");
  EXPECT_EQ(cache.fileFor("a/b")->parent_path(), dir / "favicons");
  // These names have no cache file at all. The last needs its explicit length of 3, as a plain
  // literal would end at the NUL and test only "a".
  for (std::string bad : {std::string(), std::string("."), std::string(".."), std::string("a\\b"), std::string("a\0b", 3)})
    EXPECT_EQ(cache.fileFor(bad), std::nullopt);
  EXPECT_EQ(cache.fileFor("../x")->parent_path(), dir / "favicons");
}

TEST_F(CacheFixture, BundledIconsThenCacheThenOneDownloadPerHost) {
  auto bundle = dir / "Favicons";
  fs::writeFileAtomically(bundle / "github.png", "GH");
  auto fetcher = std::make_shared<GatedFetcher>();
  FaviconLoader loader(cache, fetcher, bundle);

  EXPECT_EQ(loader.loadIcon("WWW.GitHub.com"), "GH");
  // A listed site whose picture is missing, and a subdomain that is not "www.", go to the network.
  fetcher->release();
  EXPECT_EQ(loader.loadIcon("medium.com"), "ICON");
  EXPECT_EQ(loader.loadIcon("gist.github.com"), "ICON");
  EXPECT_EQ(fetcher->calls, 2);
  EXPECT_EQ(cache.cachedData("gist.github.com"), "ICON");
  EXPECT_EQ(loader.loadIcon("gist.github.com"), "ICON");  // from the cache now
  EXPECT_EQ(fetcher->calls, 2);
}

TEST_F(CacheFixture, SimultaneousRequestsShareOneDownload) {
  auto fetcher = std::make_shared<GatedFetcher>();
  FaviconLoader loader(cache, fetcher);
  // std::launch::async is required: a deferred task would not start until get(), and the loop
  // below, which waits for the fetch to begin, would spin forever.
  auto first = std::async(std::launch::async, [&] { return loader.loadIcon("same.example"); });
  while (fetcher->calls == 0) std::this_thread::yield();
  auto second = std::async(std::launch::async, [&] { return loader.loadIcon("same.example"); });
  // The second caller either joins the running download or, if it starts after the first has
  // landed, finds the cache file; either way there is one fetch.
  fetcher->release();
  EXPECT_EQ(first.get(), "ICON");
  EXPECT_EQ(second.get(), "ICON");
  EXPECT_EQ(fetcher->calls, 1);
}

TEST_F(CacheFixture, SealedBarrierStillAnswersButWritesNothing) {
  auto fetcher = std::make_shared<GatedFetcher>();
  fetcher->release();
  FaviconLoader loader(cache, fetcher);
  // Sealed before the load, so the fetched icon is returned but its write is refused; not even the
  // cache folder appears.
  barrier.sealAndDrain();
  EXPECT_EQ(loader.loadIcon("sealed.example"), "ICON");
  EXPECT_FALSE(std::filesystem::exists(dir / "favicons"));
}

TEST(HttpFaviconFetcher, HttpsOnlyWithLimitsAndRecordedFailures) {
  auto client = std::make_shared<FakeHttpClient>();
  auto clock = std::make_shared<ManualClock>(kNow);
  FaviconDiagnostics diagnostics(50, clock);
  HttpFaviconFetcher fetcher(client, diagnostics);

  client->answer = [](const HttpRequest&) { return HttpResponse{200, {}, "BYTES", ""}; };
  EXPECT_EQ(fetcher.fetchFaviconData("example.com"), "BYTES");
  // An ASSERT, because the lines below index the first request and must not run on an empty list.
  ASSERT_EQ(client->requests.size(), 1u);
  EXPECT_EQ(client->requests[0].url, "https://example.com/favicon.ico");
  EXPECT_EQ(client->requests[0].timeout, std::chrono::seconds(6));
  EXPECT_EQ(client->requests[0].maxResponseBytes, kFaviconMaxBytes);

  // Text that would send the request to another host or path is no host.
  for (const char* host : {"evil.example/x?", "a@b.example", "", "a b", "host:99"})
    EXPECT_EQ(fetcher.fetchFaviconData(host), std::nullopt) << host;
  // Still one: the refused hosts never reached the client.
  EXPECT_EQ(client->requests.size(), 1u);

  client->answer = [](const HttpRequest&) { return HttpResponse{404, {}, "nope", ""}; };
  EXPECT_EQ(fetcher.fetchFaviconData("example.com"), std::nullopt);
  client->answer = [](const HttpRequest&) { return HttpResponse{200, {}, "", ""}; };
  EXPECT_EQ(fetcher.fetchFaviconData("example.com"), std::nullopt);
  client->answer = [](const HttpRequest&) -> HttpResponse { throw HttpError(HttpErrorKind::TooLarge, "too large"); };
  EXPECT_EQ(fetcher.fetchFaviconData("example.com"), std::nullopt);

  auto failures = diagnostics.recentFailures();
  // Five refused hosts, then the 404, the empty body and the thrown error, oldest first, so
  // indexes 0 to 4 are bad hosts and 5, 6 and 7 the others. The successful fetch at the start
  // leaves no entry.
  ASSERT_EQ(failures.size(), 8u);
  EXPECT_EQ(failures[0].reason, FaviconDiagnostics::FailureReason::invalidURL);
  EXPECT_EQ(failures[0].detail, "could not construct URL from host");
  EXPECT_EQ(failures[5].detail, "HTTP 404");
  EXPECT_EQ(failures[6].reason, FaviconDiagnostics::FailureReason::emptyBody);
  EXPECT_EQ(failures[6].detail, "0 bytes");
  EXPECT_EQ(failures[7].reason, FaviconDiagnostics::FailureReason::transportError);
  EXPECT_EQ(failures[7].recordedAt, kNow);
}

// An article's host is outside input: no icon is asked of this machine or its network, whatever
// the spelling or what the name resolves to (the name below stands in front of this machine).
TEST(HttpFaviconFetcher, NoIconComesFromThisMachineOrItsNetwork) {
  test::PinnedHosts pinned({"icons.example.com"}, 443);
  auto clock = std::make_shared<ManualClock>(kNow);
  FaviconDiagnostics diagnostics(50, clock);
  HttpFaviconFetcher fetcher(std::make_shared<CurlHttpClient>(), diagnostics);
  const std::vector<std::string> hosts = {"127.0.0.1",  "localhost",   "[::1]",        "2130706433",
                                          "169.254.169.254", "192.168.1.1", "icons.example.com"};
  for (const std::string& host : hosts) EXPECT_EQ(fetcher.fetchFaviconData(host), std::nullopt) << host;
  const auto failures = diagnostics.recentFailures();
  ASSERT_EQ(failures.size(), hosts.size());
  for (const auto& failure : failures) {
    EXPECT_EQ(failure.reason, FaviconDiagnostics::FailureReason::transportError);
    // The exact text matters: a host that was tried and merely did not respond would also be a
    // transport error, but with different words.
    EXPECT_EQ(failure.detail, HttpError::userText(HttpErrorKind::RefusedAddress));
  }
}

TEST(FaviconDiagnostics, KeepsTheNewestFiftyAndReadsItsRawValues) {
  FaviconDiagnostics diagnostics(50, std::make_shared<ManualClock>(kNow));
  // One more than the limit: h1 is dropped, leaving h2 to h51 with the oldest in front.
  for (int i = 1; i <= 51; ++i)
    diagnostics.record("h" + std::to_string(i), FaviconDiagnostics::FailureReason::httpStatus, "");
  auto failures = diagnostics.recentFailures();
  ASSERT_EQ(failures.size(), 50u);
  EXPECT_EQ(failures.front().host, "h2");
  EXPECT_EQ(failures.back().host, "h51");
  for (auto reason : {FaviconDiagnostics::FailureReason::invalidURL, FaviconDiagnostics::FailureReason::decodeFailed})
    EXPECT_EQ(FaviconDiagnostics::fromRaw(FaviconDiagnostics::toRaw(reason)), reason);
  EXPECT_EQ(FaviconDiagnostics::toRaw(FaviconDiagnostics::FailureReason::emptyBody), "emptyBody");
  // Raw values are matched by exact case, and an unknown one gives no reason instead of a default.
  EXPECT_EQ(FaviconDiagnostics::fromRaw("EmptyBody"), std::nullopt);
}

}  // namespace
}  // namespace ls

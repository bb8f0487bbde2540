#include <gtest/gtest.h>

#include "app/services/hermetic_http_client.h"
#include "app/services/html_fetching.h"
#include "app/services/pool_task.h"
#include "core/net/curl_http_client.h"
#include "core/records/radov_iruzi.h"
#include "tests/app/support/loopback_http_server.h"
#include "tests/app/support/run_task.h"

namespace ls {
namespace {

std::string fetchFailure(HtmlFetching& fetcher, const std::string& url) {
  try {
    auto pending = runOnPool([&fetcher, url] { return fetcher.fetchHtml(url); });
    test::runTask(std::move(pending));
  } catch (const HttpError& error) {
    return error.detail();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "fetched";
}

TEST(HtmlFetchingTest, OnlyHttpPagesAreFetchedAndRedirectsMayNotLeaveTheWeb) {
  test::LoopbackHttpServer server;
  server.route("/page", {200, "<p>页面</p>", {}, false});
  server.route("/to-file", {302, "", "Location: file:///etc/passwd\r\n", false});
  UrlSessionHtmlFetcher fetcher(std::make_shared<CurlHttpClient>());

  auto pending = runOnPool([&fetcher, url = server.url("/page")] { return fetcher.fetchHtml(url); });
  EXPECT_EQ(test::runTask(std::move(pending)), "<p>页面</p>");
  EXPECT_EQ(fetchFailure(fetcher, server.url("/missing")), "URL 抓取失败：HTTP 404");
  EXPECT_EQ(fetchFailure(fetcher, "not a url"), "URL 无效");
  EXPECT_EQ(fetchFailure(fetcher, "file:///etc/passwd"), "URL 抓取失败：只支持 http 和 https 地址");
  EXPECT_NE(fetchFailure(fetcher, server.url("/to-file")), "fetched");
}

TEST(HtmlFetchingTest, HermeticPartsFailWithoutAConnection) {
  HermeticHtmlFetcher fetcher;
  EXPECT_EQ(fetchFailure(fetcher, "https://example.com/"), HermeticHtmlFetcher::message);
  auto session = std::make_shared<HermeticHttpClient>();
  UrlSessionHtmlFetcher blocked(session);
  EXPECT_EQ(fetchFailure(blocked, "https://Example.com/a"), HermeticHttpClient::blockedMessage);
  EXPECT_EQ(session->requestCounts(), (std::map<std::string, int>{{"example.com", 1}}));
}

}  // namespace
}  // namespace ls

/*
 * Checks the relayed form of a bridge response against the plain one, which serves as the
 * reference. Both decoders get the same good and broken JSON and must yield the same canonical
 * JSON or the same error text. The other tests look at the relayed form itself: page text held
 * with its escapes as received, output rebuilt without an unknown key, and random pages that
 * survive decoding and re-encoding.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <vector>

#include "bridge-protocol/chrome_bridge_protocol_error.h"
#include "bridge-protocol/chrome_bridge_relayed_response.h"
#include "bridge-protocol/chrome_bridge_response.h"

namespace ls {
namespace {

const std::string kRelayedId = "7D444840-9DC0-11D1-B245-5FFDCE74FAD2";

// Outcome of decoding: the canonical JSON of the response, or the error's description.
std::string decodeAsResponse(const std::string& json) {
  try {
    return ChromeBridgeResponse::fromJson(json).toJson();
  } catch (const ChromeBridgeProtocolError& e) {
    return e.description();
  }
}

// The same through the relay's type: what the app would decode from what the host writes.
std::string decodeAsRelayed(const std::string& json) {
  try {
    auto relayed = ChromeBridgeRelayedResponse::fromJson(json);
    EXPECT_EQ(ChromeBridgeResponse::fromJson(relayed.toJson()), relayed.decoded());
    return relayed.decoded().toJson();
  } catch (const ChromeBridgeProtocolError& e) {
    return e.description();
  }
}

TEST(ChromeBridgeRelayedResponse, AcceptsAndRefusesExactlyWhatAResponseDoes) {
  const std::string head = R"({"protocolVersion":1,"requestId":")" + kRelayedId + R"(")";
  const std::vector<std::string> cases = {
      head + "}",
      head + R"(,"html":null,"extra":[1,{"a":"\u0041"}]})",
      head + R"(,"html":"<p class=\"x\">\u4e2d\/\ud83d\ude00</p>\n","extensionInstallType":"normal"})",
      head + R"(,"windows":[{"windowId":1,"index":0,"tabs":[{"tabId":2,"index":0,"title":"t\"","url":"u"}]}]})",
      head + R"(,"error":{"code":"c","message":"m"}})",
      head + R"(,"html":"\q"})",
      head + R"(,"html":"\ud800"})",
      head + "\"html\":\"raw\tcontrol\"}",
      head + ",\"html\":\"bad \xC3\x28 utf8\"}",
      head + R"(,"html":42})",
      head + R"(,"html":"unterminated})",
      R"({"protocolVersion":1,"requestId":"nope"})",
      head + R"(,"windows":[{"windowId":1,"index":0}]})",
      head + "} trailing",
  };
  for (const auto& json : cases) {
    SCOPED_TRACE(json);
    EXPECT_EQ(decodeAsRelayed(json), decodeAsResponse(json));
  }
}

TEST(ChromeBridgeRelayedResponse, KeepsThePageTextAsItsEscapesCame) {
  auto relayed = ChromeBridgeRelayedResponse::fromJson(R"({"protocolVersion":1,"requestId":")" + kRelayedId +
                                                       R"(","html":"caf\u00e9 \/ \"q\"","junk":true})");
  EXPECT_EQ(relayed.escapedHtml, R"(caf\u00e9 \/ \"q\")");
  // The unknown junk key is dropped, while \/ goes out as it came in, although JSON does not
  // require a slash to be escaped.
  EXPECT_EQ(relayed.toJson(), R"({"protocolVersion":1,"requestId":")" + kRelayedId + R"(","html":"caf\u00e9 \/ \"q\""})");
  EXPECT_EQ(relayed.decoded().html, "café / \"q\"");
}

// The app names the browser whose extension answered; the host hands the name on.
TEST(ChromeBridgeRelayedResponse, PassesTheBrowsersNameOn) {
  const std::string json = R"({"protocolVersion":1,"requestId":")" + kRelayedId + R"(","windows":[],"browserName":"Chromium"})";
  const auto relayed = ChromeBridgeRelayedResponse::fromJson(json);
  // Equality is byte for byte, so the input lists its keys in the order toJson writes them, and
  // the empty windows array must come out as [] and not vanish.
  EXPECT_EQ(relayed.toJson(), json);
  EXPECT_EQ(ChromeBridgeResponse::fromJson(relayed.toJson()).browserName, "Chromium");
}

TEST(ChromeBridgeRelayedResponse, LongPagesDecodeToTheSameText) {
  std::mt19937 random(7);
  const std::vector<std::string> pieces = {"\"", "\\", "\n", "中文", "😀", "<p>", " ", "\x01"};
  for (int round = 0; round < 50; ++round) {
    // Growth stops at the first size of 5000 or more. The longest piece takes 6 bytes in UTF-8, so
    // a page has 5000 to 5005 bytes.
    std::string page;
    while (page.size() < 5000) page += random() % 3 ? std::string(1, static_cast<char>('a' + random() % 26)) : pieces[random() % pieces.size()];
    std::string json = nlohmann::json{{"protocolVersion", 1}, {"requestId", kRelayedId}, {"html", page}}.dump(-1, ' ', round % 2 == 0);
    auto relayed = ChromeBridgeRelayedResponse::fromJson(json);
    EXPECT_TRUE(relayed.decoded().html == page);
    EXPECT_TRUE(nlohmann::json::parse(relayed.toJson())["html"] == page);
  }
}

}  // namespace
}  // namespace ls

/*
 * Checks the JSON form of the request, response and ready messages and of the identifier they
 * carry. Each message is decoded with fromJson and encoded with toJson, and the results are
 * compared with fixed texts, with expected values or with what nlohmann::json makes of them.
 * Tables list the accepted and the refused texts, and malformed input goes through one helper that
 * turns the thrown error into a string.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "bridge-protocol/chrome_bridge_protocol_error.h"
#include "bridge-protocol/chrome_bridge_ready.h"
#include "bridge-protocol/chrome_bridge_request.h"
#include "bridge-protocol/chrome_bridge_response.h"

namespace ls {
namespace {

const char* const kId = "7D444840-9DC0-11D1-B245-5FFDCE74FAD2";

// Dereferences the result unchecked, so kId must stay a text that parse accepts.
BridgeUuid id() { return *BridgeUuid::parse(kId); }

// Returns an empty string when decode throws nothing, the detail of an InvalidJSON error, or the
// description of another protocol error behind a prefix. An exception of any other type passes
// through and fails the test.
std::string invalidJsonDetail(const std::function<void()>& decode) {
  try {
    decode();
  } catch (const ChromeBridgeProtocolError& e) {
    if (e.is<ChromeBridgeProtocolError::InvalidJSON>()) return std::get<ChromeBridgeProtocolError::InvalidJSON>(e.value()).detail;
    return "other error: " + e.description();
  }
  return "";
}

TEST(ChromeBridgeRequestJson, WritesCompactJsonAndLeavesAbsentTabIdOut) {
  ChromeBridgeRequest ping{1, id(), ChromeBridgeRequest::Command::ping, std::nullopt};
  // Comparing the whole text fixes the member order and shows that an absent tab id is left out,
  // not written as null.
  EXPECT_EQ(ping.toJson(), std::string(R"({"protocolVersion":1,"requestId":")") + kId + R"(","command":"ping"})");

  ChromeBridgeRequest capture{1, id(), ChromeBridgeRequest::Command::captureTab, 7};
  // Parsed by another library, so a mistake shared by toJson and fromJson would not go unnoticed.
  auto json = nlohmann::json::parse(capture.toJson());
  EXPECT_EQ(json["tabId"], 7);
  EXPECT_EQ(json["command"], "captureTab");
  EXPECT_EQ(ChromeBridgeRequest::fromJson(capture.toJson()), capture);
}

TEST(ChromeBridgeRequestJson, AcceptsWhatTheVocabularyAllows) {
  struct Case {
    const char* name;
    std::string json;
    ChromeBridgeRequest expected;
  };
  const std::string lower = "7d444840-9dc0-11d1-b245-5ffdce74fad2";
  // Identifiers compare by value, so the lower-case one equals id(). Unknown members may hold any
  // valid JSON, including a number such as -1.5e3. A whole value written as 7.0 counts as 7.
  // Version 2 decodes without complaint, because fromJson does not judge the version;
  // ChromeBridgeProtocol::validate does that.
  const std::vector<Case> cases = {
      {"lower-case id", R"({"protocolVersion":1,"requestId":")" + lower + R"(","command":"enumerateTabs"})",
       {1, id(), ChromeBridgeRequest::Command::enumerateTabs, std::nullopt}},
      {"unknown members ignored",
       R"({"extra":{"a":[1,2,{"b":null}],"c":"x"},"protocolVersion":1,"requestId":")" + std::string(kId) +
           R"(","command":"ping","more":-1.5e3})",
       {1, id(), ChromeBridgeRequest::Command::ping, std::nullopt}},
      {"null tab id is absent",
       R"({"protocolVersion":1,"requestId":")" + std::string(kId) + R"(","command":"ping","tabId":null})",
       {1, id(), ChromeBridgeRequest::Command::ping, std::nullopt}},
      {"integral fraction", R"({"protocolVersion":1,"requestId":")" + std::string(kId) + R"(","command":"captureTab","tabId":7.0})",
       {1, id(), ChromeBridgeRequest::Command::captureTab, 7}},
      {"smallest 64-bit tab id",
       R"({"protocolVersion":1,"requestId":")" + std::string(kId) + R"(","command":"captureTab","tabId":-9223372036854775808})",
       {1, id(), ChromeBridgeRequest::Command::captureTab, INT64_MIN}},
      {"whitespace between tokens",
       " \n{ \"protocolVersion\" : 1 ,\t\"requestId\":\"" + std::string(kId) + "\",\r\n\"command\":\"ping\" } \n",
       {1, id(), ChromeBridgeRequest::Command::ping, std::nullopt}},
      {"other version still decodes", R"({"protocolVersion":2,"requestId":")" + std::string(kId) + R"(","command":"ping"})",
       {2, id(), ChromeBridgeRequest::Command::ping, std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChromeBridgeRequest::fromJson(c.json), c.expected);
  }
  // Re-encoding always yields the upper-case identifier.
  EXPECT_NE(ChromeBridgeRequest::fromJson(cases[0].json).toJson().find(kId), std::string::npos);
}

TEST(ChromeBridgeRequestJson, RefusesAnythingElseAsInvalidJson) {
  // An object left open after a valid version and id, ending in a comma, so each case adds just
  // the part that is wrong.
  const std::string head = R"({"protocolVersion":1,"requestId":")" + std::string(kId) + R"(",)";
  struct Case {
    const char* name;
    std::string json;
  };
  // Values of unknown members are skipped but still checked, so a bad literal, escape, control
  // character or UTF-8 sequence there spoils the message. The id without hyphens is padded to the
  // usual 36 characters, so its length alone does not give it away. The tab id 9223372036854775808
  // is one past the largest 64-bit value. The nesting case opens 100000 arrays, which the reader
  // must refuse instead of descending into each one.
  const std::vector<Case> cases = {
      {"command in other case", head + R"("command":"Ping"})"},
      {"unknown command", head + R"("command":"capture"})"},
      {"command not text", head + R"("command":1})"},
      {"id not a UUID", R"({"protocolVersion":1,"requestId":"not-a-uuid","command":"ping"})"},
      {"id without hyphens", R"({"protocolVersion":1,"requestId":"7D4448409DC011D1B2455FFDCE74FAD2xxxx","command":"ping"})"},
      {"missing id", R"({"protocolVersion":1,"command":"ping"})"},
      {"null id", R"({"protocolVersion":1,"requestId":null,"command":"ping"})"},
      {"missing version", R"({"requestId":")" + std::string(kId) + R"(","command":"ping"})"},
      {"version as text", R"({"protocolVersion":"1","requestId":")" + std::string(kId) + R"(","command":"ping"})"},
      {"version with a fraction", R"({"protocolVersion":1.5,"requestId":")" + std::string(kId) + R"(","command":"ping"})"},
      {"tab id past 64 bits", head + R"("command":"captureTab","tabId":9223372036854775808})"},
      {"tab id as text", head + R"("command":"captureTab","tabId":"7"})"},
      {"tab id too large to be exact", head + R"("command":"captureTab","tabId":1e300})"},
      {"not an object", "[1,2,3]"},
      {"empty text", ""},
      {"trailing data", head + R"("command":"ping"} x)"},
      {"trailing comma", head + R"("command":"ping",})"},
      {"leading zero", R"({"protocolVersion":01,"requestId":")" + std::string(kId) + R"(","command":"ping"})"},
      {"unquoted member name", R"({protocolVersion:1})"},
      {"bad literal in unknown member", head + R"("command":"ping","x":tru})"},
      {"control character in string", head + "\"command\":\"ping\",\"x\":\"a\tb\"}"},
      {"invalid UTF-8 in unknown member", head + "\"command\":\"ping\",\"x\":\"\xC3\x28\"}"},
      {"lone surrogate escape", head + R"("command":"ping","x":"\ud800"})"},
      {"bad escape", head + R"("command":"ping","x":"\q"})"},
      {"nesting past the depth limit", head + R"("command":"ping","x":)" + std::string(100000, '[')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(invalidJsonDetail([&] { ChromeBridgeRequest::fromJson(c.json); }), "");
  }
}

TEST(ChromeBridgeResponseJson, OptionalMembersMayBeMissingOrNull) {
  auto minimal = ChromeBridgeResponse::fromJson(R"({"protocolVersion":1,"requestId":")" + std::string(kId) + R"("})");
  EXPECT_EQ(minimal, (ChromeBridgeResponse{1, id(), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
  auto nulls = ChromeBridgeResponse::fromJson(R"({"protocolVersion":1,"requestId":")" + std::string(kId) +
                                              R"(","html":null,"windows":null,"error":null,"extensionInstallType":null})");
  // After decoding, null and missing cannot be told apart.
  EXPECT_EQ(nulls, minimal);
  // Absent members are dropped on writing, so a response that came with nulls is sent on without
  // them.
  EXPECT_EQ(minimal.toJson(), std::string(R"({"protocolVersion":1,"requestId":")") + kId + R"("})");
}

TEST(ChromeBridgeResponseJson, RoundTripsEveryFieldThroughAnIndependentParser) {
  // The values contain quotes, a backslash, a tab, a newline, control characters, non-ASCII text
  // and a window without tabs, so each kind of escaping and the empty list are covered.
  ChromeBridgeResponse full{
      1,
      id(),
      std::vector<ChromeBridgeWindow>{{3, 0, {{11, 0, "标题 \"quoted\" \\ tab\there", "https://example.com/a?b=c"},
                                              {12, 1, "😀 emoji", "https://example.com/é"}}},
                                      {4, 1, {}}},
      std::string("<p class=\"x\">中文</p>\n\x01\x1f</script>"),
      ChromeBridgeErrorPayload{"tab_gone", "标签已关闭"},
      "normal",
      "Chromium"};
  std::string json = full.toJson();
  // The window with no tabs must be written with an empty array: a window whose tabs member is
  // missing is refused when read.
  EXPECT_EQ(ChromeBridgeResponse::fromJson(json), full);

  auto parsed = nlohmann::json::parse(json);
  EXPECT_EQ(parsed["html"], *full.html);
  EXPECT_EQ(parsed["windows"][0]["tabs"][0]["title"], full.windows->at(0).tabs[0].title);
  EXPECT_EQ(parsed["windows"][1]["tabs"].size(), 0u);
  EXPECT_EQ(parsed["error"]["message"], "标签已关闭");
  // And the other way round: what a general-purpose writer makes, with its own escaping, reads back.
  EXPECT_EQ(ChromeBridgeResponse::fromJson(parsed.dump(2, ' ', true)), full);
}

TEST(ChromeBridgeResponseJson, RefusesMalformedPayloads) {
  // Unlike the head of the request test, this one ends without a comma, so the cases that use it
  // begin with one.
  const std::string head = R"({"protocolVersion":1,"requestId":")" + std::string(kId) + R"(")";
  struct Case {
    const char* name;
    std::string json;
  };
  // Windows and error may be absent as a whole, but once present their own members are required: a
  // tab needs its url, a window its tabs and an error its message.
  const std::vector<Case> cases = {
      {"id not a UUID", R"({"protocolVersion":1,"requestId":"abc"})"},
      {"tab without url", head + R"(,"windows":[{"windowId":1,"index":0,"tabs":[{"tabId":1,"index":0,"title":"t"}]}]})"},
      {"window without tabs", head + R"(,"windows":[{"windowId":1,"index":0}]})"},
      {"windows not an array", head + R"(,"windows":{}})"},
      {"error without message", head + R"(,"error":{"code":"x"}})"},
      {"html not text", head + R"(,"html":42})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(invalidJsonDetail([&] { ChromeBridgeResponse::fromJson(c.json); }), "");
  }
}

TEST(ChromeBridgeResponseJson, TextThatIsNotUtf8CannotBeEncoded) {
  // The byte FF occurs nowhere in valid UTF-8.
  ChromeBridgeResponse response{1, id(), std::nullopt, std::string("ab\xFF"), std::nullopt, std::nullopt,
                                std::nullopt};
  // The failure has to arrive as a ChromeBridgeProtocolError, since the helper catches nothing
  // else.
  EXPECT_NE(invalidJsonDetail([&] { response.toJson(); }), "");
}

TEST(ChromeBridgeReadyJson, DecodesReadyFalseAndRefusesNonBooleans) {
  EXPECT_EQ(ChromeBridgeReady::fromJson(R"({"protocolVersion":1,"ready":false})"), (ChromeBridgeReady{1, false}));
  EXPECT_EQ(ChromeBridgeReady::fromJson(ChromeBridgeReady{1, true}.toJson()), (ChromeBridgeReady{1, true}));
  EXPECT_EQ((ChromeBridgeReady{1, true}.toJson()), R"({"protocolVersion":1,"ready":true})");
  // The number 1, a missing member, null and a text are all refused: unlike the optional members
  // of a response, ready has no absent state.
  for (const char* json : {R"({"protocolVersion":1,"ready":1})", R"({"protocolVersion":1})",
                           R"({"protocolVersion":1,"ready":null})", R"({"protocolVersion":1,"ready":"true"})"}) {
    SCOPED_TRACE(json);
    EXPECT_NE(invalidJsonDetail([&] { ChromeBridgeReady::fromJson(json); }), "");
  }
}

TEST(BridgeUuid, ParsesEitherCaseAndWritesUpperCase) {
  auto lower = BridgeUuid::parse("7d444840-9dc0-11d1-b245-5ffdce74fad2");
  ASSERT_TRUE(lower);
  EXPECT_EQ(*lower, id());
  EXPECT_EQ(lower->toString(), kId);
  // In order: empty, one digit short, one digit too many, an underscore where a hyphen belongs,
  // and a letter that is not a hex digit.
  for (const char* bad : {"", "7D444840-9DC0-11D1-B245-5FFDCE74FAD", "7D444840-9DC0-11D1-B245-5FFDCE74FAD2A",
                          "7D444840_9DC0-11D1-B245-5FFDCE74FAD2", "7D444840-9DC0-11D1-B245-5FFDCE74FADG"})
    EXPECT_FALSE(BridgeUuid::parse(bad)) << bad;
  auto a = BridgeUuid::random();
  EXPECT_NE(a, BridgeUuid::random());
  EXPECT_EQ(BridgeUuid::parse(a.toString()), a);
  // Position 14 follows two groups of 8 and 4 digits and their hyphens. It is the version digit of
  // a UUID, and 4 marks a random one.
  EXPECT_EQ(a.toString()[14], '4');
}

}  // namespace
}  // namespace ls

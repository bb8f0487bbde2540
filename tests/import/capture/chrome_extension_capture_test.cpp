/*
 * Exercises the capture that reaches the browser through an extension bridge, and the checker that
 * pings the same bridge, with a requester whose answers the tests choose. An enumeration turns the
 * extension's zero-based positions into one-based ones and remembers which extension tab each
 * belongs to; a read depends on that memory, so a listing has to come first. Trouble reaching the
 * bridge yields one fixed text, while a faulty answer yields a diagnostic code behind a prefix.
 * When the bridge is out of reach, an optional presence callback supplies the browser name and
 * whether it runs.
 */
#include <cerrno>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge-protocol/chrome_bridge_protocol_error.h"
#include "import/capture/browser_source_failure.h"
#include "import/capture/chrome_capture_error.h"
#include "import/capture/chrome_extension_capture.h"
#include "import/capture/chrome_extension_connection_checker.h"
#include "import/capture/chromium_browser_source.h"

namespace ls {
namespace {

using Command = ChromeBridgeRequest::Command;

// Answers each request with what the test's handler builds from it, and keeps the requests.
class FakeRequester final : public ChromeBridgeRequesting {
 public:
  // Tests replace this between calls while the capture keeps the same requester. It has to be set
  // before the first send, because calling an empty std::function throws std::bad_function_call.
  std::function<ChromeBridgeResponse(const ChromeBridgeRequest&)> answer;
  std::vector<ChromeBridgeRequest> sent;

  ChromeBridgeResponse send(const ChromeBridgeRequest& request) override {
    // Stored before the answer is built, so a request whose handler throws is counted too; the
    // ping test relies on this.
    sent.push_back(request);
    return answer(request);
  }
};

// Echoes the request id and gives version 1, the two values without which an answer is turned
// down. The optional fields stay empty, so a test fills in just what it is about.
ChromeBridgeResponse reply(const ChromeBridgeRequest& request) {
  return {1, request.requestId, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

// Answers each request with the plain reply as `change` leaves it.
std::function<ChromeBridgeResponse(const ChromeBridgeRequest&)> replyWith(
    std::function<void(ChromeBridgeResponse&)> change) {
  // The change runs last, so it can also overwrite the version or the id that reply() has set. It
  // is captured by value because the handler outlives this call.
  return [change](const ChromeBridgeRequest& request) {
    auto response = reply(request);
    change(response);
    return response;
  };
}

// Positions start at 0 here, and the tab ids 501 and 502 are far from any position, so sending a
// position in place of an id would show.
std::vector<ChromeBridgeWindow> twoTabs() {
  return {ChromeBridgeWindow{31, 0, {ChromeBridgeTab{501, 0, "一", "https://a.example/"},
                                     ChromeBridgeTab{502, 1, "二", "https://b.example/"}}}};
}

// Only coded failures carry this prefix: failed("invalid_json") is
// "chrome_extension_bridge_failed: invalid_json". The text for an unavailable bridge stands
// without it.
std::string failed(const std::string& detail) { return "chrome_extension_bridge_failed: " + detail; }

class ChromeExtensionCaptureTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeRequester> requester = std::make_shared<FakeRequester>();
  bool enabled = true;
  // Declared after the requester because members are initialised in declaration order and this one
  // copies that pointer. The lambda reads the flag at the time of the call, so a test can switch
  // the capture off later.
  ChromeExtensionCapture capture{requester, [this] { return enabled; }};

  // Gives the capture a tab mapping to work with. The listing answer stays installed afterwards,
  // so a test that wants another reply sets it after this call.
  void enumerateTwoTabs() {
    requester->answer = replyWith([](ChromeBridgeResponse& r) { r.windows = twoTabs(); });
    capture.enumerateAllWindowTabs();
  }

  // The automationFailed message the operation ends with.
  std::string failureOf(const std::function<void()>& operation) {
    try {
      operation();
    } catch (const ChromeCaptureError& error) {
      EXPECT_EQ(error.kind(), ChromeCaptureError::Kind::automationFailed);
      return error.message();
    }
    // Reached when the operation returned normally. FAIL() would not compile here, since it
    // returns without a value from a function that returns a string.
    ADD_FAILURE() << "expected automationFailed";
    return {};
  }
};

TEST_F(ChromeExtensionCaptureTest, EnumerationCountsFromOneAndReadsSendTheMappedTab) {
  requester->answer = replyWith([](ChromeBridgeResponse& r) { r.windows = twoTabs(); });
  const auto windows = capture.enumerateAllWindowTabs();
  ASSERT_EQ(requester->sent.size(), 1u);
  EXPECT_EQ(requester->sent[0].command, Command::enumerateTabs);
  EXPECT_EQ(requester->sent[0].protocolVersion, 1);
  EXPECT_EQ(requester->sent[0].tabId, std::nullopt);
  ASSERT_EQ(windows.size(), 1u);
  // Positions 0 and 1 come out as 1 and 2, and the window at position 0 has index 1; the window id
  // 31 is passed on unchanged.
  EXPECT_EQ(windows[0], (ChromeCaptureWindowSnapshot{1, 31,
                                                     {ChromeCaptureTabSnapshot{31, 1, 1, "一", "https://a.example/"},
                                                      ChromeCaptureTabSnapshot{31, 1, 2, "二", "https://b.example/"}}}));
  EXPECT_EQ(capture.resolvedBrowserAppName(), "Google Chrome");
  EXPECT_EQ(capture.browserSource(31), ChromiumBrowserSource::chrome());
  // Window 32 was not in the listing, so it belongs to no source.
  EXPECT_EQ(capture.browserSource(32), std::nullopt);

  requester->answer = replyWith([](ChromeBridgeResponse& r) { r.html = "<article>二</article>"; });
  EXPECT_EQ(capture.readTabHtml(31, 2, "ignored"), "<article>二</article>");
  EXPECT_EQ(requester->sent.back().command, Command::captureTab);
  // The caller names window 31 and one-based tab 2; the request must carry the extension's own id
  // for that tab, 502.
  EXPECT_EQ(requester->sent.back().tabId, 502);
  // Answers are matched to requests by id, so two requests must not share one.
  EXPECT_NE(requester->sent.back().requestId, requester->sent[0].requestId);
}

// The progress names the browser whose extension answered, not always Google Chrome.
TEST_F(ChromeExtensionCaptureTest, TheBrowserThatAnsweredNamesTheImport) {
  struct Case {
    std::optional<std::string> said;
    const char* shown;
  };
  // Surrounding blanks are trimmed, while markup, an empty name and a name of 41 letters fall back
  // to Google Chrome. The cases run on one capture, so the fallback after "Microsoft Edge" also
  // shows that an earlier name does not stick when a later answer gives none.
  const Case cases[] = {
      {"Chromium", "Chromium"},
      {"  Microsoft Edge ", "Microsoft Edge"},
      {std::nullopt, "Google Chrome"},  // an extension that names none
      {"<b>Chromium</b>", "Google Chrome"},
      {"", "Google Chrome"},
      {std::string(41, 'a'), "Google Chrome"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    requester->answer = replyWith([&c](ChromeBridgeResponse& r) {
      r.windows = twoTabs();
      r.browserName = c.said;
    });
    capture.enumerateAllWindowTabs();
    EXPECT_EQ(capture.resolvedBrowserAppName(), c.shown);
    // Which preference and which source failures the tabs belong to does not change.
    EXPECT_EQ(capture.browserSource(31), ChromiumBrowserSource::chrome());
  }
}

TEST_F(ChromeExtensionCaptureTest, SwitchedOffListsNothingAndForgetsTheTabs) {
  enumerateTwoTabs();
  enabled = false;
  const std::size_t sent = requester->sent.size();
  EXPECT_TRUE(capture.enumerateAllWindowTabs().empty());
  // Switched off means that no request goes out at all, not that an answer is thrown away.
  EXPECT_EQ(requester->sent.size(), sent);
  // The mapping for window 31 existed a moment ago, so this code shows that the empty listing
  // cleared it. A failed enumeration, by contrast, leaves the mapping alone.
  EXPECT_EQ(failureOf([&] { capture.readTabHtml(31, 1, ""); }), failed("tab_mapping_missing"));
  EXPECT_EQ(capture.browserSource(31), std::nullopt);
}

TEST_F(ChromeExtensionCaptureTest, FailuresOfAnExchangeBecomeDiagnosticTexts) {
  using E = ChromeBridgeProtocolError;
  struct Case {
    std::string name;
    std::function<ChromeBridgeResponse(const ChromeBridgeRequest&)> answer;
    std::string message;
  };
  // The generic lambda keeps the error's own type, so the handler throws exactly that type. The
  // return type is spelled out because a body that only throws would be deduced as void and would
  // not fit the handler's signature.
  auto throwing = [](auto error) {
    return [error](const ChromeBridgeRequest&) -> ChromeBridgeResponse { throw error; };
  };
  // Socket failures, an early end of stream and foreign exceptions share the unavailable text; the
  // other protocol errors get a code of their own. A wrong version or id is tried twice, once
  // thrown by the requester and once found in the answer, and must read the same both ways.
  const std::vector<Case> cases = {
      {"socket failure", throwing(E::ioFailed(2)), "chrome_extension_bridge_unavailable"},
      {"host closed early", throwing(E::endOfStream()), "chrome_extension_bridge_unavailable"},
      {"another kind of error", throwing(std::runtime_error("boom")), "chrome_extension_bridge_unavailable"},
      {"a capture error passes through", throwing(ChromeCaptureError::automationFailed("own_text")), "own_text"},
      {"payload too large", throwing(E::payloadTooLarge(10, 11)), failed("payload_too_large")},
      {"frame length", throwing(E::invalidFrameLength(4, 2)), failed("invalid_frame_length")},
      {"json", throwing(E::invalidJSON("bad")), failed("invalid_json")},
      {"version from the requester", throwing(E::unsupportedVersion(1, 2)), failed("unsupported_protocol_version")},
      {"mismatch from the requester", throwing(E::requestIdMismatch(BridgeUuid::random(), BridgeUuid::random())),
       failed("request_id_mismatch")},
      {"version of the answer",
       replyWith([](ChromeBridgeResponse& r) { r.protocolVersion = 2; }),
       failed("unsupported_protocol_version")},
      {"answer to another request",
       replyWith([](ChromeBridgeResponse& r) { r.requestId = BridgeUuid::random(); }),
       failed("request_id_mismatch")},
      {"extension error",
       replyWith([](ChromeBridgeResponse& r) { r.error = ChromeBridgeErrorPayload{"tab_not_found", "no such tab"}; }),
       failed("tab_not_found")},
      {"answer without windows", [](const ChromeBridgeRequest& request) { return reply(request); },
       failed("invalid_enumeration_response")},
      {"index at the top of the range",
       replyWith([](ChromeBridgeResponse& r) {
         // Turning a position into a one-based index adds one, and the largest 64-bit value has no
         // room for that, so the answer is rejected instead of overflowing.
         r.windows = {ChromeBridgeWindow{1, std::numeric_limits<std::int64_t>::max(), {}}};
       }),
       failed("invalid_enumeration_response")},
  };
  // Lists the tabs once before the failures, so that the check at the end of each round has a
  // mapping that could be lost.
  enumerateTwoTabs();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    requester->answer = c.answer;
    EXPECT_EQ(failureOf([&] { capture.enumerateAllWindowTabs(); }), c.message);
    EXPECT_EQ(capture.browserSource(31), ChromiumBrowserSource::chrome());  // a failed enumeration keeps the tabs
  }
}

TEST_F(ChromeExtensionCaptureTest, AnUnreachableBridgeFailsTheChromeSourceWhenReading) {
  enumerateTwoTabs();
  // The same socket trouble that gives an enumeration a ChromeCaptureError gives a read a
  // BrowserSourceOperationFailure, which speaks for the whole browser source and not for one tab.
  requester->answer = [](const ChromeBridgeRequest&) -> ChromeBridgeResponse {
    throw ChromeBridgeProtocolError::ioFailed(111);
  };
  try {
    capture.readTabHtml(31, 1, "");
    FAIL() << "expected the source failure";
  } catch (const BrowserSourceOperationFailure& failure) {
    EXPECT_EQ(failure.failure(), (BrowserSourceFailure{"Google Chrome", "com.google.Chrome",
                                                       "chrome_extension_bridge_unavailable",
                                                       "chrome_extension_bridge_unavailable"}));
  }
  // The bridge answers this time but sends no html. That is a fault of one answer, so the read
  // ends with an ordinary automationFailed and not with the failure of the source.
  requester->answer = [](const ChromeBridgeRequest& request) { return reply(request); };
  EXPECT_EQ(failureOf([&] { capture.readTabHtml(31, 1, ""); }), failed("invalid_capture_response"));
}

TEST(ChromeExtensionCapture, SafeDiagnosticCodes) {
  struct Case {
    std::string code;
    std::string safe;
  };
  // Lower-case letters, digits and underscores get through, up to 80 characters; a capital, a
  // blank, a hyphen, a non-ASCII character, an empty code or an 81st character turns the whole
  // code into remote_error. Nothing is cut or repaired, so remote text that breaks the rule does
  // not reach the message in part.
  const std::vector<Case> cases = {
      {"tab_not_found", "tab_not_found"},
      {"e404", "e404"},
      {"Tab_not_found", "remote_error"},
      {"tab not found", "remote_error"},
      {"tab-not-found", "remote_error"},
      {"标签", "remote_error"},
      {"", "remote_error"},
      {std::string(80, 'a'), std::string(80, 'a')},
      {std::string(81, 'a'), "remote_error"},
      {"remote_error", "remote_error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ChromeExtensionCapture::safeDiagnosticCode(c.code), c.safe);
    // Running the result through again must change nothing, so a code may pass this step twice.
    EXPECT_EQ(ChromeExtensionCapture::safeDiagnosticCode(c.safe), c.safe);
  }
}

TEST(ChromeExtensionConnectionChecker, StatusOfAPing) {
  using Status = ChromeExtensionConnectionStatus;
  struct Case {
    std::string name;
    std::function<ChromeBridgeResponse(const ChromeBridgeRequest&)> answer;
    Status status;
  };
  // The type is optional so that a case can also leave it out, which is different from sending an
  // unlisted one.
  auto installed = [](std::optional<std::string> type) {
    return replyWith([type](ChromeBridgeResponse& r) { r.extensionInstallType = type; });
  };
  // The four connected types are matched exactly: "Normal" with a capital, an unknown type and a
  // missing one are treated like "development". Failures of the exchange give disconnected with
  // the same texts the capture uses.
  const std::vector<Case> cases = {
      {"normal", installed("normal"), Status::connected()},
      {"admin", installed("admin"), Status::connected()},
      {"sideload", installed("sideload"), Status::connected()},
      {"other", installed("other"), Status::connected()},
      {"development", installed("development"), Status::legacyUnpacked()},
      {"capitalised", installed("Normal"), Status::legacyUnpacked()},
      {"unlisted", installed("store"), Status::legacyUnpacked()},
      {"missing", installed(std::nullopt), Status::legacyUnpacked()},
      {"no host", [](const ChromeBridgeRequest&) -> ChromeBridgeResponse { throw ChromeBridgeProtocolError::ioFailed(2); },
       Status::disconnected("chrome_extension_bridge_unavailable")},
      {"closed early",
       [](const ChromeBridgeRequest&) -> ChromeBridgeResponse { throw ChromeBridgeProtocolError::endOfStream(); },
       Status::disconnected("chrome_extension_bridge_unavailable")},
      {"other error", [](const ChromeBridgeRequest&) -> ChromeBridgeResponse { throw std::runtime_error("x"); },
       Status::disconnected("chrome_extension_bridge_unavailable")},
      {"bad json",
       [](const ChromeBridgeRequest&) -> ChromeBridgeResponse { throw ChromeBridgeProtocolError::invalidJSON("x"); },
       Status::disconnected(failed("invalid_json"))},
      {"version",
       replyWith([](ChromeBridgeResponse& r) { r.protocolVersion = 3; }),
       Status::disconnected(failed("unsupported_protocol_version"))},
      {"mismatch",
       replyWith([](ChromeBridgeResponse& r) { r.requestId = BridgeUuid::random(); }),
       Status::disconnected(failed("request_id_mismatch"))},
      {"extension error",
       replyWith([](ChromeBridgeResponse& r) {
         // The capital and the blank break the rule for codes, so the status shows remote_error.
         // The install type set next would mean connected by itself, which shows that the error
         // takes precedence.
         r.error = ChromeBridgeErrorPayload{"Bad Thing", "x"};
         r.extensionInstallType = "normal";
       }),
       Status::disconnected(failed("remote_error"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto requester = std::make_shared<FakeRequester>();
    requester->answer = c.answer;
    EXPECT_EQ(ChromeExtensionConnectionChecker(requester).status(), c.status);
    // Holds for the failing cases too, so a ping that fails is not repeated. The requester is new
    // in each round, which keeps the count per case.
    ASSERT_EQ(requester->sent.size(), 1u);
    EXPECT_EQ(requester->sent[0].command, Command::ping);
  }
  // Two disconnected statuses with different texts are unequal, so the comparisons above check the
  // reason as well as the state.
  EXPECT_NE(Status::disconnected("a"), Status::disconnected("b"));
}

}  // namespace
}  // namespace ls

namespace ls {
namespace {

// An extension nobody reaches is named after the browser the user has: a browser that does not
// run is said to be closed, one that runs has its extension not connected. Once the extension
// answered, its own name stands.
TEST(ChromeExtensionCapturePresenceTest, AnUnreachableExtensionNamesTheUsersBrowserAndWhetherItRuns) {
  auto requester = std::make_shared<FakeRequester>();
  ChromiumBrowserPresence present{"Chromium", false};
  // The callback captures the variable by reference, so assigning to it below changes what the
  // capture learns at its next call.
  ChromeExtensionCapture capture(requester, [] { return true; }, [&present] { return present; });
  // Listed once by an extension that names no browser.
  requester->answer = replyWith([](ChromeBridgeResponse& r) { r.windows = twoTabs(); });
  capture.enumerateAllWindowTabs();
  EXPECT_EQ(capture.resolvedBrowserAppName(), "Google Chrome");

  requester->answer = [](const ChromeBridgeRequest&) -> ChromeBridgeResponse {
    throw ChromeBridgeProtocolError::ioFailed(ECONNREFUSED);
  };
  try {
    capture.enumerateAllWindowTabs();
    FAIL() << "expected the closed browser";
  } catch (const ChromeCaptureError& error) {
    EXPECT_EQ(error, ChromeCaptureError::browserNotRunning("Chromium"));
    // A closed browser has a different error kind, yet it must still be recognised as an
    // unavailable bridge.
    EXPECT_TRUE(ChromeExtensionCapture::isBridgeUnavailable(error));
  }
  // No such browser anywhere: no browser to name as closed, the extension is not connected.
  present = {};
  try {
    capture.enumerateAllWindowTabs();
    FAIL() << "expected the unreachable extension";
  } catch (const ChromeCaptureError& error) {
    EXPECT_EQ(error, ChromeCaptureError::automationFailed("chrome_extension_bridge_unavailable"));
  }
  present = {"Chromium", true};
  try {
    capture.enumerateAllWindowTabs();
    FAIL() << "expected the unreachable extension";
  } catch (const ChromeCaptureError& error) {
    EXPECT_EQ(error, ChromeCaptureError::automationFailed("chrome_extension_bridge_unavailable"));
  }
  // The earlier listing named no browser, which left the default name; the one found by the
  // callback now replaces it.
  EXPECT_EQ(capture.resolvedBrowserAppName(), "Chromium");
  // A read the bridge cannot serve fails the one Chrome source, under that name.
  try {
    capture.readTabHtml(31, 1, "");
    FAIL() << "expected the source failure";
  } catch (const BrowserSourceOperationFailure& failure) {
    EXPECT_EQ(failure.failure().sourceAppName, "Chromium");
    // Only the displayed name follows the user's browser. The bundle id stays that of the one
    // Chrome source, in line with browserSource below.
    EXPECT_EQ(failure.failure().sourceBundleId, "com.google.Chrome");
  }
  EXPECT_EQ(capture.browserSource(31), ChromiumBrowserSource::chrome());

  requester->answer = replyWith([](ChromeBridgeResponse& r) {
    r.windows = twoTabs();
    r.browserName = "Microsoft Edge";
  });
  // The callback still reports Chromium, so the result shows that a name given by the extension
  // itself outranks it.
  capture.enumerateAllWindowTabs();
  EXPECT_EQ(capture.resolvedBrowserAppName(), "Microsoft Edge");
}

}  // namespace
}  // namespace ls

// Any bytes as the answers browsers give the capture: the AppleScript tab listing, the open-tab
// answer, decimal fields, the percent-encoded page, and the extension's JSON answers. Nothing
// crashes; what reads writes back to an answer that reads the same; what the extension lists can
// be read back tab by tab.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge-protocol/chrome_bridge_response.h"
#include "core/text/text.h"
#include "import/capture/apple_script_text.h"
#include "import/capture/chrome_bridge_requesting.h"
#include "import/capture/chrome_capture.h"
#include "import/capture/chrome_extension_capture.h"
#include "import/capture/rendered_tab_capture.h"

namespace {

using ls::ChromeTabRenderCapture;

void tabRecords(std::string_view answer) {
  const auto windows = ls::parseChromeWindowTabRecords(answer);
  std::string written;
  for (const auto& window : windows) {
    if (window.tabs.empty()) std::abort();
    for (const auto& tab : window.tabs) {
      if (tab.windowId != window.windowId) std::abort();
      // An empty sixth field keeps the address clear of the record's trimming, as any further
      // field in the first answer did.
      written += std::to_string(tab.windowIndex) + '\x1f' + std::to_string(tab.windowId) + '\x1f' +
                 std::to_string(tab.index) + '\x1f' + tab.title + '\x1f' + tab.url + "\x1f\x1e";
    }
  }
  if (ls::parseChromeWindowTabRecords(written) != windows) std::abort();
}

void openedTab(std::string_view answer) {
  const auto tab = ChromeTabRenderCapture::parseOpenedTab(answer);
  if (!tab) return;
  const std::string written = std::to_string(tab->windowId) + '\x1f' + std::to_string(tab->tabId);
  if (ChromeTabRenderCapture::parseOpenedTab(written) != tab) std::abort();
}

void appleScriptText(std::string_view text) {
  if (const auto number = ls::AppleScriptText::integerField(text)) {
    if (ls::AppleScriptText::integerField(std::to_string(*number)) != number) std::abort();
  }
  // Undo the escaping; a quote that is not escaped would end the literal early.
  const std::string literal = ls::AppleScriptText::literal(text);
  std::string read;
  for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
    if (literal[i] == '"') std::abort();
    if (literal[i] == '\\') ++i;
    read += literal[i];
  }
  if (read != text) std::abort();
  if (ChromeTabRenderCapture::isOpenableAddress(text)) {
    const std::string scheme = ls::text::asciiLower(text.substr(0, text.find(':')));
    if (scheme != "http" && scheme != "https") std::abort();
  }
  (void)ChromeTabRenderCapture::isUnstableCapture(text);
}

void renderedContent(std::string_view answer) {
  const std::string decoded = ChromeTabRenderCapture::decodeRenderedContent(answer);
  if (decoded != answer && !ls::text::isValidUtf8(decoded)) std::abort();
  // The page script escapes "%" and every byte outside ASCII; decoding gives the page back.
  std::string encoded;
  for (unsigned char c : answer) {
    if (c == '%' || c >= 0x80) {
      static constexpr char hex[] = "0123456789ABCDEF";
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 0xF];
    } else {
      encoded += static_cast<char>(c);
    }
  }
  const std::string expected = ls::text::isValidUtf8(answer) ? std::string(answer) : encoded;
  if (ChromeTabRenderCapture::decodeRenderedContent(encoded) != expected) std::abort();
}

// Answers every request with the response in the bytes, under the request's own identifier.
class ScriptedBridge final : public ls::ChromeBridgeRequesting {
 public:
  explicit ScriptedBridge(std::string_view json) : json_(json) {}
  ls::ChromeBridgeResponse send(const ls::ChromeBridgeRequest& request) override {
    ls::ChromeBridgeResponse response = ls::ChromeBridgeResponse::fromJson(json_);
    response.requestId = request.requestId;
    return response;
  }

 private:
  std::string json_;
};

void extensionAnswers(std::string_view json) {
  ls::ChromeExtensionCapture capture(std::make_shared<ScriptedBridge>(json), [] { return true; });
  std::vector<ls::ChromeCaptureWindowSnapshot> windows;
  try {
    windows = capture.enumerateAllWindowTabs();
  } catch (const ls::ChromeCaptureError&) {
    return;
  }
  for (const auto& window : windows) {
    if (window.index < 1 || !capture.browserSource(window.windowId)) std::abort();
    for (const auto& tab : window.tabs) {
      if (tab.index < 1 || tab.windowId != window.windowId || tab.windowIndex != window.index) std::abort();
      try {
        (void)capture.readTabHtml(tab.windowId, tab.index, "");
      } catch (const ls::ChromeCaptureError& error) {
        // Every tab listed has its mapping; only the answer itself may be refused.
        if (error.message().find("tab_mapping_missing") != std::string::npos) std::abort();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  tabRecords(input);
  openedTab(input);
  appleScriptText(input);
  renderedContent(input);
  extensionAnswers(input);
  return 0;
}

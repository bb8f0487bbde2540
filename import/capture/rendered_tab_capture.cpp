#include "import/capture/rendered_tab_capture.h"

#include <charconv>

#include "core/text/text.h"

namespace ls {

namespace {

constexpr char unitSeparator = '\x1f';

// Backslashes first, then quotes, so that an escaped quote is not escaped twice.
std::string appleScriptEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else out += c;
  }
  std::string quoted;
  quoted.reserve(out.size() + 8);
  for (char c : out) {
    if (c == '"') quoted += "\\\"";
    else quoted += c;
  }
  return quoted;
}

std::string tellPrefix(std::string_view browserAppName) {
  return "tell application \"" + appleScriptEscaped(browserAppName) + "\"\n  with timeout of 10 seconds\n";
}

std::string targetTabLines(std::int64_t windowId, std::int64_t tabId, std::string_view indent) {
  std::string out;
  out += indent;
  out += "set targetWindow to first window whose id is " + std::to_string(windowId) + "\n";
  out += indent;
  out += "set targetTab to first tab of targetWindow whose id is " + std::to_string(tabId) + "\n";
  return out;
}

// An optional sign and decimal digits only, within the signed 64-bit range.
std::optional<std::int64_t> strictInteger(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view digits = text;
  bool negative = false;
  if (digits.front() == '+' || digits.front() == '-') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  // Parse with the sign so that the most negative value still reads.
  std::string signedText = negative ? "-" + std::string(digits) : std::string(digits);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
  if (error != std::errc() || end != signedText.data() + signedText.size()) return std::nullopt;
  return value;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

double ChromeTabRenderCapture::clampedReadyStateTimeout(double seconds) {
  return seconds > 0 ? seconds : 0;
}

double ChromeTabRenderCapture::clampedPollInterval(double seconds) {
  return seconds > 0.01 ? seconds : 0.01;
}

std::string ChromeTabRenderCapture::buildOpenTabScript(std::string_view browserAppName, std::string_view url) {
  return "set unitSeparator to ASCII character 31\n" + tellPrefix(browserAppName) +
         "    if (count of windows) is 0 then\n"
         "      make new window\n"
         "    end if\n"
         "    set targetWindow to window 1\n"
         "    set newTab to make new tab at end of tabs of targetWindow with properties {URL:\"" +
         appleScriptEscaped(url) +
         "\"}\n"
         "    return (id of targetWindow as text) & unitSeparator & (id of newTab as text)\n"
         "  end timeout\n"
         "end tell";
}

std::string ChromeTabRenderCapture::buildReadyStateScript(std::string_view browserAppName, std::int64_t windowId,
                                                          std::int64_t tabId) {
  return tellPrefix(browserAppName) + targetTabLines(windowId, tabId, "    ") +
         "    return execute targetTab javascript \"document.readyState\"\n"
         "  end timeout\n"
         "end tell";
}

std::string ChromeTabRenderCapture::buildReadRenderedContentScript(std::string_view browserAppName,
                                                                   std::int64_t windowId, std::int64_t tabId,
                                                                   std::string_view injectedScript) {
  const std::string expression = "(" + std::string(injectedScript) + ")";
  return tellPrefix(browserAppName) + targetTabLines(windowId, tabId, "    ") +
         "    return execute targetTab javascript \"" + appleScriptEscaped(expression) +
         "\"\n"
         "  end timeout\n"
         "end tell";
}

std::string ChromeTabRenderCapture::buildCloseTabScript(std::string_view browserAppName, std::int64_t windowId,
                                                        std::int64_t tabId) {
  return tellPrefix(browserAppName) + "    try\n" + targetTabLines(windowId, tabId, "      ") +
         "      close targetTab\n"
         "    end try\n"
         "  end timeout\n"
         "end tell";
}

std::optional<ChromeTabRenderCapture::OpenedTab> ChromeTabRenderCapture::parseOpenedTab(std::string_view answer) {
  const std::string trimmed = text::trimWhitespace(answer);
  const std::size_t separator = trimmed.find(unitSeparator);
  if (separator == std::string::npos) return std::nullopt;
  const std::size_t secondEnd = trimmed.find(unitSeparator, separator + 1);
  const std::string_view all(trimmed);
  const std::string first = text::trimSpaces(all.substr(0, separator));
  const std::string second = text::trimSpaces(
      all.substr(separator + 1, secondEnd == std::string::npos ? std::string::npos : secondEnd - separator - 1));
  const auto windowId = strictInteger(first);
  const auto tabId = strictInteger(second);
  if (!windowId || !tabId) return std::nullopt;
  return OpenedTab{*windowId, *tabId};
}

bool ChromeTabRenderCapture::isOpenableAddress(std::string_view trimmedUrl) {
  const std::size_t colon = trimmedUrl.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = text::asciiLower(trimmedUrl.substr(0, colon));
  if (scheme != "http" && scheme != "https") return false;
  std::string_view rest = trimmedUrl.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return false;
  rest.remove_prefix(2);
  const std::size_t authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  // A host is what stands before an optional port; an IPv6 literal keeps its brackets.
  std::string_view host = authority;
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    host = host.substr(0, close + 1);
  } else if (const std::size_t portColon = host.find(':'); portColon != std::string_view::npos) {
    host = host.substr(0, portColon);
  }
  return !host.empty();
}

std::string ChromeTabRenderCapture::decodeRenderedContent(std::string_view answer) {
  std::string decoded;
  decoded.reserve(answer.size());
  for (std::size_t i = 0; i < answer.size(); ++i) {
    if (answer[i] != '%') {
      decoded += answer[i];
      continue;
    }
    if (i + 2 >= answer.size()) return std::string(answer);
    const int high = hexValue(answer[i + 1]);
    const int low = hexValue(answer[i + 2]);
    if (high < 0 || low < 0) return std::string(answer);
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  if (!text::isValidUtf8(decoded)) return std::string(answer);
  return decoded;
}

bool ChromeTabRenderCapture::isUnstableCapture(std::string_view content) {
  if (content.substr(0, 9) != "<article ") return false;
  const std::size_t close = content.find('>');
  if (close == std::string_view::npos) return false;
  const std::string_view openingTag = content.substr(0, close);
  for (std::string_view marker : {R"(data-larkspan-source="chatgpt")", R"(data-ls-capture-completeness="incomplete")",
                                  R"(data-ls-capture-reason="unstable")", R"(data-ls-capture-stability="unstable")"}) {
    if (openingTag.find(marker) == std::string_view::npos) return false;
  }
  return true;
}

std::string ChromeTabRenderCapture::readyStateTimeoutMessage(std::string_view state) {
  return std::string(timeoutPrefix) + (state.empty() ? std::string("unknown") : std::string(state));
}

}  // namespace ls

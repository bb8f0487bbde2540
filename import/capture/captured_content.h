#pragma once

// What the tab captures do with the in-tab script's answer: undo its percent-encoding, and tell
// a ChatGPT page that was still rendering when it was read, so that it can be read again.

#include <string>
#include <string_view>

namespace ls::CapturedContent {

// How often an unstable capture is read in all, and the wait between two reads in seconds.
inline constexpr int maximumReads = 3;
inline constexpr double unstableRetryDelay = 0.3;

// The decoded text when every "%" starts a two-digit hexadecimal escape and the decoded bytes are
// UTF-8; otherwise the text unchanged.
std::string percentDecodedOrUnchanged(std::string_view text);

// True when the text begins with "<article " and the opening tag (the text before the first ">")
// carries the four marks of an incomplete, unstable ChatGPT capture, each exactly as
// name="value".
bool isUnstableChatGPTCapture(std::string_view text);

}  // namespace ls::CapturedContent

#pragma once

// The server-sent events of the messages endpoint's stream, for the AI tests' loopback servers.

#include <string>

namespace ls::test::claude_sse {

// One event; no data line when `data` is empty.
inline std::string sse(const std::string& event, const std::string& data = "") {
  return "event: " + event + "\n" + (data.empty() ? std::string() : "data: " + data + "\n") + "\n";
}

// A piece of the answer's text (already escaped for JSON).
inline std::string delta(const std::string& text) {
  return sse("content_block_delta",
             R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")" + text + "\"}}");
}

inline const std::string kStart =
    sse("message_start", R"({"type":"message_start","message":{"usage":{"input_tokens":10}}})");
inline const std::string kStop = sse("message_stop", R"({"type":"message_stop"})");

}  // namespace ls::test::claude_sse

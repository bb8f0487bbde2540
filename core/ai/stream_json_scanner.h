#pragma once

// A fast path for the one event that makes up nearly all of an answer stream, a piece of text:
// checks that an event's data is one valid JSON value, without building it, and picks out the
// few string members the stream readers need. Anything it does not settle (a "\u" escape of a
// surrogate, nesting past its depth) it leaves to the full JSON parser. Internal to core/ai.

#include <optional>
#include <string>
#include <string_view>

namespace ls::stream_json {

struct TextEvent {
  std::optional<std::string> type;       // the top-level "type"
  std::optional<std::string> text;       // the top-level "text"
  std::optional<std::string> deltaType;  // "delta": {"type"}
  std::optional<std::string> deltaText;  // "delta": {"text"}
};

// The members when `data` is a valid JSON object; nothing when it is not or when the scanner
// cannot tell (the caller then parses it in full).
std::optional<TextEvent> scanTextEvent(std::string_view data);

// The text of a delta in the exact compact form the servers send, checked and decoded in one
// pass: {"type":"content_block_delta","index":N,"delta":{"type":"text_delta","text":"…"}} from
// the messages API, {"text":"…"} from the relay. Nothing for any other data (then scanTextEvent).
std::optional<std::string> messagesDeltaText(std::string_view data);
std::optional<std::string> relayDeltaText(std::string_view data);
// The same into `text`, whose storage is reused; false (and `text` undefined) for other data.
bool messagesDeltaText(std::string_view data, std::string& text);
bool relayDeltaText(std::string_view data, std::string& text);
// The messages-API form at the start of `bytes`, whatever follows it: its length, or 0 when
// `bytes` does not begin with it. It holds no line break.
std::size_t messagesDeltaTextPrefix(std::string_view bytes, std::string& text);

}  // namespace ls::stream_json

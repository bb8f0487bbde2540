#pragma once

// Server-sent events (the text/event-stream format): bytes in, events out. Lines end in "\r\n",
// "\n" or "\r", also when a chunk boundary falls between "\r" and "\n"; lines starting with ":"
// are comments; "data" lines join with "\n"; a leading byte-order mark is skipped.
//
// Two choices differ from the browser's EventSource: an event that names itself ("event: done")
// is delivered even without a data line, and the event name stays empty when none was given
// (the browser says "message").

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ls {

struct ServerSentEvent {
  std::string event;  // empty when the event named none
  std::string data;
  std::string id;     // the last event id seen on the stream, as the browser keeps it
  std::optional<long> retryMilliseconds;  // when this event carried a valid "retry" field

  friend bool operator==(const ServerSentEvent&, const ServerSentEvent&) = default;
};

class ServerSentEventParser {
 public:
  using EventHandler = std::function<void(const ServerSentEvent&)>;
  // Reads whole events of a form the caller knows, faster than field by field: given the rest
  // of the chunk wherever a new event may begin (nothing pending, at a line start), returns how
  // many bytes of it it took as whole events, blank lines included, or 0. The parser passes over
  // them; events so taken must carry no "id" or "retry" field.
  using Shortcut = std::function<std::size_t(std::string_view)>;

  // The events that the bytes complete, in order.
  std::vector<ServerSentEvent> feed(std::string_view bytes);
  // The same events, each handed to `onEvent` as it completes. The event lives in the parser and
  // its storage is reused for the next one, so a long stream costs no allocation per event.
  // What `onEvent` throws comes out; the parser is then not to be fed again.
  void feed(std::string_view bytes, const EventHandler& onEvent);
  // The same, with the caller's shortcut tried at each event's start.
  void feed(std::string_view bytes, const EventHandler& onEvent, const Shortcut& shortcut);
  // The end of the stream: a last line without its line break is taken, and an event that only
  // lacks its closing blank line is returned (the browser drops it; the caller decides).
  std::optional<ServerSentEvent> finish();

 private:
  // True when the line was blank and so ended an event.
  bool takeLine(std::string_view line, const EventHandler& onEvent);
  // Completes the pending event in current_; false when there is none.
  bool prepare();
  // Clears the pending event; its buffers keep their capacity for the next one.
  void reset();

  std::string line_;
  bool skipLineFeed_ = false;  // the last chunk ended in "\r"
  bool sawFirstLine_ = false;
  bool afterBlankLine_ = false;  // the last whole line taken was blank
  bool hasData_ = false;
  std::string lastEventId_;
  std::optional<long> retry_;
  // The pending event's name and data are gathered in place, then handed on as they stand.
  ServerSentEvent current_;
};

}  // namespace ls

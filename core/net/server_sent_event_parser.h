#pragma once

// Server-sent events (the text/event-stream format): bytes in, events out. Lines end in "\r\n",
// "\n" or "\r", also when a chunk boundary falls between "\r" and "\n"; lines starting with ":"
// are comments; "data" lines join with "\n"; a leading byte-order mark is skipped.
//
// Two choices differ from the browser's EventSource: an event that names itself ("event: done")
// is delivered even without a data line, and the event name stays empty when none was given
// (the browser says "message").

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
  // The events that the bytes complete, in order.
  std::vector<ServerSentEvent> feed(std::string_view bytes);
  // The end of the stream: a last line without its line break is taken, and an event that only
  // lacks its closing blank line is returned (the browser drops it; the caller decides).
  std::optional<ServerSentEvent> finish();

 private:
  void takeLine(std::string_view line, std::vector<ServerSentEvent>& events);
  std::optional<ServerSentEvent> dispatch();

  std::string line_;
  bool skipLineFeed_ = false;  // the last chunk ended in "\r"
  bool sawFirstLine_ = false;
  std::string event_;
  std::string data_;
  bool hasData_ = false;
  std::string lastEventId_;
  std::optional<long> retry_;
};

}  // namespace ls

#include "core/net/server_sent_event_parser.h"

#include <algorithm>
#include <cstring>

namespace ls {
namespace {

// The first "\r" or "\n" at or after `from`. string_view::find_first_of calls memchr on the set
// for every byte; memchr over the text keeps an answer stream's parsing near copying speed, and a
// chunk without any "\r" (the usual case) needs only the search for "\n".
std::size_t findLineBreak(std::string_view bytes, std::size_t from, bool mayHoldCarriageReturn) {
  const char* begin = bytes.data() + from;
  const std::size_t size = bytes.size() - from;
  const auto* lineFeed = static_cast<const char*>(std::memchr(begin, '\n', size));
  const std::size_t span = lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - begin) : size;
  if (mayHoldCarriageReturn) {
    if (const auto* carriageReturn = static_cast<const char*>(std::memchr(begin, '\r', span))) {
      return from + static_cast<std::size_t>(carriageReturn - begin);
    }
  }
  return lineFeed != nullptr ? from + span : std::string_view::npos;
}

}  // namespace

std::vector<ServerSentEvent> ServerSentEventParser::feed(std::string_view bytes) {
  std::vector<ServerSentEvent> events;
  feed(bytes, [&events](const ServerSentEvent& event) { events.push_back(event); });
  return events;
}

void ServerSentEventParser::feed(std::string_view bytes, const EventHandler& onEvent) {
  std::size_t i = 0;
  if (skipLineFeed_ && !bytes.empty()) {
    if (bytes.front() == '\n') i = 1;
    skipLineFeed_ = false;
  }
  const bool mayHoldCarriageReturn =
      i < bytes.size() && std::memchr(bytes.data() + i, '\r', bytes.size() - i) != nullptr;
  while (i < bytes.size()) {
    const std::size_t end = findLineBreak(bytes, i, mayHoldCarriageReturn);
    if (end == std::string_view::npos) {
      line_.append(bytes.substr(i));
      break;
    }
    if (line_.empty()) {
      // The whole line is in this chunk: no copy.
      takeLine(bytes.substr(i, end - i), onEvent);
    } else {
      line_.append(bytes.substr(i, end - i));
      takeLine(line_, onEvent);
      line_.clear();
    }
    i = end + 1;
    if (bytes[end] == '\r') {
      if (i == bytes.size()) skipLineFeed_ = true;
      else if (bytes[i] == '\n') ++i;
    }
  }
}

std::optional<ServerSentEvent> ServerSentEventParser::finish() {
  std::optional<ServerSentEvent> last;
  const EventHandler keep = [&last](const ServerSentEvent& event) { last = event; };
  if (!line_.empty()) {
    takeLine(line_, keep);
    line_.clear();
  }
  skipLineFeed_ = false;
  // takeLine never dispatches a non-empty line, so `last` is still empty here.
  if (dispatch()) last = current_;
  return last;
}

void ServerSentEventParser::takeLine(std::string_view line, const EventHandler& onEvent) {
  if (!sawFirstLine_) {
    sawFirstLine_ = true;
    if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  }
  if (line.empty()) {
    if (dispatch()) onEvent(current_);
    return;
  }
  if (line.front() == ':') return;
  const std::size_t colon = line.find(':');
  const std::string_view field = line.substr(0, colon);
  std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
  if (value.starts_with(' ')) value.remove_prefix(1);
  if (field == "event") {
    event_ = value;
  } else if (field == "data") {
    data_.append(value);
    data_ += '\n';
    hasData_ = true;
  } else if (field == "id") {
    if (value.find('\0') == std::string_view::npos) lastEventId_ = value;
  } else if (field == "retry") {
    if (!value.empty() && value.size() <= 12 &&
        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      retry_ = std::stol(std::string(value));
    }
  }
}

bool ServerSentEventParser::dispatch() {
  const bool pending = hasData_ || !event_.empty();
  if (pending) {
    // Swapped, not moved: both buffers keep their capacity for the next event.
    current_.event.swap(event_);
    if (!data_.empty()) data_.pop_back();  // the "\n" after the last data line
    current_.data.swap(data_);
    current_.id = lastEventId_;
    current_.retryMilliseconds = retry_;
  }
  event_.clear();
  data_.clear();
  hasData_ = false;
  retry_.reset();
  return pending;
}

}  // namespace ls

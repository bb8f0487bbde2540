#include "core/net/server_sent_event_parser.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ls {
namespace {

constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t kOnes = 0x0101010101010101ull;

// The high bit of each byte of `word` that equals `byte`, and no other bit (exact, unlike the
// shorter test that may also flag the byte after a match).
std::uint64_t bytesEqual(std::uint64_t word, unsigned char byte) {
  const std::uint64_t x = word ^ (kOnes * byte);
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The first "\r" or "\n" at or after `from`, or npos. Answer lines are short (tens of bytes), so
// sixteen or eight bytes at a time inline beats a library search call per line; a chunk without
// any "\r" (the usual case) tests only for "\n".
std::size_t findLineBreak(std::string_view bytes, std::size_t from, bool mayHoldCarriageReturn) {
  const char* data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i lineFeeds = _mm_set1_epi8('\n');
  const __m128i carriageReturns = _mm_set1_epi8('\r');
  while (i + 16 <= size) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    __m128i found = _mm_cmpeq_epi8(block, lineFeeds);
    if (mayHoldCarriageReturn) found = _mm_or_si128(found, _mm_cmpeq_epi8(block, carriageReturns));
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(found)); mask != 0) {
      return i + static_cast<std::size_t>(std::countr_zero(mask));
    }
    i += 16;
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    while (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, data + i, 8);
      std::uint64_t found = bytesEqual(word, '\n');
      if (mayHoldCarriageReturn) found |= bytesEqual(word, '\r');
      if (found != 0) return i + static_cast<std::size_t>(std::countr_zero(found) / 8);
      i += 8;
    }
  }
  for (; i < size; ++i) {
    if (data[i] == '\n' || (mayHoldCarriageReturn && data[i] == '\r')) return i;
  }
  return std::string_view::npos;
}

}  // namespace

std::vector<ServerSentEvent> ServerSentEventParser::feed(std::string_view bytes) {
  std::vector<ServerSentEvent> events;
  feed(bytes, [&events](const ServerSentEvent& event) { events.push_back(event); });
  return events;
}

void ServerSentEventParser::feed(std::string_view bytes, const EventHandler& onEvent) {
  feed(bytes, onEvent, nullptr);
}

void ServerSentEventParser::feed(std::string_view bytes, const EventHandler& onEvent, const Shortcut& shortcut) {
  std::size_t i = 0;
  if (skipLineFeed_ && !bytes.empty()) {
    if (bytes.front() == '\n') i = 1;
    skipLineFeed_ = false;
  }
  // Looked for once per chunk, and only when a line is read here rather than by the shortcut.
  int mayHoldCarriageReturn = -1;
  // Only right after a blank line: any other line (an id, a comment) belongs to the next event.
  bool eventStart = shortcut && afterBlankLine_ && line_.empty() && !skipLineFeed_;
  while (i < bytes.size()) {
    if (eventStart) {
      i += shortcut(bytes.substr(i));
      if (i >= bytes.size()) break;
    }
    if (mayHoldCarriageReturn < 0) {
      mayHoldCarriageReturn = std::memchr(bytes.data() + i, '\r', bytes.size() - i) != nullptr ? 1 : 0;
    }
    const std::size_t end = findLineBreak(bytes, i, mayHoldCarriageReturn == 1);
    if (end == std::string_view::npos) {
      line_.append(bytes.substr(i));
      break;
    }
    if (line_.empty()) {
      // The whole line is in this chunk: no copy.
      afterBlankLine_ = takeLine(bytes.substr(i, end - i), onEvent);
    } else {
      line_.append(bytes.substr(i, end - i));
      afterBlankLine_ = takeLine(line_, onEvent);
      line_.clear();
    }
    eventStart = afterBlankLine_ && shortcut;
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
  afterBlankLine_ = false;
  // takeLine never dispatches a non-empty line, so `last` is still empty here.
  if (prepare()) last = current_;
  reset();
  return last;
}

bool ServerSentEventParser::takeLine(std::string_view line, const EventHandler& onEvent) {
  if (!sawFirstLine_) {
    sawFirstLine_ = true;
    if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  }
  if (line.empty()) {
    if (prepare()) onEvent(current_);
    reset();
    return true;
  }
  if (line.front() == ':') return false;
  // Field names are short: a plain loop finds the colon sooner than a search call.
  std::size_t colon = 0;
  while (colon < line.size() && line[colon] != ':') ++colon;
  const std::string_view field = line.substr(0, colon);
  std::string_view value = colon == line.size() ? std::string_view() : line.substr(colon + 1);
  if (value.starts_with(' ')) value.remove_prefix(1);
  if (field == "data") {
    // Lines join with "\n"; the one after the last line is never added.
    if (hasData_) current_.data += '\n';
    current_.data.append(value);
    hasData_ = true;
  } else if (field == "event") {
    current_.event.assign(value);
  } else if (field == "id") {
    if (value.find('\0') == std::string_view::npos) lastEventId_ = value;
  } else if (field == "retry") {
    if (!value.empty() && value.size() <= 12 &&
        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      retry_ = std::stol(std::string(value));
    }
  }
  return false;
}

bool ServerSentEventParser::prepare() {
  if (!hasData_ && current_.event.empty()) return false;
  if (current_.id != lastEventId_) current_.id = lastEventId_;
  current_.retryMilliseconds = retry_;
  return true;
}

void ServerSentEventParser::reset() {
  current_.event.clear();
  current_.data.clear();
  hasData_ = false;
  retry_.reset();
}

}  // namespace ls

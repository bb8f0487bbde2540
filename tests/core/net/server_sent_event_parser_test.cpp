#include "core/net/server_sent_event_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ls {
namespace {

std::vector<ServerSentEvent> parseInChunks(std::string_view text, std::size_t chunkSize) {
  ServerSentEventParser parser;
  std::vector<ServerSentEvent> events;
  for (std::size_t i = 0; i < text.size(); i += chunkSize) {
    for (auto& event : parser.feed(text.substr(i, chunkSize))) events.push_back(std::move(event));
  }
  if (auto last = parser.finish()) events.push_back(std::move(*last));
  return events;
}

// The same through the handler form, whose event's storage is reused between events.
std::vector<ServerSentEvent> handInChunks(std::string_view text, std::size_t chunkSize) {
  ServerSentEventParser parser;
  std::vector<ServerSentEvent> events;
  for (std::size_t i = 0; i < text.size(); i += chunkSize) {
    parser.feed(text.substr(i, chunkSize), [&events](const ServerSentEvent& event) { events.push_back(event); });
  }
  if (auto last = parser.finish()) events.push_back(std::move(*last));
  return events;
}

ServerSentEvent event(std::string name, std::string data, std::string id = "") {
  ServerSentEvent e;
  e.event = std::move(name);
  e.data = std::move(data);
  e.id = std::move(id);
  return e;
}

struct SseCase {
  const char* name;
  std::string text;
  std::vector<ServerSentEvent> expected;
};

TEST(ServerSentEventParserTest, ParsesStreamsWhateverTheChunking) {
  const std::vector<SseCase> cases = {
      {"one data line", "data: hello\n\n", {event("", "hello")}},
      {"named event", "event: delta\ndata: {\"t\":\"x\"}\n\n", {event("delta", "{\"t\":\"x\"}")}},
      {"multi-line data", "data: a\ndata:b\ndata:  c\n\n", {event("", "a\nb\n c")}},
      {"CRLF lines", "event: a\r\ndata: 1\r\n\r\nevent: b\r\ndata: 2\r\n\r\n",
       {event("a", "1"), event("b", "2")}},
      {"CR lines", "data: 1\r\rdata: 2\r\r", {event("", "1"), event("", "2")}},
      {"comments", ": keep-alive\n\n:another\ndata: x\n\n", {event("", "x")}},
      {"empty data line", "data\n\ndata:\n\n", {event("", ""), event("", "")}},
      {"event without data", "event: done\n\n", {event("done", "")}},
      {"blank lines alone", "\n\n\r\n", {}},
      {"unknown fields", "foo: bar\nretry: x\ndata: y\n\n", {event("", "y")}},
      {"ids persist", "id: 7\ndata: a\n\ndata: b\n\nid\ndata: c\n\n",
       {event("", "a", "7"), event("", "b", "7"), event("", "c", "")}},
      {"colon in value", "data: a: b\n\n", {event("", "a: b")}},
      {"byte order mark", "\xEF\xBB\xBF" "data: x\n\n", {event("", "x")}},
      {"unicode data", "data: \xE4\xB8\xAD\xE6\x96\x87\n\n", {event("", "\xE4\xB8\xAD\xE6\x96\x87")}},
      {"last event without blank line", "data: a\n\ndata: tail", {event("", "a"), event("", "tail")}},
  };
  for (const auto& c : cases) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, c.text.size() + 1}) {
      SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk));
      EXPECT_EQ(parseInChunks(c.text, chunk), c.expected);
      EXPECT_EQ(handInChunks(c.text, chunk), c.expected);
    }
  }
}

TEST(ServerSentEventParserTest, CarriageReturnAtChunkEndEndsOneLine) {
  ServerSentEventParser parser;
  EXPECT_TRUE(parser.feed("data: a\r").empty());
  // The "\n" completes the "\r\n" of the data line; only the next "\r\n" is the blank line.
  EXPECT_TRUE(parser.feed("\n").empty());
  EXPECT_EQ(parser.feed("\r\n"), std::vector<ServerSentEvent>{event("", "a")});
}

TEST(ServerSentEventParserTest, RetryField) {
  ServerSentEventParser parser;
  auto events = parser.feed("retry: 3000\ndata: a\n\ndata: b\n\n");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].retryMilliseconds, 3000);
  EXPECT_EQ(events[1].retryMilliseconds, std::nullopt);
}

// A shortcut that takes plain "data: x\n\n" events itself must leave the events as they were,
// whatever the chunking, and be asked only where an event may begin.
TEST(ServerSentEventParserTest, ShortcutTakesWholeEventsOnlyAtEventStarts) {
  const std::string text =
      "\xEF\xBB\xBF" "data: x\n\ndata: x\n\nretry: 5\ndata: x\n\nid: 3\ndata: x\n\ndata: x\n\n"
      "event: e\r\ndata: x\r\n\r\ndata: x\n\n: note\ndata: x\ndata: y\n\ndata: x\n\ndata: long line of data, past sixteen bytes\n\n"
      "data: x\n\ndata: x";
  for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{16}, text.size()}) {
    SCOPED_TRACE("chunks of " + std::to_string(chunk));
    ServerSentEventParser parser;
    std::vector<ServerSentEvent> events;
    std::size_t taken = 0;
    const ServerSentEventParser::EventHandler collect = [&events](const ServerSentEvent& e) { events.push_back(e); };
    const ServerSentEventParser::Shortcut shortcut = [&](std::string_view bytes) {
      const std::size_t at = static_cast<std::size_t>(bytes.data() - text.data());
      EXPECT_TRUE(text.substr(0, at).ends_with("\n\n") || text.substr(0, at).ends_with("\r\n\r\n")) << at;
      std::size_t length = 0;
      while (bytes.substr(length).starts_with("data: x\n\n")) {
        length += 9;
        ++taken;
        ServerSentEvent e;
        e.data = "x";
        e.id = events.empty() ? "" : events.back().id;
        events.push_back(e);
      }
      return length;
    };
    for (std::size_t i = 0; i < text.size(); i += chunk) parser.feed(std::string_view(text).substr(i, chunk), collect, shortcut);
    if (auto last = parser.finish()) events.push_back(*last);
    EXPECT_EQ(events, parseInChunks(text, chunk));
    if (chunk >= 16) EXPECT_GT(taken, 0u);
  }
}

TEST(ServerSentEventParserTest, FinishWithNothingPending) {
  ServerSentEventParser parser;
  EXPECT_EQ(parser.finish(), std::nullopt);
  parser.feed("data: a\n\n: comment");
  EXPECT_EQ(parser.finish(), std::nullopt);
}

}  // namespace
}  // namespace ls

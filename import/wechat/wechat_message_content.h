#pragma once

// Reading one message of WeChat's decrypted message databases: the stored bytes (possibly a zstd
// frame, possibly led by the sender's user name), the shared link and title of an app message,
// the table name of a chat and the key under which two shared links are one article. Pure
// functions; the bytes are outside input, so decompression is capped.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ls {

struct ZstdDecompressor {
  // More output than this from one message is not a message: the content gives none.
  static constexpr std::size_t maximumOutputBytes = std::size_t{8} << 20;

  // Bytes starting 28 B5 2F FD are zstd frames, decompressed in turn (input ending inside a frame
  // gives what came out before); anything else is taken as it is. Nothing when the library
  // reports an error, the output passes the cap, or the result is not UTF-8.
  static std::optional<std::string> decompressToString(std::string_view bytes,
                                                       std::size_t maxOutputBytes = maximumOutputBytes);
};

struct MD5Digest {
  std::array<std::uint8_t, 16> bytes{};

  static MD5Digest of(std::string_view data);
  // Two lower-case hexadecimal digits per byte.
  std::string hexString() const;
};

namespace wechat_message {

struct AppMessage {
  std::string url;
  std::string title;
  friend bool operator==(const AppMessage&, const AppMessage&) = default;
};

// Whether the text holds "<article host>/s".
bool containsArticleHostPath(std::string_view text);
// What follows the first ":\n" among the first 80 bytes; the bytes whole without one.
std::string_view stripSenderPrefixFromData(std::string_view bytes);
// What follows the first ":\n" among the first 80 characters; the text whole without one.
std::string_view stripSenderPrefixFromText(std::string_view text);
// The first <url>…</url> and <title>…</title> (plain text search, trimmed), entities decoded;
// nothing unless the link is an article link of the article host.
std::optional<AppMessage> parseAppmsg(std::string_view text);
// "__biz|mid|idx" when __biz and mid are given, else the link itself.
std::string articleDedupKey(std::string_view url);
// "Msg_" + the MD5 of the user name in hexadecimal.
std::string messageTable(std::string_view username);
// Whether a name read from a foreign database is a message table name ("Msg_" + 32 lower-case
// hexadecimal digits), so that it can be put into SQL.
bool isMessageTableName(std::string_view name);

}  // namespace wechat_message
}  // namespace ls
